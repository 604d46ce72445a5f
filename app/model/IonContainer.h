#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "app/model/Ion.h"

// The packed form of a simulation's ions: 33 parallel columns, one element per
// ion, vectors split into their components, the columns a simulation does not use
// left empty. Weight, dj, dr and dn are not kept. The columns, their keys and
// their order come from the field list (IonFieldList.h).
namespace corvelian {

// A column of optional floats as packed: empty when its condition is off;
// otherwise one entry per ion, absent where the ion has no value.
using PackedOptionalColumn = std::vector<std::optional<float>>;

// The type of each stored column of field F: optional floats for a field an ion
// may lack, else one element per ion.
template <typename F>
using IonStoredColumn =
    std::conditional_t<isOptional(F::presence), PackedOptionalColumn, std::vector<typename F::Kind::Element>>;

struct IonContainer {
#define CORVELIAN_ION_STORED_MEMBER(Field, key) IonStoredColumn<ionfield::Field> key;
#define CORVELIAN_ION_STORED_MEMBERS(name, Kind, presence, label, ...) \
    CORVELIAN_ION_EACH_KEY(CORVELIAN_ION_STORED_MEMBER, name, __VA_ARGS__)
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_STORED_MEMBERS, CORVELIAN_ION_STORED_MEMBERS)
#undef CORVELIAN_ION_STORED_MEMBER
#undef CORVELIAN_ION_STORED_MEMBERS

    // The number of stored columns (33).
    static constexpr std::size_t columnCount = [] {
        std::size_t count = 0;
        forEachIonField([&](auto field) { count += decltype(field)::keys.size(); });
        return count;
    }();

    // The keys of the columns, in the order they are written and read.
    static const std::array<const char*, columnCount>& keys();

    // The number of ions: the length of "id".
    std::size_t count() const {
        return id.size();
    }

    // Fails with IonContainerError when a column the ions need is shorter than
    // "id" (the always-filled columns, and every conditional column that is
    // filled). Longer columns are allowed; their extra elements are not read.
    void validate() const;

    // The ion at index i (0 ... count()-1) with weight, dj, dr and dn 1 and boxes
    // of its own. Call validate() first for a container from outside.
    Ion ion(std::size_t i) const;

    // All ions, built column by column (validated first). The columns are moved
    // out of the container, which is left empty.
    IonArray takeIons();
};

// Calls visit(field, columns...) for every stored field of the container (a
// const one or not) in stored order: the field's descriptor (Ion.h) and its
// stored columns, one per component.
template <typename Container, typename Visit>
void forEachStoredIonField(Container& container, Visit&& visit) {
#define CORVELIAN_ION_VISIT_STORED(name, Kind, presence, label, ...) \
    __VA_OPT__(visit(ionfield::name{}, CORVELIAN_ION_KEY_MEMBERS(container, __VA_ARGS__));)
    CORVELIAN_ION_FIELDS(CORVELIAN_ION_VISIT_STORED, CORVELIAN_ION_VISIT_STORED)
#undef CORVELIAN_ION_VISIT_STORED
}

// Calls visit(field, key, column) for each of the container's columns in stored order.
template <typename Container, typename Visit>
void forEachStoredColumn(Container& container, Visit&& visit) {
    forEachStoredIonField(container, [&](auto field, auto&... columns) {
        std::size_t k = 0;
        (visit(field, decltype(field)::keys[k++], columns), ...);
    });
}

// A container that cannot be packed or unpacked: an ion whose vectors lack
// components or whose id does not fit, a column shorter than "id".
class IonContainerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Packs the ions; the flags switch on the turning columns and the columns of
// each crossing plane. Every ion needs three components of launch velocity,
// impact position and impact velocity, an id in 0 ... 4,294,967,295, and a
// turning position of three and crossing points of two components or none;
// an ion that breaks this fails with IonContainerError naming it.
IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane);

// A float column of a packing that refers to the ions' own: the values and, for
// a column of optional values, a byte per ion that is nonzero where the ion has
// its value. Empty where the container's own column holds the values.
struct BorrowedIonColumn {
    std::span<const float> values;
    std::span<const std::uint8_t> present;  // empty for a column whose every value is there
    SharedColumn<float> snapshot;           // a result column's values as they were taken, which `values` show
    // An integer column written from the ions' own wider integers (the ids), instead of `values`.
    std::span<const std::int64_t> integers;

    bool empty() const { return values.empty() && integers.empty(); }
};
using BorrowedIonColumns = std::array<BorrowedIonColumn, IonContainer::columnCount>;

// The same without copying the float columns the ions keep as they are stored
// (the launch and impact values, the optional times and points where some ion
// has them, and the launch speeds and Jacobians of the results, taken as they
// are now) and the ids: their columns in the container stay empty and
// `borrowed` refers to the ions' instead, valid while the ions live unchanged.
// Only for writing the container at once (packIonBlob).
IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane,
                              BorrowedIonColumns& borrowed);

}  // namespace corvelian
