/*
 * Finds steps in a sampled signal by filtering it at several scales and following the response
 * extrema from the last scale in the list to the first. The free functions do the numerical work
 * and keep no state; the class runs them on its executor and holds the progress object. In a
 * detection the signal is cut to the requested range, filtered, searched scale by scale with each
 * result seeding the next search, thinned, and shifted back to data indices before the segment
 * statistics are taken. Failure and cancellation both end as an empty optional.
 */
#include "Calcora/Peaks/CunningEdge.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "Calcora/Histogram.h"
#include "Calcora/Peaks/LocalMaxima.h"

namespace calcora {

namespace edges {

namespace {

// Taps reach this many sigmas to each side of the centre.
constexpr float kKernelWidth = 3.0f;
constexpr std::int64_t kDefaultScaleCount = 20;
// Edges closer than this to the last kept one are dropped.
constexpr std::int64_t kSmallestGap = 5;
constexpr std::int64_t kUnitsPerScale = 10;
// Bounds the tap count while it is still a float, so that the conversion to an integer and the
// allocation stay within range.
constexpr std::int64_t kLongestKernel = std::int64_t{1} << 31;

std::int64_t finishedTotal(Progress& progress) {
    progress.complete();
    return progress.totalUnitCount();
}

}  // namespace

std::vector<float> gaussianDerivativeKernel(int order, float sigma, float width) {
    const float taps = std::ceil(sigma) * (2.0f * width) + 1.0f;
    // Written as negated comparisons so that a NaN length, from a NaN sigma for example, is
    // rejected too.
    if (!(taps >= 1.0f) || !(taps < static_cast<float>(kLongestKernel))) return {};
    const auto L = static_cast<std::int64_t>(taps);
    // Zero-based index of the centre tap. Sigma 2 and width 3 give 2 * 6 + 1 = 13 taps, c = 6 and
    // mu = 7, so d runs from -6 to 6 and is 0 at j = 6.
    const auto c = static_cast<std::int64_t>(std::ceil(static_cast<float>(L) * 0.5f)) - 1;
    const float mu = static_cast<float>(c + 1);
    const float s2 = sigma * sigma;
    const float norm = 1.0f / (sigma * 2.5066283f);
    std::vector<float> k(static_cast<std::size_t>(L));
    for (std::int64_t j = 0; j < L; ++j) {
        const float d = static_cast<float>(j + 1) - mu;
        const float q = d / sigma;
        const float g = std::exp(-0.5f * (q * q)) * norm;
        float v;
        // Each case multiplies the Gaussian g by the polynomial that differentiating it that many
        // times brings out; the sign is part of the result, so order 1 is positive before the
        // centre and negative after it.
        switch (order) {
            case 1:
                v = g * -d / s2;
                break;
            case 2:
                v = g * (d * d - s2) / (s2 * s2);
                break;
            case 3:
                v = g * -(d * d * d - 3.0f * s2 * d) / (s2 * s2 * s2);
                break;
            case 4:
                v = g * (d * d * d * d - 6.0f * s2 * d * d + 3.0f * s2 * s2) / (s2 * s2 * s2 * s2);
                break;
            default:
                v = g;
                break;
        }
        k[static_cast<std::size_t>(j)] = v;
    }
    // Moves the centre tap to the front: for 13 taps the offsets then read 0 to 6 followed by -6
    // to -1.
    std::rotate(k.begin(), k.begin() + c, k.end());
    return k;
}

std::optional<std::vector<std::vector<float>>> filterResponses(const std::vector<float>& data, int order,
                                                               const std::vector<std::int64_t>& scales) {
    if (data.empty()) return std::nullopt;
    std::vector<std::int64_t> list = scales;
    if (list.empty())
        for (std::int64_t s = 1; s <= kDefaultScaleCount; ++s)
            list.push_back(s);
    // One bad scale rejects the whole list before any filtering. The scale becomes sigma, by which
    // the kernel divides.
    if (std::any_of(list.begin(), list.end(), [](std::int64_t s) { return s < 1; })) return std::nullopt;
    const auto n = std::ssize(data);
    std::vector<std::vector<float>> responses;
    responses.reserve(list.size());
    for (const std::int64_t s : list) {
        const std::vector<float> K = gaussianDerivativeKernel(order, static_cast<float>(s), kKernelWidth);
        // With valid scales this happens only when the kernel would be too long, at scales above
        // roughly 357 million.
        if (K.empty()) return std::nullopt;
        const auto c = std::ssize(K) / 2;
        // The same sums, in the same order, as a sliding correlation of the
        // signal extended by copies of its end values with the kernel in its
        // centre-first order: the end values stand for every sample outside.
        std::vector<float> response(data.size());
        for (std::int64_t j = 0; j < n; ++j) {
            float sum = 0.0f;
            for (std::int64_t p = 0; p < std::ssize(K); ++p) {
                const std::int64_t i = std::clamp<std::int64_t>(j - c + p, 0, n - 1);
                sum += data[static_cast<std::size_t>(i)] * K[static_cast<std::size_t>(p)];
            }
            response[static_cast<std::size_t>(j)] = sum;
        }
        responses.push_back(std::move(response));
    }
    return responses;
}

std::optional<std::vector<std::int64_t>> scaleEdges(const std::vector<float>& response, std::int64_t scale,
                                                    const std::optional<std::vector<std::int64_t>>& previous,
                                                    Progress& progress, float threshold) {
    // The only exit that leaves the progress untouched; the later ones go through stop, which
    // completes it.
    if (response.empty()) return std::nullopt;
    const auto stop = [&progress] {
        finishedTotal(progress);
        return std::nullopt;
    };
    if (scale < 1) return stop();
    const auto n = std::ssize(response);
    const auto [low, high] = std::minmax_element(response.begin(), response.end());
    const float mn = *low, mx = *high;
    std::vector<float> pos(response.size()), neg(response.size());
    // Each sign is scaled by its own extreme, so the threshold is a fraction of the highest peak
    // or of the deepest trough. For a response from -4 to 2, a value of -3 becomes 0.75 in neg and
    // -1.5 in pos, and both extremes become 1.
    for (std::size_t i = 0; i < response.size(); ++i) {
        pos[i] = response[i] / mx;
        neg[i] = response[i] / mn;  // large where the response has its deepest troughs
    }
    const std::int64_t window = 2 * scale + 1;
    std::vector<std::int64_t> positive, negative;
    if (!previous) {
        // One unit for each sign, and a last one that is filled when the progress is completed at
        // the end.
        progress.setTotalUnitCount(3);
        // Filters the maxima by height and by distance from the ends, where the response leans on
        // repeated end values. With scale 3 and 20 samples, indices 4 to 16 can stay.
        const auto pick = [&](const std::vector<float>& v, std::vector<std::int64_t>& out) {
            for (const std::int64_t i : findLocalMaxima(v, window))
                if (v[static_cast<std::size_t>(i)] >= threshold && i > scale && i < n - scale) out.push_back(i);
            progress.completeUnits(1);
        };
        if (progress.isCancelled()) return stop();
        pick(pos, positive);
        if (progress.isCancelled()) return stop();
        pick(neg, negative);
    } else {
        // One unit per sign for each previous edge.
        progress.setTotalUnitCount(2 * std::ssize(*previous));
        for (const std::int64_t e : *previous) {
            // The threshold plays no part on this branch: nearness to a previous edge replaces it.
            // An edge at 10 with scale 3 is searched for in samples 4 to 16, cut off at the ends
            // of the response.
            const std::int64_t lo = std::max<std::int64_t>(e - 2 * scale, 0);
            const std::int64_t hi = std::min<std::int64_t>(e + 2 * scale, n - 1);
            const auto search = [&](const std::vector<float>& v, std::vector<std::int64_t>& out) {
                // The range is empty when a previous edge lies too far outside this response. The
                // unit below is counted all the same, so the total still adds up.
                if (lo <= hi) {
                    // A view without a copy. Maxima found in it count from lo, which is added back
                    // to get response indices.
                    const std::span<const float> part(v.data() + lo, static_cast<std::size_t>(hi - lo + 1));
                    for (const std::int64_t i : findLocalMaxima(part, window))
                        out.push_back(lo + i);
                }
                progress.completeUnits(1);
            };
            if (progress.isCancelled()) return stop();
            search(pos, positive);
            if (progress.isCancelled()) return stop();
            search(neg, negative);
        }
    }
    if (progress.isCancelled()) return stop();
    // Both signs are required: a response with peaks but no troughs, or the reverse, gives no
    // edges at all.
    if (positive.empty() || negative.empty()) return stop();
    // Windows of neighbouring edges can overlap and report the same sample twice. Sorting has to
    // come first because unique removes only adjacent repeats, and thinned relies on ascending
    // order.
    std::vector<std::int64_t> merged = negative;
    merged.insert(merged.end(), positive.begin(), positive.end());
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    finishedTotal(progress);
    return merged;
}

// The distance is measured from the last edge kept, not from the last one seen: 10, 13, 16, 20
// becomes 10, 16.
std::vector<std::int64_t> thinned(const std::vector<std::int64_t>& edges) {
    std::vector<std::int64_t> out;
    for (const std::int64_t e : edges)
        if (out.empty() || e - out.back() >= kSmallestGap) out.push_back(e);
    return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> analysedRange(std::size_t count, std::optional<float> timestep,
                                                                   const std::optional<std::vector<float>>& timeRange) {
    const auto n = static_cast<std::int64_t>(count);
    if (!timestep || !timeRange || timeRange->size() < 2) return std::pair{std::int64_t{0}, n - 1};
    const float from = std::round((*timeRange)[0] / *timestep);
    const float to = std::round((*timeRange)[1] / *timestep);
    // A zero timestep gives an infinity or NaN here, which must not reach the integer conversion.
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    // Bounds beyond the data are brought just outside it before they become integers.
    const auto outside = static_cast<float>(count);
    const auto i0 = static_cast<std::int64_t>(std::clamp(from, -1.0f, outside));
    const auto i1 = static_cast<std::int64_t>(std::clamp(to, -1.0f, outside));
    // With 100 samples, a timestep of 0.5 and a range of 10 to 60, the bounds 20 and 120 become 20
    // and 99. A range wholly past the end becomes 100 and 99, which callers read as empty.
    return std::pair{std::max<std::int64_t>(i0, 0), std::min<std::int64_t>(i1, n - 1)};
}

std::vector<std::vector<float>> segmentLevels(const std::vector<float>& data, const std::vector<std::int64_t>& edges,
                                              std::int64_t margin) {
    if (edges.empty()) return {};
    // Entries start out empty and stay so for segments that are skipped or rejected.
    std::vector<std::vector<float>> levels(edges.size() + 1);
    const auto n = std::ssize(data);
    // [mean, variance] of data[start ... end], when that lies inside the data.
    const auto level = [&](std::int64_t start, std::int64_t end) -> std::vector<float> {
        if (start < 0 || end >= n || end < start) return {};
        const auto values = std::vector<float>(data.begin() + start, data.begin() + end + 1);
        const auto m = moment(values);
        if (!m) return {};
        return {(*m)[0], (*m)[2]};
    };
    // With edges 10 and 20, margin 2 and 50 samples, the segments are 0 to 8, 12 to 18 and 22 to
    // 49. This first one has no minimum length of its own, unlike those in the loop.
    levels[0] = level(0, edges[0] - margin);
    for (std::size_t i = 0; i < edges.size(); ++i) {
        const std::int64_t start = edges[i] + margin;
        const std::int64_t end = i + 1 < edges.size() ? edges[i + 1] - margin : n - 1;
        if (end - start >= 3) levels[i + 1] = level(start, end);
    }
    return levels;
}

}  // namespace edges

// Goes through the executor, so it waits its turn behind a running detection. To cancel a run,
// take the progress before starting it.
std::shared_ptr<Progress> CunningEdge::progress() {
    return executor_.sync([this] { return progress_; });
}

void CunningEdge::setProgress(std::shared_ptr<Progress> progress) {
    executor_.sync([this, &progress] { progress_ = std::move(progress); });
}

// The task owns its moved-in arguments, so the caller's vectors need not outlive the call. It also
// captures this, since detect reads progress_.
std::future<std::optional<EdgeDetection>> CunningEdge::detectEdges(
    std::vector<float> data, std::vector<std::int64_t> scales, std::vector<float> thresholds,
    std::optional<float> timestep, std::optional<std::vector<float>> timeRange, std::int64_t margin) {
    return executor_.async([this, data = std::move(data), scales = std::move(scales),
                            thresholds = std::move(thresholds), timestep, timeRange = std::move(timeRange),
                            margin] { return detect(data, scales, thresholds, timestep, timeRange, margin); });
}

std::future<std::vector<float>> CunningEdge::gaussianDerivativeKernel(int order, float sigma, float width) {
    return executor_.async([=] { return edges::gaussianDerivativeKernel(order, sigma, width); });
}

std::future<std::optional<std::vector<std::vector<float>>>> CunningEdge::filterResponses(
    std::vector<float> data, int order, std::vector<std::int64_t> scales) {
    return executor_.async([data = std::move(data), order, scales = std::move(scales)] {
        return edges::filterResponses(data, order, scales);
    });
}

std::future<std::optional<std::vector<std::int64_t>>> CunningEdge::scaleEdges(
    std::vector<float> response, std::int64_t scale, std::optional<std::vector<std::int64_t>> previous,
    std::shared_ptr<Progress> progress, float threshold) {
    // The task dereferences the progress, so a null one is replaced by a private object that
    // nobody watches.
    if (!progress) progress = std::make_shared<Progress>();
    return executor_.async([response = std::move(response), scale, previous = std::move(previous),
                            progress = std::move(progress),
                            threshold] { return edges::scaleEdges(response, scale, previous, *progress, threshold); });
}

std::future<std::vector<std::vector<float>>> CunningEdge::segmentLevels(std::vector<float> data,
                                                                        std::vector<std::int64_t> edges,
                                                                        std::int64_t margin) {
    return executor_.async([data = std::move(data), edges = std::move(edges), margin] {
        return edges::segmentLevels(data, edges, margin);
    });
}

std::optional<EdgeDetection> CunningEdge::detect(const std::vector<float>& data,
                                                 const std::vector<std::int64_t>& scales,
                                                 const std::vector<float>& thresholds, std::optional<float> timestep,
                                                 const std::optional<std::vector<float>>& timeRange,
                                                 std::int64_t margin) {
    const std::shared_ptr<Progress> progress = progress_;
    const auto S = std::ssize(scales);
    // Five of the 7 extra units are reported as 2, 2 and 1 along the way, and the final complete()
    // covers the rest. Three scales give a total of 37.
    progress->setTotalUnitCount(edges::kUnitsPerScale * S + 7);
    const auto nothing = [&progress]() -> std::optional<EdgeDetection> {
        progress->complete();
        return std::nullopt;
    };
    // An empty list must stop here, because filterResponses would take it as a request for its
    // default scales and return more responses than this function has scales for.
    if (S == 0 || std::ssize(thresholds) < S) return nothing();

    // The analysed signal, and where it starts in the data.
    const auto range = edges::analysedRange(data.size(), timestep, timeRange);
    if (!range) return nothing();
    const auto [first, last] = *range;
    std::vector<float> signal;
    // Reversed bounds would form an invalid iterator range. The signal stays empty instead, and
    // filterResponses then returns nothing.
    if (first <= last) signal.assign(data.begin() + first, data.begin() + last + 1);
    if (progress->isCancelled()) return nothing();

    progress->completeUnits(2);
    if (progress->isCancelled()) return nothing();
    auto responses = edges::filterResponses(signal, 1, scales);
    if (!responses) return nothing();
    progress->completeUnits(2);
    if (progress->isCancelled()) return nothing();

    std::optional<std::vector<std::int64_t>> found;
    // Runs from the last scale to the first, in list order rather than by size. On the first pass
    // found is empty, so thresholds[S - 1] selects the edges; later passes only follow them.
    // Scales 1, 2, 4 are visited as 4, 2, 1, with reaches of 4 and then 2 samples in the later
    // passes.
    for (auto index = S - 1; index >= 0; --index) {
        if (progress->isCancelled()) return nothing();
        auto child = std::make_shared<Progress>();
        // The child counts for 10 units here, whatever total scaleEdges gives it.
        progress->addChild(child, edges::kUnitsPerScale);
        const auto i = static_cast<std::size_t>(index);
        found = edges::scaleEdges((*responses)[i], scales[i], found, *child, thresholds[i]);
        if (!found) return nothing();
    }

    std::vector<std::int64_t> thinned = edges::thinned(*found);
    if (progress->isCancelled()) return nothing();
    progress->completeUnits(1);

    // Up to here indices count from the start of the analysed range. The shift must precede
    // segmentLevels, which works on the whole data.
    for (std::int64_t& e : thinned)
        e += first;
    EdgeDetection out;
    // Needs the edges before the next line moves them away.
    out.levels = edges::segmentLevels(data, thinned, margin);
    out.edges = std::move(thinned);
    out.responses = std::move(*responses);
    progress->complete();
    return out;
}

}  // namespace calcora
