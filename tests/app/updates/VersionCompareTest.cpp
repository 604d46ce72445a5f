/*
 * Pins how version texts are ordered and which texts count as a version number. Parts compare as
 * numbers and missing parts as zero; a text that is no version ranks below real versions and level
 * with other such texts.
 */
#include "app/updates/VersionCompare.h"

#include <gtest/gtest.h>

#include <vector>

using namespace corvelian;

TEST(VersionCompare, OrdersPartByPartAsNumbersOfAnyLength) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const std::vector<Case> cases = {
        {"10", "9", 1},
        {"2", "10", -1},
        {"1.2.10", "1.2.9", 1},
        {"1.0", "1", 0},
        {"1.0.0.1", "1", 1},
        {"007", "7", 0},
        {"99999999999999999999999", "99999999999999999999998", 1},  // past 64 bits
        {"1.10", "1.9.9", 1},
        {"", "1", -1},         // no version: below every version
        {"1.x", "0", -1},
        {"beta", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.order);
        // The swapped call must give the opposite sign, so each row tests both directions and an
        // order of 0 must hold both ways.
        EXPECT_EQ(compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a)), -c.order);
    }
}

TEST(VersionCompare, AVersionIsDigitsJoinedByDots) {
    for (const char* good : {"1", "0", "12.04", "1.2.3.4"}) EXPECT_TRUE(isVersionNumber(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", ".", "1.", ".1", "1..2", " 1", "1b", "-1", "1,2"})
        EXPECT_FALSE(isVersionNumber(QString::fromLatin1(bad))) << bad;
}
