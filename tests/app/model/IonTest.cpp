/*
 * Checks how ions keep their values alone and inside an array, and which copies see each other's
 * writes. Plain fields such as the time of flight belong to each copy, while results such as
 * weight, Jacobian and the sensor flag sit in storage that an ion, its copies and the array it was
 * taken from share. Growing an array or selecting from it ends that sharing. The later tests work
 * on the result columns themselves: a write during concurrent reads, columns held across a write,
 * and columns reset to initial values.
 */
#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <span>
#include <thread>

#include "app/model/Ion.h"

using namespace corvelian;

namespace {

// Gives every result a value other than a new ion's, so a dropped or defaulted result shows up in
// a comparison. The turning data and the y and z plane crossings are left unset on purpose: tests
// rely on them reading back as absent.
Ion makeIon(std::int64_t id, float energy = 1.0f) {
    return Ion({.id = id,
                .launchVelocity = Vec3{1, 2, 3},
                .launchSpeed = 0.5f,
                .launchEnergy = energy,
                .azimuth = 10,
                .elevation = 20,
                .timeOfFlight = 3.5f,
                .timeAtXPlaneCrossing = 1.25f,
                .xPlaneCrossingPoint = Vec2{4, 5},
                .impactPosition = Vec3{7, 8, 9},
                .impactVelocity = Vec3{-1, 0, 0},
                .impactEnergy = 2.0f,
                .endOfLife = EndOfLife::hitElectrode,
                .impactSite = ImpactSite::wall,
                .isHittingSensor = true,
                .weight = 0.25f,
                .jacobian = 0.75f,
                .dj = 1.5f,
                .dr = 2.5f,
                .dn = 3.5f});
}

}  // namespace

TEST(Ion, NewIonHoldsTheValuesItWasMadeWith) {
    const Ion ion = makeIon(7);
    EXPECT_EQ(ion.id, 7);
    EXPECT_EQ(ion.launchSpeed(), 0.5f);
    EXPECT_TRUE(ion.isHittingSensor());
    EXPECT_EQ(ion.weight(), 0.25f);
    EXPECT_EQ(ion.jacobian(), 0.75f);
    EXPECT_EQ(ion.dj(), 1.5f);
    EXPECT_EQ(ion.dr(), 2.5f);
    EXPECT_EQ(ion.dn(), 3.5f);
    EXPECT_EQ(ion.timeAtXPlaneCrossing, 1.25f);
    EXPECT_FALSE(ion.timeAtTurn.has_value());
    EXPECT_TRUE(ion.positionAtTurn.empty());
}

TEST(Ion, CopiesShareTheBoxedResultsButNotThePlainFields) {
    const Ion original = makeIon(1);
    Ion copy = original;
    copy.setWeight(9.0f);
    copy.modifyJacobian([](float& j) { j /= 3.0f; });
    copy.timeOfFlight = 99.0f;
    EXPECT_EQ(original.weight(), 9.0f);
    EXPECT_EQ(original.jacobian(), 0.25f);
    EXPECT_EQ(original.timeOfFlight, 3.5f);
}

// Codes outside the range, negative ones included, give no value instead of a wrong case. The loop
// pins each impact site's raw value to its position in the case list, so reordering the cases
// fails here.
TEST(Ion, CodesAndTexts) {
    EXPECT_FALSE(impactSiteFromRawValue(7).has_value());
    EXPECT_FALSE(endOfLifeFromRawValue(4).has_value());
    EXPECT_FALSE(endOfLifeFromRawValue(-1).has_value());
    EXPECT_EQ(impactSiteFromRawValue(3), ImpactSite::impactTarget);
    EXPECT_EQ(description(ImpactSite::impactTarget), "Target");
    EXPECT_EQ(description(ImpactSite::stopped), "Stopped by Simulation");
    EXPECT_EQ(description(EndOfLife::killedByExternalProgram), "Killed by external program");
    for (std::size_t i = 0; i < allImpactSiteCases().size(); ++i) EXPECT_EQ(rawValue(allImpactSiteCases()[i]), i);
}

TEST(IonArray, IonsTakenFromAnArrayAndCopiesOfTheArrayShareResults) {
    IonArray ions{makeIon(1), makeIon(2)};
    const IonArray copy = ions;
    const Ion second = ions[1];
    // The ion is const and can still be written, because the weight lives in the shared results
    // and not in the ion object. The copied array and the original's weight column both show the
    // 4.
    second.setWeight(4.0f);
    EXPECT_EQ(copy[1].weight(), 4.0f);
    EXPECT_EQ(ions.results().column(IonResults::Column::weight), (std::vector<float>{0.25f, 4.0f}));
    EXPECT_TRUE(second.sharesResults(copy[1]));

    // A plain change to one array does not show in its copy.
    ions.mutableColumns().timeOfFlight[0] = -1;
    EXPECT_EQ(copy[0].timeOfFlight, 3.5f);
}

// Only the second ion has turning data, so the array must track presence per ion: the first still
// reads as absent although the array now holds turning values.
TEST(IonArray, AnIonComesBackWithEveryField) {
    Ion ion = makeIon(3);
    ion.timeAtTurn = 0.5f;
    ion.positionAtTurn = Vec3{1, 1, 1};
    IonArray ions{makeIon(1), ion};
    const Ion back = ions[1];
    EXPECT_EQ(back.positionAtTurn, (Vec3{1, 1, 1}));
    EXPECT_EQ(back.timeAtTurn, 0.5f);
    EXPECT_TRUE(ions[0].positionAtTurn.empty());
    EXPECT_FALSE(ions[0].timeAtTurn.has_value());
    EXPECT_EQ(back.xPlaneCrossingPoint, (Vec2{4, 5}));
    EXPECT_TRUE(back.yPlaneCrossingPoint.empty());
    EXPECT_EQ(back.impactVelocity, (Vec3{-1, 0, 0}));
    EXPECT_EQ(back.endOfLife, EndOfLife::hitElectrode);
    EXPECT_EQ(back.impactSite, ImpactSite::wall);
    EXPECT_EQ(back.dr(), 2.5f);
}

TEST(IonArray, ReshapingACopyGivesItResultsOfItsOwn) {
    IonArray ions{makeIon(1), makeIon(2), makeIon(3)};
    IonArray grown = ions;
    // Appending needs a block for four ions, so the grown array stops sharing with the three-ion
    // one, and its weight of 8 leaves the original at 0.25.
    grown.append(makeIon(4));
    grown[0].setWeight(8.0f);
    EXPECT_EQ(ions[0].weight(), 0.25f);
    EXPECT_EQ(ions.size(), 3u);
    EXPECT_EQ(grown.size(), 4u);

    // Indices are taken in the order given, not sorted: 2 then 0 yields ids 3 and 1. The second
    // picked ion therefore comes from ions[0], yet has its own results.
    const std::size_t order[] = {2, 0};
    const IonArray picked = ions.selecting(order);
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_EQ(picked[0].id, 3);
    EXPECT_EQ(picked[1].id, 1);
    EXPECT_FALSE(picked[1].sharesResults(ions[0]));
}

TEST(IonResults, ReadersRunTogetherAndSeeAWriteOnceItIsDone) {
    IonArray ions{makeIon(1)};
    const Ion ion = ions[0];
    constexpr int readers = 4;
    // Used twice, with the main thread as the extra party. The first meeting releases the readers
    // together with the write; the main thread reaches the second only after setWeight has
    // returned, so every read after it must give 2.
    std::barrier start(readers + 1);
    std::atomic<int> sawNew{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < 10000; ++i) {
                const float w = ion.weight();
                // While the write is under way a reader may see the old or the new weight, but
                // nothing else.
                ASSERT_TRUE(w == 0.25f || w == 2.0f);
            }
            start.arrive_and_wait();
            if (ion.weight() == 2.0f) ++sawNew;
        });
    }
    start.arrive_and_wait();
    ion.setWeight(2.0f);
    start.arrive_and_wait();
    for (auto& t : threads) t.join();
    EXPECT_EQ(sawNew.load(), readers);
}

// A whole column taken from the block keeps the values it had, whichever way
// the block is written afterwards (also by a copy of the block, or on another
// thread); the block and every Ion taken from it see the write.
TEST(IonResults, AColumnTakenWholeKeepsItsValuesThroughEveryWrite) {
    using Column = IonResults::Column;
    // Every entry must turn the weights {0.25, 0.25} into {0.25, 9}, since the loop checks them
    // all against the same result.
    const std::vector<std::pair<const char*, std::function<void(IonArray&)>>> writes = {
        {"set", [](IonArray& a) { a[1].setWeight(9.0f); }},
        {"write", [](IonArray& a) { a.results().write(Column::weight, [](std::span<float> w) { w[1] = 9.0f; }); }},
        {"setColumn of a span",
         [](IonArray& a) {
             const std::vector<float> values{0.25f, 9.0f};
             a.results().setColumn(Column::weight, std::span<const float>(values));
         }},
        {"a write after a copy of the block",
         [](IonArray& a) {
             // The block's copy is made before the write, so it must still read 0.25 afterwards.
             const IonArray copy = a.withOwnResults();
             a[1].setWeight(9.0f);
             EXPECT_EQ(copy[1].weight(), 0.25f);
         }},
        {"another thread's write", [](IonArray& a) { std::thread([&] { a[1].setWeight(9.0f); }).join(); }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        IonArray ions{makeIon(1), makeIon(2)};
        const Ion second = ions[1];
        // Both columns have to be taken before the write runs; the second ion is taken early too,
        // to show that it follows the write.
        const SharedColumn<float> taken = ions.results().shared(Column::weight);
        const SharedColumn<std::uint8_t> hits = ions.results().sharedHittingSensor();
        write(ions);
        // Writes a second kind of column: both flags start as true, so the held one must stay {1,
        // 1} while the ion reads false.
        ions[0].setHittingSensor(!ions[0].isHittingSensor());
        EXPECT_EQ(taken.values(), (std::vector<float>{0.25f, 0.25f}));
        EXPECT_EQ(hits.values(), (std::vector<std::uint8_t>{1, 1}));
        EXPECT_FALSE(ions[0].isHittingSensor());
        EXPECT_EQ(ions.results().column(Column::weight), (std::vector<float>{0.25f, 9.0f}));
        EXPECT_EQ(second.weight(), 9.0f);
        EXPECT_EQ(ions.results().shared(Column::weight).values(), (std::vector<float>{0.25f, 9.0f}));
    }
}

// Columns set back to their initial values read them, share one copy of them,
// and part again when one of them is written, however it is written; a column
// taken before keeps what it held, and the columns not named keep theirs.
TEST(IonResults, ColumnsResetReadTheirInitialValuesAndPartWhenOneIsWritten) {
    using Column = IonResults::Column;
    const std::vector<std::pair<const char*, std::function<void(IonArray&)>>> writes = {
        {"set", [](IonArray& a) { a[1].setWeight(9.0f); }},
        {"write", [](IonArray& a) { a.results().write(Column::weight, [](std::span<float> w) { w[1] = 9.0f; }); }},
        {"setColumn of a span",
         [](IonArray& a) {
             // The first value is 1 here, not 0.25, because the weights have been reset before
             // this write.
             const std::vector<float> values{1.0f, 9.0f};
             a.results().setColumn(Column::weight, std::span<const float>(values));
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        IonArray ions{makeIon(1), makeIon(2)};
        const SharedColumn<float> taken = ions.results().shared(Column::dj);
        const Column reset[] = {Column::weight, Column::dj, Column::dr, Column::dn, Column::launchSpeed};
        ions.results().resetColumns(reset);
        EXPECT_EQ(taken.values(), (std::vector<float>{1.5f, 1.5f}));
        // Equal addresses show that one stored copy serves both columns. The launch speed is left
        // out, as its initial value is 0 and not 1.
        EXPECT_EQ(ions.results().shared(Column::weight).data(), ions.results().shared(Column::dn).data());
        for (const Column column : reset)
            EXPECT_EQ(ions.results().column(column), std::vector<float>(2, IonResults::initialValue(column)));
        // The Jacobian is not in the reset list, so it keeps 0.75.
        EXPECT_EQ(ions.results().column(Column::jacobian), (std::vector<float>{0.75f, 0.75f}));
        write(ions);
        EXPECT_EQ(ions.results().column(Column::weight), (std::vector<float>{1.0f, 9.0f}));
        // These columns shared the weight's storage until the write, so a write made in place
        // would show up here as a 9.
        for (const Column column : {Column::dj, Column::dr, Column::dn})
            EXPECT_EQ(ions.results().column(column), (std::vector<float>{1.0f, 1.0f}));
        EXPECT_EQ(ions.results().column(Column::launchSpeed), (std::vector<float>{0.0f, 0.0f}));
    }
}
