#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "Calcora/Wavelets/WaveLab.h"

// The three filter workers behind DenoisingFilter and NoiseFilter, each with an
// optional cancellation function (empty: never cancelled). DenoisingFilter.h and
// NoiseFilter.h give the public forms.
namespace calcora {

// Asked between the stages of a filter; true asks it to stop.
using IsCancelled = std::function<bool()>;

namespace detail {

// Centred sliding mean over an odd window (an even width grows by one); the
// first and last width/2 places keep their values, or with the edge flag get
// means over windows filled with the end values. Widths below 2, and data
// shorter than the window, leave the data unchanged. Cancelled: returns with
// the data as they stand.
void smoothFilter(std::vector<float>& data, std::int64_t width, bool edge, const IsCancelled& isCancelled);

// Lee filter of half-width n for multiplicative noise of standard deviation
// sigma. A half-width outside 1 ... N/2 - 1 logs a warning naming `signature`
// (from `file`) and uses n = 2. Cancelled: the data stay unchanged.
void leeFilter(std::vector<float>& data, std::int64_t n, float sigma, const IsCancelled& isCancelled, const char* file,
               const char* signature);

// Translation-invariant wavelet denoising over 16 circular shifts of the data
// padded to a power of two. Cancelled: an empty array.
std::vector<float> waveletFilter(std::vector<float> data, std::int64_t coarsestLevel, WlThresholding rule,
                                 WlWaveletType family, std::int64_t parameter, float scale,
                                 const IsCancelled& isCancelled);

// The smallest value of the data (NaN values are passed over).
float smallestValue(const std::vector<float>& data);

}  // namespace detail
}  // namespace calcora
