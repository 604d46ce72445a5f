// The walk of a new user through the application, on a real display (run by
// scripts/e2e.sh under xvfb-run): the application starts as the program does,
// only the file panels answer from the walk's queue, and everything else goes
// through the menus, buttons and fields a user touches. Each step leaves
// screenshots (NN-step.png) in the output folder and its time in walk.log.
//
// Environment: CORVELIAN_E2E_DIR (the output folder; required, so that the
// walk never runs on a user's own preferences: e2e.sh points XDG_CONFIG_HOME
// into it), CORVELIAN_E2E_SAMPLE (the Fly2 recording to import).

#include "Paneware/MovingHighlight.h"
#include "app/analysis/MassLine.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/shell/core/Log.h"
#include "app/shell/core/PreferenceManager.h"
#include "app/shell/core/documents/CorvelianAppModel.h"
#include "app/shell/core/documents/DocumentController.h"
#include "app/shell/core/documents/DocumentSession.h"
#include "app/shell/core/documents/NavigationModel.h"
#include "app/shell/ui/DataView.h"
#include "app/shell/ui/DocumentWindow.h"
#include "app/shell/ui/PlotViews.h"
#include "app/shell/ui/ProgressBarView.h"
#include "app/shell/ui/ShellApplication.h"
#include "app/shell/ui/TabContainer.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/SimulationListView.h"
#include "Paneware/PrimaryButton.h"
#include "corvelian/Version.h"
#include "support/FakeDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QToolButton>

#include <memory>
#include <optional>

using namespace corvelian;

namespace {

constexpr int kPatience = 60000;  // ms; the import of the large sample included

// The menu bar's item under `menu` whose text is `text` (without the "&" marks).
QAction* menuItem(QMenuBar* bar, const QString& menu, const QString& text) {
    for (QAction* top : bar->actions()) {
        if (!top->menu() || top->text().remove('&') != menu) continue;
        for (QAction* action : top->menu()->actions())
            if (action->text().remove('&') == text) return action;
    }
    return nullptr;
}

// Whether the picture is more than one flat colour.
bool hasContent(const QImage& image) {
    if (image.isNull()) return false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            if (image.pixel(x, y) != first) return true;
    return false;
}

// The six results the mass line stores on its simulation.
struct MassLineNumbers {
    float timeAtPeak = 0;
    std::vector<float> timeAt90Percent, timeAt50Percent, timeAt10Percent;
    float timeResolution = 0;
    float massResolution = 0;

    static MassLineNumbers of(const Simulation& s) {
        return {s.timeAtPeak, s.timeAt90Percent, s.timeAt50Percent, s.timeAt10Percent, s.timeResolution,
                s.massResolution};
    }
    bool operator==(const MassLineNumbers&) const = default;
};

}  // namespace

class UserWalk : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void startAndOpenTheFixture();
    void importTheSample();
    void saveCloseAndReopen();

private:
    TabContainer* container() const {
        const auto all = shell_->containers();
        return all.empty() ? nullptr : all.front();
    }
    DocumentWindow* currentWindow() const {
        TabContainer* c = container();
        return c ? c->currentDocumentWindow() : nullptr;
    }
    bool chooseMenu(const QString& menu, const QString& text) {
        TabContainer* c = container();
        QAction* action = c ? menuItem(c->menuBar(), menu, text) : nullptr;
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }
    static AnalysisView* analysisView(DocumentWindow* window) {
        return window ? qobject_cast<AnalysisView*>(window->dataView()->plotView()) : nullptr;
    }
    // Whether the window shows a computed plot of the kind for the simulation, with no busy overlay.
    static bool plotSettled(DocumentWindow* window, PlotFactory::Kind kind, const QUuid& simulation) {
        AnalysisView* view = analysisView(window);
        if (!view || view->plot().kind != kind || view->plot().simulationID != simulation) return false;
        AnalysisViewModel& model = view->model();
        return model.data() && !model.isProcessing() && !model.debouncer().isPending() &&
               !view->highlight().isActive();
    }
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kPatience); }
    static bool waitIdle(DocumentSession& session) {
        return waitUntil([&] { return session.dataModel().isIdle(); });
    }
    // Grabs the whole screen as NN-name.png; false for a blank picture.
    bool shoot(const QString& name) {
        QCoreApplication::processEvents();
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString file = out_.filePath(QStringLiteral("%1-%2.png").arg(++shots_, 2, 10, QLatin1Char('0')).arg(name));
        if (!image.save(file)) return false;
        return hasContent(image);
    }
    void log(const QString& line) {
        QFile file(out_.filePath(QStringLiteral("walk.log")));
        if (file.open(QIODevice::Append | QIODevice::Text)) QTextStream(&file) << line << '\n';
    }

    QDir out_;
    QString sample_;
    testsupport::FakeDialogs dialogs_;
    std::unique_ptr<ShellApplication> shell_;
    QElapsedTimer stepTime_;
    int shots_ = 0;
    // What the walk carries from step to step.
    DocumentSession* fixture_ = nullptr;
    QUuid imported_;
    std::optional<MassLineNumbers> importedNumbers_;
    std::vector<float> importedLineX_, importedLineY_;
};

void UserWalk::initTestCase() {
    const QByteArray dir = qgetenv("CORVELIAN_E2E_DIR");
    if (dir.isEmpty()) QFAIL("CORVELIAN_E2E_DIR is not set (run scripts/e2e.sh)");
    out_ = QDir(QString::fromLocal8Bit(dir));
    QVERIFY(out_.exists());
    QFile::remove(out_.filePath(QStringLiteral("walk.log")));
    sample_ = QString::fromLocal8Bit(qgetenv("CORVELIAN_E2E_SAMPLE"));

    // As the program starts.
    QApplication::setApplicationName(QStringLiteral("Corvelian"));
    QApplication::setOrganizationDomain(QStringLiteral("corvelian.org"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvelian::kShortVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.corvelian.Corvelian"));
    initShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")));
    PreferenceManager& preferences = PreferenceManager::shared();
    logging::followReportingLevel(preferences);
    installEditingViews(preferences, dialogs_);
    registerAnalysisViews(preferences, dialogs_);
    shell_ = std::make_unique<ShellApplication>(preferences, dialogs_);
    stepTime_.start();
}

void UserWalk::cleanup() {
    log(QStringLiteral("%1: %2 s%3")
            .arg(QString::fromLatin1(QTest::currentTestFunction()))
            .arg(stepTime_.elapsed() / 1000.0, 0, 'f', 1)
            .arg(QTest::currentTestFailed() ? QStringLiteral(" FAILED") : QString()));
    stepTime_.restart();
}

void UserWalk::cleanupTestCase() {
    shell_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// One untitled window; File › "Open..." on the analysis fixture joins it as a
// second tab and shows the plot of its first simulation.
void UserWalk::startAndOpenTheFixture() {
    shell_->start({});
    QVERIFY(waitUntil([&] { return currentWindow() != nullptr && currentWindow()->isVisible(); }));
    QCOMPARE(shell_->containers().size(), std::size_t(1));
    QCOMPARE(container()->tabs()->count(), 1);
    QVERIFY(shell_->documents().sessions().front()->isUntitled());
    QVERIFY(shoot(QStringLiteral("untitled")));

    dialogs_.openAnswers.push_back(QStringLiteral(CORVELIAN_FIXTURES_DIR "/analysis/analysis.qnf"));
    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Open...")));
    QVERIFY(waitUntil([&] { return container()->tabs()->count() == 2; }));
    QCOMPARE(shell_->containers().size(), std::size_t(1));
    DocumentWindow* window = currentWindow();
    QVERIFY(window);
    fixture_ = &window->session();
    QVERIFY(!fixture_->isUntitled());
    QVERIFY(waitIdle(*fixture_));
    const auto simulations = fixture_->dataModel().simulations();
    QVERIFY(!simulations.empty());
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, simulations.front()->id); }));
    QVERIFY(dialogs_.alerts.empty());
    QVERIFY(shoot(QStringLiteral("fixture-opened")));
}

// Import › "SimIon Fly2 Data" on the sample: the sheet filled and "Import"
// pressed; the bar on screen mid-way; the new row selected, its mass line drawn.
void UserWalk::importTheSample() {
    if (!fixture_) QSKIP("the fixture did not open");
    if (sample_.isEmpty() || !QFile::exists(sample_)) QSKIP("CORVELIAN_E2E_SAMPLE names no recording");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    auto* list = window->findChild<SimulationListView*>();
    QVERIFY(list);
    const std::size_t before = fixture_->dataModel().simulations().size();

    QVERIFY(chooseMenu(QStringLiteral("Import"), QStringLiteral("SimIon Fly2 Data")));
    QVERIFY(waitUntil([&] { return qobject_cast<Fly2ImportSheet*>(list->currentSheet()) != nullptr; }));
    auto* sheet = qobject_cast<Fly2ImportSheet*>(list->currentSheet());
    QVERIFY(waitUntil([&] { return sheet->isVisible(); }));
    dialogs_.openAnswers.push_back(sample_);
    QTest::mouseClick(sheet->folderButton(), Qt::LeftButton);
    QCOMPARE(sheet->fileField()->text(), QFileInfo(sample_).fileName());
    sheet->titleField()->selectAll();
    QTest::keyClicks(sheet->titleField(), QStringLiteral("Sample"));
    QVERIFY(shoot(QStringLiteral("import-sheet")));
    QVERIFY(sheet->importButton()->isEnabled());
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);

    // The bar mid-way, as drawn.
    bool midway = false;
    QVERIFY(waitUntil([&] {
        if (list->currentSheet() != sheet) return true;
        const double shown = sheet->progressBar()->shownFraction();
        if (shown >= 0.2 && shown <= 0.8 && sheet->showsProgress()) {
            midway = shoot(QStringLiteral("import-progress"));
            return true;
        }
        return false;
    }));
    QVERIFY2(midway, "no picture of the progress bar between 20 % and 80 %");

    QVERIFY(waitUntil([&] { return fixture_->dataModel().simulations().size() == before + 1; }));
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    const std::shared_ptr<Simulation> simulation = fixture_->dataModel().simulations().back();
    QCOMPARE(simulation->title(), QStringLiteral("Sample"));
    imported_ = simulation->id;
    QCOMPARE(fixture_->navigationModel().selectedSimulationID(), std::optional<QUuid>(imported_));
    QVERIFY(list->list()->currentItem() && list->list()->currentItem()->isSelected());
    QCOMPARE(list->row(list->list()->currentRow())->simulation()->id, imported_);
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, imported_); }));
    const auto* line = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
    QVERIFY(line && !line->x.empty());
    QVERIFY(simulation->massResolution > 0);
    importedNumbers_ = MassLineNumbers::of(*simulation);
    importedLineX_ = line->x;
    importedLineY_ = line->y;
    QVERIFY(shoot(QStringLiteral("imported-mass-line")));
}

// File › "Save As..." into walk.qnf; "Close" without a prompt; the file opened
// again through the command line's path handling shows the same numbers;
// "Quit" without a prompt.
void UserWalk::saveCloseAndReopen() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    QVERIFY(waitIdle(*fixture_));
    const QString path = out_.filePath(QStringLiteral("walk.qnf"));
    QFile::remove(path);
    dialogs_.saveAnswers.push_back(path);
    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Save As...")));
    QVERIFY(waitUntil([&] { return QFile::exists(path) && !fixture_->isModified(); }));
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    QCOMPARE(fixture_->displayName(), QStringLiteral("walk"));
    QVERIFY(waitUntil([&] { return container()->windowTitle().startsWith(QStringLiteral("walk")); }));
    QVERIFY(shoot(QStringLiteral("saved-as-walk")));
    const QUuid shownSimulation = analysisView(window) ? analysisView(window)->plot().simulationID : QUuid();

    // Nothing changed since the save: no question.
    QVERIFY(!fixture_->isModified());
    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Close")));
    QVERIFY(waitUntil([&] { return container() && container()->tabs()->count() == 1; }));
    QVERIFY2(dialogs_.saveChangesQuestions.empty(), "closing the saved document asked to save changes");
    fixture_ = nullptr;

    shell_->documents().openAtLaunch({path});
    QVERIFY(waitUntil([&] { return container()->tabs()->count() == 2; }));
    window = currentWindow();
    DocumentSession& reopened = window->session();
    QCOMPARE(reopened.displayName(), QStringLiteral("walk"));
    QVERIFY(waitIdle(reopened));
    std::shared_ptr<Simulation> simulation;
    for (const auto& s : reopened.dataModel().simulations())
        if (s->id == imported_) simulation = s;
    if (!imported_.isNull()) {
        QVERIFY2(simulation, "the imported simulation is not in the saved file");
        QVERIFY(importedNumbers_);
        QVERIFY(MassLineNumbers::of(*simulation) == *importedNumbers_);
        reopened.navigationModel().setSelectedSimulationID(imported_);
        QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, imported_); }));
        const auto* line = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
        QVERIFY(line);
        QCOMPARE(line->x, importedLineX_);
        QCOMPARE(line->y, importedLineY_);
        QVERIFY(MassLineNumbers::of(*simulation) == *importedNumbers_);
    } else {
        QVERIFY(waitUntil([&] { return analysisView(window) && analysisView(window)->model().data(); }));
        QCOMPARE(analysisView(window)->plot().simulationID, shownSimulation);
    }
    QVERIFY(shoot(QStringLiteral("reopened")));
    QVERIFY(!reopened.isModified());

    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Quit")));
    QVERIFY(waitUntil([&] { return shell_->documents().sessions().empty(); }));
    QVERIFY2(dialogs_.saveChangesQuestions.empty(), "quitting asked to save changes");
}

QTEST_MAIN(UserWalk)
#include "UserWalkTest.moc"
