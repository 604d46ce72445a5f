/*
 * Checks the two boxes that guard a value with a DispatchQueue, Synchronized and SyncedProperty.
 * The first tests settle which queue a box gets: the library's shared one, one of its own, or the
 * one passed in. The next follow a value through reads, writes, in-place changes and copies, then
 * load one box from eight threads to look for mixed values. The last shows that reading a box from
 * a block already running on its queue ends the process.
 */
#include "Calcora/Synchronized.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace calcora {
namespace {

TEST(Synchronized, ValuesMadeWithoutAQueueShareTheLibraryQueue) {
    Synchronized<int> a(1);
    Synchronized<std::string> b("x");
    EXPECT_EQ(a.syncQueue(), b.syncQueue());
    EXPECT_EQ(a.syncQueue(), synchronizedQueue());
    EXPECT_EQ(a.syncQueue()->label(), "Calcora.synchronized.queue");
    EXPECT_TRUE(synchronizedQueueExists());
}

TEST(Synchronized, SyncedPropertiesMadeWithoutAQueueEachMakeTheirOwn) {
    SyncedProperty<int> a(1);
    SyncedProperty<int> b(2);
    EXPECT_NE(a.syncQueue(), b.syncQueue());
    EXPECT_EQ(a.syncQueue()->label(), "NumericsSyncQueue");
    EXPECT_EQ(b.syncQueue()->label(), "NumericsSyncQueue");
}

TEST(Synchronized, AGivenQueueIsUsedAndTheSharedQueueIsNotMade) {
    // Runs in a fresh process so that no earlier test has made the shared queue.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code, because an expectation that failed there
    // would not count in the parent. synchronizedQueueExists is asked last, after both boxes are
    // built and read from, so a shared queue made along the way gives exit code 1.
    EXPECT_EXIT(
        {
            auto queue = std::make_shared<DispatchQueue>("mine");
            Synchronized<double> value(2.5, queue);
            SyncedProperty<double> property(1.5, queue);
            const bool ok = value.syncQueue() == queue && property.syncQueue() == queue &&
                            value.wrappedValue() == 2.5 && !synchronizedQueueExists();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Synchronized, ReadWriteModifyAndUnguardedRead) {
    Synchronized<std::vector<int>> box(std::vector<int>{1, 2});
    EXPECT_EQ(box.wrappedValue(), (std::vector<int>{1, 2}));
    box.setWrappedValue({3});
    EXPECT_EQ(box.unguardedValue(), (std::vector<int>{3}));
    box.modify([](std::vector<int>& v) { v.push_back(4); });
    EXPECT_EQ(box.wrappedValue(), (std::vector<int>{3, 4}));

    // An abandoned change is written back all the same.
    EXPECT_THROW(box.modify([](std::vector<int>& v) {
        v.push_back(5);
        throw std::runtime_error("abandoned");
    }),
                 std::runtime_error);
    EXPECT_EQ(box.wrappedValue(), (std::vector<int>{3, 4, 5}));

    // A copy is a separate box on the same queue.
    Synchronized<std::vector<int>> copy = box;
    copy.setWrappedValue({9});
    EXPECT_EQ(box.wrappedValue(), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(copy.syncQueue(), box.syncQueue());
}

TEST(Synchronized, ThreadsNeverSeeAHalfWrittenValue) {
    // Each written value is 512 copies of one number: a read that overlapped a
    // write would see a mix (or crash on a reallocating vector).
    for (const bool shared : {true, false}) {
        auto queue = shared ? synchronizedQueue() : std::make_shared<DispatchQueue>("test");
        Synchronized<std::vector<int>> box(std::vector<int>(512, 0), queue);
        std::atomic<bool> torn{false};
        std::vector<std::thread> threads;
        for (int w = 1; w <= 4; ++w) {
            // Writer w stores w * 10000 + i with i below 2000, so writer 1 uses 10000 to 11999 and
            // writer 2 starts at 20000. No two writes share a number, so a mix of two cannot look
            // whole. w is captured by value because the loop changes it while the threads run.
            threads.emplace_back([&, w] {
                for (int i = 0; i < 2000; ++i)
                    box.setWrappedValue(std::vector<int>(512 + (i % 7), w * 10000 + i));
            });
        }
        for (int r = 0; r < 4; ++r) {
            threads.emplace_back([&] {
                for (int i = 0; i < 2000; ++i) {
                    const auto v = box.wrappedValue();
                    for (int x : v) {
                        if (x != v.front()) torn = true;
                    }
                }
            });
        }
        for (auto& t : threads)
            t.join();
        EXPECT_FALSE(torn.load());
    }
}

TEST(Synchronized, AWriteFromOneThreadIsReadBackFromAnother) {
    SyncedProperty<std::string> property("before");
    std::thread writer([&] { property.setWrappedValue("written on another thread"); });
    // Joining the writer before the reader starts fixes the order, so the reader must see the new
    // text.
    writer.join();
    std::string seen;
    std::thread reader([&] { seen = property.wrappedValue(); });
    reader.join();
    EXPECT_EQ(seen, "written on another thread");
}

TEST(SynchronizedDeathTest, AccessFromABlockOnItsOwnQueueStopsInsteadOfHanging) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The box is made without a queue, so it sits on the very queue that runs the block:
    // wrappedValue would wait for a block that is itself waiting for wrappedValue.
    EXPECT_DEATH(
        {
            Synchronized<int> value(1);
            synchronizedQueue()->sync([&] { return value.wrappedValue(); });
        },
        "Calcora.synchronized.queue");
}

}  // namespace
}  // namespace calcora
