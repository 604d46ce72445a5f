/*
 * Compares five error functions of a real argument with high-precision reference values. One loop
 * walks the table, and expectRelative judges the results by their ratio to the reference. Separate
 * checks cover the far tail, where erfc underflows, and NaN input.
 */
#include "Zelkova/Zelkova.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelkova {
namespace {

// Reference values from mpmath at 30 digits:
// /usr/bin/python3 -c "import mpmath as mp; mp.mp.dps=30; X=mp.mpf(x);
//   print(mp.exp(X**2)*mp.erfc(X), mp.erfi(X), mp.exp(-X**2)*mp.erfi(X), mp.erf(X), mp.erfc(X))"
// (Im w(x) = 2/√π·Dawson(x) = exp(−x²)·erfi(x)); erfi(30) lies beyond the double range.
struct Reference {
    double x, erfcx, erfi, wIm, erf, erfc;
};
constexpr double kInf = std::numeric_limits<double>::infinity();
// The negative rows exercise the symmetries: erfi, wIm and erf are odd, while erfcx grows like
// 2·exp(x²), about 1.44e11 at −5.
const Reference kReferences[] = {
    {0.0, 1.0, 0.0, 0.0, 0.0, 1.0},
    {0.001, 0.99887262008115141, 0.0011283795432220145, 0.0011283784148430354, 0.0011283787909692364,
     0.99887162120903076},
    {0.5, 0.61569034419292587, 0.61495209469651098, 0.47892517290104347, 0.52049987781304654, 0.47950012218695346},
    {-1.5, 18.653886256262734, -4.5847332572844269, -0.48322733014076906, -0.96610514647531073, 1.9661051464753107},
    {3.0, 0.17900115118138995, 1629.9946226015657, 0.20115731703760039, 0.99997790950300141, 2.2090496998585441e-5},
    {-5.0, 144009798674.66104, -8298273880.6768035, -0.11524596183093659, -0.99999999999846254, 1.9999999999984625},
    {10.0, 0.056140992743822586, 1.5243074227086697e+42, 0.056705394232887594, 1.0, 2.0884875837625448e-45},
    {30.0, 0.018795888861416751, kInf, 0.018816784868660728, 1.0, 0.0},
};

void expectRelative(double actual, double expected, double x, const char* name) {
    // A ratio of two zeros or two infinities is NaN, so these references are compared exactly. The
    // others span 2e-45 to 1.5e42, where one absolute tolerance would mean nothing.
    if (std::isinf(expected) || expected == 0.0) {
        EXPECT_EQ(actual, expected) << name << "(" << x << ")";
    } else {
        EXPECT_NEAR(actual / expected, 1.0, 1e-13) << name << "(" << x << ")";
    }
}

TEST(Zelkova, ErrorFunctionsOfARealArgumentMatchTheReference) {
    for (const auto& r : kReferences) {
        expectRelative(erfcx(r.x), r.erfcx, r.x, "erfcx");
        expectRelative(erfi(r.x), r.erfi, r.x, "erfi");
        expectRelative(wIm(r.x), r.wIm, r.x, "wIm");
        expectRelative(erf(r.x), r.erf, r.x, "erf");
        if (r.x != 30.0) expectRelative(erfc(r.x), r.erfc, r.x, "erfc");
    }
    // erfc(30) underflows while erfcx(30) stays close to 1/(30·√π).
    EXPECT_EQ(erfc(30.0), 0.0);
    // The next term of the asymptotic series lowers the value by the factor 1/(2·30²), about
    // 1.0e-5 here, which the tolerance of 2e-5 covers.
    EXPECT_NEAR(erfcx(30.0), 1.0 / (30.0 * std::sqrt(M_PI)), 2e-5);
}

TEST(Zelkova, NotANumberPassesThrough) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double (*f)(double) : {erfcx, erfi, wIm, erf, erfc})
        EXPECT_TRUE(std::isnan(f(nan)));
}

}  // namespace
}  // namespace zelkova
