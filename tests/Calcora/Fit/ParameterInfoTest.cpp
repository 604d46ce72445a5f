/*
 * Checks ParameterInfo, a record holding one parameter's value, limits, tie, derivative settings
 * and text formatter. The tests build records directly or through make, change them with setters,
 * and compare the getters, including which fields a copy carries over. Observers registered by key
 * show which setters announce a change, and that the announcement comes both before and after the
 * store. The formatted properties are tested as a text view of the same numbers, with and without
 * a formatter. The last test reads two records while other threads write them.
 */
#include "Calcora/Fit/ParameterInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace calcora {
namespace {

using Side = ParameterInfo::Side;

TEST(ParameterInfo, PlainRecordHasTheDefaults) {
    ParameterInfo a;
    ParameterInfo b;
    EXPECT_EQ(a.value(), 0.0);
    EXPECT_FALSE(a.fixed());
    EXPECT_EQ(a.limited(), (std::vector<bool>{false, false}));
    EXPECT_EQ(a.limits(), (std::vector<double>{0.0, 0.0}));
    EXPECT_FALSE(a.tiedToUUID());
    EXPECT_EQ(a.tieFactor(), 1.0);
    EXPECT_EQ(a.tiedToIndex(), -1);
    EXPECT_FALSE(a.maxStep() || a.minStep() || a.step() || a.relStep());
    EXPECT_EQ(a.sideCode(), 0);
    EXPECT_FALSE(a.name());
    EXPECT_EQ(a.formatter(), nullptr);
    EXPECT_NE(a.uuid(), b.uuid());
    // 32 hex digits and 4 dashes make 36 characters.
    EXPECT_EQ(a.uuid().text().size(), 36u);
}

TEST(ParameterInfo, UuidTextIsUpperCaseAndReadsBack) {
    const Uuid uuid = randomUuid();
    const std::string text = uuid.text();
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[23], '-');
    EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos);
    EXPECT_EQ(Uuid::parse(text), uuid);
    EXPECT_FALSE(Uuid::parse("not a uuid"));
    // Only the first group is wrong, with 9 digits instead of 8, so parsing has to check the group
    // lengths and not just the characters.
    EXPECT_FALSE(Uuid::parse("123456789-1234-1234-1234-123456789012"));
}

// One row of the isSound table; `what` is printed on failure to tell the rows apart.
struct SoundCase {
    const char* what;
    bool fixed;
    std::vector<bool> limited;
    std::vector<double> limits;
    double value;
    bool sound;
};

TEST(ParameterInfo, IsSoundComparesTheStartValueWithTheLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fixed parameter passes even with crossed limits, since its limits are not applied. For a
    // free one the limits are inclusive: 1 passes a lower limit of 1, 0.5 does not. NaN passes
    // because it compares neither below nor above a limit, and a flag without a matching limits
    // entry restricts nothing.
    const SoundCase cases[] = {
        {"fixed with crossed limits", true, {true, true}, {5, 1}, 0, true},
        {"not fixed with crossed limits", false, {true, true}, {5, 1}, 3, false},
        {"on the lower limit", false, {true, false}, {1, 0}, 1, true},
        {"below the lower limit", false, {true, false}, {1, 0}, 0.5, false},
        {"on the upper limit", false, {false, true}, {0, 2}, 2, true},
        {"above the upper limit", false, {false, true}, {0, 2}, 2.5, false},
        {"nothing limited", false, {false, false}, {0, 0}, -1e300, true},
        {"NaN value with both limits", false, {true, true}, {0, 1}, nan, true},
        {"a lower flag without its limit", false, {true}, {}, -5, true},
    };
    for (const auto& c : cases) {
        ParameterInfo info;
        info.setFixed(c.fixed);
        info.setLimited(c.limited);
        info.setLimits(c.limits);
        info.setValue(c.value);
        EXPECT_EQ(info.isSound(), c.sound) << c.what;
    }
}

TEST(ParameterInfo, CopyTakesEverythingButMinStepAndTiedToIndex) {
    // A stub whose results don't matter: the test only compares the pointer, to show that the copy
    // shares the formatter object.
    struct Formatter : NumberFormatter {
        std::optional<std::string> stringForObjectValue(double) const override { return "x"; }
        std::optional<double> numberFromString(const std::string&) const override { return std::nullopt; }
    };
    auto formatter = std::make_shared<Formatter>();
    auto target = ParameterInfo::make(4);
    ParameterInfo source(2.5, true, {true, false}, {1, 9}, target, -2, 0.1, 0.01, 3.0, Side::twoSided, "width",
                         formatter);
    // The constructor has no arguments for these two, so they are set afterwards. Both differ from
    // their defaults, which makes their absence in the copy visible.
    source.setMinStep(0.1);
    source.setTiedToIndex(3);

    const auto copy = source.copy();
    EXPECT_EQ(copy->uuid(), source.uuid());
    EXPECT_EQ(copy->name(), "width");
    EXPECT_EQ(copy->value(), 2.5);
    EXPECT_TRUE(copy->fixed());
    EXPECT_EQ(copy->limited(), (std::vector<bool>{true, false}));
    EXPECT_EQ(copy->limits(), (std::vector<double>{1, 9}));
    EXPECT_EQ(copy->tiedToUUID(), target->uuid());
    EXPECT_EQ(copy->tieFactor(), -2);
    EXPECT_EQ(copy->step(), 0.1);
    EXPECT_EQ(copy->relStep(), 0.01);
    EXPECT_EQ(copy->maxStep(), 3.0);
    EXPECT_EQ(copy->side(), Side::twoSided);
    EXPECT_EQ(copy->formatter(), formatter);
    EXPECT_FALSE(copy->minStep());
    EXPECT_EQ(copy->tiedToIndex(), -1);

    // copyFrom leaves the receiver's own minStep and tiedToIndex alone rather than resetting them:
    // 0.2 and 4 survive, not the source's 0.1 and 3. The uuid is taken over, so afterwards both
    // records carry the same identity.
    ParameterInfo receiver;
    receiver.setMinStep(0.2);
    receiver.setTiedToIndex(4);
    receiver.copyFrom(source);
    EXPECT_EQ(receiver.minStep(), 0.2);
    EXPECT_EQ(receiver.tiedToIndex(), 4);
    EXPECT_EQ(receiver.uuid(), source.uuid());
}

TEST(ParameterInfo, FullInitialiserTakesTheTieAtThatMomentAndArraysAsGiven) {
    auto target = ParameterInfo::make(1);
    const Uuid before = target->uuid();
    ParameterInfo tied(0, false, {true}, {1, 2, 3}, target, 1, std::nullopt, std::nullopt, std::nullopt,
                       Side::automatic, std::nullopt, nullptr);
    // The tie is stored as the uuid the target had at construction. Giving the target a new uuid
    // later does not update it, so the tied record keeps pointing at the old one.
    target->setUuid(randomUuid());
    EXPECT_EQ(tied.tiedToUUID(), before);
    // One flag and three limits stay as they are; nothing is padded or cut to two entries.
    EXPECT_EQ(tied.limited(), std::vector<bool>{true});
    EXPECT_EQ(tied.limits(), (std::vector<double>{1, 2, 3}));
    EXPECT_FALSE(tied.minStep());
    EXPECT_EQ(tied.tiedToIndex(), -1);

    tied.setTiedToIndex(2);
    // Changing the uuid of the tie leaves the index as it was; the two are set independently.
    tied.setTiedToUUID(randomUuid());
    EXPECT_EQ(tied.tiedToIndex(), 2);
}

TEST(ParameterInfo, SidesByCodeWithTheirTexts) {
    EXPECT_EQ(ParameterInfo::sideFromCode(-1), Side::left);
    EXPECT_EQ(ParameterInfo::sideFromCode(2), Side::twoSided);
    EXPECT_FALSE(ParameterInfo::sideFromCode(3));
    EXPECT_FALSE(ParameterInfo::sideFromCode(-2));
    EXPECT_EQ(ParameterInfo::description(Side::automatic), "One-sided automatic derivative");
    EXPECT_EQ(ParameterInfo::description(Side::twoSided), "Two-sided derivative");
    EXPECT_EQ(ParameterInfo::description(Side::left), "Left-side derivative");
    EXPECT_EQ(ParameterInfo::description(Side::right), "Right-sided derivative");

    ParameterInfo info;
    // Starting from the right side makes the fallback below a real change, not just a default left
    // in place.
    info.setSideCode(1);
    EXPECT_EQ(info.side(), Side::right);
    info.setSideCode(7);  // not a side: the automatic one
    EXPECT_EQ(info.side(), Side::automatic);
}

// Records every announcement as "key:will" / "key:did".
struct Recorder {
    std::vector<std::string> events;
    void watch(ParameterInfo& info, const std::vector<std::string>& keys) {
        for (const auto& key : keys) {
            info.addObserver(key, [this](const std::string& k, ChangePhase phase) {
                events.push_back(k + (phase == ChangePhase::willChange ? ":will" : ":did"));
            });
        }
    }
    bool saw(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
};

TEST(ParameterInfo, ObservedSettersAnnounceBeforeAndAfterTheStore) {
    ParameterInfo info;
    std::vector<std::string> seen;
    // The observer reads the record from inside the announcement, so it sees 0 before the store
    // and 3 after it. A setter that announced while holding a non-recursive lock also taken by
    // value() would hang here.
    info.addObserver("value", [&](const std::string&, ChangePhase phase) {
        seen.push_back((phase == ChangePhase::willChange ? "will " : "did ") + std::to_string(info.value()));
    });
    info.setValue(3);
    EXPECT_EQ(seen, (std::vector<std::string>{"will 0.000000", "did 3.000000"}));

    // These keys accept observers, but their setters announce nothing.
    Recorder quiet;
    quiet.watch(info, {"uuid", "tiedToUUID", "tiedToIndex", "maxStep", "minStep", "step", "relStep"});
    info.setTiedToUUID(randomUuid());
    info.setTiedToIndex(1);
    info.setMaxStep(1);
    info.setMinStep(1);
    info.setStep(1);
    info.setRelStep(1);
    EXPECT_TRUE(quiet.events.empty());
}

TEST(ParameterInfo, EntrySettersTellTheObserversOfEveryDependentKey) {
    ParameterInfo info;
    Recorder recorder;
    recorder.watch(info, {"limits", "limits0", "limits1", "limits0Formatted", "limits1Formatted", "valueFormatted",
                          "limited", "limited0"});
    // Writing one entry announces the whole array and both of its entries, so observers of limits0
    // hear of it too although that entry stays 0.
    info.setLimits1(5);
    EXPECT_EQ(info.limits(), (std::vector<double>{0, 5}));
    for (const char* key : {"limits", "limits0", "limits1", "limits0Formatted", "limits1Formatted"}) {
        EXPECT_TRUE(recorder.saw(std::string(key) + ":will")) << key;
        EXPECT_TRUE(recorder.saw(std::string(key) + ":did")) << key;
    }
    EXPECT_FALSE(recorder.saw("valueFormatted:did"));

    info.setLimited0(true);
    EXPECT_EQ(info.limited(), (std::vector<bool>{true, false}));
    EXPECT_TRUE(recorder.saw("limited0:did"));

    // Drops the events of the setters above, so that only setFormatter could fill the list.
    recorder.events.clear();
    info.setFormatter(nullptr);
    EXPECT_TRUE(recorder.events.empty());  // no formatted text depends on the formatter
}

TEST(ParameterInfo, EntryPropertiesOfShortArrays) {
    ParameterInfo info;
    // A missing entry reads as false or 0. Writing entry 1 fills the gap before it: {} becomes {0,
    // 2}, and {true} becomes {true, true}.
    info.setLimited({true});
    info.setLimits({});
    EXPECT_TRUE(info.limited0());
    EXPECT_FALSE(info.limited1());
    EXPECT_EQ(info.limits1(), 0.0);
    info.setLimits1(2);
    EXPECT_EQ(info.limits(), (std::vector<double>{0, 2}));
    info.setLimited1(true);
    EXPECT_EQ(info.limited(), (std::vector<bool>{true, true}));
}

// A text to enter and the value the record must hold afterwards.
struct TextCase {
    const char* text;
    double value;
};

TEST(ParameterInfo, FormattedValueWithoutAFormatter) {
    ParameterInfo info;
    info.setValue(0.25);
    EXPECT_EQ(info.valueFormatted(), "0.25");
    info.setValue(2);
    EXPECT_EQ(info.valueFormatted(), "2.0");

    // The whole text has to be a number, otherwise the value becomes 0: a space or tab at either
    // end or a decimal comma is enough to reject it. Exponents, hexadecimal and "inf" are
    // accepted.
    const TextCase cases[] = {{"1.5e3", 1500}, {"-0.125", -0.125}, {"", 0},      {" 4", 0},  {"4 ", 0},
                              {"\t4", 0},      {"four", 0},        {"0x10", 16}, {"1,5", 0}, {"inf", INFINITY}};
    for (const auto& c : cases) {
        // With 99 stored first, a result of 0 proves that rejected text overwrites the value
        // instead of leaving it.
        info.setValue(99);
        info.setValueFormatted(c.text);
        EXPECT_EQ(info.value(), c.value) << '"' << c.text << '"';
    }
}

TEST(ParameterInfo, FormattedValueThroughAFormatter) {
    // Refuses negative numbers and any text not ending in '%', to reach both fallbacks. The cast
    // truncates, so the test uses 0.5 and 0.75, which are exact in binary and give 50 and 75.
    struct Percent : NumberFormatter {
        std::optional<std::string> stringForObjectValue(double v) const override {
            if (v < 0) return std::nullopt;
            return std::to_string(static_cast<int>(v * 100)) + "%";
        }
        std::optional<double> numberFromString(const std::string& t) const override {
            if (t.empty() || t.back() != '%') return std::nullopt;
            return std::stod(t.substr(0, t.size() - 1)) / 100;
        }
    };
    ParameterInfo info;
    info.setFormatter(std::make_shared<Percent>());
    info.setLimits({0.5, 0.75});
    EXPECT_EQ(info.limits0Formatted(), "50%");
    EXPECT_EQ(info.limits1Formatted(), "75%");
    info.setValue(-1);
    EXPECT_EQ(info.valueFormatted(), "??");
    info.setValueFormatted("20%");
    EXPECT_EQ(info.value(), 0.2);
    info.setLimits1Formatted("3.5");  // no number for the formatter: read as a plain number
    EXPECT_EQ(info.limits1(), 3.5);
}

TEST(ParameterInfo, GuardedWritesFromTwoThreadsAreReadWhole) {
    auto a = ParameterInfo::make(0);
    auto b = ParameterInfo::make(0);
    std::atomic<bool> bad{false};
    auto writer = [&](ParameterInfo& info, double base) {
        // Both limits get the same whole number in one call. A reader that caught a half-finished
        // write could see two different entries, which the loop below looks for.
        for (int i = 0; i < 2000; ++i) {
            info.setValue(base + i);
            info.setLimits({base + i, base + i});
        }
    };
    // std::thread copies its arguments, so std::ref is needed to hand over the records themselves.
    // Each record has a single writer, which makes its final value predictable.
    std::thread t1(writer, std::ref(*a), 0.0);
    std::thread t2(writer, std::ref(*b), 1e6);
    for (int i = 0; i < 2000; ++i) {
        for (const auto* info : {a.get(), b.get()}) {
            const auto limits = info->limits();
            if (limits.size() != 2 || limits[0] != limits[1] || limits[0] != std::floor(limits[0])) bad = true;
        }
    }
    // Joining first ensures the last writes, 0 + 1999 and 1e6 + 1999, are in place before they are
    // compared.
    t1.join();
    t2.join();
    EXPECT_FALSE(bad);
    EXPECT_EQ(a->value(), 1999);
    EXPECT_EQ(b->value(), 1e6 + 1999);
}

}  // namespace
}  // namespace calcora
