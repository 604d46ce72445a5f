#pragma once

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

// The measured data that a project brought in from Quorset holds. Nothing but the
// import fills them; no view and no computation reads them. The counts are
// independent of the lengths of the arrays.
namespace corvelian {

// One measured table with its axes.
struct DataContainer {
    QUuid id;
    QString name;
    QString unit;
    QString format;
    double scale = 1.0;
    std::int64_t numberOfPositions = 0;
    std::vector<double> positions;
    std::vector<std::int64_t> positionIDs;
    std::int64_t numberOfPotentials = 0;
    std::vector<double> potentials;
    std::vector<std::vector<float>> data;

    // All eleven fields; an absent identity becomes a new UUID.
    static DataContainer make(std::optional<QUuid> id, QString name, QString unit, QString format, double scale,
                              std::int64_t numberOfPositions, std::vector<double> positions,
                              std::vector<std::int64_t> positionIDs, std::int64_t numberOfPotentials,
                              std::vector<double> potentials, std::vector<std::vector<float>> data);
    // A new UUID, empty texts, scale 1.0, both counts 0 and all arrays empty.
    static DataContainer empty();

    friend bool operator==(const DataContainer&, const DataContainer&) = default;
};

// The parameters of one measured line.
struct LineParameter {
    QUuid id;
    QString name;
    double mass = 0;
    QString dustComposition;
    std::vector<double> impactSpeed;

    friend bool operator==(const LineParameter&, const LineParameter&) = default;
};

// Lab data: the stretch parameter with its uncertainty and the measured lines.
struct LabData {
    QUuid id;
    DataContainer stretchParameter;
    DataContainer stretchParameterUncertainty;
    std::int64_t numberOfLines = 0;
    std::vector<LineParameter> lineParameter;
    std::vector<DataContainer> lineData;
    std::vector<DataContainer> lineSigma;

    // An absent identity becomes a new UUID, an absent container an empty one
    // with its own new UUID.
    static LabData make(std::optional<QUuid> id, std::optional<DataContainer> stretchParameter,
                        std::optional<DataContainer> stretchParameterUncertainty, std::int64_t numberOfLines,
                        std::vector<LineParameter> lineParameter, std::vector<DataContainer> lineData,
                        std::vector<DataContainer> lineSigma);

    friend bool operator==(const LabData&, const LabData&) = default;
};

// One numbered launch position.
struct LaunchPosition {
    QUuid id;
    std::int64_t posID = 0;
    double position = 0;

    friend bool operator==(const LaunchPosition&, const LaunchPosition&) = default;
};

}  // namespace corvelian
