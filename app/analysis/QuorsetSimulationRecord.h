#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "app/model/Ion.h"
#include "app/model/Simulation.h"

namespace tessel {
class Reader;
}

// The simulation record of a Quorset project file: tag 200 of the main stream,
// then the simulation's settings (tags 201 to 224) and its ions as columns
// (tags 300 to 319), one entry per ion.
namespace corvelian {

// The ion columns of one record as read, each with one entry per ion (vectors
// flattened: three values per entry, two for the launch angles). An optional
// column that did not come is empty.
struct QuorsetIonColumns {
    std::vector<std::uint32_t> ids;            // 301
    std::vector<float> launchVelocities;       // 302, 3 per ion
    std::vector<float> launchEnergies;         // 303
    std::vector<float> timesOfFlight;          // 304
    std::vector<float> impactPositions;        // 305, 3 per ion
    std::vector<float> impactVelocities;       // 306, 3 per ion
    std::vector<float> impactEnergies;         // 307
    std::vector<float> launchAngles;           // 308, azimuth and elevation per ion
    std::vector<float> jacobians;              // 309
    std::vector<float> timesAtXPlaneCrossing;  // 310, optional
    std::vector<float> xPlaneCrossingPoints;   // 311, 3 per ion, optional
    std::vector<float> timesAtTurn;            // 312, optional
    std::vector<float> positionsAtTurn;        // 314, 3 per ion, optional
    std::vector<float> timesAtYPlaneCrossing;  // 316, optional
    std::vector<float> yPlaneCrossingPoints;   // 317, 3 per ion, optional
    std::vector<float> timesAtZPlaneCrossing;  // 318, optional
    std::vector<float> zPlaneCrossingPoints;   // 319, 3 per ion, optional
};

// The ions of indices 0 ..< count: the values of the data, end of life unknown,
// site unidentified, no sensor hit, launch speed 0, weight, dj, dr and dn 1.
// Throws QuorsetDataError when a required column (301 to 309) or an optional
// column that came holds fewer entries than count.
IonArray makeQuorsetIons(std::size_t count, const QuorsetIonColumns& columns);

// A new simulation with the values a Quorset record starts from.
std::shared_ptr<Simulation> makeQuorsetSimulation();

}  // namespace corvelian
