// The check for updates as the user asks for it: Help › "Check for Updates …"
// chosen with the mouse and the settings window's button clicked, in the
// shell over dialogs that answer at once and a feed on this machine.

#include "ShellUiSupport.h"

#include "app/common/Updater.h"
#include "app/shell/SettingsWindow.h"
#include "app/updates/FeedText.h"
#include "support/FeedServer.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

using namespace corvelian;

namespace {

// The shell with one window, reading the given feed on demand only; once the
// updater is made (a second after the menu bar).
struct UpdateShell {
    explicit UpdateShell(const testsupport::FeedServer& server)
        : s([&](PreferenceManager& preferences) {
              preferences.setUpdateFeedURL(server.url("/feed.xml").toString());
              preferences.setEnablesAutomaticUpdates(false);
          }) {
        s.shell->start({});
    }
    bool ready() {
        TabContainer* window = s.onlyContainer();
        return window && QTest::qWaitForWindowExposed(window) &&
               testsupport::waitUntil([&] { return s.shell->updates().sharedUpdater() != nullptr; });
    }
    // Opens the menu by its title in the menu bar and clicks the item.
    bool chooseByMouse(const QString& menuTitle, const QString& item) {
        QMenuBar* bar = s.onlyContainer()->menuBar();
        QAction* action = testsupport::menuItem(bar, menuTitle, item);
        if (!action) return false;
        for (QAction* top : bar->actions()) {
            if (!top->menu() || !top->menu()->actions().contains(action)) continue;
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
            QMenu* menu = top->menu();
            if (!testsupport::waitUntil([&] { return menu->isVisible(); })) return false;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
        return false;
    }

    shellui::Shell s;
};

}  // namespace

TEST(UpdateGestures, TheHelpMenuItemShowsCheckingAtOnceThenTheAnswerThroughTheDialogs) {
    testsupport::FeedServer server;
    server.setFeed("/feed.xml",
                   updatestest::feedXml({{.build = QStringLiteral("0"), .versionText = QStringLiteral("0.1")}}));
    UpdateShell u(server);
    ASSERT_TRUE(u.ready());
    auto& dialogs = u.s.dialogs;

    ASSERT_TRUE(u.chooseByMouse(QStringLiteral("Help"), QStringLiteral("Check for Updates \u2026")));
    // Answered at once, before the server was heard.
    EXPECT_EQ(dialogs.updateChecksShown, 1);
    EXPECT_EQ(*dialogs.updateChecksOpen, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !dialogs.updateNotices.empty(); }));
    EXPECT_EQ(dialogs.updateNotices[0].headline, "You're up to date!");
    EXPECT_EQ(*dialogs.updateChecksOpen, 0);
    EXPECT_EQ(dialogs.updateNotices.size(), 1u);
    EXPECT_EQ(server.paths(), std::vector<QByteArray>{"/feed.xml"});
    // No window of its own blocked the run.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(UpdateGestures, TheSettingsButtonOnASilentServerShowsCheckingAndCancelEndsIt) {
    testsupport::FeedServer server;
    testsupport::FeedServer::Response silent;
    silent.neverAnswer = true;
    server.set("/feed.xml", silent);
    UpdateShell u(server);
    ASSERT_TRUE(u.ready());
    auto& dialogs = u.s.dialogs;

    ASSERT_TRUE(u.chooseByMouse(QStringLiteral("Edit"), QStringLiteral("Settings...")));
    SettingsWindow* settings = nullptr;
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return (settings = u.s.shell->settingsWindow()) && settings->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    QPushButton* button = settings->checkForUpdatesButton();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(dialogs.updateChecksShown, 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(dialogs.cancelUpdateCheck);

    dialogs.cancelUpdateCheck();
    ASSERT_TRUE(testsupport::waitUntil([&] { return *dialogs.updateChecksOpen == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogs.updateNotices.empty());
    EXPECT_EQ(dialogs.updateOffers, 0);

    // Asked again: a new check, shown again.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    EXPECT_EQ(dialogs.updateChecksShown, 2);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.requests().size() == 2; }));
    dialogs.cancelUpdateCheck();
    ASSERT_TRUE(testsupport::waitUntil([&] { return *dialogs.updateChecksOpen == 0; }));
}
