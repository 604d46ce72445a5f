/*
 * Builds the settings window as two tabs of forms over one view model, and keeps the window's
 * fixed size in step with the tab shown. A change made in a control goes to the model through a
 * property binding or a signal connection; the model's change signals come back to update texts
 * and to show or hide rows. A row that comes or goes while the window is visible is followed by a
 * refit on a zero timer, since the form's layout has to take the change in first. The pages are
 * built during construction and read the model at once, so the model has to exist before them.
 */
#include "app/shell/SettingsWindow.h"

#include "Paneware/Colors.h"
#include "Paneware/Symbols.h"
#include "Paneware/TabBarView.h"
#include "Paneware/UndoProvider.h"
#include "app/common/AlertPresenter.h"
#include "app/common/AppVersion.h"
#include "app/common/DialogService.h"
#include "app/common/Updater.h"
#include "app/updates/FeedUpdater.h"
#include "app/viewmodels/PreferenceViewModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/ScreenRoom.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace corvelian {

namespace {

using paneware::makeUndoable;
using paneware::propertyBinding;

// Section headers and footers: the footnote font in the secondary colour.
QLabel* footnote(const QString& text, QWidget* parent) {
    // The parent must not be null, since the secondary colour is taken from it. The size is
    // relative to the label's own font: 10 points become 8.5.
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, paneware::colors::secondary(*parent));
    label->setPalette(palette);
    return label;
}

// A check box on a panel: its box is filled with the button colour, since the
// panel has the text background colour the box would otherwise vanish into
// where the palette draws no visible outline (dark palettes).
QCheckBox* panelCheckBox(const QString& text, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
    return box;
}

// A grouped section: header, a panel with the rows, an optional footer.
QFormLayout* section(QVBoxLayout* page, const QString& header, const QString& footer, QWidget* parent,
                     QLabel** footerLabel = nullptr) {
    // An empty header or footer adds no label at all. `footerLabel` is written only when there is
    // a footer, so a caller's pointer otherwise keeps the value it had.
    if (!header.isEmpty()) page->addWidget(footnote(header, parent));
    auto* panel = new QFrame(parent);
    panel->setFrameShape(QFrame::StyledPanel);
    // A child widget does not paint a background of its own unless told to; without this the Base
    // role set next would not show and the panel would look like the page behind it.
    panel->setAutoFillBackground(true);
    panel->setBackgroundRole(QPalette::Base);
    auto* form = new QFormLayout(panel);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Fields do not stretch with the panel under this policy, so a field that should be wider than
    // its size hint needs a minimum or fixed width, as the feed and scripts fields have.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setContentsMargins(12, 8, 12, 8);
    page->addWidget(panel);
    if (!footer.isEmpty()) {
        QLabel* label = footnote(footer, parent);
        page->addWidget(label);
        if (footerLabel) *footerLabel = label;
    }
    page->addSpacing(10);
    return form;
}

}  // namespace

QString versionText() {
    // Both values go in with one `arg` call, so a percent sign and digit inside the version would
    // not be mistaken for the build's place.
    return QStringLiteral("You are running version %1, build %2.").arg(appVersion(), appBuild());
}

// With `Qt::Window` this stays a window of its own even when a parent is given. `windowDialogs_`
// gets a function instead of a pointer to the parent, and the model is made among the initialisers
// because the page builders called in the body already use it.
SettingsWindow::SettingsWindow(PreferenceManager& preferences, DialogService& dialogs, QAction& checkForUpdates,
                               QWidget* parent)
    : QWidget(parent, Qt::Window),
      dialogs_(dialogs),
      windowDialogs_(dialogs, [this] { return this; }),
      model_(std::make_unique<PreferenceViewModel>(preferences)),
      undoStack_(new QUndoStack(this)) {
    setWindowTitle(QStringLiteral("Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // `tabs_` is still null while the two pages are being built, and `fitInto` dereferences it.
    // The `isVisible()` tests in the pages' handlers therefore matter: they hold a refit back
    // until the window is shown.
    tabs_ = new paneware::TabBarView(0, paneware::TabBarView::TabBarPosition::top,
                                     {{QStringLiteral("General"), QStringLiteral("gearshape"),
                                       scrollingPage(makeGeneralPage(checkForUpdates))},
                                      {QStringLiteral("Resources"), QStringLiteral("folder"), scrollingPage(makeResourcesPage())}},
                                     52, this);
    layout->addWidget(tabs_);
    connect(tabs_, &paneware::TabBarView::selectionChanged, this, &SettingsWindow::fitToPage);

    // These shortcuts have the default context, this window, and work on the window's own stack.
    // Undoing here does not touch the documents' stacks.
    auto* undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, undoStack_, &QUndoStack::undo);
    auto* redo = new QShortcut(QKeySequence::Redo, this);
    connect(redo, &QShortcut::activated, undoStack_, &QUndoStack::redo);
    // The window has no menu bar of its own: Escape and the Close keys close it here.
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close) + QList{QKeySequence(Qt::Key_Escape)}) {
        // A platform can bind several keys to Close, such as Ctrl+F4 and Ctrl+W on Windows, so
        // each gets its own shortcut, and Escape is appended as one more.
        auto* close = new QShortcut(keys, this);
        connect(close, &QShortcut::activated, this, &QWidget::close);
    }
    presentAlertsOf(*model_, dialogs_, [this] { return this; });
    // This gives a first size before the window is shown. The frame is not known yet, so
    // `showEvent` fits it again.
    fitToPage();
}

// Defined here and not in the header, where `PreferenceViewModel` is only declared: the
// `unique_ptr` needs the complete type to delete the model.
SettingsWindow::~SettingsWindow() = default;

// Builds the sections from top to bottom and returns a page without a parent; the constructor
// hands it on to `scrollingPage`. Each section's form is a separate layout, so rows can only be
// shown or hidden through the form they were added to, which is why `updatesForm_` is a member.
QWidget* SettingsWindow::makeGeneralPage(QAction& checkForUpdates) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(4);
    PreferenceViewModel* model = model_.get();

    // The version text is never empty, so the footer label is made and `versionFooter_` is set.
    updatesForm_ = section(column, QStringLiteral("Updates"), versionText(), page, &versionFooter_);
    automaticUpdates_ = panelCheckBox(QStringLiteral("Automatically check for software updates"), page);
    makeUndoable(automaticUpdates_,
                 propertyBinding<bool>(model, &PreferenceViewModel::automaticallyChecksForUpdates,
                                       &PreferenceViewModel::setAutomaticallyChecksForUpdates),
                 QStringLiteral("Check for Updates"));
    updatesForm_->addRow(QStringLiteral("Update"), automaticUpdates_);
    betaUpdates_ = panelCheckBox(QStringLiteral("Update to pre-releases when available"), page);
    makeUndoable(betaUpdates_,
                 propertyBinding<bool>(model, &PreferenceViewModel::enablesBetaUpdates,
                                       &PreferenceViewModel::setEnablesBetaUpdates),
                 QStringLiteral("Check for Betas"));
    updatesForm_->addRow(QString(), betaUpdates_);
    updateFeed_ = new QLineEdit(model->updateFeed(), page);
    updateFeed_->setMinimumWidth(320);
    // The placeholder is seen only while the field is empty. It then shows the build's own feed
    // address, or just the start of an address when the build has none.
    const QString buildFeed = buildUpdateFeedAddress();
    updateFeed_->setPlaceholderText(buildFeed.isEmpty() ? QStringLiteral("https://\u2026") : buildFeed);
    // An address the updater would refuse is refused here, where the user
    // looks: the field keeps it, the row below says why, nothing is stored.
    feedRefusal_ = editing::refusalNoteLabel(QString(), page);
    feedRefusal_->setObjectName(QStringLiteral("updateFeedRefusal"));
    feedRefusal_->setMinimumWidth(updateFeed_->minimumWidth());  // wrapped at the field's width, not narrower
    // An empty reason means there is nothing to refuse: the text and the red border are cleared
    // and the row is hidden. Any other reason does the opposite, and the text in the field is left
    // alone in both cases.
    connect(model, &PreferenceViewModel::updateFeedRefusalChanged, this, [this, model] {
        const QString& reason = model->updateFeedRefusal();
        feedRefusal_->setText(reason);
        updateFeed_->setStyleSheet(reason.isEmpty() ? QString()
                                                    : QStringLiteral("QLineEdit { border: 2px solid #e0443e; }"));
        updatesForm_->setRowVisible(feedRefusal_, !reason.isEmpty());
        if (isVisible()) QTimer::singleShot(0, this, &SettingsWindow::fitToPage);
    });
    // The address is handed over when editing ends, with Return or on losing the focus, and not at
    // each key, so a half-typed address is not judged.
    connect(updateFeed_, &QLineEdit::editingFinished, model,
            [this, model] { model->enterUpdateFeed(updateFeed_->text()); });
    connect(model, &PreferenceViewModel::updateFeedChanged, this, [this, model] {
        // Text that already matches is not set again: `setText` would move the cursor to the end
        // and drop the field's own undo history.
        if (updateFeed_->text() != model->updateFeed()) updateFeed_->setText(model->updateFeed());
    });
    updatesForm_->addRow(QStringLiteral("Update feed"), updateFeed_);
    updatesForm_->addRow(QString(), feedRefusal_);
    // A row can be hidden only after it has been added, so this follows the two `addRow` calls.
    // There is no refusal to show until the model reports one.
    updatesForm_->setRowVisible(feedRefusal_, false);
    checkForUpdates_ = new QPushButton(QStringLiteral("Check for Updates"), page);
    connect(checkForUpdates_, &QPushButton::clicked, &checkForUpdates, &QAction::trigger);
    updatesForm_->addRow(QString(), checkForUpdates_);
    // Hiding the row changes only the form. The model keeps its pre-release setting, so the box
    // has the same state when automatic checks are turned on again.
    const auto showBetaRow = [this, model] {
        updatesForm_->setRowVisible(betaUpdates_, model->automaticallyChecksForUpdates());
        // Fitted once the form's layout has taken the row in or out.
        if (isVisible()) QTimer::singleShot(0, this, &SettingsWindow::fitToPage);
    };
    connect(model, &PreferenceViewModel::automaticallyChecksForUpdatesChanged, this, showBetaRow);
    // The starting state is set without a refit, since the constructor fits the window after both
    // pages are made.
    updatesForm_->setRowVisible(betaUpdates_, model->automaticallyChecksForUpdates());

    QFormLayout* documents = section(column, QStringLiteral("Documents"), QString(), page);
    reopensDocuments_ = panelCheckBox(QStringLiteral("Reopen documents at start"), page);
    makeUndoable(reopensDocuments_,
                 propertyBinding<bool>(model, &PreferenceViewModel::reopensDocumentsAtStart,
                                       &PreferenceViewModel::setReopensDocumentsAtStart),
                 QStringLiteral("Reopen documents at start"));
    documents->addRow(QString(), reopensDocuments_);

    QFormLayout* data = section(column, QStringLiteral("Data Handling"), QString(), page);
    compression_ = new QComboBox(page);
    // The binding works with row numbers, so these titles must be in the order the model counts
    // its rows: the third title stands for row 2. The same holds for the reporting and theme lists
    // below.
    compression_->addItems(PreferenceViewModel::compressionTitles());
    makeUndoable(
        compression_,
        propertyBinding<int>(model, &PreferenceViewModel::compressionRow, &PreferenceViewModel::setCompressionRow),
        QStringLiteral("Compression Method"));
    data->addRow(QStringLiteral("Compression Method"), compression_);
    keepCompressed_ = panelCheckBox(QStringLiteral("Keep compressed data in memory"), page);
    makeUndoable(keepCompressed_,
                 propertyBinding<bool>(model, &PreferenceViewModel::keepCompressedData,
                                       &PreferenceViewModel::setKeepCompressedData),
                 QStringLiteral("Keep compressed data"));
    data->addRow(QString(), keepCompressed_);

    QFormLayout* reporting = section(column, QStringLiteral("Reporting"), QString(), page);
    reporting_ = new QComboBox(page);
    reporting_->addItems(PreferenceViewModel::reportingLevelTitles());
    makeUndoable(reporting_,
                 propertyBinding<int>(model, &PreferenceViewModel::reportingLevelRow,
                                      &PreferenceViewModel::setReportingLevelRow),
                 QStringLiteral("Reporting level"));
    reporting->addRow(QStringLiteral("Reporting level"), reporting_);

    QFormLayout* themes = section(column, QStringLiteral("Themes"), QString(), page);
    theme_ = new QComboBox(page);
    theme_->addItems(PreferenceViewModel::plotThemeTitles());
    // This row keeps the object that `makeUndoable` returns, so that a theme change reported by
    // the model refreshes the combo box. That object is also the connection's context, so the
    // lambda cannot run after it is gone.
    auto* themeRow = makeUndoable(
        theme_, propertyBinding<int>(model, &PreferenceViewModel::plotThemeRow, &PreferenceViewModel::setPlotThemeRow),
        QStringLiteral("Theme"));
    connect(model, &PreferenceViewModel::plotThemeChanged, themeRow, [themeRow] { themeRow->refresh(); });
    themes->addRow(QStringLiteral("Theme"), theme_);
    // The stretch takes up spare height, which keeps the sections together at the top.
    column->addStretch(1);
    return page;
}

// The row has two separate ways in: typing changes only the directory name in the model, while the
// button asks the model to have a folder chosen. What the model reports back updates the field and
// the note below it.
QWidget* SettingsWindow::makeResourcesPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 12);
    column->setSpacing(4);
    QFormLayout* form =
        section(column, QString(), QStringLiteral("Python scripts need to be in this directory to be loadable."), page);
    // A form row takes a single field widget, so the line edit and its button share this
    // container, without margins to keep it aligned with other rows.
    auto* row = new QWidget(page);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    scriptsField_ = new QLineEdit(row);
    scriptsField_->setFixedWidth(kScriptsFieldWidth);
    scriptsField_->setText(model_->scriptsDirectoryName());
    scriptsField_->setAccessibleName(QStringLiteral("Python Scripts"));
    rowLayout->addWidget(scriptsField_);
    folderButton_ = new QToolButton(row);
    folderButton_->setObjectName(QStringLiteral("scriptsFolderButton"));
    folderButton_->setAutoRaise(true);
    folderButton_->setFixedSize(16, 18);
    folderButton_->setIconSize(QSize(16, 16));
    folderButton_->setIcon(QIcon(paneware::symbolPixmap(QStringLiteral("folder"), 16,
                                                        paneware::colors::label(*this), devicePixelRatioF())));
    folderButton_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    rowLayout->addWidget(folderButton_);
    form->addRow(QStringLiteral("Python Scripts"), row);
    // The field is editable, but only the folder button chooses the folder:
    // while it shows a name of the user's, the row below says so.
    auto* note = editing::refusalNoteLabel(QString(), page);
    note->setObjectName(QStringLiteral("scriptsFieldNote"));
    note->setMinimumWidth(kScriptsFieldWidth);
    form->addRow(QString(), note);
    form->setRowVisible(note, false);
    column->addStretch(1);

    // `textEdited` is sent for the user's typing only. The `setText` in the handler below
    // therefore does not come back to the model as another edit.
    connect(scriptsField_, &QLineEdit::textEdited, model_.get(), &PreferenceViewModel::setScriptsDirectoryName);
    // An empty note means the row is hidden. When a second letter is typed and the note is already
    // showing, only its text is renewed and the function returns early, so the window is refitted
    // just when the row appears or disappears. The old text stays in the label when the row is
    // hidden.
    const auto tellTyped = [this, form, note] {
        const QString text = model_->scriptsDirectoryNote();
        const bool typed = !text.isEmpty();
        if (typed) note->setText(text);
        if (form->isRowVisible(note) == typed) return;
        form->setRowVisible(note, typed);
        if (isVisible()) QTimer::singleShot(0, this, &SettingsWindow::fitToPage);
    };
    connect(model_.get(), &PreferenceViewModel::scriptsDirectoryNameChanged, this, [this, tellTyped] {
        if (scriptsField_->text() != model_->scriptsDirectoryName())
            scriptsField_->setText(model_->scriptsDirectoryName());
        tellTyped();
    });
    // A folder chosen under the name typed leaves the name as it is.
    connect(model_.get(), &PreferenceViewModel::scriptsDirectoryChanged, this, tellTyped);
    connect(folderButton_, &QToolButton::clicked, this, &SettingsWindow::chooseScriptsDirectory);
    return page;
}

bool SettingsWindow::isBetaRowShown() const {
    return updatesForm_->isRowVisible(betaUpdates_);
}

void SettingsWindow::chooseScriptsDirectory() {
    // The model gets the wrapped dialog service, so the panel it asks for belongs to this window
    // without the model knowing of it.
    model_->askForScriptsDirectory(windowDialogs_);
}

void SettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, the window has its frame and its screen: it fits them.
    fitToPage();
}

// The screen is asked for at each call, so a window moved to another screen is next fitted to that
// one.
void SettingsWindow::fitToPage() {
    fitInto(screenRoom(*this));
}

// For a page hint of 380 x 500 and a tab bar 52 high, the size wanted is 380 x 552, widened to 420
// x 552 by the minimum. With a frame that adds 2 x 30 and a room of 1280 x 800, the content may
// take up to 1278 x 770.
void SettingsWindow::fitInto(const QRect& room) {
    // Each tab's form is fixed at its own size, or at the screen's room where
    // that is smaller: the form then scrolls.
    auto* area = qobject_cast<QScrollArea*>(tabs_->currentPage());
    QWidget* page = area ? area->widget() : nullptr;
    if (!page) return;
    page->adjustSize();
    QSize wanted =
        QSize(page->sizeHint().width(), page->sizeHint().height() + tabs_->bar()->sizeHint().height()).expandedTo(QSize(420, 0));
    // The window's size excludes its frame while the room has to hold both, so the frame's share
    // is taken off first. Before the window is shown this difference may still be zero.
    const QSize frame = frameGeometry().size() - size();
    const QSize inner = room.size() - frame;
    wanted = withScrollBarRoom(wanted, inner, style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area));
    const QSize size = sizeWithin(wanted, inner);
    setFixedSize(size);
    // The window is moved only if its size had to be changed to fit and its frame still sticks out
    // of the room. One that gets the size it wants stays where the user put it.
    if (size != wanted && !room.contains(frameGeometry())) move(room.topLeft());
}

}  // namespace corvelian
