/*
 * Turns the window's three choices into one plot. A setter stores its value, announces it and
 * hands it to its own pipeline, which goes on to selectPlot only when the value differs from the
 * last one passed. reload() calls selectPlot directly, so it sends the plot again even when no
 * choice has changed.
 */
#include "app/documents/NavigationModel.h"

namespace corvelian {

NavigationModel::NavigationModel(Category category, std::optional<QUuid> simulationID, IonBeamMap map,
                                 QObject* parent)
    : QObject(parent), selectedCategory_(category), selectedSimulationID_(simulationID), selectedMapID_(map) {
    // All three choices are already initialised here, so each call sees the final values. Nothing
    // can be connected to the signals yet; a view reads the result from plot().
    simulationPipeline(selectedSimulationID_);
    categoryPipeline(selectedCategory_);
    planePipeline(selectedMapID_);
}

void NavigationModel::setSelectedCategory(Category value) {
    selectedCategory_ = value;
    emit selectedCategoryChanged();
    categoryPipeline(value);
}

void NavigationModel::setSelectedSimulationID(const std::optional<QUuid>& value) {
    selectedSimulationID_ = value;
    // Sent before the pipeline runs, so a directly connected slot still finds the former plot in
    // plot().
    emit selectedSimulationIDChanged();
    simulationPipeline(value);
}

void NavigationModel::setSelectedMapID(IonBeamMap value) {
    selectedMapID_ = value;
    emit selectedMapIDChanged();
    planePipeline(value);
}

void NavigationModel::simulationPipeline(const std::optional<QUuid>& id) {
    // No selection is itself a valid value, equal to the initial passedSimulationID_; without the
    // flag a first empty id would be dropped.
    if (simulationPassed_ && passedSimulationID_ == id) return;
    simulationPassed_ = true;
    passedSimulationID_ = id;
    selectPlot(id, selectedCategory_, selectedMapID_);
}

void NavigationModel::categoryPipeline(Category category) {
    if (passedCategory_ == category) return;
    passedCategory_ = category;
    selectPlot(selectedSimulationID_, category, selectedMapID_);
}

void NavigationModel::planePipeline(IonBeamMap map) {
    if (passedMap_ == map) return;
    passedMap_ = map;
    selectPlot(selectedSimulationID_, selectedCategory_, map);
}

void NavigationModel::selectPlot(const std::optional<QUuid>& simulationID, std::optional<Category> category,
                                 std::optional<IonBeamMap> map) {
    // Without a simulation the window shows the empty view, whatever the category.
    const std::optional<PlotFactory> chosen =
        simulationID ? choosePlot(simulationID, category, map) : std::optional<PlotFactory>(PlotFactory::empty());
    // The former plot stays, for example for ionBeam without a plane.
    if (!chosen) return;
    plot_ = *chosen;
    emit plotChanged();
    emit updatePlot(plot_);
}

void NavigationModel::reload() {
    if (!selectedSimulationID_) return;
    selectPlot(selectedSimulationID_, selectedCategory_, selectedMapID_);
    emit reloadPlot();
}

bool NavigationModel::operator==(const NavigationModel& other) const {
    return this == &other ||
           (selectedCategory_ == other.selectedCategory_ && selectedSimulationID_ == other.selectedSimulationID_);
}

}  // namespace corvelian
