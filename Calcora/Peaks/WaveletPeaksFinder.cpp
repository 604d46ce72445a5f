/*
 * Transforms the signal at a series of scales, links the coefficient maxima of neighbouring scales
 * into ridges, and turns the ridges that pass every test into peak positions. Linking runs from
 * the coarsest scale to the finest and must finish first, because amplitude, width and noise are
 * read off the completed ridges. The tests on gaps and length come before that measuring, and
 * those on strength and width after it. The order of the ridge list matters throughout: it decides
 * which ridge picks a maximum first and the order of the result.
 */
#include "Calcora/Peaks/WaveletPeaksFinder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Calcora/Log.h"
#include "Calcora/Peaks/LocalMaxima.h"
#include "Calcora/Wavelets/ContinuousWavelet.h"
#include "Tessel/NumberText.h"

namespace calcora {

namespace {

constexpr const char* kSourceFile = "Calcora/Peaks/WaveletPeaksFinder";
constexpr const char* kFunction = "findPeaks(x:y:dt:)";

// A chain of maxima, one at most per scale. ix and iy grow together while linking; amplitude,
// parallel to them, and the measured fields are filled in only for ridges that survive the gap and
// length tests.
struct Ridge {
    std::vector<std::int64_t> ix;  // sample index of each point, coarsest scale first
    std::vector<std::int64_t> iy;  // scale index of each point
    std::vector<double> amplitude;
    double maxAmplitude = 0;
    std::vector<double> width{0, 0, 0};  // scale at the first point, at the amplitude maximum, at the last point
    double noise = 0;
    double s2n = 0;
    double center = 0;
    std::int64_t numberOfGaps = 0;
};

void appendNewRidges(std::vector<Ridge>& ridges, const std::vector<std::int64_t>& maxima, std::int64_t scale) {
    for (const std::int64_t m : maxima) {
        Ridge ridge;
        ridge.ix.push_back(m);
        ridge.iy.push_back(scale);
        ridges.push_back(std::move(ridge));
    }
}

// Gaps are counted over the ridge's whole life, as a later match does not reset them. With a limit
// of 2 the third miss removes the ridge, whether or not the misses were consecutive.
void removeDisrupted(std::vector<Ridge>& ridges, std::int64_t maxNumberOfGaps) {
    std::erase_if(ridges, [&](const Ridge& r) { return r.numberOfGaps > maxNumberOfGaps; });
}

// The level is checked here, after the caller has already built the text.
void debug(long line, const std::string& text) {
    if (!log::admits(log::Debug)) return;
    log::write(log::Debug, "Peaks.findPeaks(x:y:dt:):" + std::to_string(line) + text, kSourceFile, kFunction, line);
}

std::int64_t samples(double value) {
    // Below the 64-bit limit of about 9.2e18, so the conversion is defined and adding a sample
    // index to the result cannot overflow.
    constexpr double kLimit = 4.0e18;
    if (std::isnan(value)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -kLimit, kLimit)));
}

}  // namespace

double sortedQuantile(const std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    // Four values at q = 0.95 give 3.8, rounded to 4 and clamped to index 3, the largest value.
    const std::int64_t index = samples(q * static_cast<double>(sorted.size()));
    return sorted[static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, std::ssize(sorted) - 1))];
}

std::optional<std::vector<double>> WaveletPeaksFinder::findPeaks(const std::vector<double>& x,
                                                                 const std::vector<float>& y, double dt) const {
    return findPeaks(x, std::vector<double>(y.begin(), y.end()), dt);
}

std::optional<std::vector<double>> WaveletPeaksFinder::findPeaks(const std::vector<double>& x,
                                                                 const std::vector<double>& y, double dt) const {
    using tessel::shortestText;
    const std::int64_t S = numberOfScales;
    // Written as a negation so that a NaN spacing is refused too. Two scales are the minimum
    // because dj divides by S − 1.
    if (S < 2 || peakWidthRange.size() < 2 || !(dt > 0) || x.size() != y.size()) return std::nullopt;
    const double widest = peakWidthRange[1];
    // The step in octaves that leads from 2 · dt to twice the widest peak in S − 1 steps. With dt
    // = 1, widest = 16 and S = 5 it is log2(32 / 2) / 4 = 1.
    const double dj = (std::log(2.0 * widest) - std::log(2.0 * dt)) / std::log(2.0) / static_cast<double>(S - 1);
    const WaveletTransform cwt = continuousWaveletTransform(y, WaveletType::dog2, 2, 2.0 * dt, dt, dj, S - 1, true);
    // The code below indexes rows 0 to S − 1 without further checks, so any other row count ends
    // the search.
    if (cwt.coefficients.size() != static_cast<std::size_t>(S)) return std::nullopt;
    const auto W = [&](std::int64_t j) -> const std::vector<double>& {
        return cwt.coefficients[static_cast<std::size_t>(j)].realp;
    };
    // Both in samples, per scale: period is the window for finding maxima, reach the farthest a
    // ridge may move to join one.
    std::vector<std::int64_t> period(static_cast<std::size_t>(S)), reach(static_cast<std::size_t>(S));
    for (std::int64_t j = 0; j < S; ++j) {
        period[static_cast<std::size_t>(j)] = samples(cwt.periods[static_cast<std::size_t>(j)] / dt);
        reach[static_cast<std::size_t>(j)] = samples(cwt.scales[static_cast<std::size_t>(j)] / dt);
    }

    std::vector<Ridge> ridges;
    appendNewRidges(ridges, findLocalMaxima(W(S - 1), period[static_cast<std::size_t>(S - 1)]), S - 1);
    for (std::int64_t j = S - 2; j >= 0; --j) {
        std::vector<std::int64_t> maxima = findLocalMaxima(W(j), period[static_cast<std::size_t>(j)]);
        if (maxima.empty()) {
            for (Ridge& ridge : ridges)
                ++ridge.numberOfGaps;
        } else {
            // Ridges choose in list order, so those begun at coarser scales pick first. A ridge
            // that comes after the maxima have run out takes a gap.
            for (Ridge& ridge : ridges) {
                if (maxima.empty()) {
                    ++ridge.numberOfGaps;
                    continue;
                }
                const std::int64_t last = ridge.ix.back();
                std::size_t nearest = 0;
                // The strict comparison gives a tie to the lower index: from 50, the maxima 47 and
                // 53 lead to 47.
                for (std::size_t i = 1; i < maxima.size(); ++i)
                    if (std::llabs(maxima[i] - last) < std::llabs(maxima[nearest] - last)) nearest = i;
                // The distance is taken from the last point joined, which lies several scales back
                // after gaps. A distance equal to reach still joins; a maximum out of reach stays
                // available to later ridges.
                if (std::llabs(maxima[nearest] - last) > reach[static_cast<std::size_t>(j)]) {
                    ++ridge.numberOfGaps;
                } else {
                    // Each maximum joins one ridge at most.
                    ridge.ix.push_back(maxima[nearest]);
                    ridge.iy.push_back(j);
                    maxima.erase(maxima.begin() + static_cast<std::ptrdiff_t>(nearest));
                }
            }
        }
        // Dropping broken ridges before the next scale keeps them from claiming maxima there. The
        // maxima nobody claimed then start ridges of their own.
        removeDisrupted(ridges, maxNumberOfGaps);
        appendNewRidges(ridges, maxima, j);
    }
    debug(129, " identified " + std::to_string(ridges.size()) + " ridges");

    removeDisrupted(ridges, maxNumberOfGaps);
    if (ridges.empty()) return std::nullopt;
    debug(134, " removed disrupted ridges -> " + std::to_string(ridges.size()) + " ridges");
    // Counts points, not scales spanned. A ridge that starts at scale index k has at most k + 1
    // points, so a minimum of 5 also rules out ridges starting below index 4.
    std::erase_if(ridges, [&](const Ridge& r) { return std::ssize(r.ix) < minRidgeLength; });
    if (ridges.empty()) return std::nullopt;
    debug(138, " removed short ridges -> " + std::to_string(ridges.size()) + " ridges");

    const std::vector<double>& finest = W(0);
    // A lower limit for the noise, taken from the whole signal, so that a very quiet neighbourhood
    // does not inflate the ratio.
    const double floor = 0.5 * sortedQuantile(finest, 0.95);
    const std::int64_t halfWindow = samples(noiseWindow / dt);
    const auto n = std::ssize(finest);
    for (Ridge& ridge : ridges) {
        for (std::size_t l = 0; l < ridge.ix.size(); ++l)
            ridge.amplitude.push_back(W(ridge.iy[l])[static_cast<std::size_t>(ridge.ix[l])]);
        ridge.maxAmplitude = *std::max_element(ridge.amplitude.begin(), ridge.amplitude.end());
        // Finds the first occurrence, so equal maxima resolve to the coarsest of their scales.
        const auto atMaximum = static_cast<std::size_t>(
            std::find(ridge.amplitude.begin(), ridge.amplitude.end(), ridge.maxAmplitude) - ridge.amplitude.begin());
        const auto scaleOf = [&](std::int64_t j) { return cwt.scales[static_cast<std::size_t>(j)]; };
        const std::size_t found = atMaximum < ridge.iy.size() ? atMaximum : 0;  // a NaN amplitude finds none
        ridge.width = {scaleOf(ridge.iy.front()), scaleOf(ridge.iy[found]), scaleOf(ridge.iy.back())};
        ridge.center = x[static_cast<std::size_t>(ridge.ix.front())];
        const std::int64_t from = std::max<std::int64_t>(0, ridge.ix.front() - halfWindow);
        // The end is exclusive and both ends are clipped to the signal: a ridge at index 3 with a
        // half window of 5 uses samples 0 to 7.
        const std::int64_t to = std::min<std::int64_t>(n, ridge.ix.front() + halfWindow);
        std::vector<double> window;
        if (from < to) window.assign(finest.begin() + from, finest.begin() + to);
        const double local = sortedQuantile(window, 0.95);
        ridge.noise = local <= floor ? floor : local;
        ridge.s2n = ridge.maxAmplitude / ridge.noise;
        // Raised to 1, so a minS2N of 1 or less rejects no ridge for its strength.
        if (ridge.s2n < 1) ridge.s2n = 1;
        debug(177, " ridge at " + shortestText(ridge.center * 1e6) + "µs: s2n = " + shortestText(ridge.s2n) +
                       " width = " + shortestText(ridge.width[1]));
    }

    // Runs backwards because erasing shifts only the elements after i, which have been tested. The
    // record is written before the erase, after which the reference no longer names this ridge.
    for (auto i = std::ssize(ridges) - 1; i >= 0; --i) {
        const Ridge& ridge = ridges[static_cast<std::size_t>(i)];
        if (ridge.s2n < minS2N || ridge.width[1] < peakWidthRange[0] || ridge.width[1] > peakWidthRange[1]) {
            debug(182, " remove ridge at " + shortestText(ridge.center * 1e6) + "µs: s2n = " + shortestText(ridge.s2n));
            ridges.erase(ridges.begin() + i);
        }
    }
    if (ridges.empty()) return std::nullopt;
    // Ridge order need not ascend in x: a ridge found at a coarse scale precedes one begun at a
    // finer scale further left.
    std::vector<double> centers;
    centers.reserve(ridges.size());
    for (const Ridge& ridge : ridges)
        centers.push_back(ridge.center);
    return centers;
}

}  // namespace calcora
