// forEachPiece hands each index to one thread, on at most the threads asked
// for, with workers kept from call to call: calls from inside a call and from
// several threads at once end, and a failing call returns only when every
// thread has left it.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/detail/ParallelPieces.h"

namespace {

using platform::detail::forEachPiece;

// Counts the calls of each index, the threads that made them and the most
// calls running at once.
struct Tally {
    explicit Tally(std::size_t count) : calls(count) {}

    void operator()(std::size_t index) {
        const int running = ++inside;
        for (int seen = most.load(); running > seen && !most.compare_exchange_weak(seen, running);) {}
        ++calls[index];
        {
            const std::lock_guard hold(lock);
            threads.insert(std::this_thread::get_id());
        }
        // Long enough for the other threads to come in.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        --inside;
    }

    std::vector<std::atomic<int>> calls;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
};

TEST(ForEachPiece, EveryIndexOnceOnAtMostTheThreadsAskedFor) {
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    const unsigned cores = platform::detail::compressionThreads(0);
    const Case cases[] = {{0, 4}, {1, 4}, {5, 1}, {7, 2}, {64, 3}, {200, 0}, {3, 16}, {100, cores + 5}};
    // Twice, so the second round runs on the workers the first one started.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.count) + " indices, " + std::to_string(c.threads) + " threads");
            Tally tally(c.count);
            forEachPiece(c.count, c.threads, std::ref(tally));
            for (std::size_t i = 0; i < c.count; ++i)
                EXPECT_EQ(tally.calls[i].load(), 1) << "index " << i;
            const std::size_t allowed = std::min<std::size_t>(c.count, platform::detail::compressionThreads(c.threads));
            EXPECT_LE(tally.threads.size(), allowed);
            EXPECT_LE(static_cast<std::size_t>(tally.most.load()), allowed);
            EXPECT_EQ(tally.inside.load(), 0);
            if (c.threads == 1 && c.count > 0) {
                EXPECT_EQ(tally.threads, std::set{std::this_thread::get_id()});
            }
        }
    }
}

TEST(ForEachPiece, CallsFromInsideACallAndFromSeveralThreadsEnd) {
    constexpr std::size_t kOuter = 12, kInner = 40;
    std::vector<std::atomic<int>> inner(kOuter * kInner);
    const auto nested = [&] {
        // Every worker is busy with an outer index while the inner calls are made.
        forEachPiece(kOuter, 0, [&](std::size_t i) {
            forEachPiece(kInner, 0, [&](std::size_t j) { ++inner[i * kInner + j]; });
        });
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back(nested);
    nested();
    for (std::thread& caller : callers)
        caller.join();
    for (std::size_t k = 0; k < inner.size(); ++k)
        EXPECT_EQ(inner[k].load(), 5) << "index " << k;
}

TEST(ForEachPiece, AFailureIsThrownOnAfterEveryThreadLeft) {
    for (const unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::atomic<int> inside{0};
        std::atomic<int> started{0};
        const auto failing = [&](std::size_t index) {
            ++inside;
            ++started;
            std::this_thread::sleep_for(std::chrono::milliseconds(index == 3 ? 1 : 5));
            --inside;
            if (index == 3) throw std::runtime_error("index 3");
        };
        try {
            forEachPiece(1000, threads, failing);
            ADD_FAILURE() << "no failure thrown";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "index 3");
        }
        EXPECT_EQ(inside.load(), 0);
        // The indices not begun when it failed are skipped.
        EXPECT_LT(started.load(), 1000);
        // The workers take the next call as before.
        Tally tally(50);
        forEachPiece(50, threads, std::ref(tally));
        EXPECT_EQ(std::count_if(tally.calls.begin(), tally.calls.end(), [](const auto& n) { return n == 1; }), 50);
    }
}

}  // namespace
