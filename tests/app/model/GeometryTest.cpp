/*
 * Checks the disc electrode, the boundary grid and the codes of the geometry types. A disc takes a
 * centre, a direction and a radius and provides a rotation that turns its direction onto +x; the
 * disc coordinates are what remains across that axis. The hit tests take a position and a
 * velocity, and differ in their distance limit and in whether the radius counts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/model/Geometry.h"

using namespace corvelian;

namespace {
const DiskElectrode kDefaultDisc(ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15);
}

TEST(DiskElectrode, DefaultDiscCoordinatesAndHits) {
    // The disc already faces +x, so the offset along x drops out and y and z come through
    // unchanged.
    EXPECT_EQ(kDefaultDisc.discCoordinates({5, 3, -4}), (std::vector<float>{3, -4}));
    EXPECT_TRUE(kDefaultDisc.isHit({1, 3, 4}, {-2, 0, 0}));
    EXPECT_FALSE(kDefaultDisc.isHit({1, 3, 4}, {2, 0, 0}));
    // An empty velocity counts as no hit; a hit needs motion against the disc's direction, as in
    // the first case.
    EXPECT_FALSE(kDefaultDisc.isHit({1, 3, 4}, {}));
}

TEST(DiskElectrode, HitAndPlaneTestsDifferExactlyAtTheLimit) {
    // Ending 0.15 mm in front of the plane along the velocity: |t·v|² is 0.0225 in single precision.
    const DiskElectrode disc(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    const std::vector<float> v{-1, 0, 0};
    // The point must lie exactly on the limit: isHit includes 0.0225 and isHittingPlane excludes
    // it. If the product rounded differently, the next two checks would no longer test the
    // boundary.
    ASSERT_EQ(0.15f * 0.15f, 0.0225f);
    EXPECT_TRUE(disc.isHit({0.15f, 0, 0}, v));
    EXPECT_FALSE(disc.isHittingPlane({0.15f, 0, 0}, v));
    EXPECT_TRUE(disc.isHittingPlane({0.1f, 0, 0}, v));
}

TEST(DiskElectrode, PlaneTestIgnoresTheRadius) {
    EXPECT_TRUE(kDefaultDisc.isHittingPlane({1.05f, 100, 0}, {-1, 0, 0}));
    EXPECT_FALSE(kDefaultDisc.isHit({1.05f, 100, 0}, {-1, 0, 0}));
}

TEST(DiskElectrode, DiscFacingZTakesItsDirectionOntoX) {
    const DiskElectrode disc(ElectrodeType::grid, {0, 0, 10}, {0, 0, 1}, 5);
    const std::vector<float> x = disc.transform().rotate({0, 0, 1});
    EXPECT_NEAR(x[0], 1, 1e-6);
    EXPECT_NEAR(x[1], 0, 1e-6);
    EXPECT_NEAR(x[2], 0, 1e-6);
    // A point in the disc's plane, 2 mm from its centre, is 2 mm away in disc coordinates.
    const std::vector<float> uv = disc.discCoordinates({2, 0, 10});
    EXPECT_NEAR(std::hypot(uv[0], uv[1]), 2, 1e-5);
}

// A direction opposite to +x has no unique rotation axis, since its cross product with x is zero.
// The offset (0, 3, 4) must keep its length of 5 whichever axis is chosen.
TEST(DiskElectrode, DiscFacingMinusXGetsHalfATurn) {
    const DiskElectrode disc(ElectrodeType::solid, {5, 1, 2}, {-1, 0, 0}, 15);
    const std::vector<float> x = disc.transform().rotate({-1, 0, 0});
    EXPECT_NEAR(x[0], 1, 1e-6);
    EXPECT_NEAR(x[1], 0, 1e-6);
    EXPECT_NEAR(x[2], 0, 1e-6);
    const std::vector<float> uv = disc.discCoordinates({5, 4, 6});
    ASSERT_EQ(uv.size(), 2u);
    EXPECT_NEAR(std::hypot(uv[0], uv[1]), 5, 1e-5);
}

TEST(DiskElectrode, DiscAlongTheXAxisHasAFrameWhateverTheLengthOfItsDirection) {
    // Typed orientations need not be unit vectors: along x the rotation axis
    // vanishes, and the frame must still take the direction onto +x.
    struct Case {
        float x;            // the direction is [x, 0, 0]
        float zInDisc;      // disc coordinate v of a point 4 mm along z from the centre
    };
    // 0.99999994f is the float just below 1, so comparing the direction with exactly 1 would miss
    // it. For negative x the half turn is about y: the offset (0, 3, 4) keeps its 3, while 4
    // becomes −4.
    for (const Case c : {Case{2, 4}, Case{0.99999994f, 4}, Case{0.5f, 4}, Case{-0.5f, -4}, Case{-2, -4},
                         Case{-1, -4}}) {
        SCOPED_TRACE(c.x);
        const DiskElectrode disc(ElectrodeType::solid, {5, 1, 2}, {c.x, 0, 0}, 15);
        const std::vector<float> x = disc.transform().rotate({c.x, 0, 0});
        EXPECT_NEAR(x[0], std::fabs(c.x), 1e-6);
        EXPECT_NEAR(x[1], 0, 1e-6);
        EXPECT_NEAR(x[2], 0, 1e-6);
        const std::vector<float> uv = disc.discCoordinates({5, 4, 6});
        ASSERT_EQ(uv.size(), 2u);
        EXPECT_NEAR(uv[0], 3, 1e-5);
        EXPECT_NEAR(uv[1], c.zInDisc, 1e-5);
    }
}

// Missing components must surface as NaN, both when the disc is built from short vectors and when
// a good disc gets a short point.
TEST(DiskElectrode, ShortVectorsGiveNaNInsteadOfReadingPastTheEnd) {
    const DiskElectrode disc(ElectrodeType::solid, {1, 2}, {0, 1}, 3);
    EXPECT_TRUE(std::isnan(disc.transform().q0));
    const auto uv = disc.discCoordinates({1, 2, 3});
    EXPECT_TRUE(std::isnan(uv[0]) && std::isnan(uv[1]));
    EXPECT_TRUE(std::isnan(kDefaultDisc.discCoordinates({1})[0]));
}

TEST(DiskElectrode, EqualityIgnoresTheType) {
    const DiskElectrode grid(ElectrodeType::grid, {1, 0, 0}, {1, 0, 0}, 15);
    EXPECT_TRUE(grid == kDefaultDisc);
    EXPECT_FALSE(DiskElectrode(ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 14) == kDefaultDisc);
}

TEST(Boundary, Cells) {
    const Boundary b = defaultBoundary();
    EXPECT_EQ(b.cell({b.x0 - 5, b.y0 - 5}, 50), (std::array<std::int64_t, 2>{0, 0}));
    // The upper edge maps to index 50, not 49, so 50 divisions give 51 possible indices from edge
    // to edge.
    EXPECT_EQ(b.cell({b.x1, b.y1}, 50), (std::array<std::int64_t, 2>{50, 50}));
    EXPECT_EQ(b.cell({200, 0}, 10), (std::array<std::int64_t, 2>{5, 5}));
    const Boundary flat{1, 1, 1, 1};
    // With zero extent, (2 − 1)/0 is infinite, and converting that to an integer directly is
    // undefined, so the largest value is expected instead. It is not limited to the 10 divisions,
    // whereas NaN goes to cell 0.
    EXPECT_EQ(flat.cell({NAN, 2}, 10), (std::array<std::int64_t, 2>{0, std::numeric_limits<std::int64_t>::max()}));
}

TEST(GeometryCodes, CasesAndRawValues) {
    EXPECT_EQ(allElectrodeTypeCases()[0], ElectrodeType::solid);
    EXPECT_EQ(allElectrodeTypeCases()[1], ElectrodeType::grid);
    EXPECT_FALSE(spectrometerTypeFromRawValue(3).has_value());
    EXPECT_EQ(description(SpectrometerType::largeAreaReflectron), "Large Area Reflectron");
}
