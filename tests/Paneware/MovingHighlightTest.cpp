#include "Paneware/MovingHighlight.h"
#include "PanewareTestSupport.h"
#include "support/HeldPool.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace paneware;
using namespace panewaretest;

namespace {

struct Clicked : QWidget {
    int presses = 0;
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The paints of a widget: whether the highlight's band lay over it then, and the part painted.
struct PaintLog : QObject {
    const paneware::MovingHighlight* highlight;
    std::vector<bool> bandOver;
    std::vector<QRect> painted;
    explicit PaintLog(const paneware::MovingHighlight* shown) : highlight(shown) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            bandOver.push_back(!highlight->band().isEmpty());
            painted.push_back(static_cast<QPaintEvent*>(event)->rect());
        }
        return false;
    }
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
    EXPECT_TRUE(highlight->isActive());
    EXPECT_TRUE(highlight->isAnimating());
    EXPECT_EQ(highlight->geometry(), parent.rect());
    const qreal start = highlight->phase();
    ASSERT_TRUE(testsupport::waitUntil([&] { return highlight->phase() > 0.3 && highlight->phase() < 0.7; }));
    EXPECT_NE(highlight->phase(), start);
    EXPECT_TRUE(highlight->isVisible());
    EXPECT_NE(render(parent), idle) << "the band is drawn over the parent";

    QTest::mouseClick(&parent, Qt::LeftButton, {}, {150, 60});
    EXPECT_EQ(parent.presses, 1) << "clicks pass through";

    parent.resize(400, 200);
    EXPECT_EQ(highlight->geometry(), QRect(0, 0, 400, 200));

    highlight->setActive(false);
    EXPECT_FALSE(highlight->isVisible());
    EXPECT_FALSE(highlight->isAnimating());
}

// Pixels of two images of one size that differ by more than `tolerance` in a channel.
int differingPixels(const QImage& a, const QImage& b, int tolerance = 2) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y), tolerance)) ++differing;
        }
    }
    return differing;
}

// A busy spell shorter than the band's way in from beyond the left edge
// paints nothing over the plot; once the band is over it, the parent is
// painted again only where the band moves, and the window shows the band
// where it is now, with no trail of where it was.
TEST(MovingHighlight, PaintsItsParentOnlyWhileTheBandIsOverIt) {
    QWidget parent;
    parent.resize(300, 120);
    auto* highlight = new MovingHighlight(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    PaintLog paints(highlight);
    parent.installEventFilter(&paints);

    highlight->setActive(true);
    EXPECT_TRUE(highlight->band().isEmpty()) << "the band starts outside";
    ASSERT_TRUE(testsupport::waitUntil([&] { return highlight->phase() > 0.3; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(highlight->isVisible());
    ASSERT_FALSE(paints.bandOver.empty()) << "the band is drawn once it is over the parent";
    for (std::size_t i = 0; i < paints.bandOver.size(); ++i)
        EXPECT_TRUE(paints.bandOver[i]) << "paint " << i << " of the parent while the band was outside";
    EXPECT_TRUE(std::any_of(paints.painted.begin(), paints.painted.end(), [&](const QRect& part) {
        return part.width() < parent.width();
    })) << "a frame paints the columns the band moves over, not the whole parent";

    ASSERT_TRUE(testsupport::waitUntil([&] { return highlight->phase() > 0.8; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    const QImage shown = parent.screen()->grabWindow(parent.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage drawnNow = render(parent);
    ASSERT_EQ(shown.size(), drawnNow.size());
    EXPECT_EQ(differingPixels(shown, drawnNow), 0);

    highlight->setActive(false);
    EXPECT_FALSE(highlight->isVisible());
    parent.removeEventFilter(&paints);
}

// Qt's global pool may be busy with anyone's work (or its threads slow to come
// by on a loaded machine): a frame of the band never waits for it.
TEST(MovingHighlight, AFrameOfATallBandNeverWaitsForQtsThreadPool) {
    QWidget parent;
    parent.resize(400, 600);
    auto* highlight = new MovingHighlight(&parent);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    highlight->setActive(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return highlight->phase() > 0.4 && highlight->phase() < 0.6; }));

    testsupport::HeldPool pool(*QThreadPool::globalInstance(), 20000);
    ASSERT_TRUE(pool.holdAll());

    QImage frame(highlight->size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    highlight->render(&frame, {}, {}, QWidget::RenderFlags());
    EXPECT_EQ(pool.releaseAndCountGivenUp(), 0) << "the frame waited for the pool's threads";

    // Painted in pieces, the band has no seam: neighbouring rows differ as little as the gradient does.
    int largestStep = 0;
    for (int y = 1; y < frame.height(); ++y) {
        // Premultiplied, as painted: faint pixels do not magnify their rounding.
        const auto* above = reinterpret_cast<const QRgb*>(frame.constScanLine(y - 1));
        const auto* here = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                const int a = static_cast<int>((above[x] >> shift) & 0xff),
                          b = static_cast<int>((here[x] >> shift) & 0xff);
                largestStep = std::max(largestStep, std::abs(a - b));
            }
        }
    }
    EXPECT_GT(boundingBox(frame, [](QColor c) { return c.alpha() > 0; }).height(), 300)
        << "the band is drawn over several strips";
    EXPECT_LE(largestStep, 3);
    highlight->setActive(false);
}
