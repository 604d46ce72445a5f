/*
 * Lays out the plot above a toolbar row and keeps both in step with their models. A user's pick
 * goes from a combo box through its undo provider into the toolbar model; the model's
 * pickersChanged signal leads back to the widgets. Plots travel one way, from the navigation
 * model's updatePlot into showPlot, which hands the plot to the view on show or replaces that
 * view. The constructor has to create the toolbar's widgets before it binds the pickers, and bind
 * them before the first update, because updatePickers uses both undo providers.
 */
#include "app/shell/DataView.h"

#include "Paneware/Symbols.h"
#include "Paneware/UndoProvider.h"
#include "app/documents/DataToolbarModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvelian {

namespace {

QFrame* line(QFrame::Shape shape, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(shape);
    frame->setFrameShadow(QFrame::Plain);
    frame->setForegroundRole(QPalette::Mid);
    return frame;
}

// A toolbar item: the widget with 10 of room at its bottom (and at its trailing
// edge when asked).
QWidget* toolbarItem(QWidget* content, int width, int trailing, QWidget* parent) {
    auto* item = new QWidget(parent);
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, trailing, 10);
    layout->setSpacing(6);
    layout->addWidget(content);
    // `width` is the room for the content alone: the category picker asks for 200 with 10
    // trailing, so the item is fixed at 210 and the combo box keeps its 200. A width of 0 leaves
    // the item free to size itself.
    if (width > 0) item->setFixedWidth(width + trailing);
    return item;
}

}  // namespace

DataView::DataView(DocumentSession& session, CorvelianAppModel& appModel, PlotViewMaker makePlotView, QWidget* parent)
    : QWidget(parent),
      session_(session),
      toolbarModel_(new DataToolbarModel(session.navigationModel(), session.dataModel(), appModel, this)),
      makePlotView_(std::move(makePlotView)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    plotArea_ = new QWidget(this);
    plotArea_->setObjectName(QStringLiteral("plotArea"));
    auto* plotLayout = new QVBoxLayout(plotArea_);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(plotArea_, 1);
    column->addWidget(line(QFrame::HLine, this));

    makeToolbar();
    column->addWidget(toolbar_);
    bindPickers();

    NavigationModel* navigation = &session_.navigationModel();
    connect(themeSwitch_, &QToolButton::clicked, toolbarModel_, &DataToolbarModel::toggleTheme);
    connect(toolbarModel_, &DataToolbarModel::themeChanged, this, &DataView::updateThemeSwitch);
    connect(navigation, &NavigationModel::updatePlot, this, &DataView::showPlot);
    connect(toolbarModel_, &DataToolbarModel::pickersChanged, this, &DataView::updatePickers);

    updateThemeSwitch();
    updatePickers();
    // The plot the navigation model holds now (empty before the first choice).
    showPlot(navigation->plot());
}

void DataView::makeToolbar() {
    toolbar_ = new QWidget(this);
    toolbar_->setObjectName(QStringLiteral("dataToolbar"));
    toolbar_->setFixedHeight(kToolbarHeight);
    auto* row = new QHBoxLayout(toolbar_);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(8);

    themeSwitch_ = new QToolButton(toolbar_);
    themeSwitch_->setObjectName(QStringLiteral("themeSwitch"));
    themeSwitch_->setAutoRaise(true);
    themeSwitch_->setFixedSize(kSwitchSize, kSwitchSize);
    themeSwitch_->setIconSize(QSize(kSwitchSize - 4, kSwitchSize - 4));
    themeSwitch_->setToolTip(QStringLiteral("Toggles between bright and dark mode"));
    // Borderless, but for a ring while it has the keyboard focus (Space flips the theme).
    themeSwitch_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 0; }"
                       "QToolButton:focus { border: 1px solid palette(highlight); border-radius: 4px; }"));
    // The switch's 24 and the 10 beneath it fill the toolbar's height of 34 exactly; a larger
    // kSwitchSize needs a larger kToolbarHeight.
    row->addWidget(toolbarItem(themeSwitch_, kSwitchSize, 0, toolbar_), 0, Qt::AlignVCenter);
    row->addStretch(1);

    // The plane picker, its label shown.
    auto* mapContent = new QWidget(toolbar_);
    auto* mapLayout = new QHBoxLayout(mapContent);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    mapLayout->setSpacing(6);
    auto* mapLabel = new QLabel(QStringLiteral("Map"), mapContent);
    mapCombo_ = new QComboBox(mapContent);
    mapCombo_->setObjectName(QStringLiteral("mapPicker"));
    mapLabel->setBuddy(mapCombo_);
    mapLayout->addWidget(mapLabel);
    mapLayout->addWidget(mapCombo_, 1);
    mapContent->setToolTip(QStringLiteral("Selects the map type."));
    mapRow_ = toolbarItem(mapContent, kMapPickerWidth, 10, toolbar_);
    row->addWidget(mapRow_, 0, Qt::AlignVCenter);

    // The category picker, its label hidden.
    categoryCombo_ = new QComboBox(toolbar_);
    categoryCombo_->setObjectName(QStringLiteral("categoryPicker"));
    categoryCombo_->setAccessibleName(QStringLiteral("Category"));
    categoryCombo_->setToolTip(QStringLiteral("Selects the presentation category."));
    categoryCombo_->addItems(DataToolbarModel::categoryTitles());
    row->addWidget(toolbarItem(categoryCombo_, kCategoryPickerWidth, 10, toolbar_), 0, Qt::AlignVCenter);
}

void DataView::bindPickers() {
    DataToolbarModel* model = toolbarModel_;
    categoryUndo_ = paneware::makeUndoable(
        categoryCombo_,
        paneware::propertyBinding<int>(model, &DataToolbarModel::category, &DataToolbarModel::setCategory),
        QStringLiteral("Category"));
    // The plane picker's value is the plane itself (its code), whatever the options are.
    mapUndo_ = new paneware::UndoProvider<int>(
        mapCombo_, paneware::propertyBinding<int>(model, &DataToolbarModel::map, &DataToolbarModel::setMap),
        QStringLiteral("Map"), [this](const int& code) { mapCombo_->setCurrentIndex(toolbarModel_->mapRow(code)); });
    // `activated` comes only from a choice by the user, so the setCurrentIndex that shows a value
    // does not write it back as another undo step. A negative code from mapAt writes nothing.
    connect(mapCombo_, &QComboBox::activated, this, [this](int row) {
        if (const int code = toolbarModel_->mapAt(row); code >= 0) mapUndo_->write(code);
    });
}

void DataView::showPlot(const PlotFactory& plot) {
    if (plot_ == plot && view_) return;
    plot_ = plot;
    // A view of the same kind takes the new plot in place, so the widget survives and
    // plotViewChanged stays silent. An empty plot is left out of this and gets a new view even
    // when an empty one is on show.
    if (view_ && view_->plot().kind == plot.kind && plot.kind != PlotFactory::Kind::empty) {
        view_->setPlot(plot);
        return;
    }
    // Deleting the widget also takes it out of the area's layout; on the first call view_ is null
    // and this does nothing.
    delete view_;
    // The maker may be unset or return null; either way the placeholder steps in, so view_ is not
    // null from here on.
    view_ = makePlotView_ ? makePlotView_(plot, plotArea_) : nullptr;
    if (!view_) view_ = new EmptyDetailView(plot, plotArea_);
    // Analysis views keep 10 of room at their trailing edge and at their top.
    const int room = plot.kind == PlotFactory::Kind::empty ? 0 : 10;
    plotArea_->layout()->setContentsMargins(0, room, room, 0);
    plotArea_->layout()->addWidget(view_);
    // Sent last, when plotView() already returns the new view. The call from the constructor comes
    // before an owner can have connected, so the owner has to read the first view itself.
    emit plotViewChanged();
}

const std::vector<IonBeamMap>& DataView::mapOptions() const {
    return toolbarModel_->mapOptions();
}

void DataView::showCategory(Category category) {
    session_.navigationModel().setSelectedCategory(category);
}

void DataView::updateThemeSwitch() {
    const QString symbol = toolbarModel_->themeSymbol();
    const QColor colour = palette().color(QPalette::ButtonText);
    themeSwitch_->setIcon(QIcon(paneware::symbolPixmap(symbol, kSwitchSize - 4, colour, devicePixelRatioF())));
    themeSwitch_->setProperty("symbol", symbol);
}

void DataView::updatePickers() {
    mapRow_->setVisible(toolbarModel_->showsMapPicker());
    const QStringList titles = toolbarModel_->mapTitles();
    QStringList shown;
    for (int i = 0; i < mapCombo_->count(); ++i) shown << mapCombo_->itemText(i);
    // Refilling resets the current row, so it is done only when the titles differ; the refresh
    // below then selects the row of the model's plane again. The refresh runs in both cases, since
    // the plane can change while the titles stay the same.
    if (titles != shown) {
        mapCombo_->clear();
        mapCombo_->addItems(titles);
    }
    mapUndo_->refresh();
    categoryUndo_->refresh();
}

}  // namespace corvelian
