/*
 * Checks that a throttle passes its first value at once, holds back later ones within the interval
 * and hands over the last one held when flushed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "app/viewmodels/ProgressThrottle.h"

namespace corvelian {
namespace {

TEST(ProgressThrottleTest, PassesTheFirstValueAndKeepsTheLastForTheFlush) {
    struct Case {
        ProgressThrottle::Clock::duration interval;
        std::vector<double> passedBeforeFlush;
        std::vector<double> passedInAll;
    };
    // Within the hour 0.25 and 0.5 are dropped and 0.75 waits for the flush; with no interval
    // nothing is held.
    const Case cases[] = {
        {std::chrono::hours(1), {0}, {0, 0.75}},
        {std::chrono::nanoseconds(0), {0, 0.25, 0.5, 0.75}, {0, 0.25, 0.5, 0.75}},
    };
    for (const Case& c : cases) {
        std::vector<double> passed;
        ProgressThrottle throttle([&](double v) { passed.push_back(v); }, c.interval);
        for (double v : {0.0, 0.25, 0.5, 0.75}) throttle.send(v);
        EXPECT_EQ(passed, c.passedBeforeFlush);
        throttle.flush();
        throttle.flush();  // nothing kept twice
        EXPECT_EQ(passed, c.passedInAll);
    }
}

}  // namespace
}  // namespace corvelian
