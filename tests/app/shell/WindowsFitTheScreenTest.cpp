#include "ShellUiSupport.h"

#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/shell/SettingsWindow.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/ScreenRoom.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QLineEdit>
#include <QStatusBar>

#include <filesystem>
#include <functional>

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
    if (room.width() >= 1200 && room.height() >= 800) {  // room for the window and its frame
        EXPECT_EQ(container->size(), TabContainer::kDefaultSize);
    }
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

namespace {

// An editing dialog opened by its menu item, and the button of its row that
// closes it without an edit.
struct EditingDialog {
    const char* name;
    std::function<QDialog*(shellui::Shell&, DocumentWindow*, const std::filesystem::path& dir)> open;
    std::function<QAbstractButton*(QDialog*)> confirm;
    std::function<QAbstractButton*(QDialog*)> cancel;
    // Shows a refusal at the dialog's foot, which makes it taller; none where null.
    std::function<void(QDialog*)> refuse;
};

QDialog* sheetFromMenu(shellui::Shell& s, DocumentWindow* window, const char* menu, const char* item) {
    QAction* action = menuItem(s.onlyContainer()->menuBar(), menu, item);
    if (!action) return nullptr;
    action->trigger();
    QDialog* dialog = nullptr;
    testsupport::waitUntil([&] {
        dialog = window->sheets().currentSheet();
        return dialog && dialog->isVisible();
    });
    return dialog;
}

// A value the field refuses, typed and entered.
void typeRefused(paneware::NumberField* field) {
    field->setFocus(Qt::TabFocusReason);
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("0"));
    QTest::keyClick(field, Qt::Key_Return);
}

const EditingDialog kEditingDialogs[] = {
    {"project dialog",
     [](shellui::Shell& s, DocumentWindow* window, const std::filesystem::path&) {
         return sheetFromMenu(s, window, "Product", "Project");
     },
     [](QDialog* d) -> QAbstractButton* { return static_cast<ProjectDialog*>(d)->okButton(); },
     [](QDialog* d) -> QAbstractButton* { return static_cast<ProjectDialog*>(d)->cancelButton(); }, nullptr},
    {"Fly2 import sheet",
     [](shellui::Shell& s, DocumentWindow* window, const std::filesystem::path& dir) -> QDialog* {
         return shellui::openImportSheet(s, window, shellui::writeRecording(dir / "ions.fly2", 3));
     },
     [](QDialog* d) -> QAbstractButton* { return static_cast<Fly2ImportSheet*>(d)->importButton(); },
     [](QDialog* d) -> QAbstractButton* { return static_cast<Fly2ImportSheet*>(d)->cancelButton(); },
     [](QDialog* d) { typeRefused(static_cast<Fly2ImportSheet*>(d)->numberFields()[3]); }},
    {"simulation dialog",
     [](shellui::Shell& s, DocumentWindow* window, const std::filesystem::path&) {
         NavigationModel& navigation = window->session().navigationModel();
         navigation.setSelectedSimulationID(window->session().project().simulations()[0]->id);
         return sheetFromMenu(s, window, "Product", "Simulation Editor");
     },
     [](QDialog* d) -> QAbstractButton* { return static_cast<SimulationDialog*>(d)->okButton(); },
     [](QDialog* d) -> QAbstractButton* { return static_cast<SimulationDialog*>(d)->cancelButton(); },
     [](QDialog* d) { typeRefused(static_cast<SimulationDialog*>(d)->numberFields()[2]); }},
};

// The button is whole on the screen and within its dialog, and a click at its
// middle lands on it.
void expectReachable(QDialog* dialog, QAbstractButton* button, const QRect& room) {
    const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
    EXPECT_TRUE(room.contains(onScreen)) << button->text().toStdString();
    EXPECT_TRUE(dialog->rect().contains(QRect(button->mapTo(dialog, QPoint(0, 0)), button->size())))
        << button->text().toStdString();
    EXPECT_EQ(QApplication::widgetAt(onScreen.center()), button) << button->text().toStdString();
}

// Each field of the page that scrolls is shown whole when it takes the focus.
void expectFieldsShownOnFocus(QDialog* dialog) {
    for (auto* area : dialog->findChildren<QScrollArea*>()) {
        if (!area->isVisible() || !area->widget()) continue;
        EXPECT_EQ(area->focusPolicy(), Qt::NoFocus);
        for (auto* field : area->widget()->findChildren<QLineEdit*>()) {
            if (!field->isVisibleTo(area->widget())) continue;
            field->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
            const QRect shown(field->mapTo(area->viewport(), QPoint(0, 0)), field->size());
            EXPECT_TRUE(area->viewport()->rect().contains(shown)) << field->objectName().toStdString();
        }
    }
}

}  // namespace

TEST(WindowsFitTheScreen, TheEditingDialogsFromTheMenuAreWithinTheScreenWithTheirButtonsReachable) {
    for (const EditingDialog& kind : kEditingDialogs) {
        SCOPED_TRACE(kind.name);
        testsupport::TempDir dir;
        shellui::Shell s;
        DocumentWindow* window = shellui::startOnAnalysisCopy(s, dir.path());
        ASSERT_NE(window, nullptr);
        QDialog* dialog = kind.open(s, window, dir.path());
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        const QRect room = dialog->screen()->availableGeometry();
        // The focus opens in the form, not on the area around it.
        EXPECT_EQ(qobject_cast<QScrollArea*>(QApplication::focusWidget()), nullptr);
        EXPECT_TRUE(fits(dialog->frameGeometry(), room));
        expectReachable(dialog, kind.confirm(dialog), room);
        expectReachable(dialog, kind.cancel(dialog), room);
        expectFieldsShownOnFocus(dialog);
        if (kind.refuse) {
            // A refusal at the foot makes the dialog taller: it stays within the screen.
            kind.refuse(dialog);
            ASSERT_TRUE(testsupport::waitUntil([&] { return fits(dialog->frameGeometry(), room); }))
                << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y() << " "
                << dialog->frameGeometry().width() << "x" << dialog->frameGeometry().height();
            expectReachable(dialog, kind.cancel(dialog), room);
        }
        // "Cancel", clicked where it shows, closes the dialog.
        const QPoint middle = kind.cancel(dialog)->mapToGlobal(kind.cancel(dialog)->rect().center());
        QWidget* under = QApplication::widgetAt(middle);
        ASSERT_NE(under, nullptr);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFromGlobal(middle));
        EXPECT_TRUE(testsupport::waitUntil([&] { return window->sheets().currentSheet() == nullptr; }));
    }
}
