/*
 * Sorts per-ion values into histogram bins and adds up their weights. There are two routes:
 * hitTimeBins and binIndices give one index per value for a consumer such as binnedSums, while
 * hitLine bins and adds in a single pass. On both, an index equal to the number of bins marks a
 * value that is not counted, so it must be tested before it addresses a bin. linePeak then reads
 * the maximum off a finished line.
 */
#include "app/analysis/LineBinning.h"

#include <algorithm>
#include <array>

#include "app/analysis/ParallelFor.h"

namespace corvelian::analysis {

std::vector<std::uint32_t> binIndices(const calcora::HistogramLayout& layout, std::span<const float> values) {
    std::vector<std::uint32_t> bins(values.size());
    // The body touches just [begin, end) of both arrays, so ranges that do not overlap need no
    // lock.
    parallelFor(values.size(), [&](std::size_t begin, std::size_t end) {
        calcora::histogramBinIndices(layout, values.subspan(begin, end - begin),
                                     std::span(bins).subspan(begin, end - begin));
    });
    return bins;
}

std::vector<std::uint32_t> hitTimeBins(const calcora::HistogramLayout& layout, const SimulationInputs& simulation) {
    const std::vector<float>& times = simulation.columns().timeOfFlight;
    const std::vector<std::uint8_t>& hits = simulation.isHittingSensor;
    const auto none = static_cast<std::uint32_t>(layout.bins.size());
    const std::size_t n = std::min(times.size(), hits.size());
    std::vector<std::uint32_t> bins(n);
    parallelFor(n, [&](std::size_t begin, std::size_t end) {
        calcora::histogramBinIndices(layout, std::span(times).subspan(begin, end - begin),
                                     std::span(bins).subspan(begin, end - begin));
        // A miss is overwritten after binning: with 100 bins it holds 100, whatever its time.
        for (std::size_t i = begin; i < end; ++i)
            if (!hits[i]) bins[i] = none;
    });
    return bins;
}

std::vector<float> binnedSums(std::span<const std::uint32_t> binOfValue, std::span<const float> weights,
                              std::size_t bins) {
    std::vector<float> sums(bins, 0.0f);
    const std::size_t n = std::min(binOfValue.size(), weights.size());
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t b = binOfValue[j];
        if (b < bins) sums[b] += weights[j];
    }
    return sums;
}

HitLine hitLine(const calcora::HistogramLayout& time, const SimulationInputs& simulation,
                std::span<const float> colorValues, const calcora::HistogramLayout* colorLayout) {
    const std::vector<float>& times = simulation.columns().timeOfFlight;
    const std::vector<std::uint8_t>& hits = simulation.isHittingSensor;
    const std::vector<float>& weights = simulation.weight;
    const std::size_t bins = time.bins.size();
    const std::size_t colorBins = colorLayout ? colorLayout->bins.size() : 0;
    // The blocks below take colour values up to n, which is at most times.size(). With too few of
    // them colorCounts stays empty, and computeMassLine then leaves out the colour.
    const bool colored = colorLayout && colorBins > 0 && colorValues.size() >= times.size();
    const std::size_t n = std::min({times.size(), hits.size(), weights.size()});
    HitLine line;
    line.sums.assign(bins, 0.0f);
    if (colored) line.colorCounts.assign(bins * colorBins, 0);
    constexpr std::size_t kBlock = 4096;
    std::array<std::uint32_t, kBlock> timeBin{};
    std::array<std::uint32_t, kBlock> colorBin{};
    // The two arrays are reused: 10000 ions go through in blocks of 4096, 4096 and 1808.
    for (std::size_t begin = 0; begin < n; begin += kBlock) {
        const std::size_t count = std::min(kBlock, n - begin);
        calcora::histogramBinIndices(time, std::span(times).subspan(begin, count), std::span(timeBin).first(count));
        if (colored)
            calcora::histogramBinIndices(*colorLayout, colorValues.subspan(begin, count),
                                         std::span(colorBin).first(count));
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint32_t b = timeBin[j];
            if (!hits[begin + j] || b >= bins) continue;
            line.sums[b] += weights[begin + j];
            // With 10 colour bins, time bin 3 and colour bin 2 share cell 32. An ion outside the
            // colour layout has still added its weight.
            if (colored && colorBin[j] < colorBins) ++line.colorCounts[b * colorBins + colorBin[j]];
        }
    }
    return line;
}

std::optional<LinePeak> linePeak(std::span<const float> y) {
    if (y.empty()) return std::nullopt;
    float maximum = y[0];
    // Comparisons with NaN are false, so a NaN in y[0] stays the maximum, is not found below and
    // gives none; a later NaN is passed over.
    for (const float v : y)
        if (v > maximum) maximum = v;
    const auto at = std::find(y.begin(), y.end(), maximum);
    if (at == y.end() || !(maximum > 0)) return std::nullopt;
    return LinePeak{static_cast<std::size_t>(at - y.begin()), maximum};
}

}  // namespace corvelian::analysis
