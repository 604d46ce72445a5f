/*
 * Shows the main window and, once the window system has exposed it, checks its title and
 * visibility.
 */
#include "app/shell/ui/MainWindow.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(MainWindow, OpensTitledCorvelian) {
    corvelian::MainWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Corvelian"));
    EXPECT_TRUE(window.isVisible());
}
