/*
 * Thins a sampled curve to roughly what a display can show and remembers which points were kept.
 * The constructor turns the point and display counts into a window width, a limit on the points
 * kept and a factor that makes y differences comparable with x. simplify stores the method and
 * hands over to a worker, which sets canApply_ and either fills keys_ with positions or relies on
 * the fixed stride. apply repeats that selection on another series, so it has to follow simplify
 * on the same object.
 */
#include "Calcora/Interpolation/SimplifyPolyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Calcora/Log.h"

namespace calcora {

namespace {

constexpr const char* kSourceFile = "Calcora/Interpolation/SimplifyPolylines";

// Keys beyond the end are dropped, so a series shorter than the one the keys came from gives a
// shorter result: keys 0, 3, 4 on four values yield two.
template <class T>
std::vector<T> gather(const std::vector<T>& values, const std::vector<std::size_t>& keys) {
    std::vector<T> out;
    out.reserve(keys.size());
    for (std::size_t k : keys)
        if (k < values.size()) out.push_back(values[k]);
    return out;
}

// Reads without a bounds check: count has to come from stridedCount for the same series, which
// keeps (count - 1) * stride inside it.
template <class T>
std::vector<T> strided(const std::vector<T>& values, std::size_t stride, std::size_t count) {
    std::vector<T> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        out.push_back(values[i * stride]);
    return out;
}

std::vector<std::size_t> allPositions(std::size_t count) {
    std::vector<std::size_t> keys(count);
    for (std::size_t i = 0; i < count; ++i)
        keys[i] = i;
    return keys;
}

}  // namespace

// The cast holds because the enumerators fill 0 to 7 without a gap; a new case needs this range
// widened too.
std::optional<SimplifyPolyline::Method> SimplifyPolyline::methodFromRawValue(std::int64_t raw) {
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<Method>(raw);
}

const char* SimplifyPolyline::description(Method method) {
    switch (method) {
        case Method::radialDistance:
            return "Radial Distance method";
        case Method::douglasPeucker:
            return "Douglas Peucker method";
        case Method::lang:
            return "Lang's method";
        case Method::opheim:
            return "Opheim method";
        case Method::reumannWitkam:
            return "Reumann Witkam's method";
        case Method::nthPoint:
            return "nth Point method";
        case Method::maxInWindow:
            return "Max. in Window";
        case Method::absoluteMaxInWindow:
            return "Absolute max. in window";
    }
    return "";
}

SimplifyPolyline::SimplifyPolyline(std::int64_t nPoints, std::int64_t nShow, double xLength, double xShowLength,
                                   float yLength)
    : xLength_(xLength), xShowLength_(xShowLength), yLength_(yLength), nPoints_(nPoints), nShow_(nShow) {
    std::int64_t f = std::min(nPoints, nShow);
    double length = xShowLength == 0 ? xLength : xShowLength;
    if (xShowLength != 0 && xShowLength != xLength) {
        // Only part of the range is on show: more points are needed overall.
        const double wanted = static_cast<double>(nShow) * (xLength / xShowLength);
        // NaN arises from 0 times infinity, for example, and leaves f at the smaller of the two
        // counts.
        if (!std::isnan(wanted)) {
            // Converting a double outside the 64-bit range to an integer is undefined, so huge or
            // infinite values are clamped first.
            constexpr double kLimit = 4.0e18;
            f = static_cast<std::int64_t>(std::round(std::clamp(wanted, -kLimit, kLimit)));
        }
    }
    // Keeps the division below from dividing by zero or by a negative count.
    f = std::max<std::int64_t>(f, 1);
    // The division rounds down, so more than f points can remain. 10000 points with 1000 shown
    // over 2 of 10 x units give f = 5000, width 2 and 5000 kept; 1999 points with f = 1000 give
    // width 1 and keep all 1999.
    pointsPerInterval_ = std::max<std::int64_t>(1, nPoints / f);
    nCulled_ = std::max<std::int64_t>(0, nPoints / pointsPerInterval_);
    scale_ = static_cast<float>(length) / yLength;
}

// Rounds size / p up, then applies the limit: 10 values at width 3 offer positions 0, 3, 6 and 9,
// but nCulled_ = 10 / 3 = 3 drops the last.
std::size_t SimplifyPolyline::stridedCount(std::size_t size) const {
    const auto p = static_cast<std::size_t>(pointsPerInterval_);
    const std::size_t available = size / p + (size % p != 0 ? 1 : 0);
    return std::min(available, static_cast<std::size_t>(nCulled_));
}

SimplifyPolyline::Polyline SimplifyPolyline::simplify(Method method, const std::vector<double>& x,
                                                      const std::vector<float>& y) {
    method_ = method;
    switch (method) {
        case Method::radialDistance:
            // One display point's share of the visible x range, which is the distance below which
            // two points count as one.
            tolerance_ = static_cast<float>(xShowLength_ == 0 ? xLength_ : xShowLength_) / static_cast<float>(nShow_);
            return radialDistance(x, y, tolerance_, scale_);
        case Method::nthPoint:
            return nthPoint(x, y);
        case Method::maxInWindow:
            return maxInWindow(x, y);
        case Method::absoluteMaxInWindow:
            return absoluteMaxInWindow(x, y);
        case Method::douglasPeucker:
        case Method::lang:
        case Method::opheim:
        case Method::reumannWitkam:
            break;
    }
    return {x, y};
}

// The vectors are moved into the task, so the caller's copies may go away, but the object itself
// is captured by pointer and the worker writes its selection there. The future's destructor waits
// for the task, so discarding the returned future makes the call block.
std::future<SimplifyPolyline::Polyline> SimplifyPolyline::simplifyAsync(Method method, std::vector<double> x,
                                                                        std::vector<float> y) {
    return std::async(std::launch::async,
                      [this, method, x = std::move(x), y = std::move(y)] { return simplify(method, x, y); });
}

SimplifyPolyline::Polyline SimplifyPolyline::radialDistance(const std::vector<double>& x, const std::vector<float>& y,
                                                            float tolerance, float scale) {
    const std::size_t n = std::min(x.size(), y.size());
    keys_.clear();
    canApply_ = true;
    if (n == 0) return {};
    keys_.push_back(0);
    const float limit = tolerance * tolerance;
    std::size_t reference = 0;
    for (std::size_t k = 1; k < n; ++k) {
        // Subtracting in double before narrowing keeps small steps between large x values.
        const auto dx = static_cast<float>(x[reference] - x[k]);
        const float dy = y[reference] - y[k];
        // A point exactly at the tolerance stays.
        if (limit > dx * dx + scale * scale * (dy * dy)) continue;
        keys_.push_back(k);
        // Distances run from the last kept point, not the previous one, so slow drift adds up.
        // With tolerance 1 and level y, x = 0, 0.4, 0.8, 1.2, 1.6 keeps 0 and 1.2, and the line
        // after the loop adds 1.6.
        reference = k;
    }
    if (keys_.back() != n - 1) keys_.push_back(n - 1);
    return {gather(x, keys_), gather(y, keys_)};
}

// Stores no keys; apply takes the same stride again from pointsPerInterval_.
SimplifyPolyline::Polyline SimplifyPolyline::nthPoint(const std::vector<double>& x, const std::vector<float>& y) {
    canApply_ = true;
    const auto p = static_cast<std::size_t>(pointsPerInterval_);
    return {strided(x, p, stridedCount(x.size())), strided(y, p, stridedCount(y.size()))};
}

// With width 3, y = 1, -5, 2, 0, 3, 3 gives keys 2 and 4 by plain value and 1 and 4 by magnitude;
// the value itself is gathered, so -5 keeps its sign.
template <class Magnitude>
SimplifyPolyline::Polyline SimplifyPolyline::windowExtremes(const std::vector<double>& x, const std::vector<float>& y,
                                                            Magnitude magnitude, bool cutToX) {
    canApply_ = true;
    const auto w = static_cast<std::size_t>(pointsPerInterval_);
    // One value per window means nothing to search, but the keys are still filled so that apply
    // works as it does for wider windows.
    if (w == 1) {
        Polyline out{x, y};
        if (cutToX && out.y.size() > out.x.size()) out.y.resize(out.x.size());
        keys_ = allPositions(out.y.size());
        return out;
    }
    const std::size_t windows = stridedCount(y.size());
    keys_.clear();
    keys_.reserve(windows);
    for (std::size_t i = 0; i < windows; ++i) {
        const std::size_t start = i * w;
        // The last window also takes the values that the rounded-down width and the limit leave
        // over.
        const std::size_t end = i + 1 == windows ? y.size() : start + w;
        std::size_t best = start;
        for (std::size_t k = start + 1; k < end; ++k)
            if (magnitude(y[k]) > magnitude(y[best])) best = k;
        keys_.push_back(best);
    }
    return {strided(x, w, std::min(windows, stridedCount(x.size()))), gather(y, keys_)};
}

SimplifyPolyline::Polyline SimplifyPolyline::maxInWindow(const std::vector<double>& x, const std::vector<float>& y) {
    return windowExtremes(
        x, y, [](float v) { return v; }, true);
}

SimplifyPolyline::Polyline SimplifyPolyline::absoluteMaxInWindow(const std::vector<double>& x,
                                                                 const std::vector<float>& y) {
    return windowExtremes(
        x, y, [](float v) { return std::fabs(v); }, false);
}

std::vector<float> SimplifyPolyline::apply(const std::vector<float>& data) const {
    if (!canApply_) {
        log::write(log::Error, "SimplifyPolyline.apply: You need to simplify the polyline first!", kSourceFile,
                   "apply(to:)", __LINE__);
        return data;
    }
    switch (method_) {
        case Method::radialDistance:
        case Method::maxInWindow:
        case Method::absoluteMaxInWindow:
            return gather(data, keys_);
        case Method::nthPoint:
            return strided(data, static_cast<std::size_t>(pointsPerInterval_), stridedCount(data.size()));
        case Method::douglasPeucker:
        case Method::lang:
        case Method::opheim:
        case Method::reumannWitkam:
            break;
    }
    return data;
}

}  // namespace calcora
