#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>

#include "EditingTestSupport.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/viewmodels/SimulationDialogViewModel.h"
#include "support/ContextMenuGesture.h"
#include "support/HeldRequest.h"
#include "app/views/editing/SimulationDialog.h"

using namespace corvelian;
using editingtest::commit;
using editingtest::ListWindow;

namespace {


struct DialogFixture {
    DialogFixture() : stored(shelltest::flightSimulation("Flights")), list({stored}) {
        stored->setAccelerationVoltage(2500);
        stored->setReflectronVoltage(2600);
        stored->userTofRange = {4, 6};
        list.sheets->presentSimulationDialog(stored);
        dialog = list.sheet<SimulationDialog>();
    }
    paneware::NumberField* row(const char* name) const {
        return dialog->findChild<paneware::NumberField*>(QString::fromUtf8(name));
    }
    std::shared_ptr<Simulation> stored;
    ListWindow list;
    SimulationDialog* dialog = nullptr;
};

// The title ("Edited") and the energy grid (0.5) edited and confirmed with
// OK while `held` works in the document's queue.
void confirmEditWhileHeld(DialogFixture& f, testsupport::HeldRequest& held) {
    held.queueOn(f.list.data());
    ASSERT_TRUE(held.waitStarted());
    f.dialog->titleField()->setText(QStringLiteral("Edited"));
    emit f.dialog->titleField()->textEdited(QStringLiteral("Edited"));
    commit(f.row("Energy Grid"), QStringLiteral("0.5"));
    f.dialog->okButton()->click();
}

}  // namespace

TEST(SimulationDialog, ShowsTheSimulationsValuesWithTheirUnits) {
    DialogFixture f;
    ASSERT_NE(f.dialog, nullptr);
    EXPECT_GE(f.dialog->width(), 450);
    EXPECT_EQ(f.dialog->titleField()->text(), QStringLiteral("Flights"));
    EXPECT_EQ(f.row("Acceleration Voltage")->text(), QStringLiteral("2500 V"));
    EXPECT_EQ(f.row("Energy Grid")->text(), QStringLiteral("1.00 eV"));
    EXPECT_EQ(f.row("Azimuth Grid")->text(), QString::fromUtf8("5.00°"));
    EXPECT_EQ(f.dialog->tofStartField()->text(), QString::fromUtf8("4.000 µs"));
    EXPECT_EQ(f.dialog->tofEndField()->text(), QString::fromUtf8("6.000 µs"));
    EXPECT_EQ(f.dialog->footer()->text(),
              simulationFooterText(f.stored->timeOfFlightOf0eV, f.stored->mass));
    EXPECT_TRUE(f.dialog->footer()->text().startsWith(QStringLiteral("t: ")));
}

TEST(SimulationDialog, ReturnCyclesThroughTheSixFields) {
    DialogFixture f;
    f.dialog->titleField()->setFocus();
    QTest::keyClick(f.dialog->titleField(), Qt::Key_Return);
    EXPECT_EQ(f.dialog->focusWidget(), f.row("Acceleration Voltage"));
    f.row("Elevation Grid")->setFocus();
    QTest::keyClick(f.row("Elevation Grid"), Qt::Key_Return);
    EXPECT_EQ(f.dialog->focusWidget(), f.dialog->titleField());
}

TEST(SimulationDialog, EveryNumberRowIsOneNamedStepOfTheDialogsStack) {
    DialogFixture f;
    QUndoStack* stack = f.dialog->undoStack();
    const struct {
        const char* row;
        const char* typed;
        float (SimulationDialogViewModel::*get)() const;
        float after;
    } rows[] = {
        {"Acceleration Voltage", "3000", &SimulationDialogViewModel::accelerationVoltage, 3000},
        {"Reflectron Voltage", "3100", &SimulationDialogViewModel::reflectronVoltage, 3100},
        {"Energy Grid", "0.5", &SimulationDialogViewModel::energyStep, 0.5f},
        {"Azimuth Grid", "10", &SimulationDialogViewModel::azimuthStep, 10},
        {"Elevation Grid", "15", &SimulationDialogViewModel::elevationStep, 15},
    };
    for (const auto& r : rows) {
        paneware::NumberField* field = f.row(r.row);
        const float before = (f.dialog->model().*r.get)();
        const QString shown = field->text();
        commit(field, QString::fromLatin1(r.typed));
        EXPECT_EQ((f.dialog->model().*r.get)(), r.after) << r.row;
        EXPECT_EQ(stack->undoText(), QString::fromUtf8(r.row));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ((f.dialog->model().*r.get)(), before) << r.row;
        EXPECT_EQ(field->text(), shown) << r.row;
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ((f.dialog->model().*r.get)(), r.after) << r.row;
    }
    EXPECT_EQ(f.dialog->model().simulation()->energyStep(), 0.5f);
    // Typing in the title keeps its own undo; the title is no step of the stack.
    const int steps = stack->count();
    QTest::keyClicks(f.dialog->titleField(), QStringLiteral("X"));
    QTest::keyClick(f.dialog->titleField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.dialog->titleField()->text(), QStringLiteral("Flights"));
    EXPECT_EQ(stack->count(), steps);
    EXPECT_EQ((f.dialog->model().*rows[4].get)(), 15.0f);

    QPointer<QUndoStack> held = stack;
    f.dialog->cancelButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
    EXPECT_EQ(f.stored->energyStep(), 1.0f);
    EXPECT_EQ(f.stored->title(), QStringLiteral("Flights"));
}

TEST(SimulationDialog, AStepOfZeroAndAnInvertedTofRangeAreRefused) {
    DialogFixture f;
    auto* note = f.dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    commit(f.row("Energy Grid"), QStringLiteral("0"));
    EXPECT_EQ(f.row("Energy Grid")->text(), QStringLiteral("0"));
    EXPECT_EQ(f.dialog->model().energyStep(), 1.0f);
    EXPECT_EQ(f.dialog->undoStack()->count(), 0);
    EXPECT_EQ(note->text(), QStringLiteral("Energy Grid: “0” is refused. Takes a number above 0 eV, up to 3.4e+38 eV."));

    // The range 4 … 6 µs: an end of 2 or a start of 10 would turn it round.
    commit(f.dialog->tofEndField(), QStringLiteral("2"));
    EXPECT_EQ(f.dialog->model().tofRangeEnd(), 6.0f);
    EXPECT_EQ(note->text(), QString::fromUtf8("TOF Range end: “2” is refused. "
                                              "Takes a number above the start of the range, 4.000 µs."));
    commit(f.dialog->tofStartField(), QStringLiteral("10"));
    EXPECT_EQ(f.dialog->model().tofRangeStart(), 4.0f);
    EXPECT_EQ(f.dialog->tofStartField()->toolTip(),
              QString::fromUtf8("“10” is refused. Takes a number below the end of the range, 6.000 µs."));
    // Moved up end first, the range is taken.
    commit(f.dialog->tofEndField(), QStringLiteral("12"));
    commit(f.dialog->tofStartField(), QStringLiteral("10"));
    EXPECT_EQ(f.dialog->model().tofRangeStart(), 10.0f);
    EXPECT_EQ(f.dialog->model().tofRangeEnd(), 12.0f);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Energy Grid: ")));
    commit(f.row("Energy Grid"), QStringLiteral("0.5"));
    f.dialog->okButton()->click();
    EXPECT_EQ(f.stored->userTofRange, (std::vector<float>{10, 12}));
}

// "OK", clicked or pressed with Return, while a field holds an entry it
// refused: the dialog stays on that field, its text selected to be typed
// again, and stores nothing; the entry corrected, "OK" takes it.
TEST(SimulationDialog, OkStaysOnAnEntryTheDialogRefused) {
    for (const bool byKeyboard : {false, true}) {
        SCOPED_TRACE(byKeyboard ? "Return on OK" : "click on OK");
        DialogFixture f;
        f.dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.dialog));
        paneware::NumberField* field = f.row("Energy Grid");
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("12x"));
        if (byKeyboard) {
            // Tab leaves the field for the next; the test then tabs on to OK.
            QTest::keyClick(field, Qt::Key_Tab);
            f.dialog->okButton()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(f.dialog->okButton(), Qt::Key_Return);
        } else {
            QTest::mouseClick(f.dialog->okButton(), Qt::LeftButton);
        }
        EXPECT_TRUE(f.dialog->isVisible());
        EXPECT_EQ(f.list.sheets->currentSheet(), f.dialog);
        EXPECT_EQ(QApplication::focusWidget(), field);
        EXPECT_EQ(field->text(), QStringLiteral("12x"));
        EXPECT_EQ(field->selectedText(), QStringLiteral("12x"));
        EXPECT_EQ(f.stored->energyStep(), 1.0f);

        QTest::keyClicks(field, QStringLiteral("0.25"));
        QTest::mouseClick(f.dialog->okButton(), Qt::LeftButton);
        EXPECT_EQ(f.list.sheets->currentSheet(), nullptr);
        EXPECT_EQ(f.stored->energyStep(), 0.25f);
    }
}

// The dialog's undo and redo buttons take a step back and again by mouse,
// each named after the step it would take.
TEST(SimulationDialog, TheUndoButtonsNameTheirStepAndWorkByMouse) {
    DialogFixture f;
    QToolButton* undo = f.dialog->findChild<QToolButton*>(QStringLiteral("undoButton"));
    QToolButton* redo = f.dialog->findChild<QToolButton*>(QStringLiteral("redoButton"));
    ASSERT_NE(undo, nullptr);
    ASSERT_NE(redo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    commit(f.row("Energy Grid"), QStringLiteral("0.5"));
    commit(f.row("Acceleration Voltage"), QStringLiteral("3000"));
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo Acceleration Voltage"));
    EXPECT_EQ(undo->accessibleName(), QStringLiteral("Undo Acceleration Voltage"));

    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(f.dialog->model().accelerationVoltage(), 2500.0f);
    EXPECT_EQ(f.row("Acceleration Voltage")->text(), QStringLiteral("2500 V"));
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo Energy Grid"));
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo Acceleration Voltage"));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(f.dialog->model().energyStep(), 1.0f);
    EXPECT_FALSE(undo->isEnabled());
    QTest::mouseClick(redo, Qt::LeftButton);
    EXPECT_EQ(f.dialog->model().energyStep(), 0.5f);
    EXPECT_EQ(f.row("Energy Grid")->text(), QStringLiteral("0.50 eV"));
}

// Text pasted into a number field (Ctrl+A, Ctrl+V, Tab in it)
// and refused: the reason quotes a long paste by its start and length, so
// the note under the form stays short and the dialog, its fields and its
// buttons stay on the screen.
TEST(SimulationDialog, APastedTextThatIsRefusedIsQuotedShortAndTheDialogKeepsItsWidth) {
    DialogFixture f;
    f.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.dialog));
    auto* note = f.dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    const QRect screen = f.dialog->screen()->availableGeometry();
    const int width = f.dialog->width();
    const struct {
        const char* row;
        QString pasted;
        QString shown;  // what the field holds after the paste
        QString note;
    } cases[] = {
        // 10 MiB of digits: a line edit keeps its first 32767 characters.
        {"Energy Grid", QString(10 * 1024 * 1024, QLatin1Char('1')), QString(32767, QLatin1Char('1')),
         QString::fromUtf8("Energy Grid: “11111111111111111111111111111111…” (32767 characters) is too large. "
                           "Takes a number above 0 eV, up to 3.4e+38 eV.")},
        {"Acceleration Voltage", QStringLiteral("1,5e3"), QStringLiteral("1,5e3"),
         QString::fromUtf8("Acceleration Voltage: “1,5e3” is not a number. Decimals take a point: 1.5, not 1,5. "
                           "Takes a number from -3.4e+38 V to 3.4e+38 V.")},
        {"Azimuth Grid", QString(40, QLatin1Char('x')), QString(40, QLatin1Char('x')),
         QString::fromUtf8("Azimuth Grid: “xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx…” (40 characters) is not a number. "
                           "Takes a number above 0°, up to 3.4e+38°.")},
    };
    for (const auto& c : cases) {
        paneware::NumberField* field = f.row(c.row);
        QGuiApplication::clipboard()->setText(c.pasted);
        field->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field) << c.row;
        ASSERT_EQ(QGuiApplication::clipboard()->text().size(), c.pasted.size()) << c.row;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(field->text(), c.shown) << c.row;
        EXPECT_EQ(note->text(), c.note) << c.row;
        QCoreApplication::processEvents();
        EXPECT_EQ(f.dialog->width(), width) << c.row;
        EXPECT_TRUE(screen.contains(f.dialog->frameGeometry())) << c.row;
        // "OK" stays where a click reaches it.
        const QPoint ok = f.dialog->okButton()->mapTo(f.dialog, f.dialog->okButton()->rect().center());
        EXPECT_TRUE(f.dialog->rect().contains(ok)) << c.row;
        EXPECT_EQ(f.dialog->childAt(ok), f.dialog->okButton()) << c.row;
    }
    EXPECT_EQ(f.dialog->model().energyStep(), 1.0f);
    EXPECT_EQ(f.dialog->model().accelerationVoltage(), 2500.0f);
}

TEST(SimulationDialog, OkWithoutChangeHandsTheCopyOnAndReloadsThePlot) {
    DialogFixture f;
    QSignalSpy reloads(&f.list.navigation(), &NavigationModel::reloadPlot);
    const std::vector<float> tau = f.stored->userTauRange;
    f.dialog->okButton()->click();
    EXPECT_EQ(reloads.count(), 1);
    EXPECT_EQ(f.stored->title(), QStringLiteral("Flights"));
    EXPECT_EQ(f.stored->userTauRange, tau);
    EXPECT_EQ(f.list.sheets->currentSheet(), nullptr);
}

TEST(SimulationDialog, OkWithANewStepRecomputesJacobiansAndWeightsBeforeTheReload) {
    DialogFixture f;
    f.dialog->titleField()->setText(QStringLiteral("Edited"));
    emit f.dialog->titleField()->textEdited(QStringLiteral("Edited"));
    commit(f.row("Azimuth Grid"), QStringLiteral("10"));
    commit(f.dialog->tofEndField(), QStringLiteral("7"));
    bool computedBeforeReload = false;
    QObject::connect(&f.list.navigation(), &NavigationModel::reloadPlot, [&] {
        const auto reference = editingtest::detachedCopy(*f.stored);
        computeJacobians(*reference);
        updateWeights(*reference, f.list.project().energyDistribution());
        const IonArray ions = f.stored->ions();
        const IonArray expected = reference->ions();
        bool same = ions.size() == expected.size();
        for (std::size_t i = 0; same && i < ions.size(); ++i)
            same = ions[i].jacobian() == expected[i].jacobian() && ions[i].weight() == expected[i].weight();
        computedBeforeReload = same;
    });
    const IonArray before = editingtest::detachedCopy(*f.stored)->ions();
    f.dialog->okButton()->click();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    QCoreApplication::processEvents();
    EXPECT_TRUE(computedBeforeReload);
    EXPECT_EQ(f.stored->title(), QStringLiteral("Edited"));
    EXPECT_EQ(f.stored->azimuthStep(), 10.0f);
    EXPECT_EQ(f.stored->userTofRange, (std::vector<float>{4, 7}));
    bool changed = false;
    for (std::size_t i = 0; i < before.size(); ++i) changed = changed || before[i].jacobian() != f.stored->ions()[i].jacobian();
    EXPECT_TRUE(changed);
    EXPECT_TRUE(f.list.session->isModified());
}

// OK while the document's queue works (an analysis that reads the simulation's
// title and steps): the simulation keeps its values until that work has ended,
// the document counts as changed at once, and then the edit is applied whole.
TEST(SimulationDialog, OkWhileAnAnalysisRunsAppliesTheEditWhenItHasEnded) {
    DialogFixture f;
    testsupport::HeldRequest analysis;
    analysis.queueOn(f.list.data());
    ASSERT_TRUE(analysis.waitStarted());
    f.dialog->titleField()->setText(QStringLiteral("Edited"));
    emit f.dialog->titleField()->textEdited(QStringLiteral("Edited"));
    commit(f.row("Energy Grid"), QStringLiteral("0.5"));
    commit(f.row("Azimuth Grid"), QStringLiteral("10"));
    f.dialog->okButton()->click();
    EXPECT_EQ(f.list.sheets->currentSheet(), nullptr);
    EXPECT_TRUE(f.list.session->isModified());
    EXPECT_EQ(f.stored->title(), QStringLiteral("Flights"));
    EXPECT_EQ(f.stored->energyStep(), 1.0f);
    EXPECT_EQ(f.stored->azimuthStep(), 5.0f);

    analysis.release();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    EXPECT_EQ(f.stored->title(), QStringLiteral("Edited"));
    EXPECT_EQ(f.stored->energyStep(), 0.5f);
    EXPECT_EQ(f.stored->azimuthStep(), 10.0f);
    EXPECT_TRUE(f.list.session->isModified());
}

// An edit confirmed while an analysis runs waits for it; the dialog opened
// again from the list's menu shows that edit, and a second OK (another field)
// is applied after it: the simulation ends with both.
TEST(SimulationDialog, ReopenedWhileTheEditWaitsShowsItAndASecondEditFollowsIt) {
    DialogFixture f;
    testsupport::HeldRequest analysis;
    ASSERT_NO_FATAL_FAILURE(confirmEditWhileHeld(f, analysis));
    ASSERT_EQ(f.list.sheets->currentSheet(), nullptr);

    QListView* list = f.list.list->list();
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 0));
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy(
        [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); }, {"Edit"}));
    auto* again = f.list.sheet<SimulationDialog>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->titleField()->text(), QStringLiteral("Edited"));
    EXPECT_EQ(again->findChild<paneware::NumberField*>(QStringLiteral("Energy Grid"))->text(), QStringLiteral("0.50 eV"));
    EXPECT_EQ(again->footer()->text(), simulationFooterText(f.stored->timeOfFlightOf0eV, f.stored->mass));
    EXPECT_EQ(f.stored->title(), QStringLiteral("Flights"));

    commit(again->findChild<paneware::NumberField*>(QStringLiteral("Azimuth Grid")), QStringLiteral("10"));
    again->okButton()->click();
    analysis.release();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    EXPECT_EQ(f.stored->title(), QStringLiteral("Edited"));
    EXPECT_EQ(f.stored->energyStep(), 0.5f);
    EXPECT_EQ(f.stored->azimuthStep(), 10.0f);
}

// An edit confirmed while an analysis runs, and the simulation deleted before
// the edit's turn: undoing the deletion puts it back as edited.
TEST(SimulationDialog, AnEditWaitingWhenItsSimulationIsDeletedComesBackWithItsUndo) {
    DialogFixture f;
    QUndoStack stack;
    f.list.session->recordDeletionsOn(&stack);
    testsupport::HeldRequest analysis;
    ASSERT_NO_FATAL_FAILURE(confirmEditWhileHeld(f, analysis));
    ASSERT_TRUE(f.list.list->removeButton()->isEnabled());
    QTest::mouseClick(f.list.list->removeButton(), Qt::LeftButton);
    ASSERT_TRUE(f.list.data().simulations().empty());

    analysis.release();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    stack.undo();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    ASSERT_EQ(f.list.data().simulations().size(), 1u);
    EXPECT_EQ(f.list.data().simulations().front(), f.stored);
    EXPECT_EQ(f.stored->title(), QStringLiteral("Edited"));
    EXPECT_EQ(f.stored->energyStep(), 0.5f);
}

// A title stored longer than a one-line field takes from the keyboard is
// shown whole, and an edit of it keeps the rest.
TEST(SimulationDialog, AStoredTitlePastTheFieldsLimitIsKeptWhole) {
    const QString stored = QString(40'000, QLatin1Char('t')) + QStringLiteral("end");
    const std::shared_ptr<Simulation> simulation = shelltest::flightSimulation("Flights");
    simulation->setTitle(stored);
    ListWindow list({simulation});
    list.sheets->presentSimulationDialog(simulation);
    auto* dialog = list.sheet<SimulationDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleField()->text().size(), stored.size());
    dialog->titleField()->setFocus(Qt::MouseFocusReason);
    dialog->titleField()->home(false);
    QTest::keyClick(dialog->titleField(), Qt::Key_Delete);
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    ASSERT_EQ(list.sheets->currentSheet(), nullptr);
    EXPECT_TRUE(simulation->title() == stored.mid(1));
}

// A start of the TOF range refused for lying above the end is judged again
// when the end moves: refused with the reason naming the new end while it
// still lies above it, taken once it lies below; "OK" stores the range.
TEST(SimulationDialog, ARefusedTofStartIsJudgedAgainWhenTheEndMoves) {
    DialogFixture f;  // the range 4 … 6 µs
    f.dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.dialog));
    auto* note = f.dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    paneware::NumberField* start = f.dialog->tofStartField();
    paneware::NumberField* end = f.dialog->tofEndField();
    const auto type = [](paneware::NumberField* field, const QString& text) {
        field->setFocus(Qt::MouseFocusReason);
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    };
    type(start, QStringLiteral("10"));
    EXPECT_EQ(note->text(), QString::fromUtf8("TOF Range start: “10” is refused. "
                                              "Takes a number below the end of the range, 6.000 µs."));
    type(end, QStringLiteral("8"));
    EXPECT_EQ(f.dialog->model().tofRangeEnd(), 8.0f);
    EXPECT_EQ(start->text(), QStringLiteral("10"));
    EXPECT_EQ(start->toolTip(),
              QString::fromUtf8("“10” is refused. Takes a number below the end of the range, 8.000 µs."));
    EXPECT_EQ(note->text(), QString::fromUtf8("TOF Range start: “10” is refused. "
                                              "Takes a number below the end of the range, 8.000 µs."));
    type(end, QStringLiteral("12"));
    EXPECT_EQ(start->refusal(), QString());
    EXPECT_EQ(start->text(), QString::fromUtf8("10.000 µs"));
    EXPECT_EQ(f.dialog->model().tofRangeStart(), 10.0f);
    EXPECT_TRUE(note->isHidden());
    QTest::mouseClick(f.dialog->okButton(), Qt::LeftButton);
    EXPECT_EQ(f.list.sheets->currentSheet(), nullptr);
    EXPECT_EQ(f.stored->userTofRange, (std::vector<float>{10, 12}));
}
