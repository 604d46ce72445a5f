#include "app/model/Ion.h"

#include <mutex>
#include <stdexcept>

namespace corvelian {

std::optional<EndOfLife> endOfLifeFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 3) return std::nullopt;
    return static_cast<EndOfLife>(raw);
}

std::optional<ImpactSite> impactSiteFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 6) return std::nullopt;
    return static_cast<ImpactSite>(raw);
}

QString description(EndOfLife value) {
    switch (value) {
        case EndOfLife::unknown: return QStringLiteral("Unknown");
        case EndOfLife::hitElectrode: return QStringLiteral("Hit electrode");
        case EndOfLife::exceededTimeLimit: return QStringLiteral("Exceeded time limit");
        case EndOfLife::killedByExternalProgram: return QStringLiteral("Killed by external program");
    }
    return {};
}

QString description(ImpactSite value) {
    switch (value) {
        case ImpactSite::unidentified: return QStringLiteral("Unidentified");
        case ImpactSite::ionSensor: return QStringLiteral("Ion Sensor");
        case ImpactSite::ionSensorPlane: return QStringLiteral("Ion Sensor Plane");
        case ImpactSite::impactTarget: return QStringLiteral("Target");
        case ImpactSite::wall: return QStringLiteral("Wall");
        case ImpactSite::grid: return QStringLiteral("Grid");
        case ImpactSite::stopped: return QStringLiteral("Stopped by Simulation");
    }
    return {};
}

const std::array<EndOfLife, 4>& allEndOfLifeCases() {
    static const std::array<EndOfLife, 4> cases{EndOfLife::unknown, EndOfLife::hitElectrode,
                                                EndOfLife::exceededTimeLimit, EndOfLife::killedByExternalProgram};
    return cases;
}

const std::array<ImpactSite, 7>& allImpactSiteCases() {
    static const std::array<ImpactSite, 7> cases{ImpactSite::unidentified, ImpactSite::ionSensor,
                                                 ImpactSite::ionSensorPlane, ImpactSite::impactTarget,
                                                 ImpactSite::wall,         ImpactSite::grid,
                                                 ImpactSite::stopped};
    return cases;
}

// MARK: - Columns

void OptionalFloatColumn::set(std::size_t i, std::optional<float> v, std::size_t count) {
    if (present.empty()) {
        if (!v) return;
        value.assign(count, 0.0f);
        present.assign(count, 0);
    }
    present[i] = v.has_value();
    value[i] = v.value_or(0.0f);
}

void OptionalFloatColumn::append(std::optional<float> v, std::size_t countBefore) {
    if (present.empty()) {
        if (!v) return;
        value.assign(countBefore, 0.0f);
        present.assign(countBefore, 0);
    }
    present.push_back(v.has_value());
    value.push_back(v.value_or(0.0f));
}

void IonColumns::reserve(std::size_t count) {
    id.reserve(count);
    launchEnergy.reserve(count);
    azimuth.reserve(count);
    elevation.reserve(count);
    timeOfFlight.reserve(count);
    impactEnergy.reserve(count);
    endOfLife.reserve(count);
    impactSite.reserve(count);
}

// MARK: - Results

IonResults::IonResults(std::size_t count) {
    for (auto& column : floats_) column.assign(count, 1.0f);
    floats_[index(Column::launchSpeed)].assign(count, 0.0f);
    hits_.assign(count, 0);
}

IonResults::IonResults(std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor,
                       std::vector<float> weight, std::vector<float> jacobian, std::vector<float> dj,
                       std::vector<float> dr, std::vector<float> dn)
    : floats_{std::move(launchSpeed), std::move(weight), std::move(jacobian), std::move(dj), std::move(dr),
              std::move(dn)},
      hits_(std::move(isHittingSensor)) {
    for (const auto& column : floats_)
        if (column.size() != hits_.size())
            throw std::invalid_argument("IonResults: every column must hold one value per ion");
}

IonResults::IonResults(const IonResults& other) {
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::shared_lock lock(other.locks_[c]);
        floats_[c] = other.floats_[c];
    }
    std::shared_lock lock(other.locks_[floatColumnCount]);
    hits_ = other.hits_;
}

std::size_t IonResults::size() const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return hits_.size();
}

float IonResults::get(Column column, std::size_t i) const {
    std::shared_lock lock(locks_[index(column)]);
    return floats_[index(column)][i];
}

void IonResults::set(Column column, std::size_t i, float value) {
    std::unique_lock lock(locks_[index(column)]);
    floats_[index(column)][i] = value;
}

bool IonResults::isHittingSensor(std::size_t i) const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return hits_[i] != 0;
}

void IonResults::setHittingSensor(std::size_t i, bool value) {
    std::unique_lock lock(locks_[floatColumnCount]);
    hits_[i] = value ? 1 : 0;
}

std::vector<float> IonResults::column(Column column) const {
    std::shared_lock lock(locks_[index(column)]);
    return floats_[index(column)];
}

std::vector<std::uint8_t> IonResults::hittingSensorColumn() const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return hits_;
}

void IonResults::setColumn(Column column, std::span<const float> values) {
    std::unique_lock lock(locks_[index(column)]);
    auto& target = floats_[index(column)];
    if (values.size() != target.size()) throw std::invalid_argument("IonResults::setColumn: size mismatch");
    std::copy(values.begin(), values.end(), target.begin());
}

void IonResults::setHittingSensorColumn(std::span<const std::uint8_t> values) {
    std::unique_lock lock(locks_[floatColumnCount]);
    if (values.size() != hits_.size()) throw std::invalid_argument("IonResults::setHittingSensorColumn: size mismatch");
    for (std::size_t i = 0; i < values.size(); ++i) hits_[i] = values[i] ? 1 : 0;
}

void IonResults::append(float launchSpeed, bool isHittingSensor, float weight, float jacobian, float dj, float dr,
                        float dn) {
    const float values[floatColumnCount] = {launchSpeed, weight, jacobian, dj, dr, dn};
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::unique_lock lock(locks_[c]);
        floats_[c].push_back(values[c]);
    }
    std::unique_lock lock(locks_[floatColumnCount]);
    hits_.push_back(isHittingSensor ? 1 : 0);
}

void IonResults::reserve(std::size_t count) {
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::unique_lock lock(locks_[c]);
        floats_[c].reserve(count);
    }
    std::unique_lock lock(locks_[floatColumnCount]);
    hits_.reserve(count);
}

// MARK: - Ion

Ion::Ion(std::int64_t id, Vec3 launchVelocity, float launchSpeed, float launchEnergy, float azimuth, float elevation,
         float timeOfFlight, std::optional<float> timeAtTurn, Vec3 positionAtTurn,
         std::optional<float> timeAtXPlaneCrossing, std::optional<float> timeAtYPlaneCrossing,
         std::optional<float> timeAtZPlaneCrossing, Vec2 xPlaneCrossingPoint, Vec2 yPlaneCrossingPoint,
         Vec2 zPlaneCrossingPoint, Vec3 impactPosition, Vec3 impactVelocity, float impactEnergy, EndOfLife endOfLife,
         ImpactSite impactSite, bool isHittingSensor, float weight, float jacobian, float dj, float dr, float dn)
    : id(id),
      launchVelocity(launchVelocity),
      launchEnergy(launchEnergy),
      azimuth(azimuth),
      elevation(elevation),
      timeOfFlight(timeOfFlight),
      timeAtTurn(timeAtTurn),
      positionAtTurn(positionAtTurn),
      timeAtXPlaneCrossing(timeAtXPlaneCrossing),
      timeAtYPlaneCrossing(timeAtYPlaneCrossing),
      timeAtZPlaneCrossing(timeAtZPlaneCrossing),
      xPlaneCrossingPoint(xPlaneCrossingPoint),
      yPlaneCrossingPoint(yPlaneCrossingPoint),
      zPlaneCrossingPoint(zPlaneCrossingPoint),
      impactPosition(impactPosition),
      impactVelocity(impactVelocity),
      impactEnergy(impactEnergy),
      endOfLife(endOfLife),
      impactSite(impactSite),
      results_(std::make_shared<IonResults>()) {
    results_->append(launchSpeed, isHittingSensor, weight, jacobian, dj, dr, dn);
}

// MARK: - IonArray

IonArray::IonArray() : columns_(std::make_shared<IonColumns>()), results_(std::make_shared<IonResults>()) {}

IonArray::IonArray(IonColumns columns, std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor,
                   std::vector<float> weight, std::vector<float> jacobian, std::vector<float> dj,
                   std::vector<float> dr, std::vector<float> dn) {
    const std::size_t n = columns.size();
    if (isHittingSensor.empty()) isHittingSensor.assign(n, 0);
    results_ = std::make_shared<IonResults>(std::move(launchSpeed), std::move(isHittingSensor), std::move(weight),
                                            std::move(jacobian), std::move(dj), std::move(dr), std::move(dn));
    if (results_->size() != n) throw std::invalid_argument("IonArray: result columns must hold one value per ion");
    columns_ = std::make_shared<IonColumns>(std::move(columns));
}

IonArray::IonArray(std::initializer_list<Ion> ions) : IonArray() {
    reserve(ions.size());
    for (const Ion& ion : ions) append(ion);
}

IonArray::IonArray(const std::vector<Ion>& ions) : IonArray() {
    reserve(ions.size());
    for (const Ion& ion : ions) append(ion);
}

Ion IonArray::ion(std::size_t i) const {
    const IonColumns& c = *columns_;
    Ion ion;
    ion.id = c.id[i];
    ion.launchVelocity = c.launchVelocity.at(i);
    ion.launchEnergy = c.launchEnergy[i];
    ion.azimuth = c.azimuth[i];
    ion.elevation = c.elevation[i];
    ion.timeOfFlight = c.timeOfFlight[i];
    ion.timeAtTurn = c.timeAtTurn.at(i);
    ion.positionAtTurn = c.positionAtTurn.at(i);
    ion.timeAtXPlaneCrossing = c.timeAtXPlaneCrossing.at(i);
    ion.timeAtYPlaneCrossing = c.timeAtYPlaneCrossing.at(i);
    ion.timeAtZPlaneCrossing = c.timeAtZPlaneCrossing.at(i);
    ion.xPlaneCrossingPoint = c.xPlaneCrossingPoint.at(i);
    ion.yPlaneCrossingPoint = c.yPlaneCrossingPoint.at(i);
    ion.zPlaneCrossingPoint = c.zPlaneCrossingPoint.at(i);
    ion.impactPosition = c.impactPosition.at(i);
    ion.impactVelocity = c.impactVelocity.at(i);
    ion.impactEnergy = c.impactEnergy[i];
    ion.endOfLife = c.endOfLife[i];
    ion.impactSite = c.impactSite[i];
    ion.results_ = results_;
    ion.slot_ = i;
    return ion;
}

std::vector<Ion> IonArray::toVector() const {
    std::vector<Ion> ions;
    ions.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) ions.push_back(ion(i));
    return ions;
}

IonColumns& IonArray::mutableColumns() {
    detachColumns();
    return *columns_;
}

void IonArray::detachColumns() {
    if (columns_.use_count() > 1) columns_ = std::make_shared<IonColumns>(*columns_);
}

void IonArray::detachResults() {
    if (results_.use_count() > 1) results_ = std::make_shared<IonResults>(*results_);
}

void IonArray::reserve(std::size_t count) {
    detachColumns();
    detachResults();
    columns_->reserve(count);
    results_->reserve(count);
}

void IonArray::append(const Ion& ion) {
    detachColumns();
    detachResults();
    IonColumns& c = *columns_;
    const std::size_t n = c.size();
    c.id.push_back(ion.id);
    c.launchVelocity.append(ion.launchVelocity, n);
    c.launchEnergy.push_back(ion.launchEnergy);
    c.azimuth.push_back(ion.azimuth);
    c.elevation.push_back(ion.elevation);
    c.timeOfFlight.push_back(ion.timeOfFlight);
    c.timeAtTurn.append(ion.timeAtTurn, n);
    c.positionAtTurn.append(ion.positionAtTurn, n);
    c.timeAtXPlaneCrossing.append(ion.timeAtXPlaneCrossing, n);
    c.timeAtYPlaneCrossing.append(ion.timeAtYPlaneCrossing, n);
    c.timeAtZPlaneCrossing.append(ion.timeAtZPlaneCrossing, n);
    c.xPlaneCrossingPoint.append(ion.xPlaneCrossingPoint, n);
    c.yPlaneCrossingPoint.append(ion.yPlaneCrossingPoint, n);
    c.zPlaneCrossingPoint.append(ion.zPlaneCrossingPoint, n);
    c.impactPosition.append(ion.impactPosition, n);
    c.impactVelocity.append(ion.impactVelocity, n);
    c.impactEnergy.push_back(ion.impactEnergy);
    c.endOfLife.push_back(ion.endOfLife);
    c.impactSite.push_back(ion.impactSite);
    results_->append(ion.launchSpeed(), ion.isHittingSensor(), ion.weight(), ion.jacobian(), ion.dj(), ion.dr(),
                     ion.dn());
}

void IonArray::assign(std::size_t i, const Ion& ion) {
    detachColumns();
    IonColumns& c = *columns_;
    const std::size_t n = c.size();
    c.id[i] = ion.id;
    c.launchVelocity.set(i, ion.launchVelocity, n);
    c.launchEnergy[i] = ion.launchEnergy;
    c.azimuth[i] = ion.azimuth;
    c.elevation[i] = ion.elevation;
    c.timeOfFlight[i] = ion.timeOfFlight;
    c.timeAtTurn.set(i, ion.timeAtTurn, n);
    c.positionAtTurn.set(i, ion.positionAtTurn, n);
    c.timeAtXPlaneCrossing.set(i, ion.timeAtXPlaneCrossing, n);
    c.timeAtYPlaneCrossing.set(i, ion.timeAtYPlaneCrossing, n);
    c.timeAtZPlaneCrossing.set(i, ion.timeAtZPlaneCrossing, n);
    c.xPlaneCrossingPoint.set(i, ion.xPlaneCrossingPoint, n);
    c.yPlaneCrossingPoint.set(i, ion.yPlaneCrossingPoint, n);
    c.zPlaneCrossingPoint.set(i, ion.zPlaneCrossingPoint, n);
    c.impactPosition.set(i, ion.impactPosition, n);
    c.impactVelocity.set(i, ion.impactVelocity, n);
    c.impactEnergy[i] = ion.impactEnergy;
    c.endOfLife[i] = ion.endOfLife;
    c.impactSite[i] = ion.impactSite;
    if (ion.sharesResults(this->ion(i))) return;
    IonResults& r = *results_;
    r.set(IonResults::Column::launchSpeed, i, ion.launchSpeed());
    r.setHittingSensor(i, ion.isHittingSensor());
    r.set(IonResults::Column::weight, i, ion.weight());
    r.set(IonResults::Column::jacobian, i, ion.jacobian());
    r.set(IonResults::Column::dj, i, ion.dj());
    r.set(IonResults::Column::dr, i, ion.dr());
    r.set(IonResults::Column::dn, i, ion.dn());
}

namespace {

template <typename T>
std::vector<T> pick(const std::vector<T>& column, std::span<const std::size_t> indices) {
    std::vector<T> out;
    if (column.empty()) return out;
    out.reserve(indices.size());
    for (std::size_t i : indices) out.push_back(column[i]);
    return out;
}

OptionalFloatColumn pick(const OptionalFloatColumn& column, std::span<const std::size_t> indices) {
    return OptionalFloatColumn{pick(column.value, indices), pick(column.present, indices)};
}

template <std::size_t N>
VecColumn<N> pick(const VecColumn<N>& column, std::span<const std::size_t> indices) {
    VecColumn<N> out;
    for (std::size_t c = 0; c < N; ++c) out.component[c] = pick(column.component[c], indices);
    out.size = pick(column.size, indices);
    return out;
}

}  // namespace

IonArray IonArray::selecting(std::span<const std::size_t> indices) const {
    const IonColumns& c = *columns_;
    for (std::size_t i : indices)
        if (i >= c.size()) throw std::out_of_range("IonArray::selecting: index out of range");
    IonColumns s;
    s.id = pick(c.id, indices);
    s.launchVelocity = pick(c.launchVelocity, indices);
    s.launchEnergy = pick(c.launchEnergy, indices);
    s.azimuth = pick(c.azimuth, indices);
    s.elevation = pick(c.elevation, indices);
    s.timeOfFlight = pick(c.timeOfFlight, indices);
    s.timeAtTurn = pick(c.timeAtTurn, indices);
    s.positionAtTurn = pick(c.positionAtTurn, indices);
    s.timeAtXPlaneCrossing = pick(c.timeAtXPlaneCrossing, indices);
    s.timeAtYPlaneCrossing = pick(c.timeAtYPlaneCrossing, indices);
    s.timeAtZPlaneCrossing = pick(c.timeAtZPlaneCrossing, indices);
    s.xPlaneCrossingPoint = pick(c.xPlaneCrossingPoint, indices);
    s.yPlaneCrossingPoint = pick(c.yPlaneCrossingPoint, indices);
    s.zPlaneCrossingPoint = pick(c.zPlaneCrossingPoint, indices);
    s.impactPosition = pick(c.impactPosition, indices);
    s.impactVelocity = pick(c.impactVelocity, indices);
    s.impactEnergy = pick(c.impactEnergy, indices);
    s.endOfLife = pick(c.endOfLife, indices);
    s.impactSite = pick(c.impactSite, indices);
    const IonResults& r = *results_;
    using C = IonResults::Column;
    return IonArray(std::move(s), pick(r.column(C::launchSpeed), indices), pick(r.hittingSensorColumn(), indices),
                    pick(r.column(C::weight), indices), pick(r.column(C::jacobian), indices),
                    pick(r.column(C::dj), indices), pick(r.column(C::dr), indices), pick(r.column(C::dn), indices));
}

namespace {

template <typename T>
void exchangeIn(std::vector<T>& column, std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    if (column.empty()) return;
    for (const auto& [a, b] : pairs) std::swap(column[a], column[b]);
}

void exchangeIn(OptionalFloatColumn& column, std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    exchangeIn(column.value, pairs);
    exchangeIn(column.present, pairs);
}

template <std::size_t N>
void exchangeIn(VecColumn<N>& column, std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    for (auto& component : column.component) exchangeIn(component, pairs);
    exchangeIn(column.size, pairs);
}

}  // namespace

void IonArray::exchange(std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    const std::size_t n = size();
    for (const auto& [a, b] : pairs)
        if (a >= n || b >= n) throw std::out_of_range("IonArray::exchange: index out of range");
    if (pairs.empty()) return;
    detachColumns();
    detachResults();
    IonColumns& c = *columns_;
    exchangeIn(c.id, pairs);
    exchangeIn(c.launchVelocity, pairs);
    exchangeIn(c.launchEnergy, pairs);
    exchangeIn(c.azimuth, pairs);
    exchangeIn(c.elevation, pairs);
    exchangeIn(c.timeOfFlight, pairs);
    exchangeIn(c.timeAtTurn, pairs);
    exchangeIn(c.positionAtTurn, pairs);
    exchangeIn(c.timeAtXPlaneCrossing, pairs);
    exchangeIn(c.timeAtYPlaneCrossing, pairs);
    exchangeIn(c.timeAtZPlaneCrossing, pairs);
    exchangeIn(c.xPlaneCrossingPoint, pairs);
    exchangeIn(c.yPlaneCrossingPoint, pairs);
    exchangeIn(c.zPlaneCrossingPoint, pairs);
    exchangeIn(c.impactPosition, pairs);
    exchangeIn(c.impactVelocity, pairs);
    exchangeIn(c.impactEnergy, pairs);
    exchangeIn(c.endOfLife, pairs);
    exchangeIn(c.impactSite, pairs);
    for (std::size_t k = 0; k < IonResults::floatColumnCount; ++k)
        results_->write(static_cast<IonResults::Column>(k), [&](std::span<float> values) {
            for (const auto& [a, b] : pairs) std::swap(values[a], values[b]);
        });
    results_->writeHittingSensor([&](std::span<std::uint8_t> values) {
        for (const auto& [a, b] : pairs) std::swap(values[a], values[b]);
    });
}

}  // namespace corvelian
