#include "ShellUiSupport.h"

#include "app/shell/actions/FileCommands.h"
#include "app/shell/actions/ImportCommands.h"
#include "app/shell/actions/ProductCommands.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/SimulationListView.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/shell/DataView.h"
#include "app/viewmodels/SimulationDialogViewModel.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUndoStack>

using namespace corvelian;

using testsupport::menuItem;

namespace {

template <class Dialog>
Dialog* sheetOf(const DocumentWindow* window) {
    return window ? qobject_cast<Dialog*>(window->sheets().currentSheet()) : nullptr;
}

// A document of two simulations, "a" and "b", opened in the shell; its window
// once the ions are unpacked, or null.
DocumentWindow* openedTwo(shellui::Shell& s, const testsupport::TempDir& dir) {
    shellui::writeAnalysisTwins(dir / "two.qnf", {QStringLiteral("a"), QStringLiteral("b")});
    s.shell->start({shellui::qpath(dir / "two.qnf")});
    DocumentWindow* window = s.currentWindow();
    if (window && !testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); })) return nullptr;
    return window;
}

}  // namespace

// Without a document nothing that needs one can act, and choosing it does
// nothing; the item stays enabled.
TEST(MenuCommands, WithoutADocumentTheDocumentsCommandsCannotAct) {
    shellui::Shell s;  // not started: no document, no window
    ShellApplication& shell = *s.shell;
    std::vector<std::unique_ptr<MenuCommand>> commands;
    commands.push_back(std::make_unique<ProjectCommand>(shell, nullptr));
    commands.push_back(std::make_unique<SimulationEditorCommand>(shell, nullptr));
    commands.push_back(std::make_unique<ImportFly2Command>(shell, nullptr));
    commands.push_back(std::make_unique<ExportPdfCommand>(shell, nullptr));
    commands.push_back(std::make_unique<CloseDocumentCommand>(shell, nullptr));
    commands.push_back(std::make_unique<SaveDocumentCommand>(shell, nullptr));
    commands.push_back(std::make_unique<SaveDocumentAsCommand>(shell, nullptr));
    for (const auto& command : commands) {
        SCOPED_TRACE(command->action()->text().toStdString());
        EXPECT_FALSE(command->canAct());
        EXPECT_EQ(command->whyNot(), QStringLiteral("“%1” needs an open document.").arg(command->action()->text()));
        EXPECT_TRUE(command->action()->isEnabled());
        command->action()->trigger();
    }
    EXPECT_TRUE(shell.documents().sessions().empty());
    EXPECT_TRUE(s.dialogs.saveRequests.empty());
    EXPECT_TRUE(s.dialogs.openRequests.empty());
}

TEST(MenuCommands, SimulationEditorNeedsASelectionAndExportAPlotOfASimulation) {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = openedTwo(s, dir);
    ASSERT_NE(window, nullptr);
    SimulationEditorCommand editor(*s.shell, nullptr);
    ExportPdfCommand exportPdf(*s.shell, nullptr);
    NavigationModel& navigation = window->session().navigationModel();
    ASSERT_EQ(window->session().dataModel().simulations().size(), 2u);
    const QUuid first = window->session().dataModel().simulations()[0]->id;
    const QUuid second = window->session().dataModel().simulations()[1]->id;

    // The first simulation is selected and its mass line shown, with data.
    EXPECT_TRUE(editor.canAct());
    EXPECT_TRUE(testsupport::waitUntil([&] { return exportPdf.canAct(); }));
    navigation.setSelectedSimulationID(second);
    editor.action()->trigger();
    auto* dialog = sheetOf<SimulationDialog>(window);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().simulation()->id, second);
    dialog->reject();
    QCoreApplication::processEvents();

    exportPdf.action()->trigger();  // the save panel, cancelled
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.dialogs.saveRequests.size() == 1; }));
    EXPECT_EQ(s.dialogs.saveRequests[0].proposedName, "Untitled_b_line.pdf");

    // The selected simulation deleted: no selection, and the plot shown has no simulation.
    window->session().deleteSimulation(second);
    navigation.setSelectedSimulationID(std::nullopt);
    EXPECT_FALSE(editor.canAct());
    editor.action()->trigger();
    EXPECT_EQ(window->sheets().currentSheet(), nullptr);
    window->session().dataModel().deleteSimulation(first);
    emit navigation.reloadPlot();
    EXPECT_FALSE(exportPdf.canAct());

    // An empty document shows no plot.
    s.shell->documents().newDocument();
    EXPECT_NE(s.currentWindow(), window);
    EXPECT_FALSE(ExportPdfCommand(*s.shell, nullptr).canAct());
}

// File › "Export to PDF..." follows what the window shows as the user
// changes it: another simulation clicked in the list, another category
// picked, every simulation deleted from the list's menu (the empty view: no
// plot to export) and the last deletion undone. The window tells each change.
TEST(MenuCommands, ExportFollowsTheSimulationAndCategoryShown) {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = openedTwo(s, dir);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window->window()));
    ExportPdfCommand exportPdf(*s.shell, nullptr);
    // Each plot shown has data to write.
    ASSERT_TRUE(testsupport::waitUntil([&] { return exportPdf.canAct(); }));
    QSignalSpy told(window, &DocumentWindow::canExportPdfChanged);
    SimulationListView& list = *window->simulationList();
    const auto rowAt = [&](int row) { return list.list()->visualRect(list.model().index(row)).center(); };
    const auto deleteRow = [&](int row) {
        QWidget* viewport = list.list()->viewport();
        QContextMenuEvent request(QContextMenuEvent::Mouse, rowAt(row), viewport->mapToGlobal(rowAt(row)));
        QCoreApplication::sendEvent(viewport, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Delete") QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    };
    // Chosen now, the item opens the save panel, on the window, with the name
    // of what is shown.
    const auto proposes = [&](const char* name) {
        s.dialogs.saveRequests.clear();
        exportPdf.action()->trigger();
        if (!testsupport::waitUntil([&] { return !s.dialogs.saveRequests.empty(); })) return false;
        // The panel belongs to the document's window.
        return s.dialogs.saveRequests[0].proposedName == name && s.dialogs.saveParents.back() &&
               s.dialogs.saveParents.back()->window() == window->window();
    };

    EXPECT_TRUE(exportPdf.canAct());
    QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {}, rowAt(1));
    ASSERT_EQ(window->session().selectedSimulation()->title(), "b");
    EXPECT_TRUE(proposes("Untitled_b_line.pdf"));
    QComboBox* picker = window->dataView()->categoryCombo();
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_EQ(window->session().navigationModel().selectedCategory(), Category::energyDistribution);
    EXPECT_TRUE(exportPdf.canAct());
    EXPECT_TRUE(told.isEmpty());

    deleteRow(1);
    ASSERT_EQ(window->session().selectedSimulation()->title(), "a");
    EXPECT_TRUE(exportPdf.canAct());
    deleteRow(0);
    ASSERT_TRUE(window->session().dataModel().simulations().empty());
    EXPECT_FALSE(exportPdf.canAct());
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.last().at(0).toBool(), false);

    testsupport::menuItem(s.onlyContainer()->menuBar(), "Edit", "Undo")->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return exportPdf.canAct(); }));
    ASSERT_EQ(told.count(), 2);
    EXPECT_EQ(told.last().at(0).toBool(), true);
    picker->setFocus();
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_TRUE(proposes("Untitled_a_line.pdf"));
}

// The menus of every window act on the window of the current document, and
// the category on every window.
TEST(MenuCommands, ChosenItemsActOnTheCurrentDocumentsWindow) {
    shellui::Shell s;
    s.shell->start({});
    DocumentSession& second = s.shell->documents().newDocument();
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    const std::vector<DocumentWindow*> windows = s.shell->documentWindows();
    ASSERT_EQ(windows.size(), 2u);
    ASSERT_EQ(s.shell->currentDocumentWindow(), windows[1]);
    QMenuBar* bar = container->menuBar();

    menuItem(bar, "Product", "Project")->trigger();
    EXPECT_NE(sheetOf<ProjectDialog>(windows[1]), nullptr);
    EXPECT_EQ(windows[0]->sheets().currentSheet(), nullptr);
    windows[1]->sheets().currentSheet()->reject();
    QCoreApplication::processEvents();

    windows[0]->session().becameKey();
    menuItem(bar, "Import", "SimIon Fly2 Data")->trigger();
    EXPECT_NE(sheetOf<Fly2ImportSheet>(windows[0]), nullptr);
    EXPECT_EQ(windows[1]->sheets().currentSheet(), nullptr);
    windows[0]->sheets().currentSheet()->reject();
    QCoreApplication::processEvents();

    menuItem(bar, "View", "Categories")->menu()->actions()[1]->trigger();
    for (DocumentWindow* window : windows) {
        EXPECT_EQ(window->session().navigationModel().selectedCategory(), Category::energyDistribution);
        EXPECT_EQ(window->undoStack()->count(), 0);
    }
    EXPECT_FALSE(second.isModified());
}

namespace {

// Chooses the item with the mouse: a click on the menu's title in the bar,
// then on the item in the menu that opens. False when the menu did not open.
bool chooseWithMouse(QMenuBar* bar, const QString& menuTitle, const QString& text) {
    QAction* item = menuItem(bar, menuTitle, text);
    if (item == nullptr) return false;
    QAction* top = nullptr;
    for (QAction* action : bar->actions())
        if (action->menu() && action->menu()->actions().contains(item)) top = action;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(top).center());
    QMenu* menu = top->menu();
    if (!testsupport::waitUntil([&] { return menu->isVisible(); })) return false;
    // The pointer rests on the item (it becomes the active one), then clicks.
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at);
    if (!testsupport::waitUntil([&] { return menu->activeAction() == item; })) return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    return true;
}

}  // namespace

// An item that cannot act stays enabled and, chosen, says why in the
// window's status line, and nothing opens.
TEST(MenuCommands, AnItemThatCannotActSaysWhyInTheStatusLine) {
    shellui::Shell s;
    s.shell->start({});  // one empty document: no simulation, no plot
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    QStatusBar* status = container->findChild<QStatusBar*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    const struct {
        const char* menu;
        const char* item;
        const char* says;
    } cases[] = {
        {"Product", "Simulation Editor", "“Simulation Editor” edits the selected simulation: select one in the list."},
        {"File", "Export to PDF...", "“Export to PDF...” needs a plot of a simulation: select a simulation in the list."},
        {"Window", "Show Previous Tab",
         "“Show Previous Tab” needs another tab in this window: it shows one document only."},
        {"Window", "Show Next Tab", "“Show Next Tab” needs another tab in this window: it shows one document only."},
        {"Window", "Move Tab to New Window",
         "“Move Tab to New Window” needs another tab in this window: a window's only tab stays where it is."},
        {"Window", "Merge All Windows", "“Merge All Windows” needs another window: every tab is in this one already."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        status->clearMessage();
        EXPECT_TRUE(menuItem(container->menuBar(), c.menu, c.item)->isEnabled());
        ASSERT_TRUE(chooseWithMouse(container->menuBar(), c.menu, c.item));
        ASSERT_TRUE(testsupport::waitUntil([&] { return !status->currentMessage().isEmpty(); }));
        EXPECT_EQ(status->currentMessage(), QString::fromUtf8(c.says));
        EXPECT_EQ(window->sheets().currentSheet(), nullptr);
    }
    EXPECT_TRUE(s.dialogs.saveRequests.empty());
    EXPECT_EQ(s.onlyContainer(), container);  // the only tab stayed in its window
}

// The Delete key, and Edit › "Delete", on a control that takes no Delete of
// its own (the simulation list, the theme switch, the category picker): the
// app goes on as it was, with every simulation kept. A text field still takes
// the item's Delete.
TEST(MenuCommands, DeleteOnAControlThatTakesNoDeleteLeavesTheDocumentAsItWas) {
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window = openedTwo(s, dir);
    ASSERT_NE(window, nullptr);
    QWidget* top = window->window();
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    QAction* remove = menuItem(top->findChild<QMenuBar*>(), "Edit", "Delete");
    ASSERT_NE(remove, nullptr);
    const QList<QWidget*> controls{window->simulationList()->list(), window->dataView()->themeSwitch(),
                                   window->dataView()->categoryCombo()};
    for (QWidget* control : controls) {
        control->setFocus();
        ASSERT_TRUE(testsupport::waitUntil([&] { return control->hasFocus(); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        remove->trigger();
        EXPECT_EQ(QApplication::focusWidget(), control) << control->metaObject()->className();
        EXPECT_EQ(window->session().dataModel().simulations().size(), 2u);
        EXPECT_FALSE(window->session().isModified());
    }

    QLineEdit field(top);
    field.setText(QStringLiteral("ab"));
    field.show();
    field.setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return field.hasFocus(); }));
    field.setCursorPosition(0);
    remove->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("b"));
}
