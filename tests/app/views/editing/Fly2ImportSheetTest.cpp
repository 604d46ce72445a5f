#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QToolButton>
#include <QUndoStack>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "EditingTestSupport.h"
#include "Paneware/Colors.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/analysis/Fly2Generator.h"
#include "app/analysis/Fly2Reader.h"
#include "app/common/BackgroundWork.h"
#include "app/common/PreferenceManager.h"
#include "app/views/editing/ProgressBarView.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/EditingSupport.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "support/TestSupport.h"

using namespace corvelian;
using editingtest::commit;
using editingtest::ListWindow;

namespace {

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A small recording of analytic flights.
std::filesystem::path recording(const testsupport::TempDir& dir, const std::string& name, int energies = 2) {
    fly2gen::Grid grid;
    grid.energies = energies;
    const auto path = dir / name;
    fly2gen::write(path, grid, fly2gen::Setup());
    return path;
}

struct SheetFixture {
    SheetFixture() {
        list.shell.preferences.setImportMass(100);
        list.shell.preferences.setImportEnergyStep(1);
        list.shell.preferences.setImportElevationStep(30);
        list.shell.preferences.setImportAzimuthStep(90);
        list.sheets->presentImportSheet();
        sheet = list.sheet<Fly2ImportSheet>();
    }
    paneware::NumberField* row(const char* name) const {
        return sheet->findChild<paneware::NumberField*>(QString::fromUtf8(name));
    }
    void choose(const std::filesystem::path& path) {
        list.shell.dialogs.openAnswers.push_back(qpath(path));
        sheet->folderButton()->click();
    }
    ListWindow list;
    testsupport::TempDir dir;
    Fly2ImportSheet* sheet = nullptr;
};


}  // namespace

TEST(Fly2ImportSheet, WithoutAFileImportIsGrayAndOff) {
    SheetFixture f;
    ASSERT_NE(f.sheet, nullptr);
    EXPECT_TRUE(f.sheet->isVisible());
    EXPECT_TRUE(f.sheet->fileField()->text().isEmpty());
    EXPECT_FALSE(f.sheet->importButton()->isEnabled());
    EXPECT_EQ(f.sheet->importButton()->buttonStyle().backgroundColor, paneware::colors::gray());
    EXPECT_EQ(f.sheet->numberFields().size(), 6);
    EXPECT_EQ(f.row("Ion Mass")->text(), QStringLiteral("100u"));
    EXPECT_EQ(f.row("Energy Grid")->text(), QStringLiteral("1.00eV"));
    EXPECT_EQ(f.row("Azimuth Grid")->text(), QString::fromUtf8("90.00°"));
}

TEST(Fly2ImportSheet, ChoosingAFileShowsItsNameAndEnablesImport) {
    SheetFixture f;
    f.list.shell.dialogs.openAnswers.push_back(std::nullopt);  // cancelled panel
    f.sheet->folderButton()->click();
    EXPECT_FALSE(f.sheet->importButton()->isEnabled());
    ASSERT_EQ(f.list.shell.dialogs.openRequests.size(), 1u);
    EXPECT_EQ(f.list.shell.dialogs.openRequests[0].nameFilters, QStringList{QStringLiteral("Fly2 Recording (*.dat)")});

    f.choose(recording(f.dir, "run7.fly2.dat"));
    EXPECT_EQ(f.sheet->fileField()->text(), QStringLiteral("run7"));
    EXPECT_TRUE(f.sheet->importButton()->isEnabled());
    EXPECT_EQ(f.sheet->importButton()->buttonStyle().backgroundColor, paneware::colors::green());

    // The next sheet finds the remembered file at once.
    f.sheet->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    f.list.sheets->presentImportSheet();
    auto* again = f.list.sheet<Fly2ImportSheet>();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->fileField()->text(), QStringLiteral("run7"));
    EXPECT_TRUE(again->importButton()->isEnabled());
}

TEST(Fly2ImportSheet, ReturnWalksTheFieldsAndWrapsToTheTitle) {
    SheetFixture f;
    f.sheet->activateWindow();
    f.sheet->titleField()->setFocus();
    QTest::keyClick(f.sheet->titleField(), Qt::Key_Return);
    EXPECT_EQ(f.sheet->focusWidget(), f.row("Ion Mass"));
    f.row("Elevation Grid")->setFocus();
    QTest::keyClick(f.row("Elevation Grid"), Qt::Key_Return);
    EXPECT_EQ(f.sheet->focusWidget(), f.sheet->titleField());
}

TEST(Fly2ImportSheet, EveryNumberRowIsOneNamedStepOnTheSheetsStack) {
    SheetFixture f;
    QUndoStack* stack = f.sheet->undoStack();
    const struct {
        const char* row;
        const char* typed;
        float (Fly2ImportModel::*get)() const;
        float after;
    } rows[] = {
        {"Ion Mass", "120", &Fly2ImportModel::mass, 120},
        {"Acceleration Voltage", "3333", &Fly2ImportModel::accelerationVoltage, 3333},
        {"Reflectron Voltage", "3444", &Fly2ImportModel::reflectronVoltage, 3444},
        {"Energy Grid", "0.5", &Fly2ImportModel::energyStep, 0.5f},
        {"Azimuth Grid", "45", &Fly2ImportModel::azimuthStep, 45},
        {"Elevation Grid", "15", &Fly2ImportModel::elevationStep, 15},
    };
    for (const auto& r : rows) {
        paneware::NumberField* field = f.row(r.row);
        const float before = (f.sheet->model().*r.get)();
        commit(field, QString::fromLatin1(r.typed));
        EXPECT_EQ((f.sheet->model().*r.get)(), r.after) << r.row;
        EXPECT_EQ(stack->undoText(), QString::fromUtf8(r.row));
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ((f.sheet->model().*r.get)(), before) << r.row;
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ((f.sheet->model().*r.get)(), r.after) << r.row;
    }
    QPointer<QUndoStack> held = stack;
    f.sheet->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(held.isNull());
}

// A refused entry stays in its field, marked with the reason and what the row
// takes (tooltip and the sheet's footnote), and changes nothing, until the
// user enters a value the row takes.
TEST(Fly2ImportSheet, ARefusedEntrySaysWhyUntilItIsCorrected) {
    SheetFixture f;
    auto* note = f.sheet->findChild<QLabel*>(QStringLiteral("refusalNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());
    const struct {
        const char* row;
        const char* typed;
        const char* reason;  // the field's refusal
    } cases[] = {
        {"Ion Mass", "abc", "“abc” is not a number. Takes a number above 0u, up to 3.4e+38u."},
        {"Ion Mass", "1e400", "“1e400” is too large. Takes a number above 0u, up to 3.4e+38u."},
        {"Ion Mass", "0", "“0” is refused. Takes a number above 0u, up to 3.4e+38u."},
        {"Energy Grid", "0", "“0” is refused. Takes a number above 0eV, up to 3.4e+38eV."},
        {"Energy Grid", "-1", "“-1” is refused. Takes a number above 0eV, up to 3.4e+38eV."},
        {"Energy Grid", "nan", "“nan” is not a number. Takes a number above 0eV, up to 3.4e+38eV."},
        {"Energy Grid", "1e50", "“1e50” is refused. Takes a number above 0eV, up to 3.4e+38eV."},
        {"Acceleration Voltage", "-1e400",
         "“-1e400” is too small. Takes a number from -3.4e+38V to 3.4e+38V."},
        {"Azimuth Grid", "1e-60", "“1e-60” is refused. Takes a number above 0°, up to 3.4e+38°."},
        {"Acceleration Voltage", "1,5",
         "“1,5” is not a number. Decimals take a point: 1.5, not 1,5. Takes a number from -3.4e+38V to 3.4e+38V."},
    };
    const float mass = f.sheet->model().mass();
    const float energyStep = f.sheet->model().energyStep();
    const float voltage = f.sheet->model().accelerationVoltage();
    for (const auto& c : cases) {
        paneware::NumberField* field = f.row(c.row);
        commit(field, QString::fromUtf8(c.typed));
        const QString reason = QString::fromUtf8(c.reason);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.typed)) << c.row << " " << c.typed;
        EXPECT_EQ(field->toolTip(), reason) << c.row << " " << c.typed;
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text(), QString::fromUtf8(c.row) + QStringLiteral(": ") + reason);
    }
    EXPECT_EQ(f.sheet->model().mass(), mass);
    EXPECT_EQ(f.sheet->model().energyStep(), energyStep);
    EXPECT_EQ(f.sheet->model().accelerationVoltage(), voltage);
    EXPECT_EQ(f.sheet->undoStack()->count(), 0);

    // Corrected one after the other: the footnote goes back to the refusals
    // that still stand, and leaves with the last. A tiny step is taken and
    // shown as it is used.
    commit(f.row("Acceleration Voltage"), QStringLiteral("1.5"));
    EXPECT_EQ(f.sheet->model().accelerationVoltage(), 1.5f);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Azimuth Grid: "))) << note->text().toStdString();
    commit(f.row("Azimuth Grid"), QStringLiteral("90"));
    commit(f.row("Ion Mass"), QStringLiteral("120"));
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("Energy Grid: ")));
    commit(f.row("Energy Grid"), QStringLiteral("0.0001"));
    EXPECT_EQ(f.sheet->model().energyStep(), 0.0001f);
    EXPECT_EQ(f.row("Energy Grid")->text(), QStringLiteral("0.0001eV"));
    EXPECT_TRUE(f.row("Energy Grid")->toolTip().isEmpty());
    EXPECT_FALSE(note->isVisible());
}

TEST(Fly2ImportSheet, AnUnreadableRecordingAlertsAndKeepsTheForm) {
    SheetFixture f;
    const auto path = f.dir / "broken.dat";
    testsupport::writeFile(path, "\"Number of Ions to Fly = 1\"\n1,8,0,100,1,0,0,0,0,90,1,0,0,1\n");
    f.choose(path);
    f.sheet->titleField()->setText(QStringLiteral("Kept"));
    commit(f.row("Ion Mass"), QStringLiteral("56"));
    f.sheet->importButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !f.list.shell.dialogs.alerts.empty(); }));
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].title, QStringLiteral("Failed to import Fly2 simulation"));
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].message.value_or(""), QStringLiteral("Found unsupported message code: 8 (line 2)"));
    EXPECT_EQ(f.list.sheet<Fly2ImportSheet>(), f.sheet);
    EXPECT_FALSE(f.sheet->showsProgress());
    EXPECT_EQ(f.sheet->titleField()->text(), QStringLiteral("Kept"));
    EXPECT_EQ(f.row("Ion Mass")->text(), QStringLiteral("56u"));
    EXPECT_FALSE(f.sheet->model().alert().has_value());
    EXPECT_TRUE(f.list.data().simulations().empty());
}

// The folder button on a recording named on an older system, its name not
// UTF-8 text (Latin-1 "Maß.dat"): the panel hands over the name with U+FFFD in
// place of the bytes it cannot read; the alert says why the file cannot be
// taken instead of calling it missing, and Import stays off.
TEST(Fly2ImportSheet, ChoosingARecordingWhoseNameIsNotUtf8AlertsWhyItCannotBeRead) {
    SheetFixture f;
    std::filesystem::rename(recording(f.dir, "plain.dat"), f.dir / "Ma\xDF.dat");
    const QString shown = QFile::decodeName(QFile::encodeName(qpath(f.dir.path())) + "/Ma\xDF.dat");
    ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
    f.list.shell.dialogs.openAnswers.push_back(shown);
    f.sheet->folderButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !f.list.shell.dialogs.alerts.empty(); }));
    const QString message = f.list.shell.dialogs.alerts[0].message.value_or(QString());
    EXPECT_TRUE(message.contains(QStringLiteral("is not UTF-8 text"))) << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("does not exist"))) << message.toStdString();
    EXPECT_FALSE(f.sheet->importButton()->isEnabled());
}

// "Import" on a recording that another program cuts short while the import
// reads it: the alert says the file changed and to try again, and nothing is
// added; "Import" again once the file is whole adds the simulation.
TEST(Fly2ImportSheet, ARecordingCutShortWhileItIsReadAlertsThatItChanged) {
    SheetFixture f;
    const auto path = recording(f.dir, "changing.dat", 6);
    const std::vector<std::uint8_t> whole = testsupport::readFile(path);
    f.choose(path);
    {
        // Cut after a whole record: what is left reads as a recording of fewer ions.
        const auto cut = std::find(whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2), whole.end(),
                                   std::uint8_t('\n')) - whole.begin() + 1;
        ScopedBeforeFly2Read hook(
            [&](const std::filesystem::path&) { std::filesystem::resize_file(path, static_cast<std::uintmax_t>(cut)); });
        f.sheet->importButton()->click();
        ASSERT_TRUE(shelltest::waitUntil([&] { return !f.list.shell.dialogs.alerts.empty(); }));
    }
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].title, QStringLiteral("Failed to import Fly2 simulation"));
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].message.value_or(""),
              QStringLiteral("Failed to read simulation file: it changed while it was being read. Try again once the "
                             "program that writes it is done."));
    EXPECT_EQ(f.list.sheet<Fly2ImportSheet>(), f.sheet);
    EXPECT_TRUE(f.list.data().simulations().empty());

    testsupport::writeFile(path, whole);
    f.sheet->importButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return f.list.data().simulations().size() == 1; }));
    EXPECT_EQ(f.list.data().simulations()[0]->numberOfIons(), 6 * 4 * 4 + 1);
    EXPECT_EQ(f.list.shell.dialogs.alerts.size(), 1u);
}

// A recording deleted while it is imported: the alert says it went, not that it changed.
TEST(Fly2ImportSheet, ARecordingDeletedWhileItIsReadAlertsThatItWent) {
    SheetFixture f;
    const auto path = recording(f.dir, "going.dat", 6);
    f.choose(path);
    {
        ScopedBeforeFly2Read hook([&](const std::filesystem::path&) { std::filesystem::remove(path); });
        QTest::mouseClick(f.sheet->importButton(), Qt::LeftButton);
        ASSERT_TRUE(shelltest::waitUntil([&] { return !f.list.shell.dialogs.alerts.empty(); }));
    }
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].title, QStringLiteral("Failed to import Fly2 simulation"));
    EXPECT_EQ(f.list.shell.dialogs.alerts[0].message.value_or(""),
              QStringLiteral("Failed to read simulation file: it was deleted or moved away while it was being read."));
    EXPECT_EQ(f.list.sheet<Fly2ImportSheet>(), f.sheet);
    EXPECT_TRUE(f.list.data().simulations().empty());
}

// "Import" clicked while a field holds an entry it refused starts no import
// with the value before it: the sheet stays on that field, its text selected
// to be typed again; the entry corrected, the import takes it.
TEST(Fly2ImportSheet, ImportStaysOnAnEntryTheSheetRefused) {
    SheetFixture f;
    f.choose(recording(f.dir, "run8.fly2.dat"));
    f.sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet));
    paneware::NumberField* mass = f.row("Ion Mass");
    QTest::mouseClick(mass, Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), mass);
    mass->selectAll();
    QTest::keyClicks(mass, QStringLiteral("12x"));
    QTest::mouseClick(f.sheet->importButton(), Qt::LeftButton);
    EXPECT_FALSE(f.sheet->model().isImporting());
    EXPECT_FALSE(f.sheet->showsProgress());
    EXPECT_EQ(f.list.sheets->currentSheet(), f.sheet);
    EXPECT_EQ(QApplication::focusWidget(), mass);
    EXPECT_EQ(mass->selectedText(), QStringLiteral("12x"));

    QTest::keyClicks(mass, QStringLiteral("40"));
    QTest::mouseClick(f.sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(shelltest::waitUntil([&] { return f.list.data().simulations().size() == 1; }));
    // The sheet's values are kept for the next import; the recording's own mass goes into the simulation.
    EXPECT_EQ(f.list.shell.preferences.importMass(), 40.0f);
}

TEST(Fly2ImportSheet, ImportShowsProgressThenAddsAndSelectsTheSimulation) {
    SheetFixture f;
    f.choose(recording(f.dir, "run7.fly2.dat", 6));
    f.sheet->titleField()->setText(QStringLiteral("Run 7"));
    f.sheet->model().setTitle(QStringLiteral("Run 7"));
    QPointer<Fly2ImportSheet> sheet = f.sheet;
    bool progressShown = false;
    QObject::connect(&f.sheet->model(), &Fly2ImportModel::isImportingChanged, [&] {
        if (sheet && sheet->model().isImporting())
            progressShown = sheet->showsProgress() && !sheet->importButton()->isEnabled() &&
                            sheet->progressLabel()->text() == QStringLiteral("0%");
    });
    f.sheet->importButton()->click();
    EXPECT_TRUE(progressShown);
    ASSERT_TRUE(shelltest::waitUntil([&] { return f.list.data().simulations().size() == 1; }));
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    const auto& added = f.list.data().simulations()[0];
    EXPECT_EQ(added->title(), QStringLiteral("Run 7"));
    EXPECT_EQ(f.list.navigation().selectedSimulationID(), added->id);
    EXPECT_EQ(f.list.list->model().rowCount(), 1);
    EXPECT_TRUE(f.list.session->isModified());
}

// While an import waits at 150 of 400 ions, the label beside the bar says 38%.
TEST(Fly2ImportSheet, TheProgressLabelSaysTheShareDoneInWholePercent) {
    SheetFixture f;
    f.choose(recording(f.dir, "run7.fly2.dat", 40));
    f.sheet->model().holdImportAt(0.3);
    QSignalSpy held(&f.sheet->model(), &Fly2ImportModel::importHeld);
    f.sheet->importButton()->click();
    ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));
    const double shown = f.sheet->model().importProgress();
    ASSERT_GT(shown, 0.0);
    EXPECT_TRUE(f.sheet->showsProgress());
    EXPECT_EQ(f.sheet->progressLabel()->text(), importProgressText(shown));
    EXPECT_EQ(f.sheet->progressLabel()->text(), f.sheet->model().importProgressLabel());
    f.sheet->cancelButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([] { return leftWorkCount() == 0; }));
}

// Cancel clicked while a large recording imports: the sheet says it was
// cancelled and closes while the importing thread is still held at a progress
// value, so the click waited for no thread. The thread's end comes
// afterwards, its pool is let go, and the document has no new simulation and
// no change.
TEST(Fly2ImportSheet, CancelClickedDuringTheImportReturnsAtOnceAndAddsNothing) {
    SheetFixture f;
    f.choose(recording(f.dir, "big.dat", 40));
    QPointer<Fly2ImportSheet> sheet = f.sheet;
    // The importing thread stops in its first progress value until let go.
    struct Hold {
        QSemaphore reached, go;
        std::atomic<bool> armed{true};
    };
    auto hold = std::make_shared<Hold>();
    QObject::connect(
        &f.sheet->model(), &Fly2ImportModel::progress, &f.sheet->model(),
        [hold](double) {
            if (!hold->armed.exchange(false)) return;
            hold->reached.release();
            hold->go.acquire();
        },
        Qt::DirectConnection);
    const auto letGo = qScopeGuard([hold] {
        hold->armed = false;
        hold->go.release();
    });
    QSignalSpy finished(f.sheet, &QDialog::finished);
    QTest::mouseClick(f.sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(f.sheet->model().isImporting());
    ASSERT_TRUE(hold->reached.tryAcquire(1, testsupport::kPatienceMilliseconds));

    QTest::mouseClick(f.sheet->cancelButton(), Qt::LeftButton);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
    EXPECT_FALSE(f.sheet->isVisible());
    EXPECT_FALSE(f.sheet->model().isImporting());
    EXPECT_TRUE(f.sheet->model().hasImportWork());  // its thread is still held

    hold->go.release();
    ASSERT_TRUE(shelltest::waitUntil([&] { return sheet.isNull() && leftWorkCount() == 0; }));
    EXPECT_EQ(f.list.sheets->currentSheet(), nullptr);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    EXPECT_TRUE(f.list.data().simulations().empty());
    EXPECT_FALSE(f.list.session->isModified());
    EXPECT_TRUE(f.list.shell.dialogs.alerts.empty());
}

// Escape (or the window's close) during an import is Cancel: an import that
// ends before the closed sheet has gone adds nothing either.
TEST(Fly2ImportSheet, EscapeDuringTheImportStopsItAndAddsNothing) {
    SheetFixture f;
    f.choose(recording(f.dir, "big.dat", 40));
    QPointer<Fly2ImportModel> model = &f.sheet->model();
    bool held = false;
    QObject::connect(model, &Fly2ImportModel::importHeld, [&] { held = true; });
    model->holdImportAt(0.5);
    f.sheet->importButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return held; }));
    QTest::keyClick(f.sheet, Qt::Key_Escape);
    EXPECT_FALSE(f.sheet->isVisible());
    // The import goes on to its end while the closed sheet still waits for
    // its deletion (events are handled, the deferred deletion not yet).
    model->releaseImport();
    for (int turn = 0; model && model->hasImportWork() && turn < 100000; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(model && !model->hasImportWork());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(shelltest::waitIdle(*f.list.session));
    EXPECT_TRUE(f.list.data().simulations().empty());
    EXPECT_FALSE(f.list.session->isModified());
    EXPECT_TRUE(f.list.shell.dialogs.alerts.empty());
}

// The import takes the sheet's values at its start: while it runs, the
// sheet's Undo and Redo (buttons and keys) change nothing, so the simulation
// records the voltage the sheet shows, and the next sheet starts from it.
TEST(Fly2ImportSheet, UndoAndRedoWaitWhileTheImportRuns) {
    SheetFixture f;
    f.choose(recording(f.dir, "run7.fly2.dat", 40));
    paneware::NumberField* voltage = f.row("Acceleration Voltage");
    commit(voltage, QStringLiteral("3333"));
    commit(voltage, QStringLiteral("3444"));
    QTest::keyClick(voltage, Qt::Key_Z, Qt::ControlModifier);  // one step to undo, one to redo
    ASSERT_EQ(f.sheet->model().accelerationVoltage(), 3333.0f);
    QToolButton* undo = f.sheet->findChild<QToolButton*>(QStringLiteral("undoButton"));
    QToolButton* redo = f.sheet->findChild<QToolButton*>(QStringLiteral("redoButton"));
    ASSERT_TRUE(undo && redo && undo->isEnabled() && redo->isEnabled());
    QSignalSpy held(&f.sheet->model(), &Fly2ImportModel::importHeld);
    f.sheet->model().holdImportAt(0.3);
    f.sheet->importButton()->click();
    ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    QTest::mouseClick(redo, Qt::LeftButton);
    QWidget* focus = f.sheet->focusWidget() ? f.sheet->focusWidget() : f.sheet;
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(focus, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(f.sheet->model().accelerationVoltage(), 3333.0f);
    EXPECT_EQ(voltage->text(), QStringLiteral("3333V"));
    f.sheet->model().releaseImport();
    ASSERT_TRUE(shelltest::waitUntil([&] { return f.list.data().simulations().size() == 1; }));
    EXPECT_EQ(f.list.data().simulations()[0]->accelerationVoltage(), 3333.0f);
    EXPECT_EQ(f.list.shell.preferences.importAccelerationVoltage(), 3333.0f);
}

// "Import" again after a failed import: the progress starts from 0, not from
// the failed import's last value.
TEST(Fly2ImportSheet, ImportAgainAfterAFailureStartsTheProgressFrom0) {
    SheetFixture f;
    // Read a long way, then refused.
    const auto path = recording(f.dir, "broken.dat", 40);
    {
        std::ofstream out(path, std::ios::app);
        out << "1,8,0,100,1,0,0,0,0,90,1,0,0,1\n";
    }
    f.choose(path);
    f.sheet->importButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !f.list.shell.dialogs.alerts.empty(); }));
    ASSERT_GT(f.sheet->model().importProgress(), 0.5);
    ASSERT_FALSE(f.sheet->showsProgress());
    QStringList labels;
    std::vector<int> bars;
    QObject::connect(&f.sheet->model(), &Fly2ImportModel::isImportingChanged, f.sheet, [&] {
        if (!f.sheet->model().isImporting()) return;
        labels << f.sheet->progressLabel()->text();
        bars.push_back(static_cast<int>(std::lround(f.sheet->progressBar()->shownFraction() * 100)));
    });
    f.sheet->importButton()->click();
    ASSERT_TRUE(shelltest::waitUntil([&] { return f.list.shell.dialogs.alerts.size() == 2; }));
    EXPECT_EQ(labels, QStringList{QStringLiteral("0%")});
    EXPECT_EQ(bars, std::vector<int>{0});  // the bar drawn from 0, not moving back from the last value
}

// Typing into the file field chooses no file (Import reads the recording the
// folder button chose, or stays off without one): the foot of the sheet says
// so while the field shows a name of the user's, until a recording is chosen
// or the field shows the chosen one's name again.
TEST(Fly2ImportSheet, ANameTypedIntoTheFileFieldSaysThatItChoosesNoFile) {
    const struct {
        const char* name;
        bool chosenBefore;
        QString note;
    } cases[] = {
        {"no recording chosen", false,
         QStringLiteral("Typing a name chooses no file: choose the Fly2 recording with the folder button.")},
        {"a recording chosen", true,
         QStringLiteral("Typing a name chooses no file: Import reads \u201Crun7\u201D, chosen before. Choose "
                        "another recording with the folder button.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture f;
        ASSERT_NE(f.sheet, nullptr);
        f.sheet->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.sheet));
        if (c.chosenBefore) f.choose(recording(f.dir, "run7.fly2.dat"));
        const auto* note = f.sheet->findChild<QLabel*>(QStringLiteral("refusalNote"));
        ASSERT_NE(note, nullptr);
        QLineEdit* field = f.sheet->fileField();
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString((f.dir / "run8.fly2.dat").string()));
        QTest::keyClick(field, Qt::Key_Tab);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text().toStdString(), c.note.toStdString());
        EXPECT_EQ(f.sheet->importButton()->isEnabled(), c.chosenBefore);

        // Typed back to the chosen name, the field names the file Import reads.
        if (c.chosenBefore) {
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("run7"));
            EXPECT_TRUE(note->isHidden());
            QTest::keyClicks(field, QStringLiteral("x"));
            EXPECT_TRUE(note->isVisible());
        }
        f.choose(recording(f.dir, "run9.fly2.dat"));
        EXPECT_EQ(field->text(), QStringLiteral("run9"));
        EXPECT_TRUE(note->isHidden());
        EXPECT_TRUE(f.sheet->importButton()->isEnabled());
    }
}
