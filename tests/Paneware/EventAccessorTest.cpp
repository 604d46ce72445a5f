// Mouse events go through the window, as real ones do (a release goes to the pressed widget).
#define QTEST_QPA_MOUSE_HANDLING

#include "Paneware/EventAccessor.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace paneware;
using Kind = EventAccessor::Event::Kind;

namespace {

// The region under the accessor; it counts the button events that reach it.
struct Region : QWidget {
    int presses = 0;
    int releases = 0;
    // An override that does not call ignore() leaves the event accepted, so it stops here and does
    // not climb on to the window.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// A shown window with the region as its child and the accessor as the region's child; deleting the
// window frees both. The event is a plain member that the accessor reaches by pointer, so Scene
// must stay where it was built.
struct Scene {
    QWidget window;
    Region* region = new Region;
    EventAccessor::Event event;
    EventAccessor* accessor;

    // The region gets its geometry before the accessor exists, because the accessor publishes the
    // frame it first finds. Checks here are EXPECT, since the ASSERT macros return from the
    // function and cannot be used in a constructor.
    Scene(bool tracking, EventAccessor::TrackingOptions options, bool connect = true) {
        window.resize(300, 200);
        region->setParent(&window);
        region->setGeometry(50, 40, 200, 120);
        accessor = new EventAccessor(&event, tracking, options, region);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Connecting takes a later turn of the event loop, so tests that read published events
        // wait for it first.
        if (connect) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return accessor->isConnected(); }));
        }
    }
    // Points are in the accessor's own coordinates; it covers the region, so (0, 0) is the
    // region's corner, at (50, 40) in the window.
    void move(QPoint p) { QTest::mouseMove(accessor, p); }
    void click(Qt::MouseButton button, QPoint p) {
        QTest::mousePress(accessor, button, {}, p);
        QTest::mouseRelease(accessor, button, {}, p);
    }
};

}  // namespace

TEST(EventAccessor, PublishesButtonsAndPassesThemOn) {
    Scene scene(false, EventAccessor::defaultTrackingOptions());
    EXPECT_EQ(scene.event.view(), scene.accessor);
    EXPECT_EQ(scene.event.frame(), QRect(50, 40, 200, 120)) << "the region's frame in window coordinates";
    EXPECT_EQ(scene.accessor->geometry(), scene.region->rect());

    scene.click(Qt::LeftButton, {10, 20});
    scene.click(Qt::RightButton, {30, 40});
    // ASSERT ends the test here, so the dereferences below are reached only when all four events
    // are present.
    ASSERT_TRUE(scene.event.mouseDown());
    ASSERT_TRUE(scene.event.mouseUp());
    ASSERT_TRUE(scene.event.rightMouseDown());
    ASSERT_TRUE(scene.event.rightMouseUp());
    EXPECT_EQ(scene.event.mouseDown()->position, QPointF(10, 20));
    EXPECT_EQ(scene.event.mouseUp()->type, QEvent::MouseButtonRelease);
    EXPECT_EQ(scene.event.rightMouseDown()->button, Qt::RightButton);
    EXPECT_EQ(scene.event.rightMouseUp()->position, QPointF(30, 40));
    EXPECT_EQ(scene.region->presses, 2) << "events travel on to the parent";
    EXPECT_EQ(scene.region->releases, 2);
}

TEST(EventAccessor, MovementFollowsTrackingAndItsOptions) {
    struct Case {
        const char* name;
        bool trackingAtStart;
        EventAccessor::TrackingOptions options;
        std::function<void(EventAccessor&)> change;  // after a first move
        bool firstPublished;
        bool secondPublished;
    };
    const auto both = EventAccessor::defaultTrackingOptions();
    // An empty change leaves the tracking as it was at the start; the loop tests the function
    // before calling it.
    const Case cases[] = {
        {"tracking on", true, both, {}, true, true},
        {"tracking off from the start", false, both, {}, false, false},
        {"switched off", true, both, [](EventAccessor& a) { a.setTracking(false); }, true, false},
        {"switched on", false, both, [](EventAccessor& a) { a.setTracking(true); }, false, true},
        {"options without movement", true, EventAccessor::ActiveAlways, {}, false, false},
    };
    for (const Case& c : cases) {
        Scene scene(c.trackingAtStart, c.options);
        int published = 0;
        // Connected after the Scene is set up, so events from showing the window are not counted.
        QObject::connect(&scene.event, &EventAccessor::Event::published, [&](Kind kind) {
            if (kind == Kind::mouseMoved) ++published;
        });
        scene.move({20, 20});
        EXPECT_EQ(published, c.firstPublished ? 1 : 0) << c.name;
        if (c.change) c.change(*scene.accessor);
        scene.move({60, 30});
        // The count is cumulative: switching off gives 1 + 0 and switching on gives 0 + 1, so both
        // end at 1 but differ after the first move.
        EXPECT_EQ(published, (c.firstPublished ? 1 : 0) + (c.secondPublished ? 1 : 0)) << c.name;
        if (c.secondPublished) {
            EXPECT_EQ(scene.event.mouseMoved()->position, QPointF(60, 30)) << c.name;
        }
        // Buttons are published whatever the tracking.
        scene.click(Qt::LeftButton, {5, 5});
        EXPECT_TRUE(scene.event.mouseDown()) << c.name;
    }
}

TEST(EventAccessor, EarlyEventsAreNotPublishedButStillReachTheParent) {
    Scene scene(true, EventAccessor::defaultTrackingOptions(), false);
    // Exposing the window ran the event loop: make a fresh accessor to catch it before its turn.
    EventAccessor::Event early;
    // Built after the loop has run and used before it runs again, so this accessor is still
    // unconnected when the press arrives.
    auto* fresh = new EventAccessor(&early, true, EventAccessor::defaultTrackingOptions(), scene.region);
    // A child added to a parent that is already visible stays hidden until shown.
    fresh->show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), fresh->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    const int before = scene.region->presses;
    // sendEvent delivers at once without turning the event loop; a simulated click through the
    // window could let the accessor connect first.
    QCoreApplication::sendEvent(fresh, &press);
    EXPECT_FALSE(early.mouseDown());
    EXPECT_EQ(early.view(), nullptr);
    EXPECT_EQ(scene.region->presses, before + 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fresh->isConnected());
    EXPECT_EQ(early.view(), fresh);
}

// The accessor resizes with the region, while the published frame keeps the value taken at
// connection.
TEST(EventAccessor, FollowsItsParentsSizeButKeepsTheFirstFrame) {
    Scene scene(true, EventAccessor::defaultTrackingOptions());
    scene.region->setGeometry(10, 10, 260, 170);
    EXPECT_EQ(scene.accessor->geometry(), QRect(0, 0, 260, 170));
    EXPECT_EQ(scene.event.frame(), QRect(50, 40, 200, 120));
    int moves = 0;
    // The comparison adds 1 for a move and 0 for any other kind.
    QObject::connect(&scene.event, &EventAccessor::Event::published, [&](Kind kind) { moves += kind == Kind::mouseMoved; });
    scene.move({250, 160});  // outside the first size, inside the new one
    EXPECT_EQ(moves, 1);
}

TEST(EventAccessor, EventsAreEqualWhenAllFivePairsAre) {
    // b differs from a in its position alone, so a comparison that looked only at type and button
    // would take them for equal.
    MouseEvent a{QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, {1, 2}, {3, 4}, 7};
    MouseEvent b = a;
    b.position = {9, 9};
    EventAccessor::Event x, y;
    EXPECT_TRUE(x == y) << "both empty";
    x.publish(Kind::mouseDown, a);
    y.publish(Kind::mouseDown, a);
    EXPECT_TRUE(x == y);
    // x now holds a move and y none: a filled pair and an empty one are unequal.
    x.publish(Kind::mouseMoved, a);
    EXPECT_FALSE(x == y) << "four pairs equal are not enough";
    // Both hold a move now, but at different positions.
    y.publish(Kind::mouseMoved, b);
    EXPECT_FALSE(x == y);
    // Publishing a kind again replaces the stored event, so b is gone and the pairs match. The
    // kinds never published stay empty on both sides and count as equal.
    y.publish(Kind::mouseMoved, a);
    EXPECT_TRUE(x == y);
}
