/*
 * These tests check a tab view made of a bar with icon and label items and a page beside it. Most
 * of them build a view from the same list of tabs, show it, and compare geometry and rendered
 * pixels with what the position, height and selection ask for. The shadow under the bar is
 * compared with a second view that carries Qt's own effect. Selection is driven by mouse, by
 * keyboard and by the caller, and the last test also follows where the focus goes.
 */
#include "Paneware/Colors.h"
#include "Paneware/TabBarView.h"
#include "PanewareTestSupport.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QLineEdit>
#include <QVBoxLayout>

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace paneware;
using namespace panewaretest;
using Position = TabBarView::TabBarPosition;

namespace {

// A page of one solid colour, so a shadow on it shows.
QWidget* page(const QString& name) {
    auto* w = new QLabel(name);
    // Without this the label would not fill itself with the white set below.
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    return w;
}

// Builds fresh pages on each call, since two views cannot share a page widget. The count may be 0
// to 4, as it indexes the list below.
QList<TabBarView::Tab> fourTabs(int count = 4) {
    const QList<std::pair<QString, QString>> tabs = {{QStringLiteral("General"), QStringLiteral("gearshape")},
                                                     {QStringLiteral("Instrument"), QStringLiteral("wrench.and.screwdriver")},
                                                     {QStringLiteral("Plasma Properties"), QStringLiteral("bolt")},
                                                     {QStringLiteral("Simulation"), QStringLiteral("pc")}};
    QList<TabBarView::Tab> made;
    for (int i = 0; i < count; ++i) made.append({tabs[i].first, tabs[i].second, page(tabs[i].first)});
    return made;
}

// The mean of the three channels, 0 for black and 255 for white.
int grayLevel(QColor c) { return (c.red() + c.green() + c.blue()) / 3; }

// Pixels of the item in the given colour (its icon and label).
int pixelsIn(QWidget* item, QColor colour) {
    return countPixels(render(*item), [&](QColor p) { return near(p, colour, 30); });
}

}  // namespace

TEST(TabBarView, BarSideOrderAndShadowForTopAndBottom) {
    for (Position position : {Position::top, Position::bottom}) {
        const bool top = position == Position::top;
        // The arguments are the selection, the side of the bar, the tabs and the height of the
        // bar.
        TabBarView view(0, position, fourTabs(), 75);
        view.resize(500, 300);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QRect bar = view.bar()->geometry();
        // The page's own geometry is relative to its parent, so its corner is mapped into the view
        // to be comparable with the bar.
        const QRect pageRect(view.currentPage()->mapTo(&view, QPoint(0, 0)), view.currentPage()->size());
        EXPECT_EQ(bar.height(), 75);
        EXPECT_EQ(bar.width(), 500);
        if (top) {
            EXPECT_EQ(bar.top(), 0);
            // QRect::bottom() is the last row inside: a bar 75 high at row 0 ends at row 74, and
            // the page starts at row 75.
            EXPECT_EQ(pageRect.top(), bar.bottom() + 1);
        } else {
            EXPECT_EQ(bar.bottom(), 299);
            EXPECT_EQ(pageRect.bottom(), bar.top() - 1);
        }
        // The shadow darkens the page next to the bar, on the page's side only.
        const QImage image = render(view);
        const int x = 5;
        // For a bar on top, rows 75 and 86 are compared; for one at the bottom of a view 300 high,
        // rows 224 and 213.
        const int nextToBar = top ? bar.bottom() + 1 : bar.top() - 1;
        const int deeper = top ? bar.bottom() + 12 : bar.top() - 12;
        // The row beside the bar must be at least 9 levels darker; a smaller difference does not
        // count as a shadow.
        EXPECT_LT(grayLevel(image.pixelColor(x, nextToBar)), grayLevel(image.pixelColor(x, deeper)) - 8)
            << (top ? "top" : "bottom");
        EXPECT_EQ(image.pixelColor(x, deeper), QColor(Qt::white));
    }
}

// The bar keeps its shadow while its outline stays; what is drawn is Qt's own
// drop shadow, pixel for pixel, whatever changed in the bar or its size.
TEST(TabBarView, ShadowIsQtsDropShadowAsTheBarChanges) {
    for (Position position : {Position::top, Position::bottom}) {
        TabBarView view(0, position, fourTabs(), 75);
        TabBarView reference(0, position, fourTabs(), 75);
        auto* shadow = new QGraphicsDropShadowEffect;
        shadow->setColor(QColor(0, 0, 0, 64));
        shadow->setBlurRadius(3);
        // Pushes the shadow one point towards the page: down from a bar on top, up from one at the
        // bottom.
        shadow->setOffset(0, position == Position::top ? 1 : -1);
        // The bar takes ownership of the effect.
        reference.bar()->setGraphicsEffect(shadow);
        // The steps build on each other: the view is still on tab 2 when it gets narrower, and
        // stays narrow when the first tab returns.
        const struct {
            const char* step;
            std::function<void(TabBarView&)> make;
        } steps[] = {
            {"shown", [](TabBarView&) {}},
            {"another tab selected", [](TabBarView& v) { v.setSelection(2); }},
            {"narrower", [](TabBarView& v) { v.resize(420, 300); }},
            {"first tab again", [](TabBarView& v) { v.setSelection(0); }},
        };
        // Both views need the same size and must be exposed before their images can be compared
        // pixel for pixel.
        for (TabBarView* v : {&view, &reference}) {
            v->resize(500, 300);
            v->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
        }
        for (const auto& step : steps) {
            step.make(view);
            step.make(reference);
            // Without a focus ring, which only the active window of the two would draw.
            if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
            EXPECT_EQ(render(view), render(reference)) << step.step << (position == Position::top ? ", top" : ", bottom");
        }
    }
}

TEST(TabBarView, ClicksAndCallerSelectionsAreShown) {
    // Starts on tab 1 so that a view ignoring its initial selection, and showing the first tab,
    // would fail.
    TabBarView view(1, Position::top, fourTabs(), 75);
    view.resize(500, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy changed(&view, &TabBarView::selectionChanged);
    EXPECT_EQ(view.currentPage(), view.page(1));
    const QColor base = colors::controlBackground(view);
    const QColor accent = over(colors::accent(view), base);
    const QColor secondary = over(colors::secondary(view), base);
    EXPECT_GT(pixelsIn(view.tabItem(1), accent), 20);
    // Not a single accent pixel is allowed on an unselected item, while more than 20 are required
    // on the selected one.
    EXPECT_EQ(pixelsIn(view.tabItem(0), accent), 0);
    EXPECT_GT(pixelsIn(view.tabItem(0), secondary), 20);

    // The whole padded item is clickable: click its corner, away from icon and label.
    QTest::mouseClick(view.tabItem(3), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(view.selection(), 3);
    EXPECT_EQ(view.currentPage(), view.page(3));
    EXPECT_GT(pixelsIn(view.tabItem(3), accent), 20);
    EXPECT_EQ(pixelsIn(view.tabItem(1), accent), 0);
    // The spy was attached after construction, so the one signal comes from the click.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 3);

    QTest::mouseClick(view.tabItem(3), Qt::LeftButton);  // the selected tab again: the page stays
    EXPECT_EQ(view.currentPage(), view.page(3));

    view.setSelection(0);  // the caller's choice
    EXPECT_EQ(view.currentPage(), view.page(0));
    EXPECT_GT(pixelsIn(view.tabItem(0), accent), 20);
}

// The view does not clamp a selection to its tabs: it reports the number it was given and shows a
// blank page for it.
TEST(TabBarView, SelectionOutsideTheTabsShowsAnEmptyPageAndIsKept) {
    struct Case {
        int tabs;
        int selection;
    };
    // 4 is the first index past four tabs, and with no tabs at all even 0 is outside.
    for (const Case c : {Case{4, 4}, Case{4, -1}, Case{4, 99}, Case{0, 0}}) {
        TabBarView view(c.selection, Position::top, fourTabs(c.tabs), 75);
        view.resize(400, 200);
        view.show();
        EXPECT_EQ(view.selection(), c.selection);
        // There is a page widget even with nothing selected, so currentPage() can be used here
        // without a null check.
        EXPECT_NE(view.currentPage(), nullptr);
        for (int i = 0; i < c.tabs; ++i) {
            EXPECT_NE(view.currentPage(), view.page(i)) << c.tabs << " tabs, selection " << c.selection;
            EXPECT_EQ(pixelsIn(view.tabItem(i), colors::accent(view)), 0);
        }
        EXPECT_TRUE(view.currentPage()->findChildren<QWidget*>().isEmpty());
    }
}

TEST(TabBarView, BarHasItsHeightWhateverTheContentWithItemsCentred) {
    // 75 is the height used elsewhere in these tests; 40 and 120 test a bar that is lower and one
    // that is higher.
    for (int height : {75, 40, 120}) {
        TabBarView view(0, Position::bottom, fourTabs(), height);
        view.resize(500, 400);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_EQ(view.bar()->height(), height);
        const QRect first = view.tabItem(0)->geometry();
        const QRect last = view.tabItem(3)->geometry();
        EXPECT_NEAR(first.center().y(), view.bar()->rect().center().y(), 1) << height;
        // Compares the free space on both sides: in a bar 500 wide, a last item ending at column
        // 449 leaves 500 - 1 - 449 = 50 on the right.
        EXPECT_NEAR(first.left(), view.bar()->width() - 1 - last.right(), 2) << "the tabs sit in the middle";
    }
}

// A keyboard user reaches every tab: Tab walks from the field before the
// view through the page on show and then the bar's items in order; Space
// selects the focused tab. A click selects without taking the focus from a
// field.
TEST(TabBarView, TabReachesEveryItemAndSpaceSelectsIt) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    QList<TabBarView::Tab> tabs = fourTabs();
    auto* field = new QLineEdit;
    // The first page becomes a line edit, so the walk has a stop inside the page ahead of the
    // bar's items.
    tabs[0].page = field;
    auto* view = new TabBarView(0, Position::top, tabs, 75, &window);
    layout->addWidget(view);
    window.resize(500, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    // The focus checks below hold only in an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), before) << "the window opens with the focus in its first field";

    // Ends with the field the walk began in: after the last item the focus wraps round to the
    // start of the window.
    const QList<QWidget*> expected{field, view->tabItem(0), view->tabItem(1), view->tabItem(2), view->tabItem(3),
                                   before};
    for (QWidget* next : expected) {
        // The key goes to whichever widget holds the focus, so each round carries on from where
        // the last one ended.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    // Three steps back from the first field: item 3, item 2, item 1.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), view->tabItem(1));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(view->selection(), 1);
    EXPECT_EQ(view->currentPage(), view->page(1));
    // Taken with item 1 both selected and focused. The selection stays the same until the next
    // image, so a difference between the two comes from the focus.
    const QImage focused = render(*view->tabItem(1));

    before->setFocus();
    EXPECT_NE(render(*view->tabItem(1)), focused) << "the focused item shows that it has the focus";
    QTest::mouseClick(view->tabItem(2), Qt::LeftButton);
    EXPECT_EQ(view->selection(), 2);
    // The focus stayed in the line edit although an item was clicked.
    EXPECT_EQ(QApplication::focusWidget(), before);
}
