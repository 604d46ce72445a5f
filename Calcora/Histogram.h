#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace calcora {

// What histogram() hands back: per bin its count, its position (lower edge) and
// the indices of the values counted in it, in ascending order of value (equal
// values in ascending order of index); the number of values counted; and the
// bounds and bin size it used.
template <std::floating_point T>
struct Histogram {
    std::vector<T> counts;
    std::vector<T> bins;
    std::vector<std::vector<std::int64_t>> indices;
    std::int64_t total = 0;
    T minValue = 0;
    T maxValue = 0;
    T binSize = 0;
};

// Sorts the values into bins. Missing bounds are the data's smallest and largest
// values (NaN ignored). With a bin count n and no bin size the positions run from
// minValue to maxValue in n − 1 equal steps; with neither, bins are 1 wide; with
// a bin size alone, as many bins as fit from minValue up to maxValue. Bin 0 holds
// [bins[0], bins[1]], bin j the values in (bins[j], bins[j+1]], the last bin
// (bins[n−1], maxValue]. Values outside [minValue, maxValue] and NaN are not
// counted. Throws NumericsError::invalidArgument when a bound is missing and
// there are no data, when both a bin size and a bin count are given, or when the
// bin count is below 1 or cannot be formed.
template <std::floating_point T>
Histogram<T> histogram(const std::vector<T>& data, std::optional<std::type_identity_t<T>> binSize,
                       std::optional<std::int64_t> numberOfBins, std::optional<std::type_identity_t<T>> minValue,
                       std::optional<std::type_identity_t<T>> maxValue);

extern template Histogram<float> histogram(const std::vector<float>&, std::optional<float>, std::optional<std::int64_t>,
                                           std::optional<float>, std::optional<float>);
extern template Histogram<double> histogram(const std::vector<double>&, std::optional<double>,
                                            std::optional<std::int64_t>, std::optional<double>, std::optional<double>);

// The bins of histogram() with a bin count and both bounds, without its index
// lists: the positions it uses, and for each value the bin that histogram()
// counts it in. For callers that need per-value bins only (sums, counts) and
// no order of values within a bin.
struct HistogramLayout {
    std::vector<float> bins;  // positions, as histogram() gives them
    float minValue = 0;
    float maxValue = 0;
    float binSize = 0;
};

// The positions of histogram(data, nullopt, numberOfBins, minValue, maxValue).
// Throws NumericsError::invalidArgument for a bin count below 1 or one that
// does not fit the 32-bit bin numbers.
HistogramLayout histogramLayout(std::int64_t numberOfBins, float minValue, float maxValue);

// For each value its bin under the layout by histogram()'s tests (bin 0 takes
// [bins[0], bins[1]], bin j the values in (bins[j], bins[j+1]]), or the number
// of bins for a value that is not counted (outside the bounds, NaN).
// binOfValue must be as long as values. Safe to call on disjoint parts of one
// array from several threads.
void histogramBinIndices(const HistogramLayout& layout, std::span<const float> values,
                         std::span<std::uint32_t> binOfValue);

// [mean, standard deviation, variance, skewness, kurtosis − 3] in the element
// precision. With fewer than 2 values: the line "moment: number of data points
// must be at least 2" on standard output and no result. Deviation, skewness and
// kurtosis are 0 when the variance is not positive.
std::optional<std::vector<float>> moment(const std::vector<float>& data);
std::optional<std::vector<double>> moment(const std::vector<double>& data);

}  // namespace calcora
