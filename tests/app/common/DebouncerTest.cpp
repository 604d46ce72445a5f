#include "app/common/Debouncer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace
