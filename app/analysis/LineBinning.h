#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "Calcora/Histogram.h"
#include "app/analysis/AnalysisInputs.h"

// Binning the ions' values by histogram's rule in one pass per value, and the
// weighted sums per bin, for the plot computations (not part of the library's
// interface).
namespace corvelian::analysis {

// For every value its bin under the layout (the number of bins when it is not
// counted), computed on several threads.
std::vector<std::uint32_t> binIndices(const calcora::HistogramLayout& layout, std::span<const float> values);

// For every ion the bin of its time of flight, or the number of bins for an ion
// that does not hit the sensor or lies outside the layout.
std::vector<std::uint32_t> hitTimeBins(const calcora::HistogramLayout& layout, const SimulationInputs& simulation);

// Per bin (bins of them) the sum of the weights of the values in it, added in
// index order in single precision; values whose bin is bins or above count in
// none.
std::vector<float> binnedSums(std::span<const std::uint32_t> binOfValue, std::span<const float> weights,
                              std::size_t bins);

// The weighted line of the hitting ions in one pass over the ions in blocks,
// without per-ion arrays: per time bin the sum of the weights of its ions,
// added in index order in single precision (binnedSums of hitTimeBins), and,
// when a colour layout is given, colorCounts[i · colour bins + m] the number of
// ions of time bin i whose colour value (colorValues, one per ion) lies in
// colour bin m.
struct HitLine {
    std::vector<float> sums;
    std::vector<std::uint32_t> colorCounts;
};
HitLine hitLine(const calcora::HistogramLayout& time, const SimulationInputs& simulation,
                std::span<const float> colorValues = {}, const calcora::HistogramLayout* colorLayout = nullptr);

// The first largest value of a line and its index; none when the line is
// empty, its largest value is not a number or not above 0.
struct LinePeak {
    std::size_t index = 0;
    float maximum = 0;
};
std::optional<LinePeak> linePeak(std::span<const float> y);

}  // namespace corvelian::analysis
