/*
 * Drives a simulation list in a real window through clicks, keys, menus and its models, and checks
 * that view, navigation model, document data and undo stack agree. Most tests build a ListWindow
 * and act on its list or on the data beneath it; two open a saved document through OpenedTwo to
 * reach the moments around its unpacking. Work that runs in the document's queue is awaited before
 * its result is judged, while changes expected at once are checked without waiting. Row positions
 * are in viewport coordinates, so mouse and context menu events go to the viewport and not to the
 * list.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QHelpEvent>
#include <QSemaphore>
#include <QUndoStack>

#include <functional>

#include "EditingTestSupport.h"
#include "support/ContextMenuGesture.h"
#include "support/TestSupport.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/EnergyDistribution.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/views/editing/SimulationDialog.h"

using namespace corvelian;
using editingtest::ListWindow;

namespace {

// Compares the whole text exactly and returns the first match, or null without one, so a caller
// has to check the result before triggering it.
QAction* entry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Runs a menu entry without showing the menu, so no popup has to be closed afterwards. The menu is
// destroyed on return, after trigger() has called the directly connected slots. A missing entry
// ends this helper alone: the calling test goes on and fails at its later checks.
void trigger(SimulationListView& list, const std::shared_ptr<Simulation>& simulation, const QString& text) {
    std::unique_ptr<QMenu> menu(list.makeContextMenu(simulation, nullptr));
    QAction* action = entry(menu.get(), text);
    ASSERT_NE(action, nullptr) << text.toStdString();
    action->trigger();
}

// The result is in viewport coordinates, as visualRect gives them; mapping to the screen has to
// start from the viewport too.
QPoint centreOfRow(const SimulationListView& list, int row) {
    return list.list()->visualRect(list.model().index(row)).center();
}

// The menu a right click on the row opens (the popup on show).
QMenu* rightClick(SimulationListView& list, int row) {
    QWidget* viewport = list.list()->viewport();
    const QPoint at = centreOfRow(list, row);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    // Sent synchronously, so the menu is already the active popup when the next line looks for it.
    // The result is null when no popup opened or when it is not a QMenu.
    QCoreApplication::sendEvent(viewport, &event);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

}  // namespace

TEST(SimulationListView, RowsShowTitleVoltagesAndIonCountAndFollowChanges) {
    auto empty = std::make_shared<Simulation>();
    empty->setTitle(QStringLiteral("Empty"));
    // The fraction is there to be rounded away: 2500.4 shows as 2500V.
    empty->setAccelerationVoltage(2500.4f);
    empty->setReflectronVoltage(2600);
    ListWindow w({empty, shelltest::flightSimulation("Flights")});
    ASSERT_EQ(w.list->model().rowCount(), 2);
    const QModelIndex row = w.list->model().index(0);
    EXPECT_EQ(SimulationItemDelegate::lines(row),
              (QStringList{"Empty", "Uacc: 2500V Uref: 2600V", "0 Ions"}));
    // The third line of a row holds the ion count; it is compared with the simulation's own
    // number, so the test does not depend on how many ions the helper makes.
    EXPECT_EQ(SimulationItemDelegate::lines(w.list->model().index(1)).at(2),
              QString::number(w.data().simulations()[1]->numberOfIons()) + QStringLiteral(" Ions"));
    const QFont font = w.list->list()->font();
    EXPECT_GT(SimulationItemDelegate::titleFont(font).pointSizeF(),
              SimulationItemDelegate::footnoteFont(font).pointSizeF());

    // The spy starts after the window is built, so it counts the two setters below and nothing
    // from the filling of the list.
    QSignalSpy changed(&w.list->model(), &QAbstractItemModel::dataChanged);
    empty->setTitle(QStringLiteral("Renamed"));
    empty->setReflectronVoltage(-12.6f);
    // One dataChanged per setter, already delivered when the setter returns, as no events are
    // processed in between.
    EXPECT_EQ(changed.count(), 2);
    // -12.6 becomes -13: the voltage is rounded to the nearest volt, where cutting off the
    // fraction would give -12. The index taken before the changes still serves, since no row was
    // added or removed.
    EXPECT_EQ(SimulationItemDelegate::lines(row), (QStringList{"Renamed", "Uacc: 2500V Uref: -13V", "0 Ions"}));
}

// A title longer than the list is elided within the row, and the pointer
// resting on the row shows it whole.
TEST(SimulationListView, ALongTitleIsElidedAndItsTooltipShowsItWhole) {
    const QString title = QStringLiteral("A simulation whose title runs far beyond the list's width");
    auto simulation = std::make_shared<Simulation>();
    simulation->setTitle(title);
    ListWindow w({simulation});
    QListView* view = w.list->list();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window));
    const QRect row = view->visualRect(w.list->model().index(0));
    EXPECT_LE(row.right(), view->viewport()->width());
    // Proves that the title really needs eliding; were it narrower than the row, the test would
    // pass without showing anything.
    EXPECT_GT(QFontMetrics(SimulationItemDelegate::titleFont(view->font())).horizontalAdvance(title), row.width());

    QWidget* viewport = view->viewport();
    // The tooltip event is sent directly, which spares the test the hover delay and any dependence
    // on the real pointer.
    QHelpEvent hover(QEvent::ToolTip, row.center(), viewport->mapToGlobal(row.center()));
    QCoreApplication::sendEvent(viewport, &hover);
    ASSERT_TRUE(testsupport::waitUntil([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(QToolTip::text(), title);
    // The tooltip belongs to the whole application and would otherwise stay up into the next test.
    QToolTip::hideText();
}

// A title holding a line break (pasted into the dialog's one-line field) is
// drawn on the title's line, the break as a space, not over the voltages below.
TEST(SimulationListView, ATitleWithALineBreakIsDrawnOnItsOwnLine) {
    // Draws one title in a window of its own and returns the picture of its row, so that two
    // titles can be compared pixel by pixel under equal conditions. The exposure check is an
    // EXPECT because an ASSERT returns without a value, which a lambda returning an image does not
    // allow.
    const auto rowPicture = [](const QString& title) {
        auto simulation = std::make_shared<Simulation>();
        simulation->setTitle(title);
        ListWindow w({simulation});
        QListView* view = w.list->list();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w.window));
        return view->viewport()->grab(view->visualRect(w.list->model().index(0))).toImage();
    };
    const QImage spaced = rowPicture(QStringLiteral("Line one Line two"));
    EXPECT_EQ(rowPicture(QStringLiteral("Line one\nLine two")), spaced);
}

TEST(SimulationListView, SelectionFollowsTheNavigationModelBothWays) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    QListView* list = w.list->list();
    EXPECT_EQ(list->currentIndex().row(), 0);  // the window selects the first
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOfRow(*w.list, 1));
    EXPECT_EQ(w.navigation().selectedSimulationID(), second->id);
    // Compares the whole selection and not just the current row, so a first row left selected
    // beside the second would fail.
    EXPECT_EQ(list->selectionModel()->selectedIndexes(), QModelIndexList{w.list->model().index(1)});
    w.navigation().setSelectedSimulationID(first->id);
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_EQ(list->selectionModel()->selectedIndexes(), QModelIndexList{w.list->model().index(0)});
}

TEST(SimulationListView, RemoveDeletesTheSelectedSimulationAndSelectsTheFirstLeft) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    // Selecting the second row first makes the removal move the selection; with the first row
    // selected, the test could not tell a choice from a leftover.
    w.navigation().setSelectedSimulationID(second->id);
    EXPECT_TRUE(w.list->removeButton()->isEnabled());
    w.list->removeButton()->click();
    ASSERT_EQ(w.data().simulations().size(), 1u);
    // The project keeps its own list, which has to shrink together with the data model's.
    EXPECT_EQ(w.project().simulations().size(), 1u);
    EXPECT_EQ(w.navigation().selectedSimulationID(), first->id);
    EXPECT_TRUE(w.session->isModified());
    // Removes the last simulation: the selection becomes empty, not a stale id, and the button
    // goes off as nothing is left to remove.
    w.list->removeButton()->click();
    EXPECT_TRUE(w.data().simulations().empty());
    EXPECT_EQ(w.list->model().rowCount(), 0);
    EXPECT_FALSE(w.navigation().selectedSimulationID().has_value());
    EXPECT_FALSE(w.list->removeButton()->isEnabled());
}

// A document of two simulations opened in a window with its list, its
// deletions recorded for undo; `watch` is connected to the session as it opens,
// before its first request.
struct OpenedTwo {
    // Members are destroyed in reverse order: the window goes first and takes its child widgets,
    // the list and the sheets, with it while the session's shell still exists. The folder goes
    // last.
    testsupport::TempDir dir;
    shelltest::Shell shell;
    DocumentSession* session = nullptr;
    QUndoStack stack;
    QWidget window;
    SimulationListView* list = nullptr;

    // Does not wait for the unpack, so a test can act before or during it. A failed open leaves
    // session and list null; tests check session before they use either.
    explicit OpenedTwo(const std::function<void(DocumentSession*)>& watch) {
        shelltest::writeDocument(dir / "two.qnf",
                                 {shelltest::flightSimulation("first"), shelltest::flightSimulation("second")});
        QObject::connect(&shell.controller, &DocumentController::sessionOpened, watch);
        session = shell.controller.open(shelltest::qpath(dir / "two.qnf"));
        if (!session) return;
        // Set before the list exists, so that a removal made through the list is recorded from the
        // first click on.
        session->recordDeletionsOn(&stack);
        auto* sheets = new DocumentSheets(*session, shell.preferences, shell.dialogs, &window);
        list = new SimulationListView(*session, *sheets, &window);
        list->resize(220, 400);
        window.show();
    }

    // Once the unpack has ended: the one left shows its ions, and undoing the
    // removal puts `removed` back at its place with as many.
    void expectUndoBringsBackWithIons(const std::shared_ptr<Simulation>& removed) {
        // After the removal the remaining simulation is in row 0. Its ion text serves as the
        // expected value for the restored one, which works because both were made by the same
        // helper and differ in title alone.
        const QString ions = SimulationItemDelegate::lines(list->model().index(0)).at(2);
        // Without this check the comparison at the end would also hold if both simulations had
        // lost their ions.
        EXPECT_NE(ions, QStringLiteral("0 Ions"));
        stack.undo();
        ASSERT_TRUE(shelltest::waitUntil([&] { return list->model().rowCount() == 2; }));
        ASSERT_TRUE(shelltest::waitIdle(*session));
        // Compares pointers: undo has to bring back the same object, at the front where it was,
        // and not an equal copy.
        EXPECT_EQ(session->dataModel().simulations().front(), removed);
        EXPECT_EQ(SimulationItemDelegate::lines(list->model().index(0)).at(2), ions);
    }
};

// A simulation removed while the opened document's ions unpack (the button is
// on then): the other one unpacks, and undoing the removal puts the removed
// one back with its ions.
TEST(SimulationListView, RemovingWhileTheDocumentUnpacksKeepsTheIonsForUndo) {
    // atWork tells the test that the unpack has begun, goOn lets it continue. Both are declared
    // before the window fixture, so they outlive the session whose signal handler uses them.
    QSemaphore atWork;
    QSemaphore goOn;
    OpenedTwo w([&](DocumentSession* session) {
        // The direct connection runs the handler in the thread that emits the signal, so waiting
        // in it holds the unpack itself. A queued one would run later and hold nothing back.
        QObject::connect(
            &session->dataModel(), &DataModel::requestWorking, &session->dataModel(),
            [&](const char* name) {
                // Other requests pass through unhindered. The name arrives as a C string, so it is
                // converted to compare its characters and not its address.
                if (std::string(name) != "setUp") return;
                atWork.release();
                // The time limit of 20 seconds lets the unpack go on when a failed assertion ends
                // the test before goOn is released.
                goOn.tryAcquire(1, 20000);
            },
            Qt::DirectConnection);
    });
    ASSERT_NE(w.session, nullptr);
    ASSERT_TRUE(shelltest::waitUntil([&] { return atWork.available() > 0; }));
    // This shared pointer keeps the simulation alive after its removal and identifies it once
    // undone.
    const std::shared_ptr<Simulation> removed = w.session->dataModel().simulations().front();

    ASSERT_TRUE(w.list->removeButton()->isEnabled());
    QTest::mouseClick(w.list->removeButton(), Qt::LeftButton);
    ASSERT_EQ(w.list->model().rowCount(), 1);
    // Has to come before the wait below, since the unpack stands still until it gets this permit.
    goOn.release();
    ASSERT_TRUE(shelltest::waitFor(w.session->setUpFinished()));
    w.expectUndoBringsBackWithIons(removed);
}

// A removal that reaches the document in the same turn in which it opens (a
// click or key already waiting when its window appears), before the unpack's
// turn has come: undoing it puts the simulation back with its ions.
TEST(SimulationListView, RemovingAsTheDocumentOpensKeepsTheIonsForUndo) {
    bool setUpStarted = false;
    OpenedTwo w([&](DocumentSession* session) {
        QObject::connect(&session->dataModel(), &DataModel::requestStarted, [&](const char* name) {
            if (std::string(name) == "setUp") setUpStarted = true;
        });
    });
    ASSERT_NE(w.session, nullptr);
    const std::shared_ptr<Simulation> removed = w.session->dataModel().simulations().front();

    // Confirms the premise: the unpack's request has not started yet, so the removal below really
    // comes before it.
    ASSERT_FALSE(setUpStarted);
    ASSERT_TRUE(w.list->removeButton()->isEnabled());
    QTest::mouseClick(w.list->removeButton(), Qt::LeftButton);
    ASSERT_EQ(w.list->model().rowCount(), 1);
    ASSERT_TRUE(shelltest::waitFor(w.session->setUpFinished()));
    // Shows that the unpack did run, after the removal, so the ions checked next were not simply
    // there from the start.
    ASSERT_TRUE(setUpStarted);
    w.expectUndoBringsBackWithIons(removed);
}

TEST(SimulationListView, WhileProcessingTheButtonsAreOffAndASpinnerStandsForTheSetup) {
    ListWindow w({shelltest::flightSimulation("first")});
    EXPECT_TRUE(w.list->addButton()->isEnabled());
    EXPECT_TRUE(w.list->setupButton()->isVisible());
    EXPECT_FALSE(w.list->spinner()->isVisible());
    EXPECT_EQ(w.list->addButton()->toolTip(), QStringLiteral("Add a Fly2 simulation"));
    EXPECT_EQ(w.list->removeButton()->toolTip(), QStringLiteral("Removes the selected simulation"));
    EXPECT_EQ(w.list->setupButton()->toolTip(), QStringLiteral("Project Setup"));

    bool sawBusyBar = false;
    // The busy state is looked at inside the signal, as it may be over before waitIdle returns. Qt
    // calls slots in the order of connection, so those the list connected to this signal while
    // being built have already run.
    QObject::connect(&w.data(), &DataModel::isProcessingChanged, [&] {
        // The signal also comes when processing ends; without this return the idle state would
        // overwrite what was seen.
        if (!w.data().isProcessing()) return;
        sawBusyBar = !w.list->addButton()->isEnabled() && !w.list->removeButton()->isEnabled() &&
                     w.list->spinner()->isVisible() && !w.list->setupButton()->isVisible();
    });
    // Setting the same project again gives the data model work to do without changing the
    // document's content.
    w.data().setProject(w.document->sharedProject());
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    EXPECT_TRUE(sawBusyBar);
    EXPECT_TRUE(w.list->addButton()->isEnabled());
    EXPECT_TRUE(w.list->setupButton()->isVisible());
}

TEST(SimulationListView, TheHighlightIsOnWhileTheProjectUnpacks) {
    ListWindow w({shelltest::flightSimulation("first")});
    EXPECT_FALSE(w.list->highlight()->isActive());
    w.project().sendIsUnpacking(true);
    // Turns the event loop once, so that a change delivered through a queued event reaches the
    // highlight before it is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.list->highlight()->isActive());
    w.project().sendIsUnpacking(false);
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.list->highlight()->isActive());
}

TEST(SimulationListView, ContextMenuHasItsEntriesInOrder) {
    const auto first = shelltest::flightSimulation("first");
    ListWindow w({first});
    std::unique_ptr<QMenu> menu(w.list->makeContextMenu(first, nullptr));
    QStringList texts;
    // Separators have no text of their own, so a dash stands for each and the comparison covers
    // their places too.
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    EXPECT_EQ(texts, (QStringList{"Edit", "—", "Delete", "—", "Verify", "Remove Duplicates"}));
}

TEST(SimulationListView, EditOpensTheDialogForThatRowNotTheSelectedOne) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    // Row 0 is selected when the window opens, so a menu on row 1 tells the clicked row from the
    // selected one.
    QMenu* menu = rightClick(*w.list, 1);
    ASSERT_NE(menu, nullptr);
    entry(menu, QStringLiteral("Edit"))->trigger();
    menu->close();
    auto* dialog = w.sheet<SimulationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().simulation()->id, second->id);
    EXPECT_EQ(dialog->model().title(), QStringLiteral("second"));
}

// From the keyboard alone: the row picked, Shift+F10 opens its menu, whose
// "Edit" opens the dialog of that row's simulation.
TEST(SimulationListView, ShiftF10OpensTheMenuOfTheCurrentRow) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    ListWindow w({first, second});
    QListView* list = w.list->list();
    list->setFocus();
    // The window starts on the first row, so one Down reaches the second.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(w.navigation().selectedSimulationID(), second->id);
    const auto opened = testsupport::menuOpenedBy([&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->items, (QStringList{"Edit", "-", "Delete", "-", "Verify", "Remove Duplicates"}));
    // The menu's position is on the screen and is mapped back to the viewport, where row
    // rectangles are given.
    EXPECT_TRUE(list->visualRect(list->currentIndex()).contains(list->viewport()->mapFromGlobal(opened->at)));
    // The first gesture was for reading the menu's entries and place; the key is pressed again to
    // choose from it.
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy(
        [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }, {"Edit"}));
    auto* dialog = w.sheet<SimulationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->model().simulation()->id, second->id);
}

TEST(SimulationListView, DeleteAndVerifyActOnTheRowsSimulation) {
    testsupport::TempDir dir;
    const auto good = shelltest::importedFlights(dir / "good.dat", QStringLiteral("good"));
    const auto bad = shelltest::importedFlights(dir / "bad.dat", QStringLiteral("bad"));
    const auto third = shelltest::flightSimulation("third");
    ListWindow w({good, bad, third});
    // Changed after the import, so the simulation no longer agrees with its ions and fails
    // verification, while the other one is left as imported.
    bad->setEnergyStep(3);
    trigger(*w.list, good, QStringLiteral("Verify"));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    // Gives a queued alert the chance to arrive; without it, finding none would prove little.
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.shell.appModel.alert().has_value());
    trigger(*w.list, bad, QStringLiteral("Verify"));
    ASSERT_TRUE(shelltest::waitUntil([&] { return w.shell.appModel.alert().has_value(); }));
    EXPECT_EQ(w.shell.appModel.alert()->title, QStringLiteral("Simulation did not pass verification!"));

    // The selected simulation is in row 2 and the one deleted in row 1, so the selection has to
    // move up to row 1 to stay on the same simulation.
    w.navigation().setSelectedSimulationID(third->id);
    trigger(*w.list, bad, QStringLiteral("Delete"));
    ASSERT_EQ(w.list->model().rowCount(), 2);
    EXPECT_EQ(w.data().simulations()[1], third);
    EXPECT_EQ(w.list->list()->currentIndex().row(), 1);  // the selection stays on its simulation
}

TEST(SimulationListView, RemoveDuplicatesReweighsUnderTheRowsOwnProjectAndRefreshes) {
    testsupport::TempDir dir;
    const auto first = shelltest::importedFlights(dir / "run.dat", QStringLiteral("first"));
    ListWindow w({first});
    w.project().setEnergyDistribution(EnergyDistribution::kappa(2, 3));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    // A second document, uniform, becomes the current one.
    auto otherDocument = std::make_shared<CorvelianDocument>(PreferenceManager::shared());
    otherDocument->project().setEnergyDistribution(EnergyDistribution::uniform());
    // Declared after the list window, so it is destroyed before the application model it refers
    // to.
    DocumentSession other(otherDocument, w.shell.appModel, QString(), QStringLiteral("Untitled 2"));
    other.appear();
    // The test depends on this: with the row's own document still current, weights taken from the
    // wrong project would go unnoticed.
    ASSERT_EQ(w.shell.appModel.currentDocument(), otherDocument);

    const std::int64_t before = first->numberOfIons();
    QSignalSpy reloads(&w.navigation(), &NavigationModel::reloadPlot);
    trigger(*w.list, first, QStringLiteral("Remove Duplicates"));
    // Queued without waiting for the first, so the second pass meets ions already free of
    // duplicates and has to leave a valid result as well.
    trigger(*w.list, first, QStringLiteral("Remove Duplicates"));
    ASSERT_TRUE(shelltest::waitIdle(*w.session));
    QCoreApplication::processEvents();
    EXPECT_LT(first->numberOfIons(), before);  // many polar ions per energy before
    // The weights are those of the row's own project (kappa), not the current one's.
    const auto reference = editingtest::detachedCopy(*first);
    // Overwrites the copied weights, so the expected values can come from updateWeights alone and
    // not from what the simulation already held.
    for (std::size_t i = 0; i < reference->ions().size(); ++i) reference->ions()[i].setWeight(-1);
    updateWeights(*reference, EnergyDistribution::kappa(2, 3));
    const IonArray ions = first->ions();
    const IonArray expected = reference->ions();
    ASSERT_EQ(ions.size(), expected.size());
    // Exact equality is fair here, as both sides are computed from the same ions with the same
    // distribution. The index in the message names the first ion that differs.
    for (std::size_t i = 0; i < ions.size(); ++i) ASSERT_EQ(ions[i].weight(), expected[i].weight()) << i;
    // At least one reload for each of the two passes; a lower bound, so further reloads do not
    // fail the test.
    EXPECT_GE(reloads.count(), 2);
    EXPECT_TRUE(w.session->isModified());
    // Lets the second document finish its work before it is destroyed at the end of the test.
    ASSERT_TRUE(shelltest::waitIdle(other));
}
