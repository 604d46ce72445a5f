#include "app/model/IonContainer.h"

#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <vector>

#include "app/common/ParallelFor.h"
#include "platform/detail/HugePages.h"

namespace corvelian {

const std::array<const char*, IonContainer::columnCount>& IonContainer::keys() {
    static const std::array<const char*, columnCount> names = [] {
        std::array<const char*, columnCount> all{};
        std::size_t k = 0;
        forEachIonField([&](auto field) {
            for (std::string_view key : decltype(field)::keys) all[k++] = key.data();
        });
        return all;
    }();
    return names;
}

namespace {

std::string ionName(std::int64_t id) { return "ion " + std::to_string(id); }

void requireComponents(std::string_view field, std::size_t size, std::size_t needed, std::int64_t id) {
    if (size != needed)
        throw IonContainerError("cannot pack " + ionName(id) + ": its " + std::string(field) + " has " +
                                std::to_string(size) + " components, not " + std::to_string(needed));
}

void requireOptionalComponents(std::string_view field, std::size_t size, std::size_t needed, std::int64_t id) {
    if (size != 0 && size != needed)
        throw IonContainerError("cannot pack " + ionName(id) + ": its " + std::string(field) + " has " +
                                std::to_string(size) + " components, not " + std::to_string(needed) + " or none");
}

// Whether the stored columns of a field are written, by the container's flags.
struct Written {
    bool turning, xPlane, yPlane, zPlane;

    bool operator()(IonFieldPresence presence) const {
        switch (presence) {
            case IonFieldPresence::required:
            case IonFieldPresence::defaulted: return true;
            case IonFieldPresence::turning: return turning;
            case IonFieldPresence::xPlane: return xPlane;
            case IonFieldPresence::yPlane: return yPlane;
            case IonFieldPresence::zPlane: return zPlane;
            case IonFieldPresence::notStored: return false;
        }
        return false;
    }
};

// Fails when ion i's value of field F does not fit its stored form: a number
// beyond the stored element's range, a vector of another number of components.
template <typename F, typename T>
void requireFits(const std::vector<T>& column, std::size_t i, std::int64_t id) {
    using Element = typename F::Kind::Element;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, Element>) {
        constexpr auto lowest = std::numeric_limits<Element>::min();
        constexpr auto highest = std::numeric_limits<Element>::max();
        if (column[i] < static_cast<T>(lowest) || column[i] > static_cast<T>(highest))
            throw IonContainerError("cannot pack " + ionName(id) + ": its " + std::string(F::label) +
                                    " lies outside " + std::to_string(lowest) + " ... " + std::to_string(highest));
    }
}
template <typename F>
void requireFits(const OptionalFloatColumn&, std::size_t, std::int64_t) {}
template <typename F, std::size_t N>
void requireFits(const VecColumn<N>& column, std::size_t i, std::int64_t id) {
    const std::size_t size = column.isEmpty() ? 0 : column.size[i];
    if constexpr (isOptional(F::presence)) {
        requireOptionalComponents(F::label, size, N, id);
    } else {
        requireComponents(F::label, size, N, id);
    }
}

template <typename Element, typename T>
std::vector<Element> converted(std::vector<T> column) {
    if constexpr (std::is_same_v<Element, T>) {
        return column;
    } else {
        return std::vector<Element>(column.begin(), column.end());
    }
}

template <std::size_t N>
std::optional<float> component(const FloatVec<N>& v, std::size_t k) {
    if (v.empty()) return std::nullopt;
    return v[k];
}

// The stored columns of one plain field. With `borrow` (the field's entries of
// the borrowed columns), a float column kept as it is stored is referred to
// instead of copied.
template <typename F, typename T, typename Stored>
void pack(const std::vector<T>& column, std::size_t n, BorrowedIonColumn* borrow, Stored& stored) {
    if constexpr (std::is_same_v<T, float> && std::is_same_v<typename Stored::value_type, float>) {
        if (borrow) {
            borrow[0].values = column;
            return;
        }
    } else if constexpr (std::is_same_v<T, std::int64_t> && std::is_integral_v<typename Stored::value_type>) {
        // Every value fits the stored integer (checked before packing), and an integer is
        // written as the same object whatever its width in memory.
        if (borrow) {
            borrow[0].integers = std::span<const std::int64_t>(column).first(n);
            return;
        }
    }
    stored = converted<typename Stored::value_type>(column);
}
// An optional column that some ion has a value of is referred to with its
// presence bytes; one that no ion has a value of is written as its nulls.
template <typename F>
void pack(const OptionalFloatColumn& column, std::size_t n, BorrowedIonColumn* borrow, PackedOptionalColumn& stored) {
    if (borrow && !column.isEmpty()) {
        borrow[0] = {std::span<const float>(column.value).first(n), std::span<const std::uint8_t>(column.present).first(n),
                     {}, {}};
        return;
    }
    stored.reserve(n);
    for (std::size_t i = 0; i < n; ++i) stored.push_back(column.at(i));
}
template <typename F, std::size_t N, typename... Stored>
void pack(const VecColumn<N>& column, std::size_t n, BorrowedIonColumn* borrow, Stored&... stored) {
    if constexpr (isOptional(F::presence)) {
        // A vector has all its components or none (checked before packing): its
        // count stands for the presence of each component.
        if (borrow && !column.isEmpty()) {
            for (std::size_t k = 0; k < N; ++k)
                borrow[k] = {std::span<const float>(column.component[k]).first(n),
                             std::span<const std::uint8_t>(column.size).first(n), {}, {}};
            return;
        }
        (stored.reserve(n), ...);
        for (std::size_t i = 0; i < n; ++i) {
            const FloatVec<N> v = column.at(i);
            std::size_t k = 0;
            (stored.push_back(component(v, k++)), ...);
        }
    } else if (borrow) {
        for (std::size_t k = 0; k < N; ++k)
            borrow[k].values = column.component[k];
    } else {
        std::size_t k = 0;
        ((stored = column.component[k++]), ...);
    }
}

IonContainer packIons(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane,
                      BorrowedIonColumns* borrowed) {
    IonContainer c;
    const std::size_t n = ions.size();
    if (n == 0) return c;
    const IonColumns& columns = ions.columns();
    const Written written{hasTurningData, xPlane, yPlane, zPlane};
    // The ions are checked in stretches side by side; the failure thrown is the
    // one of the first ion that fails, as a pass from the first ion on finds it.
    std::mutex failureLock;
    std::size_t failedAt = n;
    std::exception_ptr failure;
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
        try {
            for (std::size_t i = begin; i < end; ++i) {
                const std::int64_t id = columns.id[i];
                // The fields every ion has first, then those of the groups written.
                forEachPlainIonField([&](auto field) {
                    using F = decltype(field);
                    if constexpr (!isOptional(F::presence)) requireFits<F>(columns.*F::column, i, id);
                });
                forEachPlainIonField([&](auto field) {
                    using F = decltype(field);
                    if constexpr (isOptional(F::presence))
                        if (written(F::presence)) requireFits<F>(columns.*F::column, i, id);
                });
            }
        } catch (...) {
            const std::lock_guard lock(failureLock);
            if (begin < failedAt) {
                failedAt = begin;
                failure = std::current_exception();
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
    // Then every field's columns at once, each filled by one task.
    std::vector<std::function<void()>> packings;
    std::size_t first = 0;  // the field's first stored column
    forEachStoredIonField(c, [&](auto field, auto&... stored) {
        using F = decltype(field);
        BorrowedIonColumn* borrow = borrowed ? borrowed->data() + first : nullptr;
        first += sizeof...(stored);
        if (!written(F::presence)) return;
        packings.emplace_back([&ions, &columns, n, borrow, &stored...] {
            if constexpr (F::isResult) {
                if constexpr (requires { F::Kind::shared(ions.results()); }) {
                    // A float result column is written from the results' own values, without a copy.
                    if (borrow) {
                        borrow[0].snapshot = F::Kind::shared(ions.results());
                        borrow[0].values = borrow[0].snapshot.values();
                        return;
                    }
                }
                ((stored = converted<typename F::Kind::Element>(F::Kind::column(ions.results()))), ...);
            } else {
                pack<F>(columns.*F::column, n, borrow, stored...);
            }
        });
    });
    parallelFor(packings.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            packings[k]();
    });
    return c;
}

}  // namespace

IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane) {
    return packIons(ions, hasTurningData, xPlane, yPlane, zPlane, nullptr);
}

IonContainer makeIonContainer(const IonArray& ions, bool hasTurningData, bool xPlane, bool yPlane, bool zPlane,
                              BorrowedIonColumns& borrowed) {
    borrowed = {};
    return packIons(ions, hasTurningData, xPlane, yPlane, zPlane, &borrowed);
}

void IonContainer::validate() const {
    const std::size_t n = count();
    auto require = [n](std::string_view key, std::size_t size) {
        if (size < n)
            throw IonContainerError("the column \"" + std::string(key) + "\" holds " + std::to_string(size) +
                                    " elements for " + std::to_string(n) + " ions");
    };
    forEachStoredIonField(*this, [&](auto field, const auto&... stored) {
        using F = decltype(field);
        const std::array<std::size_t, sizeof...(stored)> sizes{stored.size()...};
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            // The columns every document has must be filled; the others only
            // when they are there.
            if (F::presence == IonFieldPresence::required || sizes[k] != 0) require(F::keys[k], sizes[k]);
        }
        // A vector is read when its first column is filled; then the others of
        // the group must be there as well.
        if (sizes[0] != 0)
            for (std::size_t k = 1; k < sizes.size(); ++k) require(F::keys[k], sizes[k]);
    });
}

namespace {

std::optional<float> element(const PackedOptionalColumn& column, std::size_t i) {
    if (column.empty()) return std::nullopt;
    return column[i];
}

// Field F's value of ion i from its stored columns.
template <typename F, typename T>
typename F::Kind::Value storedValue(std::size_t i, const std::vector<T>& stored) {
    using Value = typename F::Kind::Value;
    if (F::presence == IonFieldPresence::defaulted && stored.empty()) return Value{};
    return static_cast<Value>(stored[i]);
}
template <typename F>
std::optional<float> storedValue(std::size_t i, const PackedOptionalColumn& stored) {
    return element(stored, i);
}
template <typename F, typename... Stored>
typename F::Kind::Value storedValue(std::size_t i, const Stored&... stored) {
    using Value = typename F::Kind::Value;
    if constexpr (isOptional(F::presence)) {
        // Components are all present or the vector is empty.
        const auto& first = std::get<0>(std::forward_as_tuple(stored...));
        if (first.empty()) return Value{};
        const std::array<std::optional<float>, sizeof...(stored)> values{element(stored, i)...};
        float components[sizeof...(stored)];
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (!values[k]) return Value{};
            components[k] = *values[k];
        }
        return Value(components, sizeof...(stored));
    } else {
        const float components[] = {stored[i]...};
        return Value(components, sizeof...(stored));
    }
}

}  // namespace

Ion IonContainer::ion(std::size_t i) const {
    IonValues values;
    forEachStoredIonField(*this, [&](auto field, const auto&... stored) {
        using F = decltype(field);
        values.*F::value = storedValue<F>(i, stored...);
    });
    return Ion(values);
}

namespace {

// Makes room for a column of n values about to be written, on huge pages where it is large: the fresh
// columns of a large simulation cost more in page faults than in writing them.
template <typename T>
void reserveColumn(std::vector<T>& column, std::size_t n) {
    column.reserve(n);
    platform::detail::adviseHugePages(column.data(), column.capacity() * sizeof(T));
}

template <typename T>
std::vector<T> taken(std::vector<T>& column, std::size_t n) {
    std::vector<T> out = std::move(column);
    column.clear();
    out.resize(n);
    return out;
}

// An optional column as the ion columns keep it: empty while no ion has a value.
OptionalFloatColumn takenOptional(PackedOptionalColumn& column, std::size_t n) {
    OptionalFloatColumn out;
    bool any = false;
    for (std::size_t i = 0; i < n && i < column.size(); ++i) any = any || column[i].has_value();
    if (!any) return out;
    reserveColumn(out.value, n);
    reserveColumn(out.present, n);
    out.value.resize(n);
    out.present.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.present[i] = column[i].has_value();
        out.value[i] = column[i].value_or(0.0f);
    }
    column = PackedOptionalColumn();
    return out;
}

// Components are all present or the vector is empty.
template <std::size_t N>
VecColumn<N> takenVector(std::array<PackedOptionalColumn*, N> columns, std::size_t n) {
    VecColumn<N> out;
    if (columns[0]->empty()) return out;
    reserveColumn(out.size, n);
    out.size.assign(n, 0);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        bool all = true;
        for (auto* c : columns) all = all && (*c)[i].has_value();
        out.size[i] = all ? N : 0;
        any = any || all;
    }
    if (!any) return VecColumn<N>{};
    for (std::size_t c = 0; c < N; ++c) {
        reserveColumn(out.component[c], n);
        out.component[c].resize(n);
        for (std::size_t i = 0; i < n; ++i) out.component[c][i] = out.size[i] ? *(*columns[c])[i] : 0.0f;
        *columns[c] = PackedOptionalColumn();
    }
    return out;
}

template <std::size_t N>
VecColumn<N> takenFull(std::array<std::vector<float>*, N> columns, std::size_t n) {
    VecColumn<N> out;
    if (n == 0) return out;
    for (std::size_t c = 0; c < N; ++c) out.component[c] = taken(*columns[c], n);
    reserveColumn(out.size, n);
    out.size.assign(n, N);
    return out;
}

// Field F's column of the ions from its stored columns, which it takes.
template <typename F, typename... Stored>
auto takenColumn(std::size_t n, Stored&... stored) {
    using Kind = typename F::Kind;
    using Value = typename Kind::Value;
    if constexpr (Kind::components > 1 || std::is_same_v<Kind, IonOptionalFloat>) {
        if constexpr (isOptional(F::presence) && Kind::components > 1) {
            return takenVector<Kind::components>({&stored...}, n);
        } else if constexpr (isOptional(F::presence)) {
            return takenOptional(stored..., n);
        } else {
            return takenFull<Kind::components>({&stored...}, n);
        }
    } else {
        auto& column = std::get<0>(std::forward_as_tuple(stored...));
        using Element = typename std::remove_reference_t<decltype(column)>::value_type;
        if constexpr (std::is_same_v<Element, Value>) {
            if (!(F::presence == IonFieldPresence::defaulted && column.empty())) return taken(column, n);
        }
        std::vector<Value> out;
        reserveColumn(out, n);
        if (F::presence == IonFieldPresence::defaulted && column.empty())
            out.assign(n, Value{});
        else
            out.assign(column.begin(), column.begin() + static_cast<std::ptrdiff_t>(n));
        return out;
    }
}

}  // namespace

IonArray IonContainer::takeIons() {
    validate();
    const std::size_t n = count();
    IonColumns columns;
    IonResultColumns results;
    // Each field takes its own stored columns into its own column of the ions: the fields run on several threads.
    std::vector<std::function<void()>> fields;
    forEachStoredIonField(*this, [&](auto field, auto&... stored) {
        using F = decltype(field);
        if constexpr (!F::isResult) {
            fields.emplace_back([&columns, n, &stored...] { columns.*F::column = takenColumn<F>(n, stored...); });
        } else {
            auto& column = std::get<0>(std::forward_as_tuple(stored...));
            fields.emplace_back([&results, n, &column] {
                if constexpr (std::is_same_v<typename F::Kind::Element, bool>) {
                    std::vector<std::uint8_t> flags;
                    reserveColumn(flags, n);
                    flags.resize(n);
                    for (std::size_t i = 0; i < n; ++i) flags[i] = column[i] ? 1 : 0;
                    F::Kind::in(results) = std::move(flags);
                } else {
                    F::Kind::in(results) = taken(column, n);
                }
            });
        }
    });
    parallelFor(fields.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) fields[k]();
    });
    *this = IonContainer{};
    return IonArray(std::move(columns), std::move(results));
}

}  // namespace corvelian
