/*
 * Checks how a dialog's view model edits a simulation without touching the original. load() makes
 * a working copy with the same id, the setters write straight into that copy, and
 * DataModel::updateSimulation() finds the listed simulation by the id and copies the edit onto it.
 * Each test builds its own stored simulation, so the edits of one cannot reach another.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/SimulationDialogViewModel.h"

namespace corvelian {
namespace {

std::shared_ptr<Simulation> storedSimulation() {
    SimulationParameters p;
    p.title = QStringLiteral("Run 7");
    p.mass = 100;
    p.timeOfFlightOf0eV = 5;
    p.accelerationVoltage = 2500;
    p.reflectronVoltage = 2600;
    p.energyStep = 0.2f;
    p.azimuthStep = 5;
    p.elevationStep = 10;
    p.userTofRange = {4, 6};
    p.userTauRange = {0.95f, 1.05f};
    return std::make_shared<Simulation>(p);
}

TEST(SimulationDialogViewModel, LoadsAWorkingCopyWithTheStoredValues) {
    const auto stored = storedSimulation();
    SimulationDialogViewModel model;
    model.load(nullptr);
    EXPECT_EQ(model.simulation(), nullptr);
    // With nothing loaded the step already reads 5, which is also what the stored simulation
    // holds. The check therefore has to come before the second load, or it could not tell a
    // default from a loaded value.
    EXPECT_EQ(model.azimuthStep(), 5.0f);
    model.load(stored.get());
    ASSERT_NE(model.simulation(), nullptr);
    EXPECT_NE(model.simulation().get(), stored.get());
    EXPECT_EQ(model.simulation()->id, stored->id);
    EXPECT_EQ(model.simulation()->title(), QStringLiteral("Run 7"));
    EXPECT_EQ(model.title(), QStringLiteral("Run 7"));
    EXPECT_EQ(model.elevationStep(), 10.0f);
    EXPECT_EQ(model.tofRangeStart(), 4.0f);
    EXPECT_EQ(model.tofRangeEnd(), 6.0f);
    EXPECT_EQ(model.userTauRange(), stored->userTauRange);
}

TEST(SimulationDialogViewModel, EditsReachTheCopyAtOnceAndNotTheStoredSimulation) {
    const auto stored = storedSimulation();
    SimulationDialogViewModel model;
    model.load(stored.get());
    model.setTitle(QStringLiteral("Run 8"));
    model.setAccelerationVoltage(3000);
    EXPECT_TRUE(model.setEnergyStep(0.5f));
    model.setTofRangeEnd(7);
    EXPECT_EQ(model.simulation()->title(), QStringLiteral("Run 8"));
    EXPECT_EQ(model.simulation()->accelerationVoltage(), 3000.0f);
    EXPECT_EQ(model.simulation()->energyStep(), 0.5f);
    // Setting one end keeps the other: the stored 4 stays in front of the new 7.
    EXPECT_EQ(model.simulation()->userTofRange, (std::vector<float>{4, 7}));
    EXPECT_EQ(stored->title(), QStringLiteral("Run 7"));
    EXPECT_EQ(stored->userTofRange, (std::vector<float>{4, 6}));
}

TEST(SimulationDialogViewModel, RefusesGridStepsThatAreNotPositiveAndFinite) {
    const auto stored = storedSimulation();
    SimulationDialogViewModel model;
    model.load(stored.get());
    // Infinity would pass a plain "greater than 0" test, and NaN would slip through a "not above
    // 0" refusal because its comparisons are false, so both stand beside zero and a negative step.
    for (const float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")}) {
        EXPECT_FALSE(model.setEnergyStep(bad));
        EXPECT_FALSE(model.setAzimuthStep(bad));
        EXPECT_FALSE(model.setElevationStep(bad));
    }
    EXPECT_EQ(model.energyStep(), 0.2f);
    EXPECT_EQ(model.simulation()->azimuthStep(), 5.0f);
    EXPECT_EQ(model.simulation()->elevationStep(), 10.0f);
}

TEST(SimulationDialogViewModel, OkCopiesTheEditButNeverTheTauRange) {
    const auto stored = storedSimulation();
    SimulationDialogViewModel model;
    model.load(stored.get());
    model.setTitle(QStringLiteral("Edited"));
    model.setTofRangeStart(1);
    // Set directly on the copy to values that differ from the stored ones; otherwise a tau range
    // copied by mistake would go unnoticed below.
    model.simulation()->userTauRange = {0.5f, 1.5f};
    DataModel data(nullptr, {});
    // The data model copies onto the simulation of its list with the same id.
    data.addSimulation(stored);
    data.updateSimulation(*model.simulation());
    EXPECT_EQ(stored->title(), QStringLiteral("Edited"));
    EXPECT_EQ(stored->userTofRange, (std::vector<float>{1, 6}));
    EXPECT_EQ(stored->userTauRange, (std::vector<float>{0.95f, 1.05f}));
}

TEST(SimulationDialogViewModel, AShortTimeOfFlightRangeLoadsTheDefaultsAndIsWrittenAsTwoValues) {
    // Each missing value is filled in by itself, start with 0 and end with 1, and the pair is not
    // put in order: a lone 3 loads as 3 to 1.
    const struct {
        std::vector<float> stored;
        float start;
        float end;
    } cases[] = {{{}, 0, 1}, {{3}, 3, 1}, {{2, 4}, 2, 4}};
    for (const auto& c : cases) {
        auto stored = storedSimulation();
        stored->userTofRange = c.stored;
        SimulationDialogViewModel model;
        model.load(stored.get());
        EXPECT_EQ(model.tofRangeStart(), c.start);
        EXPECT_EQ(model.tofRangeEnd(), c.end);
        EXPECT_EQ(model.simulation()->userTofRange, (std::vector<float>{c.start, c.end}));
    }
}

TEST(SimulationDialogViewModel, FooterShowsTimeAndStretchParameter) {
    // The second figure is the time over the square root of the mass, in nanoseconds: 5 µs / √100
    // = 0.5 µs = 500ns, and 12.3456 µs / √40 ≈ 1.952 µs = 1952ns.
    const struct {
        float time;
        float mass;
        const char* text;
    } cases[] = {
        {5, 100, "t: 5.000µs  a: 500ns"},
        {12.3456f, 40, "t: 12.346µs  a: 1952ns"},
        {0, 100, "t: 0.000µs  a: 0ns"},
    };
    for (const auto& c : cases) EXPECT_EQ(simulationFooterText(c.time, c.mass), QString::fromUtf8(c.text));
    SimulationDialogViewModel model;
    const auto stored = storedSimulation();
    model.load(stored.get());
    EXPECT_EQ(model.footer(), QString::fromUtf8("t: 5.000µs  a: 500ns"));
}

}  // namespace
}  // namespace corvelian
