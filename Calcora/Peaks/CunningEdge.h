#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Calcora/Fit/Progress.h"
#include "Calcora/Fit/SerialExecutor.h"

// Multi-scale edge detection: the signal filtered with first-derivative-of-
// Gaussian kernels at several integer scales, the extrema of the last scale
// picked against a threshold and re-located at every earlier scale within a
// window around their previous place, then the mean and variance of the
// signal between neighbouring edges.
namespace calcora {

struct EdgeDetection {
    std::vector<std::vector<float>> responses;  // one per scale, each as long as the analysed signal
    std::vector<std::int64_t> edges;            // ascending sample indices into the data
    // One entry per segment (edges + 1): [mean, variance], or empty for a
    // segment too short or outside the data.
    std::vector<std::vector<float>> levels;
};

namespace edges {

// The sampled Gaussian derivative of the given order (1 ... 4; any other
// order gives the Gaussian itself) over ceil(sigma)·2·width + 1 taps, centre
// first (the taps from the centre on, then those before it). Empty when that
// length is not a finite count of at least 1.
std::vector<float> gaussianDerivativeKernel(int order, float sigma, float width);

// The signal filtered with the kernel of each scale (sigma = scale, width 3),
// the ends extended with the first and last value: response_j = Σ_p K_p ·
// y_(j − c + p) with c the kernel's centre. Nothing for empty data or a scale
// below 1; an empty scale list means the scales 1 ... 20.
std::optional<std::vector<std::vector<float>>> filterResponses(const std::vector<float>& data, int order,
                                                               const std::vector<std::int64_t>& scales);

// The edges of one scale: without previous edges the extrema of the response
// (both signs, scaled by the largest and the smallest value) at least
// `threshold` and more than `scale` samples inside either end; with them the
// extrema within 2·scale of each previous edge. Nothing for an empty
// response, a scale below 1, when either sign finds no extremum, or when the
// progress is cancelled. The progress gets its total and, except for an
// empty response, completed = total at the end.
std::optional<std::vector<std::int64_t>> scaleEdges(const std::vector<float>& response, std::int64_t scale,
                                                    const std::optional<std::vector<std::int64_t>>& previous,
                                                    Progress& progress, float threshold);

// Going through the edges in ascending order, an edge stays when it lies at
// least 5 samples after the last one that stayed.
std::vector<std::int64_t> thinned(const std::vector<std::int64_t>& edges);

// The part of `count` samples that a detection analyses: with a timestep and
// a time range of at least two values, the indices from range[0]/timestep to
// range[1]/timestep (each rounded half away from zero) that exist, as
// [first, last] (first > last when none does); otherwise all of them.
// Nothing when a bound is not a finite number of samples.
std::optional<std::pair<std::int64_t, std::int64_t>> analysedRange(std::size_t count, std::optional<float> timestep,
                                                                   const std::optional<std::vector<float>>& timeRange);

// [mean, variance] of the data before the first edge (less the margin), and
// between each edge (plus the margin) and the next (less the margin) or the
// end of the data; a segment after an edge needs four values at least. No
// entries for no edges.
std::vector<std::vector<float>> segmentLevels(const std::vector<float>& data, const std::vector<std::int64_t>& edges,
                                              std::int64_t margin);

}  // namespace edges

// The detector as a serialised object: every operation runs on its own
// executor, one after the other, and reports through `progress`. A detection
// is cancelled by cancelling that progress.
class CunningEdge {
public:
    CunningEdge() = default;
    CunningEdge(const CunningEdge&) = delete;
    CunningEdge& operator=(const CunningEdge&) = delete;

    // A new progress with an indeterminate total at first. Each detection sets
    // its total to 10 × scales + 7 and adds one child of 10 units per scale, so
    // a caller that wants per-run progress sets a fresh one before each run.
    std::shared_ptr<Progress> progress();
    void setProgress(std::shared_ptr<Progress> progress);

    // The whole detection: the signal (or, with a timestep and a time range
    // of two values at least, the samples from range[0]/timestep to
    // range[1]/timestep, rounded) filtered at every scale, the edges picked at
    // the last scale with the last threshold and followed down to the first
    // scale, thinned to at least 5 samples apart, and the segment levels over
    // the whole data. Edges index the data (shifted by the window's start).
    // Nothing when the analysed signal is empty, when some scale yields no
    // edges, when the scales or thresholds are too few or a scale is below 1,
    // or when cancelled. The progress ends completed.
    std::future<std::optional<EdgeDetection>> detectEdges(std::vector<float> data, std::vector<std::int64_t> scales,
                                                          std::vector<float> thresholds, std::optional<float> timestep,
                                                          std::optional<std::vector<float>> timeRange,
                                                          std::int64_t margin);

    std::future<std::vector<float>> gaussianDerivativeKernel(int order, float sigma, float width);
    std::future<std::optional<std::vector<std::vector<float>>>> filterResponses(std::vector<float> data, int order,
                                                                                std::vector<std::int64_t> scales);
    std::future<std::optional<std::vector<std::int64_t>>> scaleEdges(std::vector<float> response, std::int64_t scale,
                                                                     std::optional<std::vector<std::int64_t>> previous,
                                                                     std::shared_ptr<Progress> progress,
                                                                     float threshold);
    std::future<std::vector<std::vector<float>>> segmentLevels(std::vector<float> data, std::vector<std::int64_t> edges,
                                                               std::int64_t margin);

private:
    std::optional<EdgeDetection> detect(const std::vector<float>& data, const std::vector<std::int64_t>& scales,
                                        const std::vector<float>& thresholds, std::optional<float> timestep,
                                        const std::optional<std::vector<float>>& timeRange, std::int64_t margin);

    std::shared_ptr<Progress> progress_ = std::make_shared<Progress>(-1);
    // Last, so that it finishes the work handed to it before the rest goes.
    SerialExecutor executor_;
};

}  // namespace calcora
