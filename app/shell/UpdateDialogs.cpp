/*
 * Makes the windows of the software update: the offer with its release notes, the notice of an
 * outcome, and the progress window of a running check, along with the link opener handed to the
 * updater. The offer dialog decides nothing itself: its buttons and links go to the offer model,
 * and the model's answer closes it. The progress window lives behind a handle whose destruction
 * takes it down silently, while a cancel by the user runs the callback given when it was shown.
 * Release notes appear in a view that answers each request for a resource with nothing.
 */
#include "app/shell/UpdateDialogs.h"

#include "app/updates/FeedUpdater.h"
#include "app/updates/UpdateOfferModel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

namespace corvelian {

namespace {

// A document that loads no resource. QTextDocument reads a local file or a
// data: URL itself when its view gives it nothing, so the view's own
// loadResource alone would not keep an <img src="file:///dev/zero"> out.
class InertDocument final : public QTextDocument {
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

QPixmap dialogIconPixmap() {
    // The icon is a compiled-in resource, so it has to be registered before the first dialog is
    // built for the picture to show.
    return QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")).pixmap(64, 64);
}

ReleaseNotesView::ReleaseNotesView(QWidget* parent) : QTextBrowser(parent) {
    // A click then only emits anchorClicked instead of navigating inside the view, which leaves
    // the decision to whoever is connected.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The document replaces the default one and has to be in place before any HTML is set, since
    // images are requested through it. The view is its parent and so deletes it.
    setDocument(new InertDocument(this));
}

QVariant ReleaseNotesView::loadResource(int, const QUrl&) {
    return {};
}

UpdateOfferDialog::UpdateOfferDialog(UpdateOfferModel& model, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Software Update"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(20, 20, 20, 16);
    columns->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(dialogIconPixmap());
    icon->setAlignment(Qt::AlignTop);
    columns->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    columns->addLayout(column, 1);
    headline_ = new QLabel(model.headline(), this);
    QFont bold = headline_->font();
    bold.setBold(true);
    headline_->setFont(bold);
    column->addWidget(headline_);
    headline_->setTextFormat(Qt::PlainText);
    // The version comes from the feed: shown as written, never as HTML.
    message_ = new QLabel(model.message(), this);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    column->addWidget(message_);

    notes_ = new ReleaseNotesView(this);
    notes_->setObjectName(QStringLiteral("releaseNotes"));
    notes_->setMinimumSize(440, 200);
    const QString notes = model.notesHtml();
    // The view exists in both cases, so notes_ is never null; when there are no notes it is hidden
    // and takes no room in the layout. The title label is made only when there is something under
    // it.
    if (notes.isEmpty()) {
        notes_->hide();
    } else {
        auto* notesTitle = new QLabel(QStringLiteral("Release Notes:"), this);
        notesTitle->setFont(bold);
        column->addWidget(notesTitle);
        notes_->setHtml(notes);
    }
    column->addWidget(notes_, 1);
    // The model is the context object, so the connection ends with it and the captured reference
    // is not used after the model is destroyed.
    connect(notes_, &QTextBrowser::anchorClicked, &model, [&model](const QUrl& link) { model.openLink(link); });

    auto* buttons = new QHBoxLayout;
    skip_ = new QPushButton(QStringLiteral("Skip This Version"), this);
    remind_ = new QPushButton(QStringLiteral("Remind Me Later"), this);
    download_ = new QPushButton(QStringLiteral("Download"), this);
    // Read once, while the dialog is built. When nothing can be downloaded, the button is disabled
    // and no default button is left for Enter to press.
    download_->setEnabled(model.canDownload());
    download_->setDefault(model.canDownload());
    // Push buttons in a dialog are auto-default, which makes the focused one the default. Turned
    // off, Enter does not press "Skip This Version" just because the focus is there.
    for (QPushButton* button : {skip_, remind_, download_})
        button->setAutoDefault(false);
    buttons->addWidget(skip_);
    buttons->addStretch(1);
    buttons->addWidget(remind_);
    buttons->addWidget(download_);
    column->addLayout(buttons);

    connect(skip_, &QPushButton::clicked, &model, &UpdateOfferModel::skipThisVersion);
    connect(remind_, &QPushButton::clicked, &model, &UpdateOfferModel::remindMeLater);
    connect(download_, &QPushButton::clicked, &model, &UpdateOfferModel::download);
    // The buttons only tell the model; the dialog closes when the model reports that an answer was
    // given.
    connect(&model, &UpdateOfferModel::answered, this, &QDialog::accept);
}

// The box is returned without being shown. Showing it is up to the caller, and so is deleting it
// when there is no parent.
QMessageBox* makeUpdateNoticeBox(const UpdateNotice& notice, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    if (notice.kind == UpdateNotice::Kind::failure)
        box->setIcon(QMessageBox::Warning);
    else
        box->setIconPixmap(dialogIconPixmap());
    box->setWindowTitle(QStringLiteral("Software Update"));
    // The headline in bold over a detail that does not wrap into a column.
    box->setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label { font-weight: bold; }"
                       "QLabel#qt_msgbox_informativelabel { min-width: 320px; }"));
    // A failure may quote the server (its address, its status line): plain text only.
    box->setTextFormat(Qt::PlainText);
    box->setText(notice.headline);
    box->setInformativeText(notice.detail);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    return box;
}

UpdateCheckWindow::UpdateCheckWindow(std::function<void()> cancel, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Software Update"));
    // The rest of the application stays usable while the check runs.
    setModal(false);
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(20, 20, 20, 16);
    columns->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setPixmap(dialogIconPixmap());
    columns->addWidget(icon, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(10);
    columns->addLayout(column, 1);
    text_ = new QLabel(QStringLiteral("Checking for updates\u2026"), this);
    QFont bold = text_->font();
    bold.setBold(true);
    text_->setFont(bold);
    column->addWidget(text_);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);  // busy: how long the server takes is not known
    bar_->setTextVisible(false);
    bar_->setMinimumWidth(260);
    column->addWidget(bar_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    // With this off the window has no default button, so a stray Enter does not cancel the check.
    cancel_->setAutoDefault(false);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
    // The button takes the same way out as Escape and the close button, so the callback is
    // connected in one place, to rejected.
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Escape and the title bar's close button reject too.
    connect(this, &QDialog::rejected, this, [cancel = std::move(cancel)] {
        // The callback may be empty, and calling an empty std::function would throw.
        if (cancel) cancel();
    });
}

namespace {

// Ties the window's life to a handle: when the owner drops it, at the end of a check for example,
// the window goes without the cancel callback being run.
class ShownUpdateCheck final : public OpenWindow {
public:
    explicit ShownUpdateCheck(UpdateCheckWindow* window) : window_(window) {}
    ~ShownUpdateCheck() override {
        // The pointer clears itself when the window is destroyed first, for instance together with
        // its parent.
        if (!window_) return;
        // This has to come before the window is hidden. It cuts everything that listens to the
        // window's own signals, including the handler of rejected that runs the callback.
        window_->disconnect();  // closing it here is no "Cancel"
        window_->hide();
        window_->deleteLater();  // it may be in its own click
    }

private:
    QPointer<UpdateCheckWindow> window_;
};

}  // namespace

// The callback moves into the window, and the caller must keep the returned handle: dropping it
// takes the window down at once.
std::unique_ptr<OpenWindow> showUpdateCheckWindow(std::function<void()> cancel, QWidget* parent) {
    auto* window = new UpdateCheckWindow(std::move(cancel), parent);
    window->show();
    window->raise();
    return std::make_unique<ShownUpdateCheck>(window);
}

bool DesktopLinkOpener::open(const QUrl& link) {
    // The test comes first, so a link that fails it is not handed to the desktop. False means
    // either that the link was refused or that the desktop could not open it.
    return isOpenableLink(link) && QDesktopServices::openUrl(link);
}

std::unique_ptr<Updater> makeApplicationUpdater(PreferenceManager& preferences, DialogService& dialogs) {
    return std::make_unique<FeedUpdater>(preferences, dialogs, std::make_shared<DesktopLinkOpener>());
}

}  // namespace corvelian
