#include "app/shell/DataView.h"

#include "Paneware/Symbols.h"
#include "Paneware/UndoProvider.h"
#include "app/viewmodels/DataModel.h"
#include "app/model/Simulation.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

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
    if (width > 0) item->setFixedWidth(width + trailing);
    return item;
}

}  // namespace

DataView::DataView(DocumentSession& session, CorvelianAppModel& appModel, PlotViewMaker makePlotView, QWidget* parent)
    : QWidget(parent), session_(session), appModel_(appModel), makePlotView_(std::move(makePlotView)) {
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
    connect(themeSwitch_, &QToolButton::clicked, this, &DataView::toggleTheme);
    connect(&appModel_, &CorvelianAppModel::darkModeChanged, this, &DataView::updateThemeSwitch);
    connect(navigation, &NavigationModel::updatePlot, this, &DataView::showPlot);
    connect(navigation, &NavigationModel::selectedCategoryChanged, this, &DataView::updatePickers);
    connect(navigation, &NavigationModel::selectedMapIDChanged, this, &DataView::updatePickers);
    connect(navigation, &NavigationModel::selectedSimulationIDChanged, this, &DataView::updatePickers);
    connect(&session_.dataModel(), &DataModel::simulationsChanged, this, &DataView::updatePickers);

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
    themeSwitch_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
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
    for (Category category : allCategories) categoryCombo_->addItem(QString::fromLatin1(title(category).data()));
    row->addWidget(toolbarItem(categoryCombo_, kCategoryPickerWidth, 10, toolbar_), 0, Qt::AlignVCenter);
}

void DataView::bindPickers() {
    NavigationModel* navigation = &session_.navigationModel();
    categoryUndo_ = paneware::makeUndoable(
        categoryCombo_,
        paneware::Binding<int>([navigation] { return code(navigation->selectedCategory()); },
                               [navigation](const int& index) {
                                   if (const auto category = categoryFromCode(index)) navigation->setSelectedCategory(*category);
                               },
                               navigation),
        QStringLiteral("Category"));
    // The plane picker's value is the plane itself (its code), whatever the options are.
    mapUndo_ = new paneware::UndoProvider<int>(
        mapCombo_,
        paneware::Binding<int>([navigation] { return static_cast<int>(navigation->selectedMapID()); },
                               [navigation](const int& plane) {
                                   if (plane >= 0 && plane < static_cast<int>(allIonBeamMaps.size()))
                                       navigation->setSelectedMapID(allIonBeamMaps[static_cast<std::size_t>(plane)]);
                               },
                               navigation),
        QStringLiteral("Map"), [this](const int& plane) {
            const auto found = std::find(mapOptions_.begin(), mapOptions_.end(), static_cast<IonBeamMap>(plane));
            mapCombo_->setCurrentIndex(found == mapOptions_.end() ? -1 : static_cast<int>(found - mapOptions_.begin()));
        });
    connect(mapCombo_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(mapOptions_.size()))
            mapUndo_->write(static_cast<int>(mapOptions_[static_cast<std::size_t>(index)]));
    });
}

void DataView::showPlot(const PlotFactory& plot) {
    if (plot_ == plot && view_) return;
    plot_ = plot;
    if (view_ && view_->plot().kind == plot.kind && plot.kind != PlotFactory::Kind::empty) {
        view_->setPlot(plot);
        return;
    }
    delete view_;
    view_ = makePlotView_ ? makePlotView_(plot, plotArea_) : nullptr;
    if (!view_) view_ = new EmptyDetailView(plot, plotArea_);
    // Analysis views keep 10 of room at their trailing edge and at their top.
    const int room = plot.kind == PlotFactory::Kind::empty ? 0 : 10;
    plotArea_->layout()->setContentsMargins(0, room, room, 0);
    plotArea_->layout()->addWidget(view_);
}

void DataView::showCategory(Category category) {
    session_.navigationModel().setSelectedCategory(category);
}

void DataView::toggleTheme() {
    appModel_.setDarkMode(!appModel_.darkMode());
    session_.navigationModel().requestPlotReload();
}

void DataView::updateThemeSwitch() {
    const QColor colour = palette().color(QPalette::ButtonText);
    themeSwitch_->setIcon(QIcon(paneware::symbolPixmap(appModel_.darkModeImage(), kSwitchSize - 4, colour,
                                                       devicePixelRatioF())));
    themeSwitch_->setProperty("symbol", appModel_.darkModeImage());
}

void DataView::updatePickers() {
    const NavigationModel& navigation = session_.navigationModel();
    const bool ionBeam = navigation.selectedCategory() == Category::ionBeam;
    mapRow_->setVisible(ionBeam);
    const std::vector<IonBeamMap> options = session_.dataModel().availableMaps(navigation.selectedSimulationID());
    if (options != mapOptions_) {
        mapOptions_ = options;
        mapCombo_->clear();
        for (IonBeamMap map : mapOptions_) mapCombo_->addItem(QString::fromLatin1(description(map).data()));
    }
    mapUndo_->refresh();
    categoryUndo_->refresh();
}

}  // namespace corvelian
