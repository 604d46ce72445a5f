/*
 * Runs the whole application shell in-process and checks what a user would see: widgets, menus,
 * tabs, alerts and saved files. Every test builds a shellui::Shell, starts it with no path or with
 * a document in a temporary directory, acts on it through clicks, keys, menu actions or model
 * calls, and compares the widgets with the session's models, the undo stack, the preferences and
 * the answers recorded by the fake dialogs. Where a document is used, its directory is declared
 * before the shell, so the shell is destroyed first. Shortcuts and focus need an active window,
 * and much of the shell's work finishes in the event loop, which is why so many steps wait for a
 * condition first.
 */
#include "ShellUiSupport.h"

#include "Paneware/UndoProvider.h"
#include "app/shell/MainMenu.h"
#include "app/shell/SettingsWindow.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/analysis/PlotView.h"
#include "app/views/editing/SimulationListView.h"
#include "platform/WriteFaults.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QUndoGroup>
#include <QUndoStack>

#include <cerrno>
#include <filesystem>

using namespace corvelian;

using testsupport::menuItem;

namespace {

// Launches on the untitled document and makes its window the active one;
// null where that fails.
DocumentWindow* startActive(shellui::Shell& s) {
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    if (container == nullptr) return nullptr;
    container->activateWindow();
    // Activation comes from the window system some time after the request. Until it arrives
    // QApplication::focusWidget() can be null and a shortcut may not fire, so callers that press
    // keys get a window only once this wait has succeeded.
    return QTest::qWaitForWindowActive(container) ? s.currentWindow() : nullptr;
}

}  // namespace

TEST(ShellWindow, LaunchShowsOneUntitledDocumentLaidOutAsAColumnADividerAndTheDataView) {
    shellui::Shell s;
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    // windowTitle() returns the raw text, with Qt's "[*]" placeholder still in it. Qt draws an
    // asterisk there while isWindowModified() is true, so the title and the flag are checked
    // separately.
    EXPECT_EQ(container->windowTitle(), "Untitled[*] \u2014 Corvelian");
    EXPECT_FALSE(container->isWindowModified());

    // Pending layout requests run here, so the widths below are the settled ones. The column may
    // range from 120 to 160 and is expected to settle at 140.
    QCoreApplication::processEvents();
    QWidget* list = window->simulationList()->parentWidget();
    EXPECT_EQ(list->minimumWidth(), 120);
    EXPECT_EQ(list->maximumWidth(), 160);
    EXPECT_EQ(list->width(), 140);
    DataView* data = window->dataView();
    EXPECT_EQ(data->toolbar()->height(), 34);
    EXPECT_EQ(data->themeSwitch()->size(), QSize(24, 24));
    EXPECT_EQ(data->categoryCombo()->width(), 200);
    // The map picker is shown under the ion beam category alone, and a hidden widget takes no part
    // in the layout. The category is therefore switched, and events are processed again, before
    // its width is measured.
    window->session().navigationModel().setSelectedCategory(Category::ionBeam);
    QCoreApplication::processEvents();
    EXPECT_EQ(data->mapCombo()->parentWidget()->width(), 150);
    EXPECT_EQ(data->themeSwitch()->toolTip(), "Toggles between bright and dark mode");
    EXPECT_EQ(data->categoryCombo()->toolTip(), "Selects the presentation category.");
    EXPECT_EQ(data->mapCombo()->parentWidget()->toolTip(), "Selects the map type.");
    // Nothing to plot: the empty view.
    ASSERT_NE(data->plotView(), nullptr);
    auto* text = data->plotView()->findChild<QLabel*>("emptyDetailText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "No Data to present");
    EXPECT_GT(data->width(), 800);
}

TEST(ShellWindow, NewDocumentsJoinTheCurrentWindowAsTabsAndTitlesFollowTheMark) {
    shellui::Shell s;
    s.shell->start({});
    s.shell->documents().newDocument();
    DocumentSession& third = s.shell->documents().newDocument();
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    QTabWidget* tabs = container->tabs();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), "Untitled");
    EXPECT_EQ(tabs->tabText(2), "Untitled 3");
    EXPECT_EQ(tabs->currentIndex(), 2);
    // The third document is the current tab, so one mark has to show in two places: a star on the
    // tab's own text and the modified flag of the window around it.
    third.markModified();
    EXPECT_EQ(tabs->tabText(2), "Untitled 3*");
    EXPECT_TRUE(container->isWindowModified());

    // Moved out and merged back.
    s.shell->moveTabToNewWindow(*container);
    // The new window is the second entry of containers(). The pointer to the first window's tab
    // widget stays in use, because that window is also the target of the merge: its count goes
    // from 3 to 2 and back to 3.
    ASSERT_EQ(s.shell->containers().size(), 2u);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(s.shell->containers()[1]->documentWindows().size(), 1u);
    s.shell->mergeAllWindows(*container);
    EXPECT_EQ(tabs->count(), 3);
    // The tabs are back at once, but the emptied window leaves the list later, through the event
    // loop, so its departure is waited for instead of checked directly.
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shell->containers().size() == 1; }));
}

TEST(ShellWindow, APickedCategoryIsUndoneByNameAndAMenuCategoryIsNot) {
    shellui::Shell s;
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    DocumentWindow* window = s.currentWindow();
    DataView* data = window->dataView();
    NavigationModel& navigation = window->session().navigationModel();

    // A user's pick in the category picker.
    data->categoryCombo()->setCurrentIndex(2);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex(), so the signal
    // is sent by hand. This is what separates a pick, which becomes an undo step, from a change
    // made by the program.
    emit data->categoryCombo()->activated(2);
    EXPECT_EQ(navigation.selectedCategory(), Category::ionBeam);
    EXPECT_TRUE(data->mapPicker()->isVisible());
    QAction* undo = menuItem(container->menuBar(), "Edit", "Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Category");

    // From the menu: taken by the window, no step.
    menuItem(container->menuBar(), "View", "Categories")->menu()->actions()[3]->trigger();
    EXPECT_EQ(navigation.selectedCategory(), Category::energy);
    EXPECT_EQ(data->categoryCombo()->currentText(), "Temperature Dependence");
    EXPECT_FALSE(data->mapPicker()->isVisible());
    // The count is still 1: the pick pushed a step and the menu's change added none.
    EXPECT_EQ(window->undoStack()->count(), 1);

    // The categories so far went from massLine to ionBeam by the pick, then to energy by the menu.
    // The single step holds the category from before the pick, so undo goes straight to massLine
    // and does not stop at ionBeam. The stack is then at its start, and the same action falls back
    // to the plain text "Undo".
    undo->trigger();
    EXPECT_EQ(navigation.selectedCategory(), Category::massLine);  // the step restores what it replaced
    EXPECT_EQ(data->categoryCombo()->currentIndex(), 0);
    EXPECT_EQ(undo->text(), "Undo");
    // Category changes go through the document's undo stack, yet they are a matter of viewing and
    // must not leave the document marked as changed.
    EXPECT_FALSE(window->session().isModified());
}

TEST(ShellWindow, ThePlanePickerOffersTheSimulationsPlanesUnderIonBeamOnly) {
    testsupport::TempDir dir;
    SimulationParameters none, some;
    none.title = "no planes";
    some.title = "x and z";
    some.xPlanePosition = 10;
    some.zPlanePosition = 20;
    shellui::writePlaneDocument(dir / "planes.qnf", {none, some});
    shellui::Shell s;
    s.shell->start({shellui::qpath(dir / "planes.qnf")});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    DataView* data = window->dataView();
    NavigationModel& navigation = window->session().navigationModel();
    const auto& simulations = window->session().project().simulations();
    // The texts are read from the combo box at each call, since its entries are rebuilt when the
    // selected simulation changes.
    const auto options = [&] {
        QStringList texts;
        for (int i = 0; i < data->mapCombo()->count(); ++i) texts << data->mapCombo()->itemText(i);
        return texts;
    };

    EXPECT_FALSE(data->mapPicker()->isVisible());
    navigation.setSelectedCategory(Category::ionBeam);
    EXPECT_TRUE(data->mapPicker()->isVisible());
    // The first simulation is selected after loading and has no plane set, which leaves the sensor
    // as the one choice. The second sets x and z but not y, so it offers three entries with no gap
    // for y.
    EXPECT_EQ(options(), QStringList{"Ion Sensor"});
    navigation.setSelectedSimulationID(simulations[1]->id);
    EXPECT_EQ(options(), (QStringList{"Ion Sensor", "x-Plane", "z-Plane"}));

    // A key press on the closed combo box counts as a user's choice, so it takes the same route as
    // a mouse pick and records the undo step named "Map".
    QTest::keyClick(data->mapCombo(), Qt::Key_End);  // the last plane offered
    EXPECT_EQ(navigation.selectedMapID(), IonBeamMap::zPlane);
    EXPECT_EQ(navigation.plot(), PlotFactory::ionBeam(simulations[1]->id, IonBeamMap::zPlane));
    EXPECT_EQ(window->undoStack()->undoText(), "Map");

    // Leaving the ion beam category hides the picker but keeps the chosen map, so z-Plane is back
    // on return. These direct calls on the model add no undo step, so the undo below still meets
    // the map change first.
    navigation.setSelectedCategory(Category::massLine);
    EXPECT_FALSE(data->mapPicker()->isVisible());
    navigation.setSelectedCategory(Category::ionBeam);
    EXPECT_TRUE(data->mapPicker()->isVisible());
    EXPECT_EQ(data->mapCombo()->currentText(), "z-Plane");

    window->undoStack()->undo();
    EXPECT_EQ(navigation.selectedMapID(), IonBeamMap::ionSensor);
    EXPECT_EQ(data->mapCombo()->currentText(), "Ion Sensor");
    EXPECT_EQ(navigation.plot(), PlotFactory::ionBeam(simulations[1]->id, IonBeamMap::ionSensor));
}

TEST(ShellWindow, TheThemeSwitchFlipsTheThemeAndAsksForNewPlotsEachTime) {
    // The callback runs before the ShellApplication is built, so the shell comes up with the white
    // theme already stored and the first click has a known result.
    shellui::Shell s([](PreferenceManager& p) { p.setPlotTheme(PlotTheme::white); });
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    QToolButton* button = window->dataView()->themeSwitch();
    int reloads = 0;
    // A theme change leaves the category, simulation and map as they were, so the plot description
    // alone would not show that a redraw is due. The navigation model's reloadPlot signal carries
    // that request, and two clicks must give exactly two of them.
    QObject::connect(&window->session().navigationModel(), &NavigationModel::reloadPlot, [&] { ++reloads; });
    EXPECT_EQ(button->property("symbol").toString(), "circle.righthalf.filled");

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(s.shell->appModel().darkMode());
    EXPECT_EQ(s.preferences.plotTheme(), PlotTheme::black);
    EXPECT_EQ(button->property("symbol").toString(), "circle.lefthalf.filled");
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(s.shell->appModel().darkMode());
    EXPECT_EQ(s.preferences.plotTheme(), PlotTheme::white);
    EXPECT_EQ(button->property("symbol").toString(), "circle.righthalf.filled");
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(window->session().isModified());
}

TEST(ShellWindow, TheSettingsThemePickerShowsTheThemeTheSwitchStored) {
    shellui::Shell s([](PreferenceManager& p) { p.setPlotTheme(PlotTheme::white); });
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    QToolButton* button = s.currentWindow()->dataView()->themeSwitch();
    QTest::keyClick(container, Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* settings = s.shell->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    QComboBox* picker = settings->themeCombo();
    // The picker's wording is taken from the widget and not written out here, so the test compares
    // themes without depending on how they are labelled.
    const QString white = picker->currentText();

    // Flipped while the settings are open, and again while they are closed.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(s.preferences.plotTheme(), PlotTheme::black);
    EXPECT_NE(picker->currentText(), white);
    const QString black = picker->currentText();
    // The settings pointer is used again after this, so the test relies on close() hiding the
    // window and on the shortcut showing the same one. The second flip happens while it is hidden,
    // so the picker must catch up by the time it is shown again.
    settings->close();
    QTest::mouseClick(button, Qt::LeftButton);
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    QTest::keyClick(container, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    EXPECT_EQ(picker->currentText(), white);

    // A pick in the settings still stores its theme.
    QTest::keyClick(picker, Qt::Key_Up);
    // The black entry stands above the white one, so Up moves from white to black. This covers the
    // opposite direction to the steps above: from the picker to the stored preference.
    EXPECT_EQ(picker->currentText(), black);
    EXPECT_EQ(s.preferences.plotTheme(), PlotTheme::black);
}

TEST(ShellWindow, AnEqualPlotKeepsItsViewAndAnotherSimulationOfTheSameCaseToo) {
    // Stands in for a real plot view and counts the calls of plotChanged(), the hook a view gets
    // when it is kept and handed a different plot. It tells reuse of a view apart from the
    // building of a new one.
    struct Counting final : PlotView {
        using PlotView::PlotView;
        void plotChanged() override { ++changes; }
        int changes = 0;
    };
    int built = 0;
    // The data view's plots come from the maker it is given: here mass lines only.
    const PlotViewMaker maker = [&](const PlotFactory& plot, QWidget* parent) -> PlotView* {
        // A null result tells the data view that no view exists for this kind of plot, and it then
        // shows its EmptyDetailView, as the last check of this test expects.
        if (plot.kind != PlotFactory::Kind::massLine) return nullptr;
        ++built;
        return new Counting(plot, parent);
    };
    testsupport::TempDir dir;
    shellui::Shell s;
    DocumentWindow* window =
        shellui::startOnPlaneDocument(s, dir / "two.qnf", {SimulationParameters(), SimulationParameters()});
    ASSERT_NE(window, nullptr);
    // This is a second data view on the window's session, apart from the window's own, so that it
    // can be given the counting maker. Being declared after the shell, it is destroyed before the
    // session it refers to.
    DataView data(window->session(), s.shell->appModel(), maker);
    NavigationModel& navigation = window->session().navigationModel();
    auto* view = dynamic_cast<Counting*>(data.plotView());
    ASSERT_NE(view, nullptr);
    // The count is taken after construction, so the test does not depend on how many views were
    // built on the way up. The reload and the change of simulation must then add no view and cause
    // one plotChanged() between them.
    const int builtBefore = built;
    navigation.reload();
    navigation.setSelectedSimulationID(window->session().project().simulations()[1]->id);
    EXPECT_EQ(data.plotView(), view);
    EXPECT_EQ(built, builtBefore);
    EXPECT_EQ(view->changes, 1);
    navigation.setSelectedCategory(Category::energy);  // no view made: the empty view
    EXPECT_NE(dynamic_cast<EmptyDetailView*>(data.plotView()), nullptr);
}

TEST(ShellWindow, TheApplicationsAlertShowsOnceOnTheCurrentDocument) {
    shellui::Shell s;
    s.shell->start({});
    s.shell->documents().newDocument();
    s.shell->appModel().setAlert(AppAlert(QStringLiteral("Failed to import Quorset project"), QStringLiteral("why")));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.shell->appModel().alert(); }));
    // The alert is already cleared from the model here. The extra 20 ms give a second showing, for
    // instance by the other open document, time to turn up before the alerts are counted.
    QTest::qWait(20);
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    EXPECT_EQ(s.dialogs.alerts[0].title, "Failed to import Quorset project");
}

TEST(ShellWindow, TheMenuTreeIsTheFixtures) {
    shellui::Shell s;
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    const QString actual = menuTreeText(*container->menuBar());
    const QString fixture = QStringLiteral(CORVELIAN_FIXTURES_DIR "/shell/menu-tree.txt");
    // With the variable set to 1 the fixture is rewritten from the current menus before it is
    // read, so the comparison below then passes by construction. Such a run updates the baseline
    // and tests nothing about the tree.
    if (qEnvironmentVariableIntValue("CORVELIAN_UPDATE_BASELINES") == 1) {
        QFile out(fixture);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(actual.toUtf8());
    }
    QFile expected(fixture);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly)) << "missing " << fixture.toStdString();
    const QString wanted = QString::fromUtf8(expected.readAll());
    if (actual != wanted) {
        const QString written = QStringLiteral(CORVELIAN_BIN_DIR "/menu-tree.actual.txt");
        QFile out(written);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) out.write(actual.toUtf8());
        // ADD_FAILURE records the mismatch without leaving the test, so the About check below
        // still runs. The actual tree goes to the build directory, where it can be compared with
        // the fixture.
        ADD_FAILURE() << "the menu tree differs from " << fixture.toStdString() << "; actual tree in "
                      << written.toStdString() << " (CORVELIAN_UPDATE_BASELINES=1 rewrites the fixture)";
    }

    // "About Corvelian" shows the compiled-in credits.
    menuItem(container->menuBar(), "Help", "About Corvelian")->trigger();
    ASSERT_EQ(s.dialogs.abouts.size(), 1u);
    EXPECT_TRUE(s.dialogs.abouts[0].creditsHtml.contains("time-of-flight"));
}

TEST(ShellWindow, ClosingTheWindowAsksAboutEachModifiedDocumentAndLetsThemGo) {
    shellui::Shell s;
    s.shell->start({});
    DocumentSession& second = s.shell->documents().newDocument();
    second.markModified();
    // A weak pointer lets the test see when the document is freed, without keeping it alive as a
    // shared pointer would.
    std::weak_ptr<CorvelianDocument> document = second.document();
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    s.dialogs.saveChangesAnswers = {SaveChangesAnswer::cancel};
    // close() returns false when the window refuses to go. The unmodified document needs no
    // question and closes, the modified one asks and is cancelled, so one tab and one recorded
    // question remain.
    EXPECT_FALSE(container->close());
    EXPECT_EQ(s.dialogs.saveChangesQuestions, std::vector<QString>{"Untitled 2"});
    EXPECT_EQ(container->tabs()->count(), 1);  // the unmodified one closed, the other stays

    s.dialogs.saveChangesAnswers = {SaveChangesAnswer::dontSave};
    EXPECT_TRUE(container->close());
    // deleteLater() waits for an event loop, and none runs between here and the checks, so the
    // pending deletions are delivered by hand. Without this the window, and with it the document,
    // could still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(s.shell->containers().empty());
    EXPECT_TRUE(document.expired());
    EXPECT_TRUE(s.shell->documents().sessions().empty());
}

// File › Save (Ctrl+S) onto a disc that fills: the save alert names the
// system's reason, the file on disc stays byte for byte, nothing is left
// beside it and the document stays marked. Once the disc has room, the save
// goes through and the file keeps its permissions.
TEST(ShellWindow, ASaveOntoAFullDiscShowsTheSaveAlertAndKeepsTheFile) {
    testsupport::TempDir dir;
    const auto file = dir / "flights.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    shellui::writePlaneDocument(file, {parameters});
    // Owner read and write, group read, nothing for others. The mode is set explicitly so that the
    // last check can tell whether a successful save kept it.
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    const auto before = testsupport::readFile(file);

    shellui::Shell s;
    s.shell->start({shellui::qpath(file)});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    DocumentSession& session = s.currentWindow()->session();
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.dataModel().isIdle(); }));
    session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 42; });
    ASSERT_TRUE(session.isModified());

    // The fault is stored as a function because a ScopedWriteFault acts for as long as it lives.
    // Building it in the table would put the faults in force together, before the first save.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<platform::testing::ScopedWriteFault>()> fault;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"disc full", [] { return std::make_unique<platform::testing::ScopedWriteFault>(ENOSPC, 0); },
         "No space left on device"},
        // The whole document fits the writer's buffer: these are the bytes written last.
        {"the last bytes do not fit",
         [&] { return std::make_unique<platform::testing::ScopedWriteFault>(ENOSPC, before.size() - 100); },
         "No space left on device"},
        {"the device fails on sync",
         [] { return std::make_unique<platform::testing::ScopedWriteFault>(EIO, platform::testing::WriteStep::sync); },
         "Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below ends at the first alert in the list, so one left from the previous case
        // would end it too early.
        s.dialogs.alerts.clear();
        {
            // The named pointer keeps the fault in force until the alert has arrived. The inner
            // block then ends it, so the checks that follow and the next case work with normal
            // writes.
            const auto fault = c.fault();
            QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        }
        ASSERT_EQ(s.dialogs.alerts.size(), 1u);
        EXPECT_EQ(s.dialogs.alerts[0].title, "The document \u201Cflights\u201D could not be saved.");
        EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                  "The file \"" + shellui::qpath(file) + "\" cannot be written: " + c.reason);
        EXPECT_EQ(testsupport::readFile(file), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
        EXPECT_TRUE(session.isModified());
        EXPECT_TRUE(container->isWindowModified());
    }

    // No fault is in force now. The same session saves again, which shows that the failed attempts
    // lost neither the change nor the ability to save, and the file is reopened to find the 42 on
    // disc.
    QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
    EXPECT_EQ(
        CorvelianDocument::open(shellui::qpath(file), PreferenceManager::shared())->project().geometry().xPlanePosition,
        42);
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// Delete from the list's context menu, by mouse, each simulation in turn: the
// plot follows the selection and, with none left, the window shows the empty
// view with its reason; Edit › "Undo Delete Simulation" puts the last one
// back at its place with its ions, selected and plotted; Redo deletes it again.
TEST(ShellWindow, DeletingASimulationClearsItsPlotAndEditUndoBringsItBack) {
    testsupport::TempDir dir;
    const auto path = dir / "analysis.qnf";
    std::filesystem::copy_file(testsupport::fixturesDir() / "analysis" / "analysis.qnf", path);
    shellui::Shell s;
    s.shell->start({shellui::qpath(path)});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(container));
    DocumentWindow* window = s.currentWindow();
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); }));
    DataModel& data = window->session().dataModel();
    ASSERT_FALSE(data.simulations().empty());
    // This copy shares ownership of the simulations, so they outlive their deletion, and the later
    // comparisons test for the very same objects in the same order, not for equal copies.
    const std::vector<std::shared_ptr<Simulation>> before = data.simulations();
    const std::shared_ptr<Simulation> last = before.back();
    const std::size_t ions = last->ions().size();
    ASSERT_GT(ions, 0u);

    SimulationListView& list = *window->simulationList();
    // An ASSERT inside a lambda leaves just the lambda, which must return void for that. The size
    // check after each call is what stops the test when a row was not deleted.
    const auto deleteRow = [&](int row) {
        QWidget* viewport = list.list()->viewport();
        const QPoint at = list.list()->visualRect(list.model().index(row)).center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // sendEvent() returns once the event is handled, and the menu is then looked up as the
        // active popup. The list therefore has to open its menu without blocking, or the lines
        // below would not be reached.
        QCoreApplication::sendEvent(viewport, &request);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* remove = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == "Delete") remove = action;
        ASSERT_NE(remove, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    };
    const auto plotKind = [&] { return window->dataView()->plotView()->plot().kind; };
    // Row 0 is deleted each time, so the list shrinks from the front: with three simulations the
    // sizes are 2, 1 and 0. While one remains, the new front one must be selected and plotted.
    for (std::size_t n = before.size(); n > 0; --n) {
        deleteRow(0);
        ASSERT_EQ(data.simulations().size(), n - 1);
        if (n > 1) {
            EXPECT_EQ(window->dataView()->plotView()->plot().simulationID, data.simulations().front()->id);
        }
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return plotKind() == PlotFactory::Kind::empty; }));
    auto* reason = window->dataView()->plotView()->findChild<QLabel*>(QStringLiteral("emptyDetailReason"));
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), "No simulation selected");
    // Another category with nothing selected: still the empty view.
    window->showCategory(Category::energyDistribution);
    EXPECT_EQ(plotKind(), PlotFactory::Kind::empty);
    window->showCategory(Category::massLine);

    QAction* undo = menuItem(container->menuBar(), "Edit", "Undo");
    QAction* redo = menuItem(container->menuBar(), "Edit", "Redo");
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_EQ(undo->text(), "Undo Delete Simulation");
    undo->trigger();
    // Deletion ran from front to back, so the newest undo step holds the simulation that was last
    // in the list. Undo must bring back that same object, with as many ions as before.
    ASSERT_TRUE(testsupport::waitUntil([&] { return data.isIdle() && data.simulations().size() == 1; }));
    EXPECT_EQ(data.simulations().front(), last);
    EXPECT_EQ(last->ions().size(), ions);
    EXPECT_EQ(window->session().navigationModel().selectedSimulationID(), last->id);
    EXPECT_EQ(plotKind(), PlotFactory::Kind::massLine);
    auto* view = window->analysisView();
    ASSERT_NE(view, nullptr);
    // The plot's kind is right at once, but its data is worked out separately and arrives later.
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->model().data() != nullptr; }));

    // Every deletion is undone in turn, each simulation back at its place.
    while (undo->isEnabled() && undo->text() == "Undo Delete Simulation") {
        undo->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return data.isIdle(); }));
    }
    // Both lists are compared, because the data model and the project each give out their own and
    // the two must agree after the undo steps.
    EXPECT_EQ(data.simulations(), before);
    EXPECT_EQ(window->session().project().simulations(), before);

    EXPECT_EQ(redo->text(), "Redo Delete Simulation");
    // With the deletions undone, the next redo step is the first one made, so the simulation that
    // goes is the front one and looking up its id gives null.
    redo->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return data.simulations().size() == before.size() - 1; }));
    EXPECT_EQ(data.simulation(before.front()->id), nullptr);
}

// A keyboard user tabs from the simulation list to the theme switch, sees
// that it has the focus, and flips the theme with Space.
TEST(ShellWindow, TabReachesTheThemeSwitchWhichShowsItsFocusAndSpaceFlipsIt) {
    shellui::Shell s([](PreferenceManager& p) { p.setPlotTheme(PlotTheme::white); });
    DocumentWindow* window = startActive(s);
    ASSERT_NE(window, nullptr);
    QToolButton* button = window->dataView()->themeSwitch();
    // Taken before the list gets the focus, as the reference for the switch's normal look.
    const QImage unfocused = button->grab().toImage();
    window->simulationList()->findChild<QListView*>()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return QApplication::focusWidget() != nullptr; }));
    // The limit of eight presses ends the loop if focus gets stuck or goes round without meeting
    // the switch. The focus widget is read again for each press, since the key must go to
    // whichever widget holds it now.
    for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != button; ++tabs)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button);
    EXPECT_NE(button->grab().toImage(), unfocused) << "the focused switch looks apart";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(s.shell->appModel().darkMode());
    EXPECT_EQ(s.preferences.plotTheme(), PlotTheme::black);
}

// In a window of one document (its tab bar hidden), Tab from the category
// picker goes on round to the simulation list instead of staying put.
TEST(ShellWindow, TabFromTheCategoryPickerGoesRoundToTheSimulationList) {
    shellui::Shell s;
    DocumentWindow* window = startActive(s);
    ASSERT_NE(window, nullptr);
    QComboBox* picker = window->dataView()->categoryCombo();
    picker->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->simulationList()->list());
    // Backtab walks the same chain the other way, so the step from picker to list must be
    // reversible.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), picker);
}
