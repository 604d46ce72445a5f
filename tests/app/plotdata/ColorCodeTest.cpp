/*
 * Checks the colour codes that choose which ion quantity colours a plot: their integer codes and
 * texts, the values they yield per ion, and how the choice is kept in the preferences. Two helpers
 * supply the input: one turns short field lists into IonColumns, the other wraps a number of
 * identical ions in a Simulation. Values come back in ion order with one entry per ion, except for
 * ion density, which yields a fixed pair. The preference test uses a store in memory of its own,
 * so it neither reads nor alters the shared manager.
 */
#include "app/plotdata/ColorCode.h"

#include "app/model/Ion.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

namespace {

using corvelian::ColorCode;
using corvelian::colorCodeValues;
using corvelian::IonColumns;

// Ions with only the fields the colour codes read.
struct IonFields {
    corvelian::Vec3 velocity;
    float energy = 0;
    float timeOfFlight = 0;
    float azimuth = 0;
    float elevation = 0;
};

// Each ion adds one entry to every column filled here, so the columns stay equally long and index
// i means the same ion in each. Ids are simply the positions, starting at 0.
IonColumns columnsOf(const std::vector<IonFields>& ions) {
    IonColumns columns;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        columns.id.push_back(static_cast<std::int64_t>(i));
        columns.launchVelocity.append(ions[i].velocity, i);
        columns.launchEnergy.push_back(ions[i].energy);
        columns.timeOfFlight.push_back(ions[i].timeOfFlight);
        columns.azimuth.push_back(ions[i].azimuth);
        columns.elevation.push_back(ions[i].elevation);
    }
    return columns;
}

// All ions are alike, with velocity {1, 2, 3}, so a launch Z speed request for three ions must
// give {3, 3, 3}. The vectors beside the columns are sized to the same count, which may be 0.
std::shared_ptr<corvelian::Simulation> simulationWithIons(std::size_t count) {
    std::vector<IonFields> fields(count, IonFields{corvelian::Vec3{1.0f, 2.0f, 3.0f}, 5.0f, 7.0f, 0.5f, 0.25f});
    IonColumns columns = columnsOf(fields);
    corvelian::IonArray ions(std::move(columns), std::vector<float>(count, 0.0f), {}, std::vector<float>(count, 1.0f),
                             std::vector<float>(count, 1.0f), std::vector<float>(count, 1.0f),
                             std::vector<float>(count, 1.0f), std::vector<float>(count, 1.0f));
    return std::make_shared<corvelian::Simulation>(corvelian::SimulationParameters{}, std::move(ions));
}

TEST(ColorCode, CodesOutsideZeroToSevenNameNoCase) {
    EXPECT_EQ(corvelian::colorCodeFromCode(0), ColorCode::ionDensity);
    EXPECT_EQ(corvelian::colorCodeFromCode(7), ColorCode::elevation);
    EXPECT_FALSE(corvelian::colorCodeFromCode(8));
    EXPECT_FALSE(corvelian::colorCodeFromCode(-1));
    // The round trip from case to integer and back must return the same case, which also shows
    // that no two cases share a code.
    for (const ColorCode c : corvelian::allColorCodes)
        EXPECT_EQ(corvelian::colorCodeFromCode(corvelian::code(c)), c);
}

TEST(ColorCode, DescriptionsAreThePickerTexts) {
    // The position in this array is the code, so the order of the texts matters.
    const char* expected[] = {"Ion Density",       "Ion Energy",        "Time-of-Flight", "Initial Speed (X)",
                              "Initial Speed (Y)", "Initial Speed (Z)", "Azimuth",        "Elevation"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(corvelian::description(*corvelian::colorCodeFromCode(i)), expected[i]);
}

TEST(ColorCode, PerIonValuesFollowTheIonsInOrder) {
    const IonColumns ions = columnsOf({
        {corvelian::Vec3{1.0f, 2.0f, 3.0f}, 2.5f, 10.25f, std::numbers::pi_v<float> / 2, -0.5f},
        {corvelian::Vec3{4.0f, 5.0f, 6.0f}, 7.0f, 11.5f, -1.0f, 1.0f},
    });
    struct Case {
        ColorCode code;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {ColorCode::ionEnergy, {2.5f, 7.0f}},
        {ColorCode::timeOfFlight, {10.25f, 11.5f}},
        {ColorCode::launchXSpeed, {1.0f, 4.0f}},
        {ColorCode::launchYSpeed, {2.0f, 5.0f}},
        {ColorCode::launchZSpeed, {3.0f, 6.0f}},
        // Angles in degrees, multiplied in float: π/2 gives 90.000008, not 90.
        {ColorCode::azimuth, {90.000008f, -57.295784f}},
        {ColorCode::elevation, {-28.647892f, 57.295784f}},
    };
    // The comparison is exact, so the expected angles hold only for this float arithmetic: -1
    // radian gives -57.295784 and 0.5 gives 28.647892.
    for (const Case& c : cases) {
        EXPECT_EQ(colorCodeValues(c.code, ions), c.expected) << corvelian::description(c.code);
    }
    // Floats near 90 are about 0.0000076 apart, so 90.000008 is the next float above 90 and the
    // two can be told apart.
    EXPECT_NE(colorCodeValues(ColorCode::azimuth, ions)[0], 90.0f);
}

TEST(ColorCode, IonDensityIsZeroOneWhateverTheIons) {
    // The pair {0, 1} does not depend on the ions and is there even for an empty simulation, where
    // a per-ion code gives an empty vector.
    EXPECT_EQ(colorCodeValues(ColorCode::ionDensity, *simulationWithIons(10'000)), (std::vector<float>{0, 1}));
    EXPECT_EQ(colorCodeValues(ColorCode::ionDensity, *simulationWithIons(0)), (std::vector<float>{0, 1}));
    EXPECT_TRUE(colorCodeValues(ColorCode::ionEnergy, *simulationWithIons(0)).empty());
    EXPECT_EQ(colorCodeValues(ColorCode::launchZSpeed, *simulationWithIons(3)), (std::vector<float>{3, 3, 3}));
}

TEST(ColorCode, AnIonWithoutTheVelocityComponentGivesNaNInItsPlace) {
    const IonColumns ions = columnsOf({
        {corvelian::Vec3{1.0f, 2.0f}, 0, 0, 0, 0},
        {corvelian::Vec3{4.0f, 5.0f, 6.0f}, 0, 0, 0, 0},
    });
    // The first velocity has no third component. Its place is filled with NaN and not skipped,
    // since dropping it would shift the second ion's 6 to index 0.
    const std::vector<float> z = colorCodeValues(ColorCode::launchZSpeed, ions);
    ASSERT_EQ(z.size(), 2u);
    // NaN never equals itself, so it has to be tested with isnan.
    EXPECT_TRUE(std::isnan(z[0]));
    EXPECT_EQ(z[1], 6.0f);
    const std::vector<float> none = colorCodeValues(ColorCode::launchXSpeed, columnsOf({{}, {}}));
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

TEST(ColorCode, ThePreferenceStoresTheCodeAndReadsStrayIntegersAsIonDensity) {
    auto store = std::make_shared<corvelian::MemoryPreferenceStore>();
    corvelian::PreferenceManager preferences(store);
    EXPECT_EQ(corvelian::storedColorCode(preferences), ColorCode::ionDensity);
    corvelian::storeColorCode(preferences, ColorCode::azimuth);
    EXPECT_EQ(preferences.colorCode(), 6);
    EXPECT_EQ(corvelian::storedColorCode(preferences), ColorCode::azimuth);
    // Azimuth is still stored when the loop starts, so getting ion density back shows a real
    // fallback and not the previous choice being kept.
    for (const int stray : {8, -1, 1000}) {
        preferences.setColorCode(stray);
        EXPECT_EQ(corvelian::storedColorCode(preferences), ColorCode::ionDensity) << stray;
    }
}

}  // namespace
