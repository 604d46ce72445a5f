#pragma once

#include <unordered_set>
#include <vector>

// Order-preserving removal of duplicates.
namespace corvelian {

// The elements of a range whose key was not seen before, in order: the first
// element of every key stays. Keys are compared with == through a hash set, so
// a key that is not equal to itself (a NaN) is never a duplicate.
template <typename Range, typename KeyOf>
auto uniqued(const Range& range, KeyOf keyOf) {
    using Element = std::decay_t<decltype(*std::begin(range))>;
    using Key = std::decay_t<decltype(keyOf(*std::begin(range)))>;
    std::vector<Element> kept;
    std::unordered_set<Key> seen;
    for (const auto& element : range)
        if (seen.insert(keyOf(element)).second) kept.push_back(element);
    return kept;
}

template <typename Range>
auto uniqued(const Range& range) {
    return uniqued(range, [](const auto& element) { return element; });
}

}  // namespace corvelian
