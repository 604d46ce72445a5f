#include "Paneware/MovingHighlight.h"
#include "PanewareTestSupport.h"
#include "support/WaitUntil.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace paneware;
using namespace panewaretest;

namespace {

struct Clicked : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

}  // namespace

TEST(MovingHighlight, SweepsOverItsParentWhileOnAndStopsWhenOff) {
    Clicked parent;
    parent.resize(300, 120);
    auto* highlight = new MovingHighlight(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_FALSE(highlight->isVisible());
    EXPECT_FALSE(highlight->isAnimating());
    const QImage idle = render(parent);

    highlight->setActive(true);
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_TRUE(highlight->isAnimating());
    EXPECT_EQ(highlight->geometry(), parent.rect());
    const qreal start = highlight->phase();
    ASSERT_TRUE(testsupport::waitUntil([&] { return highlight->phase() > 0.3 && highlight->phase() < 0.7; }));
    EXPECT_NE(highlight->phase(), start);
    EXPECT_NE(render(parent), idle) << "the band is drawn over the parent";

    QTest::mouseClick(&parent, Qt::LeftButton, {}, {150, 60});
    EXPECT_EQ(parent.presses, 1) << "clicks pass through";

    parent.resize(400, 200);
    EXPECT_EQ(highlight->geometry(), QRect(0, 0, 400, 200));

    highlight->setActive(false);
    EXPECT_FALSE(highlight->isVisible());
    EXPECT_FALSE(highlight->isAnimating());
}
