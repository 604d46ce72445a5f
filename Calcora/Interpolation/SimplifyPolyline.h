#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <vector>

// Thinning of a sampled curve before it is drawn, so that no more points are
// plotted than the display can show: x in double precision, y in single
// precision. `simplify` picks the points by one of the methods; `apply` picks
// the same points out of a further series of the same curve.
namespace calcora {

class SimplifyPolyline {
public:
    // Stored as the raw value (preferences, SimplifyPolylineCoding.h).
    enum class Method : std::int64_t {
        radialDistance = 0,
        douglasPeucker = 1,  // these four leave the curve as it is
        lang = 2,
        opheim = 3,
        reumannWitkam = 4,
        nthPoint = 5,
        maxInWindow = 6,
        absoluteMaxInWindow = 7,
    };
    // The method of a raw value 0 ... 7, nothing for any other.
    static std::optional<Method> methodFromRawValue(std::int64_t raw);
    static const char* description(Method method);

    struct Polyline {
        std::vector<double> x;
        std::vector<float> y;
    };

    // nPoints: points of the curve; nShow: points the display can show;
    // xLength: length of the curve's x range; xShowLength: length of the x
    // range on show (0: all of it); yLength: length of the y range. When only
    // part of the x range is on show, proportionally more points are kept.
    SimplifyPolyline(std::int64_t nPoints, std::int64_t nShow, double xLength, double xShowLength, float yLength);

    // Stores the method and thins the curve with it; the four methods without
    // a worker return x and y unchanged. x and y are meant to hold nPoints
    // values; no method reads past either of them.
    Polyline simplify(Method method, const std::vector<double>& x, const std::vector<float>& y);
    // The same on a worker thread. This value must outlive the future and
    // must not be used by anyone else until the future is ready.
    std::future<Polyline> simplifyAsync(Method method, std::vector<double> x, std::vector<float> y);

    // The data at the points the last simplify kept. Before any method has
    // selected points, an error record "SimplifyPolyline.apply: You need to
    // simplify the polyline first!" and the data unchanged. Positions beyond
    // the data are skipped.
    std::vector<float> apply(const std::vector<float>& data) const;

    // The workers. Each stores the selection that `apply` reads (keys hold
    // 0-based positions).
    // Keeps the first point, then every point at least `tolerance` (in x
    // units; y differences scaled by `scale`) from the last kept one, and the
    // last point.
    Polyline radialDistance(const std::vector<double>& x, const std::vector<float>& y, float tolerance, float scale);
    // Every pointsPerInterval-th point, nCulled of them at most.
    Polyline nthPoint(const std::vector<double>& x, const std::vector<float>& y);
    // Each window of pointsPerInterval values gives its first x and its
    // largest y (the first on ties); the last window runs to the end of y.
    Polyline maxInWindow(const std::vector<double>& x, const std::vector<float>& y);
    // As maxInWindow with the y of largest magnitude.
    Polyline absoluteMaxInWindow(const std::vector<double>& x, const std::vector<float>& y);

    double xLength() const { return xLength_; }
    double xShowLength() const { return xShowLength_; }
    float yLength() const { return yLength_; }
    std::int64_t nPoints() const { return nPoints_; }
    std::int64_t nShow() const { return nShow_; }
    std::int64_t nCulled() const { return nCulled_; }
    Method method() const { return method_; }
    const std::vector<std::size_t>& keys() const { return keys_; }
    std::int64_t pointsPerInterval() const { return pointsPerInterval_; }
    float scale() const { return scale_; }
    float tolerance() const { return tolerance_; }
    bool canApply() const { return canApply_; }

private:
    template <class Magnitude>
    Polyline windowExtremes(const std::vector<double>& x, const std::vector<float>& y, Magnitude magnitude,
                            bool cutToX);
    // How many of the values 0, p, 2p, ... (at most nCulled) a series of `size` values has.
    std::size_t stridedCount(std::size_t size) const;

    double xLength_;
    double xShowLength_;
    float yLength_;
    std::int64_t nPoints_;
    std::int64_t nShow_;
    std::int64_t nCulled_ = 0;
    Method method_ = Method::nthPoint;
    std::vector<std::size_t> keys_;
    std::int64_t pointsPerInterval_ = 1;
    float scale_ = 0;
    float tolerance_ = 0;
    bool canApply_ = false;
};

}  // namespace calcora
