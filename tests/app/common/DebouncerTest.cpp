#include "app/common/Debouncer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

namespace {

using corvelian::Debouncer;

void spin(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(Debouncer, MergesRequestsAndFlushes) {
    int runs = 0;
    Debouncer debouncer([&] { ++runs; }, 50);
    for (int i = 0; i < 20; ++i)
        debouncer.request();
    EXPECT_TRUE(debouncer.isPending());
    EXPECT_EQ(runs, 0);
    debouncer.flush();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(debouncer.isPending());
    debouncer.flush();  // nothing waits
    EXPECT_EQ(runs, 1);

    debouncer.request();
    spin(150);
    EXPECT_EQ(runs, 2);
    debouncer.request();
    debouncer.cancel();
    spin(100);
    EXPECT_EQ(runs, 2);
}

// A request after a quiet spell runs on the next turn, with the requests of
// its turn; one that follows within the interval waits for the end of its
// stream. The interval is long enough that "waits" cannot be mistaken for "runs".
TEST(Debouncer, AFirstRequestRunsAtOnceAndAStreamWaits) {
    int runs = 0;
    Debouncer debouncer([&] { ++runs; }, 60000, nullptr, Debouncer::FirstRequest::runsAtOnce);
    debouncer.request();
    debouncer.request();  // the same turn
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs == 1; }));
    EXPECT_FALSE(debouncer.isPending());

    // The stream goes on: merged, and run when the interval has passed (flushed here).
    for (int i = 0; i < 5; ++i) {
        debouncer.request();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(debouncer.isPending());
    EXPECT_EQ(runs, 1);
    debouncer.flush();
    EXPECT_EQ(runs, 2);

    // After a quiet spell at once again; the default still waits.
    Debouncer quick([&] { ++runs; }, 50, nullptr, Debouncer::FirstRequest::runsAtOnce);
    quick.request();
    ASSERT_TRUE(testsupport::waitUntil([&] { return runs == 3; }));
    spin(100);
    quick.request();
    EXPECT_TRUE(quick.isPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 4);
    Debouncer waiting([&] { ++runs; }, 60000);
    waiting.request();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 4);
    EXPECT_TRUE(waiting.isPending());
}

}  // namespace
