#pragma once

#include <cstddef>
#include <vector>

#include "app/common/ParallelFor.h"
#include "platform/detail/HugePages.h"

// The analysis's passes over columns split into chunks on several threads.
namespace corvelian::analysis {

using corvelian::faultInPages;
using corvelian::parallelFor;

// A column of count copies of value, in huge pages where the kernel gives them
// (touching fresh 4 KiB pages one by one costs more than the writing) and
// faulted in on all cores first.
template <typename T>
std::vector<T> filledColumn(std::size_t count, T value) {
    std::vector<T> column;
    column.reserve(count);
    // Below two huge pages the kernel is not asked for any, and faulting in
    // small pages ahead only adds to the writing.
    constexpr std::size_t kHugePages = std::size_t{4} << 20;
    if (count * sizeof(T) >= kHugePages) {
        platform::detail::adviseHugePages(column.data(), count * sizeof(T));
        faultInPages(column.data(), count * sizeof(T));
    }
    column.assign(count, value);
    return column;
}

}  // namespace corvelian::analysis
