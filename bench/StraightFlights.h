#pragma once

// Ion columns of straight flights for the analysis benchmarks: each ion leaves
// the origin with a velocity and ends where it is after its time of flight,
// still at its launch velocity.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "app/model/Ion.h"

namespace benchsupport {

class StraightFlights {
public:
    // Angles in radians; `arrives` false marks a flight cut by the time limit.
    void add(double energy, double azimuth, double elevation, const double v[3], double time, bool arrives) {
        using namespace corvelian;
        columns_.id.push_back(static_cast<std::int64_t>(columns_.id.size() + 1));
        for (int j = 0; j < 3; ++j) {
            velocity_[j].push_back(static_cast<float>(v[j]));
            position_[j].push_back(static_cast<float>(v[j] * time));
        }
        columns_.launchEnergy.push_back(static_cast<float>(energy));
        columns_.azimuth.push_back(static_cast<float>(azimuth * 180 / M_PI));
        columns_.elevation.push_back(static_cast<float>(elevation * 180 / M_PI));
        columns_.timeOfFlight.push_back(static_cast<float>(time));
        columns_.impactEnergy.push_back(static_cast<float>(energy));
        columns_.endOfLife.push_back(arrives ? EndOfLife::hitElectrode : EndOfLife::exceededTimeLimit);
        columns_.impactSite.push_back(ImpactSite::unidentified);
    }

    // The ions, unweighted (every weight factor 1).
    corvelian::IonArray take() {
        using namespace corvelian;
        const std::size_t n = columns_.id.size();
        columns_.launchVelocity = vec(velocity_);
        columns_.impactPosition = vec(position_);
        columns_.impactVelocity = vec(velocity_);
        const std::vector<float> ones(n, 1.0f);
        return IonArray(std::move(columns_), std::vector<float>(n, 0.0f), {}, ones, ones, ones, ones, ones);
    }

private:
    static corvelian::Vec3Column vec(const std::vector<float> (&parts)[3]) {
        corvelian::Vec3Column column;
        column.size.assign(parts[0].size(), 3);
        column.component = {parts[0], parts[1], parts[2]};
        return column;
    }

    corvelian::IonColumns columns_;
    std::vector<float> velocity_[3], position_[3];
};

}  // namespace benchsupport
