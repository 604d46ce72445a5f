#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// The most values `spline-lasso` fits.
inline constexpr std::size_t kMostSplineLassoValues = 200000;

// The values of spline-lasso's data: decimal numbers separated by white space
// or commas, each finite. None for text that holds anything else or more than
// kMostSplineLassoValues values; `error` then says which value and why.
std::optional<std::vector<float>> readSplineLassoValues(std::string_view text, std::string& error);

}  // namespace tool
