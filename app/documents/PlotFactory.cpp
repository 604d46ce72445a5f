/*
 * Maps a category to its plot, with an empty result when a needed choice is absent.
 */
#include "app/documents/PlotFactory.h"

namespace corvelian {

std::optional<PlotFactory> choosePlot(const std::optional<QUuid>& simulationID, std::optional<Category> category,
                                      std::optional<IonBeamMap> map) {
    if (!simulationID || !category) return std::nullopt;
    switch (*category) {
        case Category::massLine:
            return PlotFactory::massLine(*simulationID);
        case Category::energyDistribution:
            return PlotFactory::plasmaDistribution(*simulationID);
        case Category::ionBeam:
            // Only this category needs the plane: energy with no map still yields a plot, ionBeam
            // with no map yields none.
            if (!map) return std::nullopt;
            return PlotFactory::ionBeam(*simulationID, *map);
        case Category::energy:
            return PlotFactory::energy(*simulationID);
    }
    // Reached only by a value outside the four cases.
    return std::nullopt;
}

}  // namespace corvelian
