#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "app/model/IonFieldList.h"

// One simulated ion and the columns in which a simulation keeps millions of them.
//
// A simulation's ions live in an IonArray: one contiguous column per plain field
// (IonColumns) and one block of result columns (IonResults) for the values that
// analysis tasks write while the array is shared: launch speed, hit flag, weight,
// Jacobian, dj, dr and dn. The result block is shared by every copy of the array
// and by every Ion value taken from it, so a result written through any of them
// is seen through all; each result column has a read-write lock of its own.
// An Ion is a value: its plain fields are copies, its results a reference into
// the block it was taken from. The fields are declared once, in IonFieldList.h.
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

// The result columns of some ions as plain vectors, in the order of
// IonResults::Column, and the hit flags; an empty column stands for the
// initial values.
struct IonResultColumns {
    std::array<std::vector<float>, 6> floats;
    std::vector<std::uint8_t> hits;
};

// A whole result column taken from a result block: it stays as it was when
// taken, whatever the block's writers do afterwards (a write to a column that
// someone holds goes to a copy), so it can be read on any thread without a lock.
template <typename T>
class SharedColumn {
public:
    SharedColumn() = default;
    SharedColumn(std::vector<T> values) : values_(std::make_shared<const std::vector<T>>(std::move(values))) {}
    explicit SharedColumn(std::shared_ptr<const std::vector<T>> values) : values_(std::move(values)) {}

    const std::vector<T>& values() const { return values_ ? *values_ : none(); }
    operator const std::vector<T>&() const { return values(); }
    operator std::span<const T>() const { return values(); }
    std::size_t size() const { return values().size(); }
    bool empty() const { return values().empty(); }
    const T& operator[](std::size_t i) const { return values()[i]; }
    const T* data() const { return values().data(); }
    const T* begin() const { return values().data(); }
    const T* end() const { return values().data() + values().size(); }

private:
    static const std::vector<T>& none() {
        static const std::vector<T> empty;
        return empty;
    }
    std::shared_ptr<const std::vector<T>> values_;
};

// The result columns that analysis tasks write while the ions are shared. One
// read-write lock per column: reads of a column run in parallel, a write excludes
// the column's readers and writers, and different columns never block each other.
// Critical sections cover the copy or assignment only. A column is copied on
// write: one taken whole (shared(), a copy of the block) keeps its values, and
// the writer goes on in a copy of its own.
class IonResults {
public:
    enum class Column : std::size_t { launchSpeed = 0, weight, jacobian, dj, dr, dn };
    static constexpr std::size_t floatColumnCount = 6;
    static_assert(floatColumnCount == std::tuple_size_v<decltype(IonResultColumns::floats)>);

    // The value a new ion starts with: launch speed 0, the others 1 (no hit).
    static constexpr float initialValue(Column column) { return column == Column::launchSpeed ? 0.0f : 1.0f; }

    IonResults();
    // count ions with their initial values.
    explicit IonResults(std::size_t count);
    // count ions with the given columns, which must hold count values each; an
    // empty column gets the initial values.
    IonResults(std::size_t count, IonResultColumns columns);
    // Takes the seven columns, which must be of one length.
    IonResults(std::vector<float> launchSpeed, std::vector<std::uint8_t> isHittingSensor, std::vector<float> weight,
               std::vector<float> jacobian, std::vector<float> dj, std::vector<float> dr, std::vector<float> dn);
    // A copy under the other's read locks: the columns are shared until either
    // block writes one.
    IonResults(const IonResults& other);
    // Takes the columns of a block that nobody else uses (which is left empty).
    IonResults(IonResults&& other) noexcept;
    IonResults& operator=(const IonResults&) = delete;

    std::size_t size() const;

    float get(Column column, std::size_t i) const;
    void set(Column column, std::size_t i, float value);
    bool isHittingSensor(std::size_t i) const;
    void setHittingSensor(std::size_t i, bool value);

    // The whole column, copied under its read lock.
    std::vector<float> column(Column column) const;
    std::vector<std::uint8_t> hittingSensorColumn() const;
    // The whole column as it is now, taken under its read lock without a copy.
    SharedColumn<float> shared(Column column) const;
    SharedColumn<std::uint8_t> sharedHittingSensor() const;
    // Replaces the whole column under its write lock; the size must match.
    void setColumn(Column column, std::span<const float> values);
    void setColumn(Column column, std::vector<float>&& values);
    void setHittingSensorColumn(std::span<const std::uint8_t> values);
    // Sets the float columns back to their initial values, each under its write
    // lock. The columns reset to one value share a single copy of it until one of
    // them is written, so what they held goes back at the cost of one column.
    void resetColumns(std::span<const Column> columns);

    // Runs reader on the column's values under its read lock (one pass, no copy).
    template <typename Reader>
    void read(Column column, Reader&& reader) const {
        std::shared_lock lock(locks_[index(column)]);
        reader(std::span<const float>(*floats_[index(column)]));
    }
    // Runs writer on the column's values under its write lock.
    template <typename Writer>
    void write(Column column, Writer&& writer) {
        std::unique_lock lock(locks_[index(column)]);
        writer(std::span<float>(owned(floats_[index(column)])));
    }
    template <typename Reader>
    void readHittingSensor(Reader&& reader) const {
        std::shared_lock lock(locks_[floatColumnCount]);
        reader(std::span<const std::uint8_t>(*hits_));
    }
    template <typename Writer>
    void writeHittingSensor(Writer&& writer) {
        std::unique_lock lock(locks_[floatColumnCount]);
        writer(std::span<std::uint8_t>(owned(hits_)));
    }

    // Adds the results of other's ion at slot at the end (each column under its
    // locks; other may be this block).
    void appendCopy(const IonResults& other, std::size_t slot);
    void reserve(std::size_t count);
    // A new block of the ions at the given indices, in that order (each below size()).
    IonResults selecting(std::span<const std::size_t> indices) const;

private:
    static std::size_t index(Column column) { return static_cast<std::size_t>(column); }
    // The column for writing, copied first while anyone else holds it (called
    // under the column's write lock, so nobody takes it meanwhile).
    template <typename T>
    static std::vector<T>& owned(std::shared_ptr<std::vector<T>>& column) {
        if (column.use_count() != 1) column = std::make_shared<std::vector<T>>(std::as_const(*column));
        // The last other holder's reads end before the writes that follow.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *column;
    }

    std::array<std::shared_ptr<std::vector<float>>, floatColumnCount> floats_;
    std::shared_ptr<std::vector<std::uint8_t>> hits_;
    mutable std::array<std::shared_mutex, floatColumnCount + 1> locks_;
};

// MARK: - Kinds of field

// What a field is in each form: Value in an Ion, Column in IonColumns, Element
// in a stored column (a field of N components has N stored columns).

// One number per ion.
template <typename T, typename Stored = T>
struct IonScalar {
    using Value = T;
    using Column = std::vector<T>;
    using Element = Stored;
    static constexpr std::size_t components = 1;
};
// An integer kept in 64 bits and stored in 32 (packing checks that it fits).
using IonStoredUInt32 = IonScalar<std::int64_t, std::uint32_t>;

// One number that an ion may lack.
struct IonOptionalFloat {
    using Value = std::optional<float>;
    using Column = OptionalFloatColumn;
    using Element = float;
    static constexpr std::size_t components = 1;
};

// A vector of N components (or none).
template <std::size_t N>
struct IonVector {
    using Value = FloatVec<N>;
    using Column = VecColumn<N>;
    using Element = float;
    static constexpr std::size_t components = N;
};

// A float column of the result block.
template <IonResults::Column C>
struct IonFloatResult {
    using Value = float;
    using Element = float;
    static constexpr std::size_t components = 1;
    static constexpr Value initial = IonResults::initialValue(C);

    static std::vector<float>& in(IonResultColumns& columns) { return columns.floats[static_cast<std::size_t>(C)]; }
    static Value get(const IonResults& results, std::size_t i) { return results.get(C, i); }
    static void set(IonResults& results, std::size_t i, Value value) { results.set(C, i, value); }
    static std::vector<float> column(const IonResults& results) { return results.column(C); }
    static SharedColumn<float> shared(const IonResults& results) { return results.shared(C); }
};

// The result block's hit flags.
struct IonHitResult {
    using Value = bool;
    using Element = bool;
    static constexpr std::size_t components = 1;
    static constexpr Value initial = false;

    static std::vector<std::uint8_t>& in(IonResultColumns& columns) { return columns.hits; }
    static Value get(const IonResults& results, std::size_t i) { return results.isHittingSensor(i); }
    static void set(IonResults& results, std::size_t i, Value value) { results.setHittingSensor(i, value); }
    static std::vector<std::uint8_t> column(const IonResults& results) { return results.hittingSensorColumn(); }
};

// MARK: - The types made from the field list

#define CORVELIAN_ION_VALUE_MEMBER(name, Kind, ...) typename Kind::Value name{};
#define CORVELIAN_ION_RESULT_VALUE_MEMBER(name, Kind, ...) typename Kind::Value name = Kind::initial;
#define CORVELIAN_ION_COLUMN_MEMBER(name, Kind, ...) typename Kind::Column name;
#define CORVELIAN_ION_NO_MEMBER(...)

// The plain fields of one ion, as values: zero, unknown, unidentified, absent
// or empty until set. The base of Ion.
struct IonPlainValues {
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_VALUE_MEMBER, CORVELIAN_ION_NO_MEMBER)
};

// Every value of a new ion, results included (launch speed 0, no hit, weight,
// Jacobian, dj, dr and dn 1 until set). Meant for designated initialisers in
// the fields' order: Ion({.id = 7, .launchEnergy = 2.5f}).
struct IonValues {
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_VALUE_MEMBER, CORVELIAN_ION_RESULT_VALUE_MEMBER)
};

// The plain fields of a simulation's ions, one column per field, ion i at index i
// of every column (the lazily filled optional columns aside, see above). A
// crossing point keeps the two coordinates that lie in its plane: [y, z] for the
// x plane, [x, z] for the y plane, [x, y] for the z plane.
struct IonColumns {
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_COLUMN_MEMBER, CORVELIAN_ION_NO_MEMBER)

    // count ions of blank values (IonPlainValues' defaults).
    static IonColumns blank(std::size_t count);

    std::size_t size() const { return id.size(); }
    // Room for count ions in every column that has values (the optional
    // columns only once they are filled).
    void reserve(std::size_t count);
    // Adds one ion's plain values at the end.
    void append(const IonPlainValues& values);
};

#undef CORVELIAN_ION_VALUE_MEMBER
#undef CORVELIAN_ION_RESULT_VALUE_MEMBER
#undef CORVELIAN_ION_COLUMN_MEMBER
#undef CORVELIAN_ION_NO_MEMBER

// One simulated ion, a value. The plain fields are its own; launch speed, hit
// flag, weight, Jacobian, dj, dr and dn live in a result block that every copy of
// the ion shares: writing them through any copy is seen through all copies, and
// needs no mutable access to the ion.
class Ion : public IonPlainValues {
public:
    // A new ion of the values, with a result block of its own that starts with
    // the values' results.
    explicit Ion(const IonValues& values);

    // Every value, the results as they are now.
    IonValues values() const;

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
    // Takes the columns, with new results: launch speed 0, no hit, weight,
    // Jacobian, dj, dr and dn 1.
    explicit IonArray(IonColumns columns);
    // Takes the columns and the results of as many ions (a result column left
    // empty gets the initial values).
    IonArray(IonColumns columns, IonResultColumns results);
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
    // A copy with a result block of its own holding the current results: results
    // written through either array no longer show in the other. The plain columns
    // stay shared until one of the two changes them.
    IonArray withOwnResults() const;
    // The bytes the plain columns and the result block hold.
    std::uint64_t memoryBytes() const;
    // Exchanges the ions of each pair, in the order of the pairs (indices below
    // size()). A change of shape: a result block shared with another array is
    // copied first, so the other array keeps its ions and results as they were.
    void exchange(std::span<const std::pair<std::size_t, std::size_t>> pairs);

private:
    IonArray(IonColumns columns, IonResults results);
    void detachColumns();
    void detachResults();

    std::shared_ptr<IonColumns> columns_;
    std::shared_ptr<IonResults> results_;
};

// MARK: - Walking the fields

// One descriptor type per field, named as the field, with static members only:
//   Kind          the field's kind (IonScalar, IonVector, ... above)
//   name, label   its name and its name in words
//   presence      IonFieldPresence
//   keys          its stored keys (empty when not stored)
//   isResult      whether it lives in the result block
//   value         its member of IonValues
//   field, column (plain fields) its members of IonPlainValues and IonColumns
namespace ionfield {

// A term of the sum that counts the keys.
#define CORVELIAN_ION_KEY_COUNT(unused, key) +1  // NOLINT(bugprone-macro-parentheses)
#define CORVELIAN_ION_KEY_TEXT(unused, key) std::string_view(#key),
#define CORVELIAN_ION_DESCRIPTOR(name_, Kind_, presence_, label_, ...)                                          \
    using Kind = Kind_;                                                                                       \
    static constexpr std::string_view name = #name_;                                                          \
    static constexpr std::string_view label = label_;                                                         \
    static constexpr IonFieldPresence presence = IonFieldPresence::presence_;                                 \
    static constexpr std::array<std::string_view, 0 CORVELIAN_ION_EACH_KEY(CORVELIAN_ION_KEY_COUNT, _,          \
                                                                           __VA_ARGS__)>                      \
        keys{CORVELIAN_ION_EACH_KEY(CORVELIAN_ION_KEY_TEXT, _, __VA_ARGS__)};                                 \
    static constexpr auto value = &IonValues::name_;
#define CORVELIAN_ION_PLAIN_DESCRIPTOR(name_, Kind_, presence_, ...)                                           \
    struct name_ {                                                                                            \
        CORVELIAN_ION_DESCRIPTOR(name_, Kind_, presence_, __VA_ARGS__)                                        \
        static constexpr bool isResult = false;                                                               \
        static constexpr auto field = &IonPlainValues::name_;                                                 \
        static constexpr auto column = &IonColumns::name_;                                                    \
        static_assert(presence != IonFieldPresence::notStored, "every plain field is stored");               \
    };
#define CORVELIAN_ION_RESULT_DESCRIPTOR(name_, Kind_, presence_, ...)                                          \
    struct name_ {                                                                                            \
        CORVELIAN_ION_DESCRIPTOR(name_, Kind_, presence_, __VA_ARGS__)                                        \
        static constexpr bool isResult = true;                                                                \
    };

CORVELIAN_ION_FIELDS(CORVELIAN_ION_PLAIN_DESCRIPTOR, CORVELIAN_ION_RESULT_DESCRIPTOR)

#undef CORVELIAN_ION_KEY_COUNT
#undef CORVELIAN_ION_KEY_TEXT
#undef CORVELIAN_ION_DESCRIPTOR
#undef CORVELIAN_ION_PLAIN_DESCRIPTOR
#undef CORVELIAN_ION_RESULT_DESCRIPTOR

}  // namespace ionfield

// Calls visit(descriptor) for every field in table order (see IonFieldList.h).
template <typename Visit>
constexpr void forEachIonField(Visit&& visit) {
#define CORVELIAN_ION_VISIT(name, ...) visit(ionfield::name{});
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_VISIT, CORVELIAN_ION_VISIT)
#undef CORVELIAN_ION_VISIT
}

// The same for the plain fields (those of IonColumns) only.
template <typename Visit>
constexpr void forEachPlainIonField(Visit&& visit) {
    forEachIonField([&](auto field) {
        if constexpr (!decltype(field)::isResult) visit(field);
    });
}

// The same for the result block's fields only.
template <typename Visit>
constexpr void forEachIonResult(Visit&& visit) {
    forEachIonField([&](auto field) {
        if constexpr (decltype(field)::isResult) visit(field);
    });
}

}  // namespace corvelian
