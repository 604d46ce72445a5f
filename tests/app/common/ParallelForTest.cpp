#include <gtest/gtest.h>

#include "app/common/ParallelFor.h"

#include <QProcess>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace corvelian;

namespace {

// Every index of [0, count) visited by the pass, counted.
std::vector<int> visits(std::size_t count, std::size_t minimumChunk) {
    auto seen = std::make_unique<std::atomic<int>[]>(count + 1);
    parallelFor(count, minimumChunk, [&](std::size_t begin, std::size_t end) {
        EXPECT_LT(begin, end);
        EXPECT_LE(end, count);
        for (std::size_t i = begin; i < end; ++i)
            seen[i].fetch_add(1);
    });
    std::vector<int> counts(count);
    for (std::size_t i = 0; i < count; ++i)
        counts[i] = seen[i].load();
    return counts;
}

// Runs `work` on a thread of its own; a work that has not ended within a
// minute (a deadlock) ends the test program with a failure.
template <class Work>
void endsWithinAMinute(Work work) {
    auto ended = std::async(std::launch::async, work);
    if (ended.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the passes never ended";
        std::_Exit(1);
    }
    ended.get();
}

// Fills a buffer on the caller's stack, the deeper the further down, and has
// the helpers overwrite it; returns what the caller then reads back.
__attribute__((noinline)) long stackBufferThroughHelpers(int depth) {
    std::array<volatile char, 4096> buffer;
    for (auto& b : buffer)
        b = 1;
    if (depth > 0) return stackBufferThroughHelpers(depth - 1);
    parallelFor(buffer.size(), 64, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            buffer[i] = 2;
    });
    long sum = 0;
    for (const auto& b : buffer)
        sum += b;
    return sum;
}

}  // namespace

TEST(ParallelFor, EveryIndexIsVisitedOnce) {
    struct Case {
        std::size_t count, minimumChunk;
    };
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 1}, Case{7, 3}, Case{32767, 16384}, Case{32768, 16384},
                         Case{1000003, 16384}, Case{97, 1}, Case{100, 0}}) {
        const std::vector<int> counts = visits(c.count, c.minimumChunk);
        for (std::size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(counts[i], 1) << c.count << " items in chunks of " << c.minimumChunk << ": " << i;
    }
}

TEST(ParallelFor, AChunksExceptionReachesTheCallerOnceEveryChunkHasEnded) {
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> running{0}, ended{0};
        std::atomic<bool> overlapped{false};
        try {
            parallelFor(64, 1, [&](std::size_t begin, std::size_t end) {
                ++running;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                --running;
                ended += static_cast<int>(end - begin);
                if (begin <= 35 && 35 < end) throw std::runtime_error("chunk " + std::to_string(begin));
            });
            FAIL() << "no exception reached the caller";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()).rfind("chunk ", 0), 0u);
            overlapped = running.load() != 0;
        }
        EXPECT_FALSE(overlapped) << "a chunk was still running when the exception came";
        EXPECT_EQ(ended.load(), 64);
    }
    // The helpers go on serving passes after a failed one.
    const std::vector<int> counts = visits(100000, 1000);
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 100000);
}

TEST(ParallelFor, APassStartedInsideAChunkEnds) {
    // Every helper busy with an outer chunk that starts a pass of its own, on
    // several callers at once: the passes end, each index visited once.
    endsWithinAMinute([] {
        std::vector<std::thread> callers;
        std::atomic<long> total{0};
        for (int caller = 0; caller < 4; ++caller)
            callers.emplace_back([&] {
                for (int round = 0; round < 25; ++round)
                    parallelFor(32, 1, [&](std::size_t begin, std::size_t end) {
                        for (std::size_t outer = begin; outer < end; ++outer)
                            parallelFor(5000, 100,
                                        [&](std::size_t b, std::size_t e) { total += static_cast<long>(e - b); });
                    });
            });
        for (std::thread& caller : callers)
            caller.join();
        EXPECT_EQ(total.load(), 4L * 25 * 32 * 5000);
    });
}

// A child process started on the calling thread leaves what that thread wrote
// before a pass ordered before the helpers' writes: under ThreadSanitizer the
// buffers, on the stack where Qt ran the child, then raise no report.
TEST(ParallelFor, HelpersWriteTheCallersStackAfterAChildProcessRan) {
    for (int round = 0; round < 3; ++round) {
        QProcess child;
        child.start("/bin/true", {});
        ASSERT_TRUE(child.waitForFinished(60'000)) << child.errorString().toStdString();
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(child.exitCode(), 0);
        for (int depth = 0; depth < 8; ++depth)
            EXPECT_EQ(stackBufferThroughHelpers(depth), 2L * 4096) << "depth " << depth;
    }
}
