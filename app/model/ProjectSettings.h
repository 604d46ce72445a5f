#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/model/Geometry.h"

// The groups of a project's published fields, as values: each is read, written,
// copied, compared and announced as a whole (Project::geometryChanged,
// Project::analysisSettingsChanged). The defaults are those of a new project.
namespace corvelian {

// Where the instrument's discs and the crossing planes stand.
struct InstrumentGeometry {
    DiskElectrode target{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    DiskElectrode ionSensor{ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15};
    double ionSensorResponseTime = 1e-8;  // s
    std::optional<DiskElectrode> accelerationGrid;
    std::optional<DiskElectrode> reflectronGrid;
    std::optional<DiskElectrode> ionGrid;
    float xPlanePosition = 0;  // mm
    float yPlanePosition = 0;
    float zPlanePosition = 0;

    // Equal when every field is, the electrodes' types included (DiskElectrode's
    // own equality leaves the type out).
    friend bool operator==(const InstrumentGeometry& a, const InstrumentGeometry& b);
};

// The ranges and bin counts that the analyses share, and the mass line's
// sensor-response switch: everything of the analyses that a project stores,
// except the processing filter (a plain field) and the bins per dimension
// of the maps (not stored, not copied).
struct AnalysisSettings {
    std::vector<float> tofRange{0, 6.39f};  // µs, lower and upper
    std::int64_t tofBins = 100;
    std::vector<float> energyRange{0.5f, 10};  // eV
    std::int64_t energyBins = 10;
    std::vector<float> tauRange{0.9f, 1.1f};  // time of flight relative to the time at peak
    Boundary xCrossingRange = defaultBoundary();
    Boundary yCrossingRange = defaultBoundary();
    Boundary zCrossingRange = defaultBoundary();
    Boundary turningRange = defaultBoundary();
    std::int64_t turningBins = 50;
    bool modelSensorResponse = false;

    friend bool operator==(const AnalysisSettings& a, const AnalysisSettings& b) = default;
};

}  // namespace corvelian
