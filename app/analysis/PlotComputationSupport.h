#pragma once

#include <QString>

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Tessel/Color.h"
#include "Tessel/NumberText.h"
#include "app/plotdata/PlotThemeColors.h"
#include "app/common/PlotTheme.h"

// Helpers the plot computations share (not part of the library's interface).
namespace corvelian::analysis {

// The most bins along one axis of a line, a histogram or a map a computation
// makes: a damaged document or an extreme setting beyond it gives no data
// rather than an allocation the machine cannot hold.
inline constexpr std::int64_t kMaxBins = std::int64_t{1} << 22;
// The most cells per axis of an ion-beam map (16 million cells).
inline constexpr std::int64_t kMaxMapBins = 4096;
// The most cells of a table of bins against bins (time bins by colour bins of
// a coloured line, time bins by temperatures): as many as the largest map.
// Two settings that each pass kMaxBins can still multiply beyond what memory
// and time allow; a computation leaves such a table out or gives no data.
inline constexpr std::int64_t kMaxCells = kMaxMapBins * kMaxMapBins;
// The most temperatures of the temperature dependence, each a pass over the
// ions: more than any 16-bit count of them.
inline constexpr std::int64_t kMaxTemperatures = std::int64_t{1} << 16;

// The font sizes of the platform's labels and of its system font, in points.
inline constexpr double kLabelFontSize = 10;
inline constexpr double kSystemFontSize = 13;

inline QColor qColor(tessel::ColorCase colorCase) {
    return toQColor(tessel::Color(colorCase));
}

inline QColor themeTextQColor(PlotTheme theme) {
    return toQColor(themeTextColor(theme));
}

// The platform's label colour (text of the system's standard appearance).
inline QColor labelColor() {
    return qColor(tessel::ColorCase::macOsLabelColor);
}

// value printed as by the C format "%.<decimals>f" in the C locale.
inline std::string fixedText(double value, int decimals) {
    if (std::isnan(value)) return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (result.ec != std::errc()) return tessel::shortestText(value);
    return std::string(buffer, result.ptr);
}

// A value rounded to a whole number (halves away from zero), in decimal
// without a fraction ("20"); "inf", "-inf" or "nan" when it has no such form.
inline std::string roundedText(float value) {
    if (!std::isfinite(value)) return tessel::shortestText(value);
    return fixedText(static_cast<double>(std::round(value)), 0);
}

inline QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// The sum of the values in index order, in single precision.
inline float orderedSum(std::span<const float> values) {
    float sum = 0;
    for (const float v : values) sum += v;
    return sum;
}

// The two values as a range when they are finite and rising.
inline std::optional<std::array<float, 2>> risingRange(std::span<const float> values) {
    if (values.size() < 2) return std::nullopt;
    const float a = values[0], b = values[1];
    if (!std::isfinite(a) || !std::isfinite(b) || !(a < b)) return std::nullopt;
    return std::array<float, 2>{a, b};
}

inline std::vector<double> widened(std::span<const float> values) {
    return std::vector<double>(values.begin(), values.end());
}

}  // namespace corvelian::analysis
