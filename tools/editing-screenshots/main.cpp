// editing-screenshots OUT_DIR: renders the editing views (simulation list,
// its context menu, the Fly2 import sheet idle and importing, the project
// dialog's four pages, the simulation dialog) in a light and a dark palette to
// PNG files, for a person to look at. Run it under xvfb-run.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <cstdio>
#include <filesystem>

#include "Paneware/DarkPalette.h"
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/TabBarView.h"
#include "Tessel/FileWriting.h"
#include "app/analysis/Fly2Generator.h"
#include "app/analysis/ImportPipeline.h"
#include "app/common/DialogService.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/EnergyDistribution.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/shell/DocumentWindow.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/ProjectViewModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/SimulationListView.h"

using namespace corvelian;

namespace {

// Answers every panel with the file given, and writes alerts to standard error.
class ScriptedDialogs final : public DialogService {
public:
    // Read at the moment a panel is opened, so it must be set before the sheet's chooseFile is
    // called.
    QString file;
    std::optional<QString> openFile(const FileDialogOptions&, QWidget*) override { return file; }
    std::optional<QString> chooseDirectory(const FileDialogOptions&, QWidget*) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogOptions&, QWidget*) override { return std::nullopt; }
    SaveChangesAnswer askToSaveChanges(const QString&, QWidget*) override { return SaveChangesAnswer::cancel; }
    RecoveryAnswer askToRecover(const QString&, QWidget*) override { return RecoveryAnswer::discard; }
    void showAlert(const AppAlert& alert, QWidget*) override {
        std::fprintf(stderr, "alert: %s\n", alert.title.toUtf8().constData());
    }
    void showMessage(const QString&, const QString&, QWidget*) override {}
    void showAbout(const AboutContent&, QWidget*) override {}
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()>, QWidget*) override { return nullptr; }
    void showUpdateOffer(UpdateOfferModel&, QWidget*) override {}
    void showUpdateNotice(const UpdateNotice&, QWidget*) override {}
};

// Handles events at least once, even for 0 milliseconds, because the test follows the body.
void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < milliseconds);
}

// Tests the condition before handling events, so one that already holds returns at once. Returns
// false once the limit has passed with the condition still unmet. The condition is called
// repeatedly and should be cheap.
bool waitFor(const std::function<bool()>& condition, int milliseconds = 30000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Types the text into the field and finishes the entry, as Return does.
void enter(paneware::NumberField* field, const QString& text) {
    // setText on a line edit clears the modified flag and does not emit editingFinished, so the
    // flag is set after it and the signal is emitted by hand, last.
    field->setText(text);
    field->setModified(true);
    emit field->editingFinished();
}

void save(QWidget* widget, const QString& folder, const QString& name) {
    // A sheet may close while its picture waits (an import that ends).
    const QPointer<QWidget> shown = widget;
    // Time for layout, painting and messages to settle. Since events run here, the widget may be
    // destroyed meanwhile, and the raw pointer may be used again only after the check below.
    runEventsFor(250);
    if (shown.isNull()) {
        std::fprintf(stderr, "%s closed before its picture was taken\n", name.toUtf8().constData());
        return;
    }
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    tessel::writeImage(widget->grab().toImage(), path);
    std::printf("%s\n", path.toUtf8().constData());
}

// Takes the pictures of one theme; the caller sets the palette first. The small recording fills
// the simulation list, and the large one keeps an import running long enough to be photographed.
// Returns 1 if that import ends too early, otherwise 0.
int shoot(const QString& folder, const std::filesystem::path& small, const std::filesystem::path& large) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    // The angle steps of 10 equal those of the grid that main generates, and the values agree with
    // the parameters given to the two simulations below.
    preferences.setImportEnergyStep(1);
    preferences.setImportElevationStep(10);
    preferences.setImportAzimuthStep(10);
    preferences.setImportAccelerationVoltage(2500);
    preferences.setImportReflectronVoltage(2600);
    // Declared before the window that receives it by reference, and so destroyed after it. The
    // same holds for preferences, appModel and session.
    ScriptedDialogs dialogs;
    CorvelianAppModel appModel(preferences);

    auto document = std::make_shared<CorvelianDocument>(preferences);
    document->project().projectName = QStringLiteral("Drift Tube 300");
    document->project().projectDescription = QStringLiteral("Linear time-of-flight tube, 300 mm.");
    // The recordings' target at the origin facing +x, the sensor plane at x = 300 mm.
    document->project().modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
        // Points along -x, back towards the target 300 mm away.
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {300, 0, 0}, {-1, 0, 0}, 15);
    });
    DocumentSession session(document, appModel, QString(), QStringLiteral("Drift Tube 300"));
    session.appear();
    // The session finishes its setting up through the event loop, so events must run before
    // simulations are added.
    waitFor([&] { return session.setUpFinished().isFinished(); });

    // The second title is longer than the list is wide: it shows elided.
    const char* titles[] = {"Drift 2.5 kV", "Drift 3 kV with the reflectron tuned for heavy fragments"};
    for (const char* title : titles) {
        SimulationParameters parameters;
        parameters.title = QString::fromLatin1(title);
        parameters.accelerationVoltage = 2500;
        parameters.reflectronVoltage = 2600;
        parameters.energyStep = 1;
        parameters.azimuthStep = 10;
        parameters.elevationStep = 10;
        parameters.userTofRange = {4, 8};
        parameters.userTauRange = {0.9f, 1.1f};
        auto simulation = std::make_shared<Simulation>(parameters);
        // Reads the recording into the simulation directly, without the sheet; the data model
        // receives it afterwards, already filled.
        importFly2Simulation(*simulation, small,
                             ImportContext{document->sharedProject(), document->project().geometry().target});
        session.dataModel().importSimulation(simulation);
    }
    // Both simulations must have arrived before the code below indexes entries 0 and 1.
    waitFor([&] { return session.dataModel().isIdle() && session.dataModel().simulations().size() == 2; });
    session.navigationModel().setSelectedSimulationID(session.dataModel().simulations()[0]->id);

    DocumentWindow window(session, appModel, preferences, dialogs);
    window.resize(900, 560);
    window.show();
    SimulationListView* list = window.simulationList();
    DocumentSheets& sheets = window.sheets();
    save(&window, folder, QStringLiteral("window"));
    save(list, folder, QStringLiteral("list"));

    QMenu* menu = list->makeContextMenu(session.dataModel().simulations()[1], list);
    // popup returns at once, whereas exec would block in its own event loop and the picture could
    // not be taken.
    menu->popup(list->mapToGlobal(QPoint(40, 40)));
    save(menu, folder, QStringLiteral("context-menu"));
    menu->close();
    delete menu;

    // The scripted dialog answers with this path when chooseFile asks for a file.
    dialogs.file = QString::fromStdString(large.string());
    sheets.presentImportSheet();
    auto* sheet = qobject_cast<Fly2ImportSheet*>(sheets.currentSheet());
    sheet->chooseFile();
    // QLineEdit::setText emits no textEdited, the signal for typing, so the title is given to the
    // model as well as to the field.
    sheet->titleField()->setText(QStringLiteral("Drift 2.8 kV"));
    sheet->model().setTitle(QStringLiteral("Drift 2.8 kV"));
    save(sheet, folder, QStringLiteral("import-sheet"));
    // An entry the sheet refuses, and one it takes (an undo step).
    enter(sheet->numberFields()[0], QStringLiteral("120"));
    enter(sheet->numberFields()[3], QStringLiteral("0"));
    save(sheet, folder, QStringLiteral("import-sheet-refused"));
    // Replaces the 0 just entered in the same field before the import is started.
    enter(sheet->numberFields()[3], QStringLiteral("1"));
    // The sheet may close and be deleted when the import ends, so its life is tracked while events
    // run.
    QPointer<Fly2ImportSheet> importing = sheet;
    sheet->importButton()->click();
    // Stops at 40 % progress or when the sheet is gone. The null test comes first, so the model of
    // a deleted sheet is not touched.
    waitFor([&] { return importing.isNull() || importing->model().importProgress() >= 0.4; });
    if (importing.isNull()) {
        std::fprintf(stderr, "the import ended before 40 %%\n");
        return 1;
    }
    save(sheet, folder, QStringLiteral("import-sheet-progress"));
    // Tested again because save ran events for 250 ms, in which the import may have ended and
    // closed the sheet.
    if (!importing.isNull()) importing->cancelButton()->click();
    runEventsFor(200);

    // Indexed by tab number, so the order must match that of the dialog's tabs.
    const char* pages[] = {"project-general", "project-instrument", "project-plasma", "project-simulation"};
    for (int page = 0; page < 4; ++page) {
        // A new dialog is opened for each page, so an entry refused on one page does not appear in
        // the next picture.
        sheets.presentProjectDialog();
        auto* dialog = qobject_cast<ProjectDialog*>(sheets.currentSheet());
        dialog->tabs()->setSelection(page);
        if (page == 2) {
            // Chosen as the user does, so the picker names the distribution shown.
            QComboBox* picker = dialog->plasmaTab()->distributionPicker();
            // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so
            // the signal is emitted separately.
            picker->setCurrentIndex(3);
            emit picker->activated(3);
        }
        save(dialog, folder, QString::fromLatin1(pages[page]));
        if (page == 2) {
            enter(dialog->plasmaTab()->temperatureField(), QStringLiteral("-1"));
            save(dialog, folder, QStringLiteral("project-plasma-refused"));
        } else if (page == 3) {
            enter(dialog->simulationTab()->tauEndField(), QStringLiteral("0.8"));
            save(dialog, folder, QStringLiteral("project-simulation-refused"));
        }
        // Closes the dialog without accepting it; the wait lets it go before the next sheet is
        // presented.
        dialog->reject();
        runEventsFor(100);
    }

    {
        // A document holding a kappa the field would refuse if typed.
        const EnergyDistribution stored = document->project().energyDistribution();
        document->project().setEnergyDistribution(EnergyDistribution::kappa(2, 1.2f));
        sheets.presentProjectDialog();
        auto* dialog = qobject_cast<ProjectDialog*>(sheets.currentSheet());
        dialog->tabs()->setSelection(2);
        save(dialog, folder, QStringLiteral("project-plasma-stored-refused"));
        dialog->reject();
        runEventsFor(100);
        document->project().setEnergyDistribution(stored);
    }

    sheets.presentSimulationDialog(session.dataModel().simulations()[0]);
    auto* dialog = qobject_cast<SimulationDialog*>(sheets.currentSheet());
    save(dialog, folder, QStringLiteral("simulation-dialog"));
    enter(dialog->numberFields()[2], QStringLiteral("0.5"));
    // The simulations were given a time-of-flight range of 4 to 8, so an end of 2 lies below its
    // start.
    enter(dialog->tofEndField(), QStringLiteral("2"));
    save(dialog, folder, QStringLiteral("simulation-dialog-refused"));
    dialog->reject();
    runEventsFor(100);
    // Lets running work end before the session and window are destroyed on return.
    waitFor([&] { return session.dataModel().isIdle(); });
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Tested after QApplication is constructed, since that removes the options Qt knows from argc
    // and argv: "-platform offscreen OUT_DIR" still leaves an argc of 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: editing-screenshots OUT_DIR\n");
        return 2;
    }
    try {
        const QString out = QString::fromLocal8Bit(argv[1]);
        // The generated recordings lie in a subfolder of OUT_DIR, beside the theme folders.
        const std::filesystem::path scratch = std::filesystem::path(out.toStdString()) / "recordings";
        std::filesystem::create_directories(scratch);
        fly2gen::Grid grid;
        grid.energies = 4;
        grid.elevationStep = 10;
        grid.azimuthStep = 10;
        fly2gen::Setup setup;
        setup.xPlane = 150;
        fly2gen::write(scratch / "small.dat", grid, setup);
        // The same grid with 6000 energies instead of 4 makes a recording with 1500 times as many
        // energies, whose import lasts long enough to be caught at 40 %.
        grid.energies = 6000;
        fly2gen::write(scratch / "large.fly2.dat", grid, setup);

        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        // Read from the style before the loop replaces the application's palette.
        const QPalette light = QApplication::style()->standardPalette();
        int status = 0;
        for (const auto& [theme, palette] :
             {std::pair{QStringLiteral("light"), light}, std::pair{QStringLiteral("dark"), paneware::darkPalette()}}) {
            QApplication::setPalette(palette);
            const QString folder = out + QLatin1Char('/') + theme;
            QDir().mkpath(folder);
            // The larger status is kept, so a 1 from the light theme survives a 0 from the dark
            // one, and the dark pictures are still made.
            status = std::max(status, shoot(folder, scratch / "small.dat", scratch / "large.fly2.dat"));
        }
        // Both themes read the same recordings, so they are removed after the loop and not inside
        // it.
        std::filesystem::remove_all(scratch);
        return status;
    } catch (const std::exception& error) {
        // A folder that cannot be written, a recording that cannot be made.
        std::fprintf(stderr, "editing-screenshots: %s\n", error.what());
        return 1;
    }
}
