/*
 * Checks quaternion construction, rotation, product and text against independently computed
 * results. The random tests draw unit vectors from a seeded generator and compare rotate with
 * Rodrigues' formula and with the quaternion's own matrix. The other tests fix conventions with
 * hand-worked values: the scalar sits last in q3, and rotate applies the inverse of the axis-angle
 * turn the quaternion was built from. The remaining cases cover wrong lengths, signed zeros, NaN
 * and a zero axis.
 */
#include "Calcora/Quaternion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace calcora {
namespace {

constexpr double kPi = 3.141592653589793;

// Three independent normal samples have no preferred direction, so dividing by their length
// spreads the vectors evenly over the sphere.
std::vector<double> randomUnitVector(std::mt19937& rng) {
    std::normal_distribution<double> normal;
    std::vector<double> v{normal(rng), normal(rng), normal(rng)};
    const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (auto& x : v)
        x /= n;
    return v;
}

// Rodrigues' formula: v rotated by angle about the unit axis k.
std::vector<double> rodrigues(const std::vector<double>& v, const std::vector<double>& k, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    const double kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    // The cross product k × v, which supplies the part of the result perpendicular to both.
    const std::vector<double> kxv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    std::vector<double> r(3);
    for (int i = 0; i < 3; ++i)
        r[i] = v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
    return r;
}

TEST(Quaternion, RotateIsTheInverseRotationForRandomAxesAnglesAndVectors) {
    // The fixed seed repeats the same 200 trials on each run, so the trial number printed on
    // failure is enough to find the case again.
    std::mt19937 rng(6);
    std::uniform_real_distribution<double> angles(-kPi, kPi);
    for (int trial = 0; trial < 200; ++trial) {
        const auto axis = randomUnitVector(rng);
        const double angle = angles(rng);
        const auto v = randomUnitVector(rng);
        const Quaternion<double> q(axis, angle);
        const auto r = rotate(q, v);
        // The angle is negated because rotate turns the vector backwards relative to the axis and
        // angle given to the constructor.
        const auto expected = rodrigues(v, axis, -angle);
        ASSERT_EQ(r.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[i], expected[i], 1e-14) << trial;
        // The matrix gives the same vector, and the rotation keeps the length.
        const auto m = q.rotationMatrix();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2], r[i], 1e-14);
        EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2], 1.0, 1e-14);
        // q times its conjugate is the identity.
        const auto one = q * q.conjugate();
        EXPECT_NEAR(one.q0, 0, 1e-15);
        EXPECT_NEAR(one.q3, 1, 1e-15);
    }
}

TEST(Quaternion, TheDiscFrameTakesEachUnitDirectionToTheXAxisInSinglePrecision) {
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        const auto d64 = randomUnitVector(rng);
        const std::vector<float> d(d64.begin(), d64.end());
        // The axis is x × d = (0, -d2, d1) and acos(d0) is the angle between them, so the forward
        // turn takes x to d and rotate, being the inverse, takes d to x. The axis has length
        // sin(angle), not 1, so this relies on the constructor normalising it.
        const Quaternion<float> q({0.0f, -d[2], d[1]}, std::acos(d[0]));
        const auto r = rotate(q, d);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_NEAR(r[0], 1.0f, 2e-6f) << trial;
        EXPECT_NEAR(r[1], 0.0f, 2e-6f) << trial;
        EXPECT_NEAR(r[2], 0.0f, 2e-6f) << trial;
    }
}

TEST(Quaternion, QuarterTurnAboutZ) {
    const Quaternion<float> q({0.0f, 0.0f, 1.0f}, static_cast<float>(kPi / 2));
    EXPECT_EQ(q.description(), "(0.0, 0.0, 0.70710677, 0.70710677)");
    // An axis of length 2 must give exactly the same quaternion as the unit axis.
    EXPECT_EQ(Quaternion<float>({0.0f, 0.0f, 2.0f}, static_cast<float>(kPi / 2)), q);
    struct Case {
        std::vector<float> v, expected;
    };
    // A forward quarter turn about z would take x to +y; the expected -y pins the inverse
    // direction.
    for (const auto& c : {Case{{1, 0, 0}, {0, -1, 0}}, Case{{0, 1, 0}, {1, 0, 0}}, Case{{0, 0, 1}, {0, 0, 1}}}) {
        const auto r = q.rotate(c.v);
        ASSERT_EQ(r.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[i], c.expected[i], 1e-6f);
    }
}

TEST(Quaternion, VectorsOfTheWrongLengthHaveNoRotation) {
    const Quaternion<float> q(0, 0, 0, 1);
    for (const auto& v : {std::vector<float>{}, std::vector<float>{1, 2}, std::vector<float>{1, 2, 3, 4}}) {
        EXPECT_TRUE(rotate(q, v).empty());
        EXPECT_FALSE(q.tryRotate(v).has_value());
    }
}

TEST(Quaternion, IdentityConjugateAndProduct) {
    const Quaternion<double> identity(0, 0, 0, 1);
    // Exact comparison is intended here: the identity must not introduce any rounding.
    EXPECT_EQ(identity.rotate({0.3, -2, 5}), (std::vector<double>{0.3, -2, 5}));
    EXPECT_EQ(identity.rotationMatrix(), (std::vector<std::vector<double>>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
    EXPECT_EQ(identity.eulerAngles(), (std::vector<double>{kPi, 0, 0}));  // atan2(+0, −0) = π

    const Quaternion<double> q(1, 2, 3, 4);
    EXPECT_EQ(q.conjugate(), Quaternion<double>(-1, -2, -3, 4));
    EXPECT_EQ(identity * q, q);
    EXPECT_EQ(q * identity, q);
    // The Hamilton product with the scalar last: i·j = k, j·i = −k.
    EXPECT_EQ(Quaternion<double>(1, 0, 0, 0) * Quaternion<double>(0, 1, 0, 0), Quaternion<double>(0, 0, 1, 0));
    EXPECT_EQ(Quaternion<double>(0, 1, 0, 0) * Quaternion<double>(1, 0, 0, 0), Quaternion<double>(0, 0, -1, 0));
    // Traced for the first component: 4·5 + 1·8 + 2·7 - 3·6 = 24; for the scalar: 4·8 - 1·5 - 2·6
    // - 3·7 = -6.
    EXPECT_EQ(Quaternion<double>(1, 2, 3, 4) * Quaternion<double>(5, 6, 7, 8), Quaternion<double>(24, 48, 48, -6));
}

TEST(Quaternion, EqualityAndText) {
    // Equality is numeric, not bitwise: zeros of opposite sign match, while a NaN component makes
    // a quaternion unequal even to itself.
    EXPECT_EQ(Quaternion<double>(0.0, -0.0, 0.0, 1.0), Quaternion<double>(-0.0, 0.0, 0.0, 1.0));
    const Quaternion<double> withNaN(std::numeric_limits<double>::quiet_NaN(), 0, 0, 1);
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_EQ(Quaternion<double>(1, -2.5, 1e-05, 0.1).description(), "(1.0, -2.5, 1e-05, 0.1)");
}

TEST(Quaternion, EulerAnglesOfAQuarterTurnAboutX) {
    const Quaternion<double> q({1, 0, 0}, kPi / 2);
    const auto e = q.eulerAngles();
    ASSERT_EQ(e.size(), 3u);
    const auto m = q.rotationMatrix();
    EXPECT_NEAR(e[1], std::acos(m[2][2]), 1e-15);
    EXPECT_NEAR(e[1], kPi / 2, 1e-15);
    EXPECT_NEAR(e[0], std::atan2(m[2][0], -m[2][1]), 1e-15);
    EXPECT_NEAR(e[2], std::atan2(m[0][2], m[1][2]), 1e-15);
}

TEST(Quaternion, AZeroAxisGivesNaNAndShortAxesCountMissingElementsAsZero) {
    const Quaternion<double> zero({0, 0, 0}, 1.0);
    EXPECT_TRUE(std::isnan(zero.q0) && std::isnan(zero.q1) && std::isnan(zero.q2));
    // The scalar part is the cosine of half the angle and does not involve the axis, so it stays
    // finite.
    EXPECT_EQ(zero.q3, std::cos(0.5));
    for (double x : zero.rotate({1, 0, 0}))
        EXPECT_TRUE(std::isnan(x));
    // The one-element axis {2} is read as (2, 0, 0) and then normalised to (1, 0, 0).
    EXPECT_EQ(Quaternion<double>(std::vector<double>{2}, 1.0), Quaternion<double>({1, 0, 0}, 1.0));
}

}  // namespace
}  // namespace calcora
