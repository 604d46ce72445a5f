/*
 * Shows a document's simulations as a list with hand-drawn rows above a bar of buttons and a busy
 * spinner. Selection runs both ways through the navigation model: a new current row writes its id
 * there, and a changed id comes back to set the current row. The bar's state is computed afresh
 * from the list model, the selected id and the session's saving flag whenever one of them signals
 * a change. Requests from the buttons and the context menu are passed on to the session or the
 * sheets.
 */
#include "app/views/editing/SimulationListView.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "Paneware/Colors.h"
#include "Paneware/MovingHighlight.h"
#include "Paneware/Symbols.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/EditingSupport.h"

namespace corvelian {

namespace {

// Scales the point size and leaves the base font untouched: a 12 point base with factor 1.25 gives
// 15 points.
QFont scaledFont(const QFont& base, qreal factor, QFont::Weight weight) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// Makes an icon-only button; with no text on it, the help string serves as both tooltip and
// accessible name. The symbol's name becomes the object name. The colour and pixel ratio are read
// from the parent once, when the icon is made.
QToolButton* barButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(symbol);
    button->setAutoRaise(true);
    button->setFixedSize(24, 24);
    button->setIconSize(QSize(20, 20));
    button->setToolTip(help);
    button->setAccessibleName(help);
    const QColor colour = paneware::colors::label(*parent);
    QIcon icon(paneware::symbolPixmap(symbol, 20, colour, parent->devicePixelRatioF()));
    // A fainter pixmap for the disabled mode, which QIcon picks by itself when updateBar disables
    // the button.
    icon.addPixmap(paneware::symbolPixmap(symbol, 20, paneware::colors::withOpacity(colour, 0.3),
                                          parent->devicePixelRatioF()),
                   QIcon::Disabled);
    button->setIcon(icon);
    return button;
}

}  // namespace

// ---- Row

QStringList SimulationItemDelegate::lines(const QModelIndex& index) {
    // An invalid index yields an invalid QVariant and so an empty list, which the resize turns
    // into three empty strings. That lets paint read entries 0 to 2 without checking.
    QStringList texts = index.data(SimulationListModel::LinesRole).toStringList();
    // Three lines whatever the index holds: the row is drawn blank, not past its texts.
    texts.resize(3);
    return texts;
}

QFont SimulationItemDelegate::titleFont(const QFont& base) {
    return scaledFont(base, 1.25, QFont::Medium);
}

QFont SimulationItemDelegate::footnoteFont(const QFont& base) {
    return scaledFont(base, 0.85, base.weight());
}

namespace {

// The row's room around its lines and between them.
constexpr int kRowMarginX = 6;
// These margins and the spacing are used by both paint and sizeHint; the two must agree, or the
// last line is cut off or leaves a gap.
constexpr int kRowMarginTop = 4;
constexpr int kRowMarginBottom = 6;
constexpr int kLineSpacing = 1;

}  // namespace

void SimulationItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    // The option is const, so a copy is filled with what the index itself supplies, such as a
    // background brush.
    initStyleOption(&background, index);
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // Only the item's panel is left to the style, which gives the native background and selection;
    // the text is laid out by hand below. An option without a widget falls back to the
    // application's style.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPalette& palette = option.palette;
    const QColor titleColour = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor footnoteColour = selected
                                      ? paneware::colors::withOpacity(palette.color(QPalette::HighlightedText), 0.8)
                                      : palette.color(QPalette::PlaceholderText);
    const QStringList texts = lines(index);
    const QFont fonts[] = {titleFont(option.font), footnoteFont(option.font), footnoteFont(option.font)};
    const QColor colours[] = {titleColour, footnoteColour, footnoteColour};
    // The view uses the same painter for the following rows, so the font and pen set here have to
    // be undone afterwards.
    painter->save();
    // The bottom edge is left alone because the loop sets the height anew for every line.
    QRect line = option.rect.adjusted(kRowMarginX, kRowMarginTop, -kRowMarginX, 0);
    for (int i = 0; i < 3; ++i) {
        const QFontMetrics metrics(fonts[i]);
        line.setHeight(metrics.lineSpacing());
        painter->setFont(fonts[i]);
        painter->setPen(colours[i]);
        // Each text on its one line: a line break in a title (pasted into the
        // field) is drawn as a space, not over the line below.
        painter->drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          metrics.elidedText(texts[i], Qt::ElideRight, line.width(), Qt::TextSingleLine));
        // Moves to the top of the next line: with a title spacing of 20, a line starting at 4 is
        // followed by one starting at 25.
        line.translate(0, metrics.lineSpacing() + kLineSpacing);
    }
    painter->restore();
}

// The height is that of three lines in the fonts paint uses, two gaps and the margins. With a
// title spacing of 20 and a footnote spacing of 14 it is 20 + 28 + 2 + 4 + 6 = 60.
QSize SimulationItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    Q_UNUSED(index);
    const QFontMetrics title(titleFont(option.font));
    const QFontMetrics footnote(footnoteFont(option.font));
    // No width of its own: a row is as wide as the list, and a line longer
    // than that is elided (the title's tooltip shows it whole).
    return {2 * kRowMarginX,
            title.lineSpacing() + 2 * footnote.lineSpacing() + 2 * kLineSpacing + kRowMarginTop + kRowMarginBottom};
}

// ---- Spinner

BusySpinner::BusySpinner(QWidget* parent) : QWidget(parent) {
    setFixedSize(24, 24);
    setAccessibleName(tr("Processing"));
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves a 14 by 14 box in the 24 pixel widget, with room around it for the pen,
    // half of whose width falls outside the arc.
    const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
    // Flat ends, so that the quarters of the ring meet without overlapping.
    painter.setPen(QPen(paneware::colors::withOpacity(paneware::colors::secondary(*this), 0.3), 2, Qt::SolidLine,
                        Qt::FlatCap));
    // The ring in quarters: Qt's raster engine hands a shape of 96 spans or
    // more to its global thread pool and waits, and a whole antialiased ring
    // is that many; on a busy machine the wait stalls the window.
    for (int quarter = 0; quarter < 4; ++quarter)
        painter.drawArc(box, quarter * 90 * 16, 90 * 16);
    painter.setPen(QPen(paneware::colors::secondary(*this), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The minus
    // sign therefore makes the arc turn clockwise as the angle grows.
    painter.drawArc(box, -angle_ * 16, 100 * 16);
}

// The timer runs only between show and hide, so a hidden spinner causes no wakeups. Zero means no
// timer; without the test, a second show event would overwrite the id of a running timer, which
// could then no longer be killed.
void BusySpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (timer_ == 0) timer_ = startTimer(40);
}

void BusySpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (timer_ != 0) killTimer(timer_);
    timer_ = 0;
}

void BusySpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_) return;
    // Steps of 20 degrees every 40 ms make a full turn in 18 ticks, or about 0.7 seconds. The
    // remainder keeps the angle between 0 and 340.
    angle_ = (angle_ + 20) % 360;
    update();
}

// ---- List

SimulationListView::SimulationListView(DocumentSession& session, DocumentSheets& sheets, QWidget* parent)
    : QWidget(parent), session_(session), sheets_(sheets) {
    setObjectName(QStringLiteral("simulationList"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    list_ = new QListView(this);
    list_->setObjectName(QStringLiteral("simulations"));
    list_->setAccessibleName(tr("Simulations"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setItemDelegate(new SimulationItemDelegate(list_));
    // Made after the list, so the list (and its selection) goes first.
    model_ = new SimulationListModel(session_.dataModel(), this);
    // Setting the model gives the view a new selection model, so the connection to currentChanged
    // below has to be made after this.
    list_->setModel(model_);
    layout->addWidget(list_, 1);
    highlight_ = new paneware::MovingHighlight(list_->viewport());

    layout->addWidget(editing::divider(this));
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(10, 4, 4, 10);
    barLayout->setSpacing(2);
    add_ = barButton(QStringLiteral("plus.square"), tr("Add a Fly2 simulation"), bar);
    remove_ = barButton(QStringLiteral("minus.square"), tr("Removes the selected simulation"), bar);
    setup_ = barButton(QStringLiteral("slider.horizontal.3"), tr("Project Setup"), bar);
    spinner_ = new BusySpinner(bar);
    barLayout->addWidget(add_);
    barLayout->addWidget(remove_);
    barLayout->addStretch(1);
    barLayout->addWidget(setup_);
    barLayout->addWidget(spinner_);
    layout->addWidget(bar);

    NavigationModel& navigation = session_.navigationModel();
    connect(model_, &SimulationListModel::busyChanged, this, &SimulationListView::updateBar);
    connect(&session_, &DocumentSession::isSavingChanged, this, &SimulationListView::updateBar);
    // A model reset drops the view's current row, but the selected id lives in the navigation
    // model, so the row can be found again from there.
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        showSelection();
        updateBar();
    });
    connect(model_, &SimulationListModel::isUnpackingChanged, highlight_, &paneware::MovingHighlight::setActive);
    connect(&navigation, &NavigationModel::selectedSimulationIDChanged, this, [this] {
        showSelection();
        updateBar();
    });
    // A row the user picks becomes the selected simulation; one selected
    // elsewhere comes back through showSelection and changes nothing.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (const QVariant id = current.data(SimulationListModel::IdRole); id.isValid())
            session_.navigationModel().setSelectedSimulationID(id.toUuid());
    });
    connect(list_, &QListView::customContextMenuRequested, this, &SimulationListView::openContextMenu);
    // Shift+F10 opens the menu of the current row, as the Menu key does.
    list_->installEventFilter(this);
    connect(add_, &QToolButton::clicked, &sheets_, &DocumentSheets::presentImportSheet);
    connect(remove_, &QToolButton::clicked, &session_, &DocumentSession::removeSelectedSimulation);
    connect(setup_, &QToolButton::clicked, &sheets_, &DocumentSheets::presentProjectDialog);

    // The connections above report only later changes, so the state at the time of construction is
    // applied once by hand.
    showSelection();
    highlight_->setActive(model_->isUnpacking());
    updateBar();
}

SimulationListView::~SimulationListView() = default;

void SimulationListView::openContextMenu(const QPoint& position) {
    // A position off the rows gives an invalid index, for which no simulation is expected and no
    // menu opens.
    const auto simulation = model_->simulation(list_->indexAt(position));
    if (!simulation) return;
    QMenu* menu = makeContextMenu(simulation, this);
    // The popup call returns at once, so the menu has to outlive this function. Without this
    // attribute, closed menus would pile up as children of the view until it is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(list_->viewport()->mapToGlobal(position));
}

bool SimulationListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The modifiers must be exactly Shift: with Ctrl held as well, the key goes on to the list
        // as usual.
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier) {
            const QModelIndex current = list_->currentIndex();
            // The centre of the row is in viewport coordinates, as openContextMenu expects, and
            // leads back to the same row there. The key press is consumed even when there is no
            // current row.
            if (current.isValid()) openContextMenu(list_->visualRect(current).center());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SimulationListView::showSelection() {
    const QModelIndex selected = model_->indexOf(session_.navigationModel().selectedSimulationID());
    if (selected.isValid()) {
        list_->selectionModel()->setCurrentIndex(selected, QItemSelectionModel::ClearAndSelect);
    } else {
        // Clearing also emits currentChanged, with an invalid index. Its id is an invalid
        // QVariant, so the handler in the constructor ignores it and does not write to the
        // navigation model.
        list_->selectionModel()->clear();
    }
}

void SimulationListView::updateBar() {
    const SimulationListBar bar = model_->bar(session_.navigationModel().selectedSimulationID(), session_.isSaving());
    add_->setEnabled(bar.canAdd);
    remove_->setEnabled(bar.canRemove);
    setup_->setVisible(!bar.busy);
    // Showing or hiding the spinner is also what starts and stops its timer, through its show and
    // hide events.
    spinner_->setVisible(bar.showsSpinner);
    spinner_->setToolTip(bar.spinnerToolTip);
    spinner_->setAccessibleName(bar.spinnerName);
}

// The edit action captures the shared pointer, so the simulation stays alive as long as the menu
// does; the other actions carry only the id. The view is the context of the connections, so they
// end with it even if the menu has another parent.
QMenu* SimulationListView::makeContextMenu(const std::shared_ptr<Simulation>& simulation, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("simulationContextMenu"));
    // A null simulation gives a null id here instead of a null dereference.
    const QUuid id = simulation ? simulation->id : QUuid();
    connect(menu->addAction(tr("Edit")), &QAction::triggered, this,
            [this, simulation] { sheets_.presentSimulationDialog(simulation); });
    menu->addSeparator();
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this, [this, id] { session_.deleteSimulation(id); });
    menu->addSeparator();
    connect(menu->addAction(tr("Verify")), &QAction::triggered, this, [this, id] { session_.verifySimulation(id); });
    connect(menu->addAction(tr("Remove Duplicates")), &QAction::triggered, this,
            [this, id] { session_.removeDuplicates(id); });
    return menu;
}

}  // namespace corvelian
