/*
 * Builds the records that hold measured tables and lab data, and fills in what a caller leaves
 * out. An absent id is replaced by a fresh UUID, so two records made from the same arguments
 * without an id compare unequal. Counts are stored as handed over, without a look at the arrays.
 */
#include "app/model/MeasuredData.h"

namespace corvelian {

DataContainer DataContainer::make(std::optional<QUuid> id, QString name, QString unit, QString format, double scale,
                                  std::int64_t numberOfPositions, std::vector<double> positions,
                                  std::vector<std::int64_t> positionIDs, std::int64_t numberOfPotentials,
                                  std::vector<double> potentials, std::vector<std::vector<float>> data) {
    // The braces fill the members by position, so this order must follow the struct's declaration:
    // exchanging positions and potentials would still compile, as both are vectors of double.
    return DataContainer{id.value_or(QUuid::createUuid()),
                         std::move(name),
                         std::move(unit),
                         std::move(format),
                         scale,
                         numberOfPositions,
                         std::move(positions),
                         std::move(positionIDs),
                         numberOfPotentials,
                         std::move(potentials),
                         std::move(data)};
}

DataContainer DataContainer::empty() { return make(std::nullopt, {}, {}, {}, 1.0, 0, {}, {}, 0, {}, {}); }

LabData LabData::make(std::optional<QUuid> id, std::optional<DataContainer> stretchParameter,
                      std::optional<DataContainer> stretchParameterUncertainty, std::int64_t numberOfLines,
                      std::vector<LineParameter> lineParameter, std::vector<DataContainer> lineData,
                      std::vector<DataContainer> lineSigma) {
    LabData lab;
    lab.id = id.value_or(QUuid::createUuid());
    // Value and uncertainty each call empty() when absent, so the two placeholders carry different
    // ids.
    lab.stretchParameter = stretchParameter ? std::move(*stretchParameter) : DataContainer::empty();
    lab.stretchParameterUncertainty =
        stretchParameterUncertainty ? std::move(*stretchParameterUncertainty) : DataContainer::empty();
    lab.numberOfLines = numberOfLines;
    lab.lineParameter = std::move(lineParameter);
    lab.lineData = std::move(lineData);
    lab.lineSigma = std::move(lineSigma);
    return lab;
}

}  // namespace corvelian
