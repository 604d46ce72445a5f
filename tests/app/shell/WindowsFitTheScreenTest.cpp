#include "ShellUiSupport.h"

#include "Paneware/TabBarView.h"
#include "app/shell/SettingsWindow.h"
#include "app/views/editing/ScreenRoom.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>

using namespace corvelian;
using testsupport::menuItem;

namespace {

// The rooms of the screens where a user meets the sizes: a full HD screen at
// scale 1, a laptop's 1366x768 at scale 1.5, a 1400x900 one and a 1280x720
// one at scale 2 (the available geometry is in device-independent pixels).
struct Screen {
    const char* name;
    QRect room;
};
const Screen kScreens[] = {
    {"1920x1080 at 1", QRect(0, 0, 1920, 1080 - 40)},
    {"1366x768 at 1.5", QRect(0, 0, 910, 512 - 27)},
    {"1400x900 at 2", QRect(0, 0, 700, 450 - 20)},
    {"1280x720 at 2, a panel on the left", QRect(48, 0, 640 - 48, 360)},
};

bool fits(const QRect& frame, const QRect& room) {
    return room.contains(frame);
}

}  // namespace

TEST(WindowsFitTheScreen, ANewDocumentWindowOpensWithinTheScreenAndCanShrinkToIt) {
    shellui::Shell s;
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    const QRect room = container->screen()->availableGeometry();
    if (room.width() >= 1200 && room.height() >= 800)  // room for the window and its frame
        EXPECT_EQ(container->size(), TabContainer::kDefaultSize);
    EXPECT_TRUE(fits(container->frameGeometry(), room));
    // The status line, at the window's bottom, is on the screen.
    const QRect line(container->statusBar()->mapToGlobal(QPoint(0, 0)), container->statusBar()->size());
    EXPECT_TRUE(room.contains(line.bottomLeft()));
    // The window can be made as small as its content allows, and that is within the room.
    EXPECT_LE(container->minimumSizeHint().width(), room.width());
    EXPECT_LE(container->minimumSizeHint().height(), room.height());
}

TEST(WindowsFitTheScreen, TheDocumentWindowKeepsItsSizeWhereItFitsAndTakesTheRoomWhereItDoesNot) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.name);
        shellui::Shell s;
        TabContainer window(s.shell->documents());
        window.resize(TabContainer::kDefaultSize);  // as on a screen with room for it
        window.move(screen.room.topLeft() + QPoint(30, 20));
        const QPoint before = window.pos();
        fitWindowInto(window, screen.room);
        const bool roomEnough = screen.room.width() >= TabContainer::kDefaultSize.width() &&
                                screen.room.height() >= TabContainer::kDefaultSize.height();
        if (roomEnough) {
            EXPECT_EQ(window.size(), TabContainer::kDefaultSize);
            EXPECT_EQ(window.pos(), before);
        } else {
            EXPECT_TRUE(fits(window.frameGeometry(), screen.room));
            EXPECT_EQ(window.size(), TabContainer::kDefaultSize.boundedTo(screen.room.size()));
        }
    }
}

// The tab's last row, scrolled into view as a user scrolls to it, is whole
// within the window.
void expectLastRowReachable(SettingsWindow& window, int tab) {
    auto* area = qobject_cast<QScrollArea*>(window.tabs()->currentPage());
    ASSERT_NE(area, nullptr);
    QCoreApplication::processEvents();
    QWidget* last = tab == 0 ? static_cast<QWidget*>(window.themeCombo()) : static_cast<QWidget*>(window.folderButton());
    area->ensureWidgetVisible(last);
    const QRect shown(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
    EXPECT_TRUE(area->viewport()->rect().contains(shown));
}

TEST(WindowsFitTheScreen, TheSettingsWindowFromTheMenuIsWithinTheScreenWithEveryRowReachable) {
    shellui::Shell s;
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    menuItem(container->menuBar(), "Edit", "Settings...")->trigger();
    SettingsWindow* window = s.shell->settingsWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect room = window->screen()->availableGeometry();
    for (int tab : {0, 1}) {
        SCOPED_TRACE(tab);
        // The tab's button, clicked.
        QTest::mouseClick(window->tabs()->tabItem(tab), Qt::LeftButton);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->tabs()->selection() == tab; }));
        EXPECT_TRUE(fits(window->frameGeometry(), room));
        EXPECT_EQ(window->minimumSize(), window->maximumSize());  // still fixed
        expectLastRowReachable(*window, tab);
    }
}

TEST(WindowsFitTheScreen, TheSettingsWindowKeepsEachTabsSizeWhereItFitsAndScrollsWhereItDoesNot) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    QAction checkForUpdates;
    SettingsWindow window(preferences, dialogs, checkForUpdates);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (int tab : {0, 1}) {
        window.tabs()->setSelection(tab);
        window.fitInto(kScreens[0].room);
        const QSize own = window.size();
        for (const Screen& screen : kScreens) {
            SCOPED_TRACE(std::string(screen.name) + ", tab " + std::to_string(tab));
            window.fitInto(screen.room);
            EXPECT_EQ(window.minimumSize(), window.maximumSize());
            if (own.width() <= screen.room.width() && own.height() <= screen.room.height()) {
                EXPECT_EQ(window.size(), own);
                continue;
            }
            EXPECT_TRUE(fits(window.frameGeometry(), screen.room));
            expectLastRowReachable(window, tab);
        }
        window.fitInto(kScreens[0].room);
        EXPECT_EQ(window.size(), own);
    }
}
