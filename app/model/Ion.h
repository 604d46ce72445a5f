#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <utility>
#include <vector>

// One simulated ion and the columns in which a simulation keeps millions of them.
//
// A simulation's ions live in an IonArray: one contiguous column per plain field
// (IonColumns) and one block of result columns (IonResults) for the values that
// analysis tasks write while the array is shared: launch speed, hit flag, weight,
// Jacobian, dj, dr and dn. The result block is shared by every copy of the array
// and by every Ion value taken from it, so a result written through any of them
// is seen through all; each result column has a read-write lock of its own.
// An Ion is a value: its plain fields are copies, its results a reference into
// the block it was taken from.
namespace corvelian {

// How the recording ended an ion. Stored by its raw value.
enum class EndOfLife : std::uint8_t {
    unknown = 0,
    hitElectrode = 1,
    exceededTimeLimit = 2,
    killedByExternalProgram = 3,
};

// Where an ion ended, as hit identification found it. Stored by its raw value.
enum class ImpactSite : std::uint8_t {
    unidentified = 0,
    ionSensor = 1,
    ionSensorPlane = 2,
    impactTarget = 3,
    wall = 4,
    grid = 5,
    stopped = 6,
};

std::optional<EndOfLife> endOfLifeFromRawValue(std::int64_t raw);
std::optional<ImpactSite> impactSiteFromRawValue(std::int64_t raw);
inline std::int64_t rawValue(EndOfLife value) { return static_cast<std::int64_t>(value); }
inline std::int64_t rawValue(ImpactSite value) { return static_cast<std::int64_t>(value); }
QString description(EndOfLife value);
QString description(ImpactSite value);
// All cases in raw-value order.
const std::array<EndOfLife, 4>& allEndOfLifeCases();
const std::array<ImpactSite, 7>& allImpactSiteCases();

// A short list of at most N floats held in place (an ion's vectors: three
// components, two for a crossing point, or none).
template <std::size_t N>
class FloatVec {
public:
    FloatVec() = default;
    FloatVec(std::initializer_list<float> values) { assign(values.begin(), values.size()); }
    // Takes the first N values of a longer list.
    explicit FloatVec(const std::vector<float>& values) { assign(values.data(), values.size()); }
    FloatVec(const float* values, std::size_t count) { assign(values, count); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float operator[](std::size_t i) const { return values_[i]; }
    float& operator[](std::size_t i) { return values_[i]; }
    const float* begin() const { return values_.data(); }
    const float* end() const { return values_.data() + size_; }
    std::vector<float> toVector() const { return std::vector<float>(begin(), end()); }

    // Element-wise numeric equality (a NaN component is never equal).
    friend bool operator==(const FloatVec& a, const FloatVec& b) {
        if (a.size_ != b.size_) return false;
        for (std::size_t i = 0; i < a.size_; ++i)
            if (!(a.values_[i] == b.values_[i])) return false;
        return true;
    }

private:
    void assign(const float* values, std::size_t count) {
        size_ = static_cast<std::uint8_t>(count < N ? count : N);
        for (std::size_t i = 0; i < size_; ++i) values_[i] = values[i];
    }

    std::array<float, N> values_{};
    std::uint8_t size_ = 0;
};

using Vec3 = FloatVec<3>;
using Vec2 = FloatVec<2>;

// A column of optional floats. Both vectors are empty while no ion has a value;
// otherwise both hold one entry per ion.
struct OptionalFloatColumn {
    std::vector<float> value;
    std::vector<std::uint8_t> present;

    bool isEmpty() const { return present.empty(); }
    std::optional<float> at(std::size_t i) const {
        if (present.empty() || !present[i]) return std::nullopt;
        return value[i];
    }
    // count is the number of ions, the size the column takes with its first value.
    void set(std::size_t i, std::optional<float> v, std::size_t count);
    void append(std::optional<float> v, std::size_t countBefore);
};

// A column of short float vectors, one component per sub-column. All vectors are
// empty while every ion's vector is empty; otherwise each holds one entry per
// ion, and size[i] tells how many components ion i has (0 to N).
template <std::size_t N>
struct VecColumn {
    std::array<std::vector<float>, N> component;
    std::vector<std::uint8_t> size;

    bool isEmpty() const { return size.empty(); }
    FloatVec<N> at(std::size_t i) const {
        if (size.empty()) return FloatVec<N>();
        float values[N];
        for (std::size_t c = 0; c < N; ++c) values[c] = component[c][i];
        return FloatVec<N>(values, size[i]);
    }
    void set(std::size_t i, const FloatVec<N>& v, std::size_t count) {
        if (size.empty()) {
            if (v.empty()) return;
            allocate(count);
        }
        size[i] = static_cast<std::uint8_t>(v.size());
        for (std::size_t c = 0; c < N; ++c) component[c][i] = c < v.size() ? v[c] : 0.0f;
    }
    void append(const FloatVec<N>& v, std::size_t countBefore) {
        if (size.empty()) {
            if (v.empty()) return;
            allocate(countBefore);
        }
        size.push_back(static_cast<std::uint8_t>(v.size()));
        for (std::size_t c = 0; c < N; ++c) component[c].push_back(c < v.size() ? v[c] : 0.0f);
    }
    void allocate(std::size_t count) {
        size.assign(count, 0);
        for (auto& c : component) c.assign(count, 0.0f);
    }
};

using Vec3Column = VecColumn<3>;
using Vec2Column = VecColumn<2>;

// The plain fields of a simulation's ions, one column per field, ion i at index i
// of every column (the lazily filled optional columns aside, see above).
struct IonColumns {
    std::vector<std::int64_t> id;
    Vec3Column launchVelocity;
    std::vector<float> launchEnergy;
    std::vector<float> azimuth;
    std::vector<float> elevation;
    std::vector<float> timeOfFlight;
    OptionalFloatColumn timeAtTurn;
    Vec3Column positionAtTurn;
    OptionalFloatColumn timeAtXPlaneCrossing;
    OptionalFloatColumn timeAtYPlaneCrossing;
    OptionalFloatColumn timeAtZPlaneCrossing;
    Vec2Column xPlaneCrossingPoint;  // [y, z]
    Vec2Column yPlaneCrossingPoint;  // [x, z]
    Vec2Column zPlaneCrossingPoint;  // [x, y]
    Vec3Column impactPosition;
    Vec3Column impactVelocity;
    std::vector<float> impactEnergy;
    std::vector<EndOfLife> endOfLife;
    std::vector<ImpactSite> impactSite;

    std::size_t size() const { return id.size(); }
    void reserve(std::size_t count);
};

// The result columns that analysis tasks write while the ions are shared. One
// read-write lock per column: reads of a column run in parallel, a write excludes
// the column's readers and writers, and different columns never block each other.
// Critical sections cover the copy or assignment only.
class IonResults {
public:
    enum class Column : std::size_t { launchSpeed = 0, weight, jacobian, dj, dr, dn };
    static constexpr std::size_t floatColumnCount = 6;

    IonResults() = default;
    // count ions with launch speed 0, no hit and the other values 1.
    explicit IonResults(std::size_t count);
    // Takes the seven columns, which must be of one length.
    IonResults(std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor, std::vector<float> weight,
               std::vector<float> jacobian, std::vector<float> dj, std::vector<float> dr, std::vector<float> dn);
    IonResults(const IonResults& other);  // a copy under the other's read locks
    IonResults& operator=(const IonResults&) = delete;

    std::size_t size() const;

    float get(Column column, std::size_t i) const;
    void set(Column column, std::size_t i, float value);
    bool isHittingSensor(std::size_t i) const;
    void setHittingSensor(std::size_t i, bool value);

    // The whole column, copied under its read lock.
    std::vector<float> column(Column column) const;
    std::vector<std::uint8_t> hittingSensorColumn() const;
    // Replaces the whole column under its write lock; the size must match.
    void setColumn(Column column, std::span<const float> values);
    void setHittingSensorColumn(std::span<const std::uint8_t> values);

    // Runs reader on the column's values under its read lock (one pass, no copy).
    template <typename Reader>
    void read(Column column, Reader&& reader) const {
        std::shared_lock lock(locks_[index(column)]);
        reader(std::span<const float>(floats_[index(column)]));
    }
    // Runs writer on the column's values under its write lock.
    template <typename Writer>
    void write(Column column, Writer&& writer) {
        std::unique_lock lock(locks_[index(column)]);
        writer(std::span<float>(floats_[index(column)]));
    }
    template <typename Reader>
    void readHittingSensor(Reader&& reader) const {
        std::shared_lock lock(locks_[floatColumnCount]);
        reader(std::span<const std::uint8_t>(hits_));
    }
    template <typename Writer>
    void writeHittingSensor(Writer&& writer) {
        std::unique_lock lock(locks_[floatColumnCount]);
        writer(std::span<std::uint8_t>(hits_));
    }

    // Adds one ion's results at the end (all columns, each under its write lock).
    void append(float launchSpeed, bool isHittingSensor, float weight, float jacobian, float dj, float dr, float dn);
    void reserve(std::size_t count);

private:
    static std::size_t index(Column column) { return static_cast<std::size_t>(column); }

    std::array<std::vector<float>, floatColumnCount> floats_;
    std::vector<std::uint8_t> hits_;
    mutable std::array<std::shared_mutex, floatColumnCount + 1> locks_;
};

// One simulated ion, a value. The plain fields are its own; launch speed, hit
// flag, weight, Jacobian, dj, dr and dn live in a result block that every copy of
// the ion shares: writing them through any copy is seen through all copies, and
// needs no mutable access to the ion.
class Ion {
public:
    // The 26 fields in their order; the boxed ones as plain values, which the new
    // ion's own result block starts with.
    Ion(std::int64_t id, Vec3 launchVelocity, float launchSpeed, float launchEnergy, float azimuth, float elevation,
        float timeOfFlight, std::optional<float> timeAtTurn, Vec3 positionAtTurn,
        std::optional<float> timeAtXPlaneCrossing, std::optional<float> timeAtYPlaneCrossing,
        std::optional<float> timeAtZPlaneCrossing, Vec2 xPlaneCrossingPoint, Vec2 yPlaneCrossingPoint,
        Vec2 zPlaneCrossingPoint, Vec3 impactPosition, Vec3 impactVelocity, float impactEnergy, EndOfLife endOfLife,
        ImpactSite impactSite, bool isHittingSensor, float weight, float jacobian, float dj, float dr, float dn);

    std::int64_t id = 0;
    Vec3 launchVelocity;
    float launchEnergy = 0;
    float azimuth = 0;
    float elevation = 0;
    float timeOfFlight = 0;
    std::optional<float> timeAtTurn;
    Vec3 positionAtTurn;
    std::optional<float> timeAtXPlaneCrossing;
    std::optional<float> timeAtYPlaneCrossing;
    std::optional<float> timeAtZPlaneCrossing;
    Vec2 xPlaneCrossingPoint;
    Vec2 yPlaneCrossingPoint;
    Vec2 zPlaneCrossingPoint;
    Vec3 impactPosition;
    Vec3 impactVelocity;
    float impactEnergy = 0;
    EndOfLife endOfLife = EndOfLife::unknown;
    ImpactSite impactSite = ImpactSite::unidentified;

    // The boxed results, each read under its column's read lock and written under
    // its write lock. The setters are const: they write the shared block.
    float launchSpeed() const { return get(IonResults::Column::launchSpeed); }
    void setLaunchSpeed(float v) const { set(IonResults::Column::launchSpeed, v); }
    bool isHittingSensor() const { return results_->isHittingSensor(slot_); }
    void setHittingSensor(bool v) const { results_->setHittingSensor(slot_, v); }
    float weight() const { return get(IonResults::Column::weight); }
    void setWeight(float v) const { set(IonResults::Column::weight, v); }
    float jacobian() const { return get(IonResults::Column::jacobian); }
    void setJacobian(float v) const { set(IonResults::Column::jacobian, v); }
    // Reads the Jacobian into a temporary, lets change alter it, writes it back
    // (also when change throws). Two critical sections, not one atomic step.
    template <typename Change>
    void modifyJacobian(Change&& change) const {
        float value = jacobian();
        struct WriteBack {
            const Ion& ion;
            float& value;
            ~WriteBack() { ion.setJacobian(value); }
        } writeBack{*this, value};
        change(value);
    }
    float dj() const { return get(IonResults::Column::dj); }
    void setDj(float v) const { set(IonResults::Column::dj, v); }
    float dr() const { return get(IonResults::Column::dr); }
    void setDr(float v) const { set(IonResults::Column::dr, v); }
    float dn() const { return get(IonResults::Column::dn); }
    void setDn(float v) const { set(IonResults::Column::dn, v); }

    // Whether two ion values share their result boxes (copies of one ion).
    bool sharesResults(const Ion& other) const { return results_ == other.results_ && slot_ == other.slot_; }

private:
    friend class IonArray;
    Ion() = default;
    float get(IonResults::Column c) const { return results_->get(c, slot_); }
    void set(IonResults::Column c, float v) const { results_->set(c, slot_, v); }

    std::shared_ptr<IonResults> results_;
    std::size_t slot_ = 0;
};

// A simulation's ions: plain columns and the shared result block. Copying an
// IonArray is cheap (both parts are shared); the plain columns are copied when a
// copy is first changed, so changing a copy's plain fields never shows in the
// other. The result block stays shared between copies until one of them changes
// its shape (append, reorder, selection): that one gets a block of its own with
// the current values, and from then on the two arrays no longer share results.
class IonArray {
public:
    IonArray();
    // Takes the columns and the result values in one step; every result column
    // must have one value per ion (hits may be empty for all false).
    IonArray(IonColumns columns, std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor,
             std::vector<float> weight, std::vector<float> jacobian, std::vector<float> dj, std::vector<float> dr,
             std::vector<float> dn);
    IonArray(std::initializer_list<Ion> ions);
    explicit IonArray(const std::vector<Ion>& ions);

    std::size_t size() const { return columns_->size(); }
    bool empty() const { return size() == 0; }

    // The ion at index i, sharing its results with this array.
    Ion ion(std::size_t i) const;
    Ion operator[](std::size_t i) const { return ion(i); }
    std::vector<Ion> toVector() const;

    const IonColumns& columns() const { return *columns_; }
    // The plain columns for writing (copied first when another array shares them).
    // The caller keeps every column at one entry per ion (lazily filled optional
    // columns: empty or one per ion).
    IonColumns& mutableColumns();
    // The shared result block (locked per column).
    IonResults& results() const { return *results_; }
    const std::shared_ptr<IonResults>& sharedResults() const { return results_; }

    // Appends a copy of an ion's plain fields and current result values.
    void append(const Ion& ion);
    void reserve(std::size_t count);
    // Writes an ion's plain fields and result values at index i.
    void assign(std::size_t i, const Ion& ion);
    // A new array of the ions at the given indices, in that order, with a result
    // block of its own (the indices must be below size()).
    IonArray selecting(std::span<const std::size_t> indices) const;
    // Exchanges the ions of each pair, in the order of the pairs (indices below
    // size()). A change of shape: a result block shared with another array is
    // copied first, so the other array keeps its ions and results as they were.
    void exchange(std::span<const std::pair<std::size_t, std::size_t>> pairs);

private:
    void detachColumns();
    void detachResults();

    std::shared_ptr<IonColumns> columns_;
    std::shared_ptr<IonResults> results_;
};

}  // namespace corvelian
