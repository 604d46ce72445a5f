#pragma once

#include "app/analysis/IonBeamMap.h"
#include "app/common/Category.h"
#include "app/documents/PlotFactory.h"

#include <QObject>
#include <QUuid>
#include <optional>

namespace corvelian {

// Which plot one document window shows: the category, the selected simulation
// and the ion-beam plane, and the plot that follows from them.
//
// Every change of one of the three choices passes through a pipeline that
// chooses the plot with the two others as they are; each pipeline drops a
// value equal to the one it passed before. Without a selected simulation the
// plot is the empty one (the list lost its selection, the last simulation was
// deleted), so the window never shows the plot of a simulation that is gone. A chosen plot is stored in plot() and sent on updatePlot, even when
// it equals the plot shown (the data view then keeps its view).
//
// Made with a simulation id, each pipeline passes its first value at once, so
// the plot is chosen during construction. Main thread.
class NavigationModel final : public QObject {
    Q_OBJECT
public:
    NavigationModel(Category category, std::optional<QUuid> simulationID, IonBeamMap map,
                    QObject* parent = nullptr);

    Category selectedCategory() const { return selectedCategory_; }
    void setSelectedCategory(Category value);
    const std::optional<QUuid>& selectedSimulationID() const { return selectedSimulationID_; }
    void setSelectedSimulationID(const std::optional<QUuid>& value);
    IonBeamMap selectedMapID() const { return selectedMapID_; }
    void setSelectedMapID(IonBeamMap value);

    // The plot chosen last; empty at first. A data view coming on screen reads
    // it as the value updatePlot holds.
    const PlotFactory& plot() const { return plot_; }

    // Chooses the plot for the given choices and sends it: the empty plot
    // without a simulation; nothing without a category or a plane under ionBeam.
    void selectPlot(const std::optional<QUuid>& simulationID, std::optional<Category> category,
                    std::optional<IonBeamMap> map);
    // Chooses the plot again from the current selection (the plane included,
    // so ion-beam maps follow too), then asks the views to compute again.
    // Nothing while no simulation is selected.
    void reload();
    // Asks the analysis views of the window to compute their plot again (the
    // bright/dark switch), without choosing anew.
    void requestPlotReload() { emit reloadPlot(); }

    // The same object, or the same category and simulation (the plane and the
    // plot are not compared).
    bool operator==(const NavigationModel& other) const;

signals:
    void selectedCategoryChanged();
    void selectedSimulationIDChanged();
    void selectedMapIDChanged();
    void plotChanged();
    // Every chosen plot.
    void updatePlot(const corvelian::PlotFactory& plot);
    // Asks the analysis views of the window to compute their plot again.
    void reloadPlot();

private:
    void simulationPipeline(const std::optional<QUuid>& id);
    void categoryPipeline(Category category);
    void planePipeline(IonBeamMap map);

    Category selectedCategory_;
    std::optional<QUuid> selectedSimulationID_;
    IonBeamMap selectedMapID_;
    PlotFactory plot_;
    std::optional<QUuid> passedSimulationID_;
    bool simulationPassed_ = false;
    std::optional<Category> passedCategory_;
    std::optional<IonBeamMap> passedMap_;
};

}  // namespace corvelian
