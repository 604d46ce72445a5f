/*
 * Drives the editing sheets with clicks and key strokes on real widgets and checks the outcome in
 * the session, the dialogs' models and the written file. The first test carries one generated
 * recording through import, project edit, save and reopen, each stage working on the state the one
 * before left. The second opens three kinds of sheet in turn, makes a number field refuse an entry
 * and compares the layout before and after. Work that ends later is awaited before its result is
 * checked, and file panels are answered from queues filled beforehand.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include <functional>
#include <QListView>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QToolButton>

#include "EditingTestSupport.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "app/analysis/Fly2Generator.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/EnergyDistribution.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

using namespace corvelian;
using editingtest::commit;

namespace {


// Compares by exact equality, without a tolerance, so a value that comes back from the file
// slightly rounded fails. The sizes are asserted first because the loop indexes both arrays by the
// length of x. A failed ASSERT leaves only this function, at the first ion that differs; the
// calling test runs on, marked as failed.
void expectSameIons(const Simulation& a, const Simulation& b) {
    const IonArray x = a.ions();
    const IonArray y = b.ions();
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(x[i].weight(), y[i].weight()) << i;
        ASSERT_EQ(x[i].jacobian(), y[i].jacobian()) << i;
        ASSERT_EQ(x[i].launchSpeed(), y[i].launchSpeed()) << i;
        ASSERT_EQ(x[i].isHittingSensor(), y[i].isHittingSensor()) << i;
    }
}

}  // namespace

// A recording imported through the sheet, the project edited in its dialog,
// saved and read again: what was edited is what the file holds.
TEST(EditingEndToEnd, ImportEditSaveAndReopen) {
    testsupport::TempDir dir;
    shelltest::Shell shell;
    // Set before the sheet opens, because its grid fields start from the preferences.
    shell.preferences.setImportEnergyStep(1);
    shell.preferences.setImportElevationStep(30);
    shell.preferences.setImportAzimuthStep(90);
    DocumentSession& session = shell.controller.newDocument();
    session.appear();
    ASSERT_TRUE(shelltest::waitFor(session.setUpFinished()));
    QWidget window;
    // The window is the parent of both and is declared after the shell, so it is destroyed first,
    // while the preferences and dialogs they were given still exist.
    auto* sheets = new DocumentSheets(session, shell.preferences, shell.dialogs, &window);
    auto* list = new SimulationListView(session, *sheets, &window);
    window.show();

    // Import.
    fly2gen::Grid grid;
    grid.energies = 3;
    fly2gen::Setup setup;
    setup.xPlane = 150;
    const auto recordingPath = dir / "run7.fly2.dat";
    fly2gen::write(recordingPath, grid, setup);
    list->addButton()->click();
    auto* sheet = qobject_cast<Fly2ImportSheet*>(sheets->currentSheet());
    ASSERT_NE(sheet, nullptr);
    // The test's dialog service answers from this queue, so the path must be in it before the
    // click on the folder button asks for one.
    shell.dialogs.openAnswers.push_back(QString::fromStdString(recordingPath.string()));
    sheet->folderButton()->click();
    QTest::keyClicks(sheet->titleField(), QStringLiteral("Run 7"));
    sheet->importButton()->click();
    // The import runs in the background and the click returns before the simulation exists. The
    // sheet closes once the import succeeds, so its pointer must not be used from here on.
    ASSERT_TRUE(shelltest::waitUntil([&] { return session.dataModel().simulations().size() == 1; }));
    ASSERT_TRUE(shelltest::waitIdle(session));
    const std::shared_ptr<Simulation> imported = session.dataModel().simulations()[0];
    EXPECT_EQ(imported->title(), QStringLiteral("Run 7"));
    EXPECT_EQ(session.navigationModel().selectedSimulationID(), imported->id);
    EXPECT_EQ(list->model().rowCount(), 1);

    // The project dialog.
    const QDateTime created = session.project().projectGenerated;
    list->setupButton()->click();
    auto* dialog = qobject_cast<ProjectDialog*>(sheets->currentSheet());
    ASSERT_NE(dialog, nullptr);
    QLineEdit* name = dialog->generalTab()->nameField();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("End to end"));
    QDateTimeEdit* createdEdit = dialog->generalTab()->createdField();
    createdEdit->setDateTime(QDateTime(QDate(2020, 1, 2), QTime(3, 4)));
    // QDateTimeEdit sends editingFinished on Return or loss of focus, not from setDateTime(), so
    // the test emits it for the dialog to take the new date.
    emit createdEdit->editingFinished();
    EXPECT_NE(dialog->model().details().generated, created);
    // Undone inside the dialog, this edit must not reach the project: the reopened file is checked
    // against the date noted before the dialog opened.
    QTest::keyClick(createdEdit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dialog->model().details().generated, created);

    ProjectPlasmaTab* plasma = dialog->plasmaTab();
    plasma->distributionPicker()->setCurrentIndex(3);
    // setCurrentIndex() does not emit activated, which QComboBox keeps for a user's choice. Index
    // 3 is the kappa distribution, as the check on the session's project below shows.
    emit plasma->distributionPicker()->activated(3);
    commit(plasma->temperatureField(), QStringLiteral("2"));
    commit(plasma->kappaField(), QStringLiteral("2.5"));
    const ElectrodeFields& target = dialog->instrumentTab()->targetFields();
    // The two components give a length of about 0.9999925, not exactly 1. Scaling to unit length
    // would turn 0.995 into about 0.9950074, so the exact comparison below also proves that the
    // direction is kept as typed.
    commit(target.direction[0], QStringLiteral("0.995"));
    commit(target.direction[1], QStringLiteral("0.0998"));
    dialog->okButton()->click();
    ASSERT_TRUE(shelltest::waitIdle(session));
    // Events handled here can start further work, hence the second wait before the project is
    // read.
    QCoreApplication::processEvents();
    ASSERT_TRUE(shelltest::waitIdle(session));
    EXPECT_FALSE(shell.appModel.alert().has_value());
    EXPECT_EQ(session.project().projectName, QStringLiteral("End to end"));
    EXPECT_EQ(session.project().energyDistribution(), EnergyDistribution::kappa(2, 2.5f));
    EXPECT_EQ(session.project().geometry().target.direction, (std::vector<float>{0.995f, 0.0998f, 0}));
    EXPECT_TRUE(session.isModified());

    // Save As, then read the file again.
    const QString path = QString::fromStdString((dir / "edited.qnf").string());
    shell.dialogs.saveAnswers.push_back(path);
    ASSERT_TRUE(shell.controller.saveAs(session));
    ASSERT_TRUE(shelltest::waitIdle(session));
    EXPECT_FALSE(session.isModified());

    // Opened directly from the path and not through the controller, so what is compared comes from
    // the file and not from the session that still holds the project.
    const std::unique_ptr<CorvelianDocument> reopened = CorvelianDocument::open(path, PreferenceManager::shared());
    Project& again = reopened->project();
    // No session runs the set-up for this document, so the test does it before reading any value.
    again.setupProject(false, WeightingStep(&corvelian::updateWeights));
    const Project& saved = session.project();
    EXPECT_EQ(again.projectName, saved.projectName);
    EXPECT_EQ(again.projectGenerated, created);
    EXPECT_EQ(again.projectDescription, saved.projectDescription);
    EXPECT_EQ(again.spectrometerType, saved.spectrometerType);
    EXPECT_EQ(again.geometry().target, saved.geometry().target);
    EXPECT_EQ(again.geometry().ionSensor, saved.geometry().ionSensor);
    EXPECT_EQ(again.energyDistribution(), saved.energyDistribution());
    EXPECT_EQ(again.analysisSettings().tauRange, saved.analysisSettings().tauRange);
    EXPECT_EQ(again.geometry().xPlanePosition, saved.geometry().xPlanePosition);
    // An ASSERT, since the next line takes the first element.
    ASSERT_EQ(again.simulations().size(), 1u);
    const Simulation& read = *again.simulations()[0];
    EXPECT_EQ(read.id, imported->id);
    EXPECT_EQ(read.title(), imported->title());
    EXPECT_EQ(read.accelerationVoltage(), imported->accelerationVoltage());
    EXPECT_EQ(read.energyStep(), imported->energyStep());
    EXPECT_EQ(read.azimuthStep(), imported->azimuthStep());
    EXPECT_EQ(read.elevationStep(), imported->elevationStep());
    EXPECT_EQ(read.userTofRange, imported->userTofRange);
    EXPECT_EQ(read.userTauRange, imported->userTauRange);
    EXPECT_EQ(read.mass, imported->mass);
    EXPECT_EQ(read.timeOfFlightOf0eV, imported->timeOfFlightOf0eV);
    expectSameIons(read, *imported);
}

// A refusal appearing at the foot of a sheet moves nothing the user may be
// about to click: the point on "OK" (or "Import") the pointer rests on before
// the refusal still hits it after, and every field stays where it was.
TEST(EditingEndToEnd, ARefusalMovesNoControl) {
    // Every entry takes the simulation, though only the simulation dialog needs it, so that one
    // loop can run them all. A field named here must refuse 0, the entry the loop types; otherwise
    // the note stays hidden and the wait for it fails.
    const struct {
        const char* sheet;
        std::function<void(DocumentSheets&, const std::shared_ptr<Simulation>&)> present;
        const char* field;  // the object name of the field refused
    } cases[] = {
        {"project dialog", [](DocumentSheets& s, const auto&) { s.presentProjectDialog(); }, "Plasma Temperature"},
        {"simulation dialog", [](DocumentSheets& s, const auto& simulation) { s.presentSimulationDialog(simulation); },
         "Energy Grid"},
        {"import sheet", [](DocumentSheets& s, const auto&) { s.presentImportSheet(); }, "Ion Mass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::shared_ptr<Simulation> simulation = shelltest::flightSimulation("Flights");
        // A window for each case: its destructor rejects the open sheet before the next case
        // begins.
        editingtest::ListWindow w({simulation});
        c.present(*w.sheets, simulation);
        QDialog* sheet = w.sheets->currentSheet();
        ASSERT_NE(sheet, nullptr);
        // The field must be on the tab that is showing, as a hidden widget cannot take the focus
        // asserted below.
        if (auto* project = qobject_cast<ProjectDialog*>(sheet)) project->tabs()->setSelection(2);
        sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
        QCoreApplication::processEvents();  // the layout the sheet settles to once shown
        auto* field = sheet->findChild<paneware::NumberField*>(QString::fromUtf8(c.field));
        // A field without that object name is looked for by its accessible name; if several match,
        // the last one is used.
        if (field == nullptr) {
            for (auto* candidate : sheet->findChildren<paneware::NumberField*>())
                if (candidate->accessibleName() == QString::fromUtf8(c.field)) field = candidate;
        }
        ASSERT_NE(field, nullptr);
        auto* note = sheet->findChild<QLabel*>(QStringLiteral("refusalNote"));
        ASSERT_NE(note, nullptr);
        // value(0) gives null on an empty list, where at(0) would abort the run before the ASSERT.
        auto* confirm = sheet->findChildren<paneware::PrimaryButton*>().value(0);
        ASSERT_NE(confirm, nullptr);
        const QPoint aimed = confirm->mapTo(sheet, confirm->rect().center());
        // Runs parallel to controls, one rectangle for each index, in the sheet's coordinates. A
        // hidden control gets a null rectangle, which keeps the indexes in step and marks it to be
        // skipped.
        QList<QRect> places;
        const QList<QWidget*> controls = sheet->findChildren<QWidget*>();
        for (const QWidget* control : controls)
            places.append(control->isVisible() ? QRect(control->mapTo(sheet, QPoint()), control->size()) : QRect());
        const QSize size = sheet->size();

        field->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), field);
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("0"));
        // Tab moves on from the field as a user would, where commit() uses Return.
        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(testsupport::waitUntil([&] { return note->isVisible(); }));
        // Showing the note only posts a request for a new layout. Unless it is handled first, the
        // checks would see the old places and pass whatever moves.
        QCoreApplication::processEvents();

        EXPECT_EQ(sheet->size(), size);
        // childAt() returns the visible child at that point, so this fails when the button has
        // moved away and also when the note covers it.
        EXPECT_EQ(sheet->childAt(aimed), confirm);
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const QWidget* control = controls[i];
            // The note is meant to appear, and a control hidden before or after has no two places
            // to compare. For the rest, a changed size fails just like a changed position.
            if (control == note || places[i].isNull() || !control->isVisible()) continue;
            EXPECT_EQ(QRect(control->mapTo(sheet, QPoint()), control->size()), places[i])
                << control->metaObject()->className() << " " << control->objectName().toStdString() << " "
                << control->accessibleName().toStdString();
        }
    }
}
