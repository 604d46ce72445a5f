#pragma once

#include "app/analysis/IonBeamMap.h"
#include "app/common/Category.h"

#include <QUuid>
#include <optional>

namespace corvelian {

// One concrete plot of one simulation, or the empty plot. The document
// window's data view builds the view for it (app/shell/PlotViews.h).
struct PlotFactory {
    enum class Kind { massLine, plasmaDistribution, ionBeam, energy, empty };

    Kind kind = Kind::empty;
    QUuid simulationID;                      // null for empty
    IonBeamMap map = IonBeamMap::ionSensor;  // meaningful for ionBeam only

    static PlotFactory empty() { return {}; }
    static PlotFactory massLine(const QUuid& id) { return {Kind::massLine, id, IonBeamMap::ionSensor}; }
    static PlotFactory plasmaDistribution(const QUuid& id) { return {Kind::plasmaDistribution, id, IonBeamMap::ionSensor}; }
    static PlotFactory ionBeam(const QUuid& id, IonBeamMap map) { return {Kind::ionBeam, id, map}; }
    static PlotFactory energy(const QUuid& id) { return {Kind::energy, id, IonBeamMap::ionSensor}; }

    // Equal when the case and what it carries are equal.
    friend bool operator==(const PlotFactory& a, const PlotFactory& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::empty) return true;
        return a.simulationID == b.simulationID && (a.kind != Kind::ionBeam || a.map == b.map);
    }
};

// The plot a category selects for a simulation: massLine → massLine,
// energyDistribution → plasmaDistribution, ionBeam → ionBeam with the plane,
// energy → energy. None without a simulation, without a category, or under
// ionBeam without a plane.
std::optional<PlotFactory> choosePlot(const std::optional<QUuid>& simulationID, std::optional<Category> category,
                                      std::optional<IonBeamMap> map);

}  // namespace corvelian
