/*
 * Checks where printed lines go while sinks are installed, and that lines printed by several
 * threads stay whole. A sink takes the output for as long as its object lives, so the nested
 * blocks decide which one is active at each print.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/StandardOutput.h"

using platform::ScopedOutputSink;

TEST(StandardOutput, LinesReachTheInnermostSinkAndTheOuterComesBack) {
    std::string outer, inner;
    {
        const ScopedOutputSink outerSink([&](std::string_view lines) { outer.append(lines); });
        platform::printLine("one");
        {
            const ScopedOutputSink innerSink([&](std::string_view lines) { inner.append(lines); });
            platform::printLines("two\nthree\n");
            platform::printLines("");
        }
        // An empty line still gives its line break, while the empty text given to printLines above
        // adds nothing.
        platform::printLine("");
    }
    EXPECT_EQ(outer, "one\n\n");
    EXPECT_EQ(inner, "two\nthree\n");
}

TEST(StandardOutput, LinesOfSeveralThreadsNeverMix) {
    std::vector<std::string> pieces;
    {
        // Appends without a lock of its own, so the test relies on the sink being called by one
        // thread at a time.
        const ScopedOutputSink sink([&](std::string_view lines) { pieces.emplace_back(lines); });
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 500; ++i)
                    platform::printLine("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
        }
        for (auto& thread : threads)
            thread.join();
    }
    ASSERT_EQ(pieces.size(), 2000u);
    std::vector<int> next(4, 0);
    for (const std::string& piece : pieces) {
        // "thread " has 7 characters, so index 7 is the thread's digit; this holds only for
        // numbers below 10.
        const int t = piece[7] - '0';
        // Threads may interleave, but the lines of one thread must arrive in the order it printed
        // them, each as one piece.
        ASSERT_EQ(piece, "thread " + std::to_string(t) + " line " + std::to_string(next[t]) + "\n");
        ++next[t];
    }
}
