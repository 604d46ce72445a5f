/*
 * Stores ions as columns, one per field: plain fields in IonColumns, computed results in
 * IonResults, where each column has its own lock and the last lock guards the hits. An IonArray
 * holds both through shared pointers and detaches them before changing its layout, but assign
 * writes results straight into the block, where its other holders see them. An Ion is one row,
 * with its own plain values, a results block and a slot in it. The field loops hand each lambda a
 * tag type naming the column and the member, so one lambda serves several kinds of column.
 */
#include "app/model/Ion.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "platform/detail/HugePages.h"

namespace corvelian {

// Numbers outside 0 to 3 give nothing, so the cast cannot produce a value that has no case.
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
    // Both vectors stay empty until the first ion gets a value, so a column nobody fills costs no
    // memory. With 3 ions, setting 2.5 at index 1 makes value [0, 2.5, 0] and present [0, 1, 0].
    if (present.empty()) {
        if (!v) return;
        value.assign(count, 0.0f);
        present.assign(count, 0);
    }
    // The flag alone tells whether there is a value; the 0 stored for an absent one could equally
    // be a real 0. Clearing the last value does not empty the vectors again.
    present[i] = v.has_value();
    value[i] = v.value_or(0.0f);
}

void OptionalFloatColumn::append(std::optional<float> v, std::size_t countBefore) {
    if (present.empty()) {
        if (!v) return;
        // The ions already there are filled in as absent. After 3 ions without a value, appending
        // 7 gives value [0, 0, 0, 7] and present [0, 0, 0, 1].
        value.assign(countBefore, 0.0f);
        present.assign(countBefore, 0);
    }
    present.push_back(v.has_value());
    value.push_back(v.value_or(0.0f));
}

namespace {

// The operations on one column, for the three kinds of column.

template <typename T>
T valueAt(const std::vector<T>& column, std::size_t i) {
    return column[i];
}
std::optional<float> valueAt(const OptionalFloatColumn& column, std::size_t i) {
    return column.at(i);
}
template <std::size_t N>
FloatVec<N> valueAt(const VecColumn<N>& column, std::size_t i) {
    return column.at(i);
}

// This overload is chosen for plain vectors because it is the more specialised one. It needs the
// value's type to equal the element type exactly; otherwise the general overload is taken, which
// calls append on the column.
template <typename T>
void appendValue(std::vector<T>& column, const T& value, std::size_t) {
    column.push_back(value);
}
template <typename Column, typename Value>
void appendValue(Column& column, const Value& value, std::size_t countBefore) {
    column.append(value, countBefore);
}

template <typename T>
void setValue(std::vector<T>& column, std::size_t i, const T& value, std::size_t) {
    column[i] = value;
}
// The optional columns need the number of ions to build their full length when the first value
// arrives.
template <typename Column, typename Value>
void setValue(Column& column, std::size_t i, const Value& value, std::size_t count) {
    column.set(i, value, count);
}

template <typename T>
bool isEmpty(const std::vector<T>& column) {
    return column.empty();
}
template <typename Column>
bool isEmpty(const Column& column) {
    return column.isEmpty();
}

template <typename T>
void reserveColumn(std::vector<T>& column, std::size_t count) {
    column.reserve(count);
}
// The two vectors grow together, so both get the capacity.
void reserveColumn(OptionalFloatColumn& column, std::size_t count) {
    column.value.reserve(count);
    column.present.reserve(count);
}
template <std::size_t N>
void reserveColumn(VecColumn<N>& column, std::size_t count) {
    for (auto& component : column.component) component.reserve(count);
    column.size.reserve(count);
}

template <typename T>
std::vector<T> pick(const std::vector<T>& column, std::span<const std::size_t> indices) {
    std::vector<T> out;
    // An empty column means that no ion has a value, and it must stay empty: indexing it would
    // read past its end.
    if (column.empty()) return out;
    out.reserve(indices.size());
    // The result follows the order of the indices, and repeats are allowed: [5, 6, 7] picked with
    // 2, 0, 2 gives [7, 5, 7]. The indices are not checked here; IonArray::selecting does that.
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

template <typename T>
void exchangeIn(std::vector<T>& column, std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    // An optional or vector column without values has nothing to swap and no elements to index.
    if (column.empty()) return;
    // The pairs are applied one after another, so later ones see the earlier swaps: [A, B, C] with
    // (0, 1) and (1, 2) becomes [B, A, C] and then [B, C, A].
    for (const auto& [a, b] : pairs) std::swap(column[a], column[b]);
}
// The flags move with the values, or an ion would take over another's value without its presence.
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

IonColumns IonColumns::blank(std::size_t count) {
    IonColumns columns;
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        // The optional and vector columns stay empty: no ion has a value.
        if constexpr (std::is_same_v<typename F::Kind::Column, std::vector<typename F::Kind::Value>>)
            (columns.*F::column).assign(count, typename F::Kind::Value{});
    });
    return columns;
}

void IonColumns::reserve(std::size_t count) {
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        auto& column = this->*F::column;
        // An optional column that is still empty gets no capacity, since it may never receive a
        // value. Once it holds values it is reserved like the others.
        if (!isOptional(F::presence) || !isEmpty(column)) reserveColumn(column, count);
    });
}

void IonColumns::append(const IonPlainValues& values) {
    // The count is taken before the loop because it changes once the first columns have grown. The
    // optional columns use it to fill in the earlier ions.
    const std::size_t countBefore = size();
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        appendValue(this->*F::column, values.*F::field, countBefore);
    });
}

// MARK: - Results

namespace {

// The vector is moved, so no element is copied. The shared pointer lets several blocks and readers
// hold the same column.
template <typename T>
std::shared_ptr<std::vector<T>> heldColumn(std::vector<T>&& values) {
    return std::make_shared<std::vector<T>>(std::move(values));
}

}  // namespace

// Even an empty block points to real, empty vectors, so the readers dereference without a null
// test.
IonResults::IonResults() {
    for (auto& column : floats_) column = heldColumn(std::vector<float>());
    hits_ = heldColumn(std::vector<std::uint8_t>());
}

IonResults::IonResults(std::size_t count) : IonResults(count, IonResultColumns{}) {}

IonResults::IonResults(std::size_t count, IonResultColumns columns) {
    // Large fresh columns go on huge pages: their page faults cost more than writing them.
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::vector<float>& column = columns.floats[c];
        if (column.empty()) {
            // The order matters: reserve obtains the memory without touching it, the advice must
            // come before the first write, and assign then fills it without reallocating.
            column.reserve(count);
            platform::detail::adviseHugePages(column.data(), count * sizeof(float));
            column.assign(count, initialValue(static_cast<Column>(c)));
        }
        // An empty column has been filled with its initial value by now, so this rejects a
        // supplied column of the wrong length.
        if (column.size() != count) throw std::invalid_argument("IonResults: every column must hold one value per ion");
        floats_[c] = heldColumn(std::move(column));
    }
    if (columns.hits.empty()) {
        columns.hits.reserve(count);
        platform::detail::adviseHugePages(columns.hits.data(), count);
        columns.hits.assign(count, 0);
    }
    if (columns.hits.size() != count) throw std::invalid_argument("IonResults: every column must hold one value per ion");
    hits_ = heldColumn(std::move(columns.hits));
}

IonResults::IonResults(std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor,
                       std::vector<float> weight, std::vector<float> jacobian, std::vector<float> dj,
                       std::vector<float> dr, std::vector<float> dn)
    : floats_{heldColumn(std::move(launchSpeed)), heldColumn(std::move(weight)), heldColumn(std::move(jacobian)),
              heldColumn(std::move(dj)), heldColumn(std::move(dr)), heldColumn(std::move(dn))},
      hits_(heldColumn(std::move(isHittingSensor))) {
    // Here an empty column is not filled in: each float column must be as long as the hits. The
    // check reads the held columns because the parameters have been moved from.
    for (const auto& column : floats_)
        if (column->size() != hits_->size())
            throw std::invalid_argument("IonResults: every column must hold one value per ion");
}

// The copy shares the vectors, so it costs a few pointers, not a value per ion. The locks are
// taken one at a time: each column is consistent in itself, but a writer working meanwhile may
// change one column before and another after it is copied.
IonResults::IonResults(const IonResults& other) {
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::shared_lock lock(other.locks_[c]);
        floats_[c] = other.floats_[c];
    }
    std::shared_lock lock(other.locks_[floatColumnCount]);
    hits_ = other.hits_;
}

// No lock is taken, so no other thread may use the source during the move.
IonResults::IonResults(IonResults&& other) noexcept : floats_(std::move(other.floats_)), hits_(std::move(other.hits_)) {
    // The block left behind reads as empty. Should the allocation fail, it is
    // left without columns, as a block moved from may be.
    try {
        for (auto& column : other.floats_) column = heldColumn(std::vector<float>());
        other.hits_ = heldColumn(std::vector<std::uint8_t>());
    } catch (...) {
    }
}

std::size_t IonResults::size() const {
    // The hits stand for the whole block; appendCopy extends them last.
    std::shared_lock lock(locks_[floatColumnCount]);
    return hits_->size();
}

float IonResults::get(Column column, std::size_t i) const {
    // The lock covers this one read. Two calls in a row may see values from before and after
    // another thread's write, and the index is not checked.
    std::shared_lock lock(locks_[index(column)]);
    return (*floats_[index(column)])[i];
}

void IonResults::set(Column column, std::size_t i, float value) {
    std::unique_lock lock(locks_[index(column)]);
    // Columns may be shared with other blocks and with readers, so writes go through owned instead
    // of straight through the pointer.
    owned(floats_[index(column)])[i] = value;
}

bool IonResults::isHittingSensor(std::size_t i) const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return (*hits_)[i] != 0;
}

void IonResults::setHittingSensor(std::size_t i, bool value) {
    std::unique_lock lock(locks_[floatColumnCount]);
    owned(hits_)[i] = value ? 1 : 0;
}

std::vector<float> IonResults::column(Column column) const {
    std::shared_lock lock(locks_[index(column)]);
    // The copy is made before the lock is released, since the return value is built before the
    // locals are destroyed.
    return *floats_[index(column)];
}

std::vector<std::uint8_t> IonResults::hittingSensorColumn() const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return *hits_;
}

SharedColumn<float> IonResults::shared(Column column) const {
    std::shared_lock lock(locks_[index(column)]);
    // Nothing is copied: the reader becomes another holder of the vector. setColumn then sees a
    // use count above 1 and puts its values elsewhere, so the reader keeps the old ones.
    return SharedColumn<float>(std::shared_ptr<const std::vector<float>>(floats_[index(column)]));
}

SharedColumn<std::uint8_t> IonResults::sharedHittingSensor() const {
    std::shared_lock lock(locks_[floatColumnCount]);
    return SharedColumn<std::uint8_t>(std::shared_ptr<const std::vector<std::uint8_t>>(hits_));
}

void IonResults::setColumn(Column column, std::span<const float> values) {
    std::unique_lock lock(locks_[index(column)]);
    auto& target = floats_[index(column)];
    // The length is tested before anything changes, so a mismatch leaves the column as it was.
    if (values.size() != target->size()) throw std::invalid_argument("IonResults::setColumn: size mismatch");
    // The exclusive lock keeps new holders from coming through this block between the test and the
    // write. A column without other holders is overwritten in place, which saves an allocation.
    if (target.use_count() != 1) {
        // Held elsewhere: the new values go into a column of their own.
        target = heldColumn(std::vector<float>(values.begin(), values.end()));
        return;
    }
    std::copy(values.begin(), values.end(), owned(target).begin());
}

void IonResults::setColumn(Column column, std::vector<float>&& values) {
    std::unique_lock lock(locks_[index(column)]);
    auto& target = floats_[index(column)];
    if (values.size() != target->size()) throw std::invalid_argument("IonResults::setColumn: size mismatch");
    // The pointer is replaced without a look at the use count: holders of the old vector keep
    // their values, and the new ones are moved, not copied.
    target = heldColumn(std::move(values));
}

void IonResults::setHittingSensorColumn(std::span<const std::uint8_t> values) {
    std::unique_lock lock(locks_[floatColumnCount]);
    if (values.size() != hits_->size()) throw std::invalid_argument("IonResults::setHittingSensorColumn: size mismatch");
    std::vector<std::uint8_t>& hits = owned(hits_);
    // Any non-zero byte is stored as 1: 0, 2, 255 becomes 0, 1, 1.
    for (std::size_t i = 0; i < values.size(); ++i) hits[i] = values[i] ? 1 : 0;
}

void IonResults::resetColumns(std::span<const Column> columns) {
    // One column of values per initial value and length (a block that grows meanwhile still
    // gets columns of its own length).
    std::vector<std::pair<float, std::shared_ptr<std::vector<float>>>> initial;
    // Columns with the same initial value end up sharing one vector, so resetting three such
    // columns of 1000 ions allocates 1000 floats, not 3000. The next setColumn on one of them
    // finds it shared and gives it a vector of its own.
    for (const Column column : columns) {
        const float value = initialValue(column);
        std::unique_lock lock(locks_[index(column)]);
        std::shared_ptr<std::vector<float>>& target = floats_[index(column)];
        const std::size_t count = target->size();
        auto shared = std::find_if(initial.begin(), initial.end(), [&](const auto& values) {
            return values.first == value && values.second->size() == count;
        });
        if (shared == initial.end()) shared = initial.insert(initial.end(), {value, heldColumn(std::vector<float>(count, value))});
        target = shared->second;
    }
}

void IonResults::appendCopy(const IonResults& other, std::size_t slot) {
    std::array<float, floatColumnCount> values;
    // All values are read, and the source's locks released, before a lock of this block is taken.
    // Locking the same column twice from one thread would be undefined should both be one block,
    // and two blocks copying from each other could otherwise wait for each other.
    for (std::size_t c = 0; c < floatColumnCount; ++c) values[c] = other.get(static_cast<Column>(c), slot);
    const bool hit = other.isHittingSensor(slot);
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::unique_lock lock(locks_[c]);
        owned(floats_[c]).push_back(values[c]);
    }
    // The hits come last because size reads their length: another thread counts the new ion only
    // once its float values are in place.
    std::unique_lock lock(locks_[floatColumnCount]);
    owned(hits_).push_back(hit ? 1 : 0);
}

void IonResults::reserve(std::size_t count) {
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::unique_lock lock(locks_[c]);
        // This changes the capacity, not the length, so size and the stored values stay the same.
        owned(floats_[c]).reserve(count);
    }
    std::unique_lock lock(locks_[floatColumnCount]);
    owned(hits_).reserve(count);
}

IonResults IonResults::selecting(std::span<const std::size_t> indices) const {
    // The new block is still local, so only the locks of this one are needed. Its picked columns
    // are new vectors and share nothing with the source.
    IonResults picked;
    for (std::size_t c = 0; c < floatColumnCount; ++c) {
        std::shared_lock lock(locks_[c]);
        picked.floats_[c] = heldColumn(pick(*floats_[c], indices));
    }
    std::shared_lock lock(locks_[floatColumnCount]);
    picked.hits_ = heldColumn(pick(*hits_, indices));
    return picked;
}

// MARK: - Ion

Ion::Ion(const IonValues& values) : results_(std::make_shared<IonResults>(1)) {
    forEachIonField([&](auto field) {
        using F = decltype(field);
        if constexpr (F::isResult) {
            // A free-standing ion has a results block of length 1, so its results go to slot 0
            // while the plain fields stay in the ion itself.
            F::Kind::set(*results_, 0, values.*F::value);
        } else {
            this->*F::field = values.*F::value;
        }
    });
}

IonValues Ion::values() const {
    IonValues values;
    forEachIonField([&](auto field) {
        using F = decltype(field);
        if constexpr (F::isResult) {
            // The results are read from the block at the time of the call. For an ion taken from
            // an array they therefore include what has since been written to that slot.
            values.*F::value = F::Kind::get(*results_, slot_);
        } else {
            values.*F::value = this->*F::field;
        }
    });
    return values;
}

// MARK: - IonArray

IonArray::IonArray() : columns_(std::make_shared<IonColumns>()), results_(std::make_shared<IonResults>()) {}

IonArray::IonArray(IonColumns columns) : IonArray(std::move(columns), IonResultColumns{}) {}

IonArray::IonArray(IonColumns columns, std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor,
                   std::vector<float> weight, std::vector<float> jacobian, std::vector<float> dj,
                   std::vector<float> dr, std::vector<float> dn) {
    // The count must be read before columns is moved into columns_ below.
    const std::size_t n = columns.size();
    // Only the hits may be left out. An empty float column with n above 0 fails the length check
    // in IonResults.
    if (isHittingSensor.empty()) isHittingSensor.assign(n, 0);
    results_ = std::make_shared<IonResults>(std::move(launchSpeed), std::move(isHittingSensor), std::move(weight),
                                            std::move(jacobian), std::move(dj), std::move(dr), std::move(dn));
    // The IonResults constructor compares the result columns with each other; this compares them
    // with the number of ions.
    if (results_->size() != n) throw std::invalid_argument("IonArray: result columns must hold one value per ion");
    columns_ = std::make_shared<IonColumns>(std::move(columns));
}

IonArray::IonArray(IonColumns columns, IonResultColumns results) {
    // Taken before the move below. The IonResults constructor fills result columns that are left
    // empty with their initial values.
    const std::size_t n = columns.size();
    results_ = std::make_shared<IonResults>(n, std::move(results));
    columns_ = std::make_shared<IonColumns>(std::move(columns));
}

// The lengths are not compared here, so the caller must pass columns and results for the same
// ions, as selecting does by picking both with the same indices.
IonArray::IonArray(IonColumns columns, IonResults results)
    : columns_(std::make_shared<IonColumns>(std::move(columns))),
      results_(std::make_shared<IonResults>(std::move(results))) {}

IonArray::IonArray(std::initializer_list<Ion> ions) : IonArray() {
    // Reserving once spares the columns repeated growth. Each append copies the ion's results into
    // this array's block, and the given ions keep their own.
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
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        ion.*F::field = valueAt(c.*F::column, i);
    });
    // The ion shares the array's results block, so a result written on either side is seen on the
    // other. Holding the ion also raises the use count: the next append, reserve or exchange moves
    // the array to a block of its own, and the ion stays with the old one.
    ion.results_ = results_;
    ion.slot_ = i;
    return ion;
}

std::vector<Ion> IonArray::toVector() const {
    std::vector<Ion> ions;
    ions.reserve(size());
    // Each element holds the array's results block, so keeping the vector has the same effect on
    // later changes as keeping a single ion.
    for (std::size_t i = 0; i < size(); ++i) ions.push_back(ion(i));
    return ions;
}

IonColumns& IonArray::mutableColumns() {
    // Detaching comes first so that the caller's writes reach this array alone. A reference kept
    // until columns_ gains another holder would write into both, so it should be fetched anew.
    detachColumns();
    return *columns_;
}

void IonArray::detachColumns() {
    // Unlike the results, the plain columns are copied in full here, which is the price of the
    // first change to shared columns.
    if (columns_.use_count() > 1) columns_ = std::make_shared<IonColumns>(*columns_);
}

void IonArray::detachResults() {
    // The new block starts out sharing the vectors of the old one, so this is cheap; a vector is
    // duplicated when it is written.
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
    // If the ion comes from this very array, it holds the same block. Detaching then leaves the
    // ion with the old block, and the new one is extended from it.
    detachResults();
    columns_->append(ion);
    results_->appendCopy(*ion.results_, ion.slot_);
}

void IonArray::assign(std::size_t i, const Ion& ion) {
    detachColumns();
    IonColumns& c = *columns_;
    // The number of ions, not the index, goes to setValue, which needs it to build an optional
    // column at its first value.
    const std::size_t n = c.size();
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        setValue(c.*F::column, i, ion.*F::field, n);
    });
    // The ion already reads and writes this very slot, so its results are in place and copying
    // them would change nothing.
    if (ion.results_ == results_ && ion.slot_ == i) return;
    forEachIonResult([&](auto field) {
        using F = decltype(field);
        // There is no detachResults in this method: the results go into the block as it is, and
        // its other holders see them. withOwnResults gives a copy of the array that is apart from
        // this.
        F::Kind::set(*results_, i, F::Kind::get(*ion.results_, ion.slot_));
    });
}

IonArray IonArray::selecting(std::span<const std::size_t> indices) const {
    const IonColumns& c = *columns_;
    // All indices are tested before anything is picked, because pick does not test them.
    for (std::size_t i : indices)
        if (i >= c.size()) throw std::out_of_range("IonArray::selecting: index out of range");
    IonColumns s;
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        // Plain columns and results are picked with the same indices, which keeps row k of both on
        // the same ion.
        s.*F::column = pick(c.*F::column, indices);
    });
    return IonArray(std::move(s), results_->selecting(indices));
}

IonArray IonArray::withOwnResults() const {
    IonArray copy(*this);
    // Results written to the copy do not reach this array, nor the other way round. The plain
    // columns are left to detachColumns.
    copy.results_ = std::make_shared<IonResults>(*results_);
    return copy;
}

namespace {

template <typename T>
std::uint64_t columnBytes(const std::vector<T>& column) {
    return std::uint64_t{column.size()} * sizeof(T);
}
std::uint64_t columnBytes(const OptionalFloatColumn& column) {
    return columnBytes(column.value) + columnBytes(column.present);
}
template <std::size_t N>
std::uint64_t columnBytes(const VecColumn<N>& column) {
    std::uint64_t bytes = columnBytes(column.size);
    for (const auto& component : column.component)
        bytes += columnBytes(component);
    return bytes;
}

}  // namespace

std::uint64_t IonArray::memoryBytes() const {
    // Six float columns and one byte for the hit make 25 bytes an ion, so 1000 ions count 25,000
    // bytes for their results. Vectors shared with other arrays are counted in full, and unused
    // capacity is left out.
    std::uint64_t bytes = std::uint64_t{results_->size()} * (IonResults::floatColumnCount * sizeof(float) + 1);
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        // A shared pointer has no ->* operator, hence the get(). Optional columns without values
        // add 0.
        bytes += columnBytes(columns_.get()->*F::column);
    });
    return bytes;
}

void IonArray::exchange(std::span<const std::pair<std::size_t, std::size_t>> pairs) {
    // Every pair is tested before the first swap, so an index out of range leaves the ions as they
    // were.
    const std::size_t n = size();
    for (const auto& [a, b] : pairs)
        if (a >= n || b >= n) throw std::out_of_range("IonArray::exchange: index out of range");
    // Leaving before the detaching spares a copy of shared columns when there is nothing to do.
    if (pairs.empty()) return;
    detachColumns();
    detachResults();
    IonColumns& c = *columns_;
    forEachPlainIonField([&](auto field) {
        using F = decltype(field);
        // Each column gets the same pairs in the same order; a column left out would hand its
        // values to the wrong ions.
        exchangeIn(c.*F::column, pairs);
    });
    for (std::size_t k = 0; k < IonResults::floatColumnCount; ++k)
        results_->write(static_cast<IonResults::Column>(k), [&](std::span<float> values) {
            // Ions taken earlier hold the old block and their old slots, so they keep their own
            // results after the exchange. A pair of equal indices changes nothing.
            for (const auto& [a, b] : pairs) std::swap(values[a], values[b]);
        });
    results_->writeHittingSensor([&](std::span<std::uint8_t> values) {
        for (const auto& [a, b] : pairs) std::swap(values[a], values[b]);
    });
}

}  // namespace corvelian
