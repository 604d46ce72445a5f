/*
 * Tests that charges draw bytes from a shared budget, are refused past its limit and return their
 * bytes on destruction unless kept, first in one thread and then in eight.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MemoryBudget.h"

namespace {

using platform::MemoryBudget;
using platform::MemoryBudgetError;
using platform::MemoryCharge;

TEST(MemoryBudget, ChargesTakeUpToTheLimitAndGiveBackWhenTheyEnd) {
    MemoryBudget budget(100);
    {
        MemoryCharge a(&budget);
        a.grow(60);
        MemoryCharge b(&budget);
        try {
            b.grow(41);
            ADD_FAILURE() << "41 bytes past 60 of 100 were taken";
        } catch (const MemoryBudgetError& error) {
            EXPECT_EQ(error.limit(), 100u);
        }
        EXPECT_EQ(b.bytes(), 0u);  // a refused charge stays as it was
        b.grow(40);
        EXPECT_EQ(budget.available(), 0u);
        // Shrinking returns bytes at once: 100 - 50 = 50 remain in use.
        a.resize(10);
        EXPECT_EQ(budget.used(), 50u);
        MemoryCharge kept(&budget);
        kept.grow(5);
        kept.keep();
    }
    // At the end of the scope a returns 10 and b returns 40 of the 55 bytes in use.
    EXPECT_EQ(budget.used(), 5u);  // the kept bytes stay taken
    EXPECT_EQ(budget.peak(), 100u);
}

TEST(MemoryBudget, ThreadsDrawingAtOnceNeverHoldMoreThanTheLimit) {
    MemoryBudget budget(1000);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                MemoryCharge charge(&budget);
                try {
                    // Three charges of 300 fit into 1000 and a fourth does not, so refusals are
                    // expected when threads overlap and are swallowed.
                    charge.grow(300);
                } catch (const MemoryBudgetError&) {
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(budget.used(), 0u);
    EXPECT_LE(budget.peak(), 1000u);
}

}  // namespace
