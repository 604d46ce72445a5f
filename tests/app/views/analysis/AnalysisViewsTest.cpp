#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/plotting/EnergyPlot.h"
#include "app/plotting/IonBeamPlot.h"
#include "app/plotting/MassLinePlot.h"
#include "app/plotting/PlasmaDistributionPlot.h"
#include "app/plotting/PlotHostView.h"
#include "app/plotting/PlotTextItem.h"
#include "app/plotting/ScatterPlot.h"
#include "app/common/PreferenceStore.h"
#include "app/documents/DocumentSession.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"
#include "app/views/analysis/AnalysisViews.h"
#include "Paneware/MovingHighlight.h"
#include "platform/WriteFaults.h"
#include "ShellTestSupport.h"
#include "support/ContextMenuGesture.h"
#include "support/HeldPipe.h"

#include <limits>
#include <gtest/gtest.h>

#include <QApplication>
#include <qcustomplot.h>
#include <QContextMenuEvent>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <memory>

namespace {

using namespace corvelian;
using calcora::DenoisingFilter;

constexpr QSize kViewSize{640, 400};

// A document window's models over the analysis fixture, set up and idle;
// the project is "Run7" and its first simulation "A" (renamed: the document
// is modified), or as the file has them (not modified).
struct Window {
    shelltest::Shell shell;
    DocumentSession* session = nullptr;
    std::shared_ptr<Simulation> simulation;

    explicit Window(bool renamed = true,
                    const std::filesystem::path& path = testsupport::fixturesDir() / "analysis" / "analysis.qnf") {
        session = shell.controller.open(shelltest::qpath(path));
        if (session == nullptr) return;
        if (!session->hasAppeared()) session->appear();
        shelltest::waitFor(session->setUpFinished());
        shelltest::waitIdle(*session);
        if (!session->dataModel().simulations().empty()) simulation = session->dataModel().simulations().front();
        if (!renamed) return;
        session->project().projectName = QStringLiteral("Run7");
        if (simulation) simulation->setTitle(QStringLiteral("A"));
    }

    AnalysisViewContext context() { return AnalysisViewContext{*session, shell.preferences, shell.dialogs}; }

    template <class View>
    std::unique_ptr<View> view(const PlotFactory& plot) {
        auto made = std::make_unique<View>(plot, context());
        made->resize(kViewSize);
        made->show();
        QCoreApplication::processEvents();
        return made;
    }
};

// Runs every waiting request and waits until nothing computes.
bool settle(AnalysisViewModel& model) {
    model.debouncer().flush();
    return shelltest::waitUntil([&] { return !model.isProcessing() && !model.debouncer().isPending(); });
}

#define REQUIRE_WINDOW(window)                                                 \
    ASSERT_NE((window).session, nullptr) << "the analysis fixture did not open"; \
    ASSERT_NE((window).simulation, nullptr)

TEST(AnalysisViewModel, RequestsWithin50msStartOneComputation) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    AnalysisViewModel& model = view->model();
    ASSERT_TRUE(settle(model));  // the view's own first request
    const auto before = model.computationCount();
    for (int i = 0; i < 20; ++i)
        model.presentPlot();
    EXPECT_EQ(model.computationCount(), before);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.computationCount(), before + 1);
    ASSERT_NE(model.data(), nullptr);
    EXPECT_NE(dynamic_cast<const MassLinePlotData*>(model.data().get()), nullptr);
    // The published line stored its results on the simulation.
    EXPECT_GT(window.simulation->massResolution, 0);
    EXPECT_FALSE(view->highlight().isActive());
}

TEST(AnalysisViewModel, ReloadComputesAtOnceAndOnlyTheLatestRequestIsShown) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    AnalysisViewModel& model = view->model();
    ASSERT_TRUE(settle(model));
    const auto shown = model.data();
    ASSERT_NE(shown, nullptr);

    emit window.simulation->reload();
    EXPECT_EQ(model.computationCount(), 2);  // no debounce
    EXPECT_TRUE(model.isProcessing());
    EXPECT_TRUE(view->highlight().isActive());
    EXPECT_EQ(model.data(), shown);  // the plot stays until the new result

    QSignalSpy published(&model, &AnalysisViewModel::dataChanged);
    model.update();  // while busy: kept, run after
    model.update();  // the latest wins; one pending
    EXPECT_EQ(model.computationCount(), 2);
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.computationCount(), 3);
    EXPECT_EQ(published.count(), 1);  // the stale result never showed
    EXPECT_NE(model.data(), shown);
    EXPECT_FALSE(view->highlight().isActive());
}

TEST(MassLineViewModel, OnlyMenuChoicesWriteTheFilter) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    auto project = std::make_shared<Project>(preferences);
    project->processingFilter = DenoisingFilter::smooth(5);
    MassLineViewModel model(preferences, dialogs);
    model.configure(project);
    EXPECT_EQ(model.filterIndex(), 1);
    EXPECT_EQ(project->processingFilter, DenoisingFilter::smooth(5));  // taken over, not written
    model.setupSubscriptions();
    EXPECT_EQ(project->processingFilter, DenoisingFilter::smooth(5));

    QSignalSpy edited(&model, &AnalysisViewModel::documentEdited);
    const std::pair<int, DenoisingFilter> choices[] = {
        {2, DenoisingFilter::lee(3)}, {1, DenoisingFilter::smooth(2)}, {0, DenoisingFilter::none()}};
    for (const auto& [index, filter] : choices) {
        model.setFilterIndex(index);
        EXPECT_EQ(project->processingFilter, filter) << index;
        EXPECT_TRUE(model.debouncer().isPending());
        model.debouncer().cancel();
    }
    EXPECT_EQ(edited.count(), 3);  // the project's filter changes without an announcement of its own
    model.setModelSensorResponse(true);
    EXPECT_TRUE(project->analysisSettings().modelSensorResponse);

    auto other = std::make_shared<Project>(preferences);
    other->processingFilter = DenoisingFilter::median(3);
    model.configure(other);
    EXPECT_EQ(model.filterIndex(), 0);
    EXPECT_EQ(other->processingFilter, DenoisingFilter::median(3));
}

TEST(AnalysisViewModel, ColourCodeOfTheIonBeamStartsTheNextMassLine) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    IonBeamViewModel beam(preferences, dialogs);
    EXPECT_EQ(beam.colorCode(), ColorCode::ionDensity);
    beam.setColorCode(ColorCode::azimuth);
    EXPECT_EQ(storedColorCode(preferences), ColorCode::azimuth);
    MassLineViewModel line(preferences, dialogs);
    EXPECT_EQ(line.colorCode(), ColorCode::azimuth);
    line.setColorCode(ColorCode::ionEnergy);
    EXPECT_EQ(IonBeamViewModel(preferences, dialogs).colorCode(), ColorCode::ionEnergy);
}

TEST(AnalysisViewModel, DefaultNames) {
    Window window;
    REQUIRE_WINDOW(window);
    const QUuid id = window.simulation->id;
    auto line = window.view<MassLineView>(PlotFactory::massLine(id));
    auto energy = window.view<EnergyView>(PlotFactory::energy(id));
    auto plasma = window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(id));
    auto beam = window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::xPlane));
    auto sensor = window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor));
    EXPECT_EQ(line->model().pdfFileName(), "Run7_A_line");
    EXPECT_EQ(energy->model().pdfFileName(), "Run7_energy");
    EXPECT_EQ(plasma->model().pdfFileName(), "Run7_A_plasma");
    EXPECT_EQ(beam->model().pdfFileName(), "Run7_A_x-Plane");
    EXPECT_EQ(sensor->model().pdfFileName(), "Run7_A_Ion Sensor");

    // Without its simulation (another id), or without a plane.
    auto lost = window.view<MassLineView>(PlotFactory::massLine(QUuid::createUuid()));
    EXPECT_EQ(lost->model().pdfFileName(), "Untitled");
    IonBeamViewModel planeless(window.shell.preferences, window.shell.dialogs);
    planeless.setProject(window.session->dataModel().project());
    planeless.setSimulation(window.simulation);
    EXPECT_EQ(planeless.pdfFileName(), "Untitled");
    planeless.update();
    EXPECT_EQ(planeless.data(), nullptr);
    EXPECT_EQ(planeless.computationCount(), 0);
}

TEST(AnalysisViewModel, DeletedSimulationEmptiesThePlotAndDoesNotExport) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<IonBeamView>(PlotFactory::ionBeam(window.simulation->id, IonBeamMap::ionSensor));
    AnalysisViewModel& model = view->model();
    ASSERT_TRUE(settle(model));
    ASSERT_NE(model.data(), nullptr);

    const QUuid id = window.simulation->id;
    window.simulation.reset();
    window.session->dataModel().deleteSimulation(id);
    ASSERT_TRUE(shelltest::waitIdle(*window.session));
    emit window.session->navigationModel().reloadPlot();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(model.data(), nullptr);
    EXPECT_EQ(view->dataPlot().plotData(), nullptr);
    EXPECT_EQ(view->dataPlot().theme(), PlotTheme::black);

    window.shell.dialogs.saveAnswers.push_back(QStringLiteral("/tmp/never.pdf"));
    model.exportPlotPDF();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.shell.dialogs.saveRequests.empty());
}

// An export of a mass line that no ion reaches (the menus offer none, a
// script may ask) writes a whole one-page PDF of the empty figure, white,
// saying why, as the screen does, and tells so.
TEST(AnalysisView, AnExportOfAnEmptyMassLineWritesTheEmptyFigureSayingWhy) {
    Window window;
    REQUIRE_WINDOW(window);
    window.session->project().modifyGeometry([](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {5000, 5000, 5000}, {1, 0, 0}, 1);
    });
    emit window.session->project().sensorDefinitionDidChange();
    ASSERT_TRUE(shelltest::waitIdle(*window.session));
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    AnalysisViewModel& model = view->model();
    ASSERT_TRUE(settle(model));
    ASSERT_EQ(model.data(), nullptr);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("empty.pdf"));
    QSignalSpy finished(&model, &AnalysisViewModel::exportFinished);
    window.shell.dialogs.saveAnswers.push_back(path);
    model.exportPlotPDF();
    ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(finished.front().at(0).toString(), path);
    EXPECT_TRUE(finished.front().at(1).toBool());
    EXPECT_FALSE(model.alert());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_TRUE(bytes.trimmed().endsWith("%%EOF"));
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext is not installed";
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(20000));
    EXPECT_EQ(text.exitCode(), 0);
    const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    EXPECT_TRUE(words.contains(emptyReasons::noIonOnSensor)) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("Time of Flight"))) << words.toStdString();
}

TEST(AnalysisView, ExportAsksWhereWithTheDefaultName) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(window.simulation->id));
    ASSERT_TRUE(settle(view->model()));
    QSignalSpy finished(&view->model(), &AnalysisViewModel::exportFinished);
    view->exportPdf();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.saveRequests.empty(); }));
    const FileDialogOptions& asked = window.shell.dialogs.saveRequests.front();
    EXPECT_EQ(asked.proposedName, "Run7_A_plasma.pdf");
    EXPECT_EQ(asked.defaultSuffix, "pdf");
    // Cancelled: no export runs, nothing is written, nothing said.
    ASSERT_TRUE(shelltest::waitUntil([] { return AnalysisViewModel::exportsRunning() == 0; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(view->model().alert());
}

// Names typed with a "/" or at great length propose one file the panel's
// folder can hold, not a path into other folders.
TEST(AnalysisView, ExportProposesOneFileForAnyNames) {
    Window window;
    REQUIRE_WINDOW(window);
    window.session->project().projectName = QString(300, QLatin1Char('R'));
    window.simulation->setTitle(QStringLiteral("../A/B"));
    auto view = window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(window.simulation->id));
    ASSERT_TRUE(settle(view->model()));
    view->exportPdf();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.saveRequests.empty(); }));
    EXPECT_EQ(window.shell.dialogs.saveRequests.front().proposedName,
              QString(251, QLatin1Char('R')) + QStringLiteral(".pdf"));
    window.shell.dialogs.saveRequests.clear();

    window.session->project().projectName = QStringLiteral("Run7");
    view->exportPdf();
    ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.saveRequests.empty(); }));
    EXPECT_EQ(window.shell.dialogs.saveRequests.front().proposedName, "Run7_..-A-B_plasma.pdf");
    ASSERT_TRUE(shelltest::waitUntil([] { return AnalysisViewModel::exportsRunning() == 0; }));
}

TEST(AnalysisView, UnwritableFolderRaisesTheAlert) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    AnalysisViewModel& model = view->model();
    ASSERT_TRUE(settle(model));
    const auto shown = model.data();
    QSignalSpy finished(&model, &AnalysisViewModel::exportFinished);
    window.shell.dialogs.saveAnswers.push_back(QStringLiteral("/nonexistent-folder/sub/plot.pdf"));
    model.exportPlotPDF();
    ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(finished.front().at(1).toBool());
    // The view shows the alert and clears it.
    ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.alerts.empty(); }));
    EXPECT_EQ(window.shell.dialogs.alerts.front().title, "Failed to write PDF");
    EXPECT_TRUE(window.shell.dialogs.alerts.front().message.value_or("").contains("nonexistent-folder"));
    EXPECT_FALSE(model.alert());
    EXPECT_EQ(model.data(), shown);
    EXPECT_FALSE(model.isProcessing());
}

// "Export as PDF..." from the plot's context menu onto a disc that fills: the
// alert "Failed to write PDF" names the system's reason, the page that was
// there stays byte for byte and nothing is left beside it.
TEST(AnalysisView, AnExportOntoAFullDiscRaisesTheAlertAndKeepsTheOldPage) {
    using platform::testing::ScopedWriteFault;
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    ASSERT_TRUE(settle(view->model()));
    testsupport::TempDir dir;
    const auto page = dir / "plot.pdf";
    QSignalSpy finished(&view->model(), &AnalysisViewModel::exportFinished);

    // The user's gesture: a right click on the plot, then the menu's item.
    const auto exportFromTheContextMenu = [&] {
        window.shell.dialogs.saveAnswers.push_back(shelltest::qpath(page));
        ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*view, QPoint(100, 100)); },
                                                        {"Export as PDF..."}));
    };

    // A page written with room to spare: its size, and the old page for the failures.
    exportFromTheContextMenu();
    ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; }));
    ASSERT_TRUE(finished.back().at(1).toBool());
    const std::vector<std::uint8_t> before = testsupport::readFile(page);
    ASSERT_GT(before.size(), 200u);

    struct Case {
        const char* name;
        std::uint64_t afterBytes;
    };
    for (const Case& c : {Case{"full from the start", 0}, Case{"the last bytes do not fit", before.size() - 100}}) {
        SCOPED_TRACE(c.name);
        finished.clear();
        window.shell.dialogs.alerts.clear();
        {
            const ScopedWriteFault full(ENOSPC, c.afterBytes);
            exportFromTheContextMenu();
            ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; }));
        }
        EXPECT_FALSE(finished.front().at(1).toBool());
        ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.alerts.empty(); }));
        EXPECT_EQ(window.shell.dialogs.alerts.front().title, "Failed to write PDF");
        EXPECT_EQ(window.shell.dialogs.alerts.front().message.value_or(""),
                  "The file \"" + shelltest::qpath(page) + "\" cannot be written: No space left on device");
        EXPECT_EQ(testsupport::readFile(page), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
}

// Making an exported page safe on disk can take long on a busy machine: the
// window goes on answering meanwhile, and the page is told written once it is.
TEST(AnalysisView, AnExportWritesItsFileWhileTheWindowGoesOnAnswering) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    ASSERT_TRUE(settle(view->model()));
    testsupport::TempDir dir;
    const auto page = dir / "plot.pdf";
    QSignalSpy finished(&view->model(), &AnalysisViewModel::exportFinished);

    // The write waits, before its file takes the name, until the test lets it
    // go (or a few seconds have passed, should it hold the window itself).
    QSemaphore letGo;
    std::atomic<bool> writing = false;
    std::atomic<QThread*> writer = nullptr;
    const platform::testing::ScopedBeforeRename held([&] {
        writer = QThread::currentThread();
        writing = true;
        letGo.tryAcquire(1, 5000);
    });
    window.shell.dialogs.saveAnswers.push_back(shelltest::qpath(page));
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*view, QPoint(100, 100)); },
                                                    {"Export as PDF..."}));
    ASSERT_TRUE(shelltest::waitUntil([&] { return writing.load(); }));
    EXPECT_NE(writer.load(), QCoreApplication::instance()->thread());
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_TRUE(shelltest::waitUntil([&] { return answered; })) << "the window answers while the file is written";
    EXPECT_EQ(finished.count(), 0) << "not told written before it is";

    letGo.release();
    ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; }));
    EXPECT_TRUE(finished.front().at(1).toBool());
    EXPECT_GT(testsupport::readFile(page).size(), 200u);
    EXPECT_TRUE(window.shell.dialogs.alerts.empty());
}

// "Export as PDF..." onto a named pipe (or a link to one), or into a folder
// whose name the panel could not read (Latin-1, from an older system): the
// alert says why, and the page neither waits for a reader (the window frozen)
// nor goes into the pipe or into a file of another name as if written.
TEST(AnalysisView, AnExportOntoAPipeOrAnUnreadableNameIsRefused) {
    Window window;
    REQUIRE_WINDOW(window);
    auto view = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    ASSERT_TRUE(settle(view->model()));
    testsupport::TempDir dir;
    testsupport::HeldPipe pipe(dir / "pipe.pdf");
    ASSERT_TRUE(pipe.isOpen());
    std::filesystem::create_symlink(dir / "pipe.pdf", dir / "link.pdf");
    const std::string latin1 = "Gr\xF6\xDF" "e";
    std::filesystem::create_directory(dir / latin1);
    const QString inLatin1 =
        QFile::decodeName(QFile::encodeName(shelltest::qpath(dir.path())) + '/' + QByteArray::fromStdString(latin1)) +
        QStringLiteral("/plot.pdf");
    QSignalSpy finished(&view->model(), &AnalysisViewModel::exportFinished);

    struct Case {
        const char* name;
        QString answer;
        QString message;
    };
    const Case cases[] = {
        {"pipe", shelltest::qpath(dir / "pipe.pdf"),
         QStringLiteral("\u201Cpipe.pdf\u201D is a pipe, not a file. Choose another name.")},
        {"link to the pipe", shelltest::qpath(dir / "link.pdf"),
         QStringLiteral("\u201Clink.pdf\u201D is a pipe, not a file. Choose another name.")},
        {"Latin-1 folder", inLatin1,
         QStringLiteral("The name of the file \"%1\" (or of a folder on its way) is not UTF-8 text, so nothing can "
                        "be written under it. Choose another name or folder.")
             .arg(inLatin1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.shell.dialogs.alerts.clear();
        window.shell.dialogs.saveAnswers.push_back(c.answer);
        ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*view, QPoint(100, 100)); },
                                                        {"Export as PDF..."}));
        ASSERT_TRUE(shelltest::waitUntil([&] { return !window.shell.dialogs.alerts.empty(); }));
        EXPECT_EQ(window.shell.dialogs.alerts.front().title, "Failed to write PDF");
        EXPECT_EQ(window.shell.dialogs.alerts.front().message.value_or(""), c.message);
        ASSERT_TRUE(shelltest::waitUntil([] { return AnalysisViewModel::exportsRunning() == 0; }));
        EXPECT_EQ(finished.count(), 0);
        EXPECT_TRUE(pipe.take().empty()) << "the page went into the pipe";
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
        EXPECT_TRUE(std::filesystem::is_empty(dir / latin1));
    }
}

// The gestures that open a plot's context menu: a right click on the widget
// under the pointer, the Menu key and Shift+F10 to the focused plot (a left
// click gives it the focus).
struct MenuGesture {
    const char* name;
    std::function<void(AnalysisView&, QPoint)> make;
};

// A key to the widget that has the focus once a left click on the plot gave it.
void keyToFocusedPlot(AnalysisView& view, QPoint at, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    view.activateWindow();  // a closed menu may leave no window active
    if (!QTest::qWaitForWindowActive(&view)) return;
    QWidget* under = view.childAt(at);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(&view, at));
    QWidget* focus = QApplication::focusWidget();
    EXPECT_EQ(focus, &view.host()) << (focus ? focus->metaObject()->className() : "none") << " " << (focus ? focus->objectName().toStdString() : "") << " under " << under->metaObject()->className();
    if (focus != nullptr) QTest::keyClick(focus, key, modifiers);
}

const MenuGesture kMenuGestures[] = {
    {"right click", [](AnalysisView& view, QPoint at) { testsupport::rightClick(view, at); }},
    {"Menu key", [](AnalysisView& view, QPoint at) { keyToFocusedPlot(view, at, Qt::Key_Menu); }},
    {"Shift+F10", [](AnalysisView& view, QPoint at) { keyToFocusedPlot(view, at, Qt::Key_F10, Qt::ShiftModifier); }},
};

const QStringList kColorCodes{"Ion Density",       "Ion Energy",        "Time-of-Flight", "Initial Speed (X)",
                              "Initial Speed (Y)", "Initial Speed (Z)", "Azimuth",        "Elevation"};

// Every gesture on every plot opens the plot's menu with its items: at the
// pointer for a click, over the plot for a key. The temperature dependence has none.
TEST(AnalysisView, EveryGestureOpensThePlotsContextMenu) {
    Window window(false);
    REQUIRE_WINDOW(window);
    const QUuid id = window.simulation->id;
    struct Case {
        const char* name;
        std::unique_ptr<AnalysisView> view;
        QStringList items;
    };
    std::vector<Case> cases;
    cases.push_back({"mass line", window.view<MassLineView>(PlotFactory::massLine(id)),
                     {"Color Code", "-", "Model Sensor Response", "Filter", "-", "Export as PDF..."}});
    cases.push_back({"energy distribution", window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(id)),
                     {"Export as PDF..."}});
    cases.push_back({"ion beam", window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor)),
                     {"Color Code", "-", "Export as PDF..."}});
    cases.push_back({"temperature dependence", window.view<EnergyView>(PlotFactory::energy(id)), {}});
    for (Case& c : cases) {
        AnalysisView& view = *c.view;
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view)) << c.name;
        ASSERT_TRUE(settle(view.model())) << c.name;
        EXPECT_FALSE(view.model().emptyReason().has_value()) << c.name;  // the fixture's ions reach the sensor
        const QPoint at(view.width() / 3, view.height() / 2);
        ASSERT_NE(view.childAt(at), nullptr) << c.name;
        for (const MenuGesture& gesture : kMenuGestures) {
            SCOPED_TRACE(std::string(c.name) + ", " + gesture.name);
            const auto opened = testsupport::menuOpenedBy([&] { gesture.make(view, at); });
            if (c.items.isEmpty()) {
                EXPECT_FALSE(opened.has_value());
                continue;
            }
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(opened->name, "plotContextMenu");
            EXPECT_EQ(opened->items, c.items);
            const bool byKey = std::string(gesture.name) != "right click";
            EXPECT_EQ(opened->at, view.host().mapToGlobal(byKey ? view.host().rect().center() : at));
            if (c.items.contains("Color Code")) {
                EXPECT_EQ(opened->submenus["Color Code"], kColorCodes);
            }
            if (c.items.contains("Filter")) {
                EXPECT_EQ(opened->submenus["Filter"], (QStringList{"None", "Smooth", "Lee"}));
                EXPECT_TRUE(opened->checked.contains("None"));
        ASSERT_TRUE(shelltest::waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
            }
        }
    }
}

// Tab reaches the plot (whose Menu key and Shift+F10 open its menu) and the
// user sees it: a ring in the accent colour along its edges, gone again when
// Tab moves on.
TEST(AnalysisView, TabToThePlotShowsItsFocus) {
    Window window(false);
    REQUIRE_WINDOW(window);
    QWidget box;
    auto* layout = new QVBoxLayout(&box);
    auto* before = new QLineEdit(&box);
    layout->addWidget(before);
    auto view = std::make_unique<MassLineView>(PlotFactory::massLine(window.simulation->id), window.context());
    layout->addWidget(view.get());
    box.resize(kViewSize);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    ASSERT_TRUE(settle(view->model()));
    before->setFocus();
    ASSERT_TRUE(shelltest::waitUntil([&] { return before->hasFocus(); }));

    const auto ringShows = [&] {
        const QImage shot = view->host().grab().toImage();
        const QColor accent = view->palette().color(QPalette::Highlight);
        const int y = shot.height() / 2;
        return shot.pixelColor(0, y) == accent && shot.pixelColor(shot.width() - 1, y) == accent;
    };
    EXPECT_FALSE(ringShows());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &view->host());
    EXPECT_TRUE(ringShows());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), before);
    EXPECT_FALSE(ringShows());
    layout->removeWidget(view.get());
    view->setParent(nullptr);
}

// "Export as PDF..." can be chosen only where it writes a page: a view
// without its simulation (never there, or deleted), or whose plot has no data
// to draw (a mass line no ion reaches), offers it greyed out, by every gesture.
TEST(AnalysisView, ExportInTheMenuOnlyWhereThereIsAPlotToWrite) {
    Window window(false);
    REQUIRE_WINDOW(window);
    const QUuid id = window.simulation->id;
    const QUuid gone = QUuid::createUuid();
    Window away(false);
    REQUIRE_WINDOW(away);
    away.session->project().modifyGeometry([](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {5000, 5000, 5000}, {1, 0, 0}, 1);
    });
    emit away.session->project().sensorDefinitionDidChange();
    ASSERT_TRUE(shelltest::waitIdle(*away.session));
    const QUuid missed = away.simulation->id;
    struct Case {
        const char* name;
        std::unique_ptr<AnalysisView> view;
        bool canExport;
    };
    std::vector<Case> cases;
    cases.push_back({"mass line", window.view<MassLineView>(PlotFactory::massLine(id)), true});
    cases.push_back({"mass line, no simulation", window.view<MassLineView>(PlotFactory::massLine(gone)), false});
    cases.push_back({"energy distribution, no simulation",
                     window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(gone)), false});
    cases.push_back({"ion beam", window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::zPlane)), true});
    cases.push_back({"ion beam, no simulation",
                     window.view<IonBeamView>(PlotFactory::ionBeam(gone, IonBeamMap::zPlane)), false});
    cases.push_back({"mass line, empty plot", away.view<MassLineView>(PlotFactory::massLine(missed)), false});
    // A map with no ion on it still draws its axes and says why: that page is written.
    cases.push_back({"ion sensor, no ion on it",
                     away.view<IonBeamView>(PlotFactory::ionBeam(missed, IonBeamMap::ionSensor)), true});
    for (Case& c : cases) {
        AnalysisView& view = *c.view;
        view.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&view)) << c.name;
        ASSERT_TRUE(settle(view.model())) << c.name;
        EXPECT_EQ(view.canExportPdf(), c.canExport) << c.name;
        const QPoint at(view.width() / 3, view.height() / 2);
        for (const MenuGesture& gesture : kMenuGestures) {
            SCOPED_TRACE(std::string(c.name) + ", " + gesture.name);
            const auto opened = testsupport::menuOpenedBy([&] { gesture.make(view, at); });
            ASSERT_TRUE(opened.has_value());
            ASSERT_TRUE(opened->items.contains("Export as PDF..."));
            EXPECT_EQ(opened->disabled.contains("Export as PDF..."), !c.canExport);
            EXPECT_EQ(opened->disabled.size(), c.canExport ? 0 : 1);  // the settings stay open to change
        }
    }
}

// A right click opens the plot's menu and returns at once, the menu standing
// open: no event loop of the menu's own holds the gesture (nor a test, nor an
// alert due meanwhile). Closed, the menu is gone.
TEST(AnalysisView, TheContextMenuStaysOpenWithoutHoldingTheGesture) {
    Window window(false);
    REQUIRE_WINDOW(window);
    auto view = window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(window.simulation->id));
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    ASSERT_TRUE(settle(view->model()));
    // A menu that holds the gesture in a loop of its own is noted and closed from inside it.
    bool heldTheGesture = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&heldTheGesture] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            heldTheGesture = true;
            menu->close();
        }
    });
    poll.start();
    testsupport::rightClick(*view, QPoint(view->width() / 3, view->height() / 2));
    poll.stop();
    EXPECT_FALSE(heldTheGesture);
    const QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_FALSE(menu.isNull());
    EXPECT_EQ(menu->objectName(), QStringLiteral("plotContextMenu"));
    EXPECT_EQ(testsupport::itemTexts(*menu), QStringList{QStringLiteral("Export as PDF...")});
    menu->close();
    EXPECT_TRUE(shelltest::waitUntil([&menu] { return menu.isNull(); }));
}

// The colour bar of a coloured map opens the map's menu too; the items chosen
// by mouse reach the view model and the document.
TEST(AnalysisView, MenuChoicesByMouseReachTheModelAndTheDocument) {
    Window window(false);
    REQUIRE_WINDOW(window);
    const QUuid id = window.simulation->id;
    auto line = window.view<MassLineView>(PlotFactory::massLine(id));
    line->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(line.get()));
    ASSERT_TRUE(settle(line->model()));
    const QPoint at(line->width() / 3, line->height() / 2);
    EXPECT_FALSE(window.session->isModified());
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*line, at); }, {"Filter", "Lee"}));
    EXPECT_EQ(line->model().filterIndex(), 2);
    EXPECT_EQ(window.session->project().processingFilter, DenoisingFilter::lee(3));
    EXPECT_TRUE(window.session->isModified());
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*line, at); },
                                                    {"Color Code", "Ion Energy"}));
    EXPECT_EQ(line->model().colorCode(), ColorCode::ionEnergy);
    ASSERT_TRUE(settle(line->model()));
    QWidget* bar = line->host().findChild<QWidget*>(QStringLiteral("colorbarView"));
    ASSERT_NE(bar, nullptr) << "an energy colour code shows its colour bar";
    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy(
        [&] { testsupport::rightClick(*line, bar->mapTo(line.get(), bar->rect().center())); }, {"Model Sensor Response"}));
    EXPECT_TRUE(line->model().modelSensorResponse());

    auto beam = window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor));
    ASSERT_TRUE(settle(beam->model()));
    QWidget* beamBar = beam->host().findChild<QWidget*>(QStringLiteral("colorbarView"));
    ASSERT_NE(beamBar, nullptr);
    const auto opened = testsupport::menuOpenedBy(
        [&] { testsupport::rightClick(*beam, beamBar->mapTo(beam.get(), beamBar->rect().center())); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->checked.contains("Ion Energy"));  // the colour code the mass line stored

    // Another plane reaches the same view: the same model, the new plane.
    AnalysisViewModel* before = &beam->model();
    beam->setPlot(PlotFactory::ionBeam(id, IonBeamMap::zPlane));
    EXPECT_EQ(&beam->model(), before);
    EXPECT_EQ(beam->model().map(), IonBeamMap::zPlane);
    EXPECT_TRUE(beam->model().debouncer().isPending());
}

// A document may store a filter the menu has no row for (a median or a
// wavelet): the menu shows "None" checked, and choosing "None" turns the
// stored filter off and computes the line anew.
TEST(AnalysisView, NoneInTheFilterMenuTurnsOffAStoredFilterOfNoRow) {
    for (const DenoisingFilter& stored : {DenoisingFilter::median(3), DenoisingFilter::wavelet(calcora::WlWaveletType::haar, 2)}) {
        Window window(false);
        REQUIRE_WINDOW(window);
        window.session->project().processingFilter = stored;  // as the document was read
        auto line = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
        line->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(line.get()));
        ASSERT_TRUE(settle(line->model()));
        const QPoint at(line->width() / 3, line->height() / 2);
        EXPECT_EQ(line->model().filterIndex(), 0);  // the row the menu checks
        const auto computed = line->model().computationCount();

        ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*line, at); }, {"Filter", "None"}));
        EXPECT_EQ(window.session->project().processingFilter, DenoisingFilter::none());
        EXPECT_TRUE(window.session->isModified());
        ASSERT_TRUE(settle(line->model()));
        EXPECT_GT(line->model().computationCount(), computed);
    }
}

// Each view's page: the size of the plot on screen, white while the screen is
// black, its titles as text.
TEST(AnalysisView, PdfPagesAreWhiteAndOfTheViewSize) {
    Window window;
    REQUIRE_WINDOW(window);
    window.shell.preferences.setPlotTheme(PlotTheme::black);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QUuid id = window.simulation->id;
    struct Case {
        std::unique_ptr<AnalysisView> view;
        QString title;
    };
    std::vector<Case> cases;
    cases.push_back({window.view<MassLineView>(PlotFactory::massLine(id)), "Time of Flight"});
    cases.push_back({window.view<EnergyView>(PlotFactory::energy(id)), "Temperature"});
    cases.push_back({window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(id)), "Energy"});
    cases.push_back({window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor)), "Ion Sensor"});
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) GTEST_SKIP() << "pdfinfo is not installed";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        AnalysisView& view = *cases[i].view;
        ASSERT_TRUE(settle(view.model()));
        ASSERT_NE(view.model().data(), nullptr) << i;
        const QString path = folder.filePath(QStringLiteral("page%1.pdf").arg(i));
        QSignalSpy finished(&view.model(), &AnalysisViewModel::exportFinished);
        window.shell.dialogs.saveAnswers.push_back(path);
        view.model().exportPlotPDF();
        ASSERT_TRUE(shelltest::waitUntil([&] { return finished.count() == 1; })) << i;
        ASSERT_TRUE(finished.front().at(1).toBool()) << i;
        EXPECT_EQ(view.dataPlot().theme(), PlotTheme::black) << i;  // the screen keeps its theme

        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {path});
        ASSERT_TRUE(info.waitForFinished(20000));
        const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
        const QSize plotSize = view.host().plotView()->size();
        EXPECT_TRUE(infoText.contains(QStringLiteral("Page size:       %1 x %2 pts").arg(plotSize.width()).arg(plotSize.height())))
            << infoText.toStdString();
        EXPECT_TRUE(infoText.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << infoText.toStdString();

        QProcess text;
        text.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        ASSERT_TRUE(text.waitForFinished(20000));
        EXPECT_TRUE(QString::fromUtf8(text.readAllStandardOutput()).contains(cases[i].title)) << i;

        const QString png = folder.filePath(QStringLiteral("page%1").arg(i));
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("36"),
                                                  QStringLiteral("-singlefile"), path, png});
        ASSERT_TRUE(render.waitForFinished(20000));
        const QImage page(png + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull()) << i;
        EXPECT_EQ(QColor(page.pixel(2, 2)), QColor(Qt::white)) << i;  // the corner: background
    }
}

}  // namespace

namespace {

// The lines of the figure's "emptyReason" text, empty without one.
QString emptyReasonShown(const AnalysisView& view) {
    for (QCustomPlot* graph : view.dataPlot().plotGraphs()) {
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(graph->item(i));
            if (text && text->objectName() == "emptyReason") return text->text();
        }
    }
    return {};
}

}  // namespace

// With the sensor away from every ion, each plot of the ions on the sensor is
// an empty figure that says why and what helps, in the window's white theme;
// a view without its simulation says that none is selected.
TEST(AnalysisView, EmptyPlotsSayWhyInTheWindowsTheme) {
    Window window;
    REQUIRE_WINDOW(window);
    window.shell.preferences.setPlotTheme(PlotTheme::white);
    window.session->project().modifyGeometry([](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {5000, 5000, 5000}, {1, 0, 0}, 1);
    });
    emit window.session->project().sensorDefinitionDidChange();  // as the project dialog's OK does
    ASSERT_TRUE(shelltest::waitIdle(*window.session));
    const QUuid id = window.simulation->id;
    const QString onSensor = emptyReasons::noIonOnSensor + "\n" + emptyReasons::takeSensor;
    struct Case {
        const char* name;
        std::unique_ptr<AnalysisView> view;
        QString shown;
    };
    std::vector<Case> cases;
    cases.push_back({"mass line", window.view<MassLineView>(PlotFactory::massLine(id)), onSensor});
    cases.push_back({"ion beam", window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor)), onSensor});
    cases.push_back({"temperature dependence", window.view<EnergyView>(PlotFactory::energy(id)), onSensor});
    cases.push_back({"no simulation", window.view<MassLineView>(PlotFactory::massLine(QUuid::createUuid())),
                     emptyReasons::noSimulation});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settle(c.view->model()));
        ASSERT_TRUE(c.view->model().emptyReason().has_value());
        EXPECT_EQ(emptyReasonShown(*c.view), c.shown);
        EXPECT_EQ(c.view->dataPlot().theme(), PlotTheme::white);
        QCoreApplication::processEvents();  // the figure laid out
        const QImage shot = c.view->host().grab().toImage();
        EXPECT_GT(QColor(shot.pixel(shot.width() / 2, shot.height() * 3 / 4)).lightness(), 200);  // white or a light grid line
    }
}

// A document saved with a kappa at or below 1.5 (the project dialog takes
// none, an earlier release or another program may have written one) opens,
// and every plot of its simulation is empty and says why and what helps: the
// ions have no weights. A kappa above 1.5 plots again.
TEST(AnalysisView, AStoredKappaOfNoShapeEmptiesThePlotsAndSaysWhy) {
    testsupport::TempDir dir;
    {
        Window saving;
        REQUIRE_WINDOW(saving);
        saving.session->project().setEnergyDistribution(EnergyDistribution::kappa(2, 1.2f));
        saving.shell.dialogs.saveAnswers.push_back(shelltest::qpath(dir / "kappa"));
        ASSERT_TRUE(saving.shell.controller.saveAs(*saving.session));
    }
    Window window(false, dir / "kappa.qnf");
    REQUIRE_WINDOW(window);
    ASSERT_TRUE(window.session->project().energyDistribution() == EnergyDistribution::kappa(2, 1.2f));
    const QUuid id = window.simulation->id;
    const QString says = QStringLiteral("The kappa distribution has no shape at a kappa of 1.2\n"
                                        "Project \u203a Plasma Properties \u203a take a Plasma Kappa above 1.5");
    struct Case {
        const char* name;
        std::unique_ptr<AnalysisView> view;
    };
    std::vector<Case> cases;
    cases.push_back({"mass line", window.view<MassLineView>(PlotFactory::massLine(id))});
    cases.push_back({"ion beam", window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor))});
    cases.push_back({"temperature dependence", window.view<EnergyView>(PlotFactory::energy(id))});
    cases.push_back({"energy distribution", window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(id))});
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settle(c.view->model()));
        EXPECT_EQ(c.view->model().data(), nullptr);
        EXPECT_EQ(emptyReasonShown(*c.view), says);
    }
    window.session->project().setEnergyDistribution(EnergyDistribution::kappa(2, 1.6f));
    emit window.session->project().plasmaParametersDidChange();  // as the project dialog's OK does
    ASSERT_TRUE(shelltest::waitIdle(*window.session));
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(settle(c.view->model()));
        EXPECT_NE(c.view->model().data(), nullptr);
        EXPECT_EQ(emptyReasonShown(*c.view), QString());
    }
}

// A document saved with a Maxwell-Boltzmann or kappa distribution at a
// plasma temperature not above 0 (the project dialog takes none) opens; the
// plots weighted by the project's temperature are empty and say why and what
// helps. The temperature-dependence plot takes its temperatures from its own
// range and still plots.
TEST(AnalysisView, AStoredPlasmaTemperatureOfNoShapeEmptiesThePlotsAndSaysWhy) {
    const struct {
        const char* name;
        EnergyDistribution distribution;
        const char* says;
    } stored[] = {
        {"Maxwell-Boltzmann at 0", EnergyDistribution::maxwellBoltzman(0),
         "The Maxwell-Boltzmann distribution has no shape at a plasma temperature of 0"},
        {"kappa below 0", EnergyDistribution::kappa(-2, 3),
         "The kappa distribution has no shape at a plasma temperature of -2"},
        {"Maxwell-Boltzmann not finite", EnergyDistribution::maxwellBoltzman(std::numeric_limits<float>::quiet_NaN()),
         "The Maxwell-Boltzmann distribution has no shape at a plasma temperature of nan"},
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.name);
        testsupport::TempDir dir;
        {
            Window saving;
            REQUIRE_WINDOW(saving);
            saving.session->project().setEnergyDistribution(s.distribution);
            saving.shell.dialogs.saveAnswers.push_back(shelltest::qpath(dir / "cold"));
            ASSERT_TRUE(saving.shell.controller.saveAs(*saving.session));
        }
        Window window(false, dir / "cold.qnf");
        REQUIRE_WINDOW(window);
        const QUuid id = window.simulation->id;
        const QString says = QString::fromUtf8(s.says) +
                             QStringLiteral("\nProject \u203a Plasma Properties \u203a take a Plasma Temperature above 0 eV");
        struct Case {
            const char* name;
            std::unique_ptr<AnalysisView> view;
        };
        std::vector<Case> cases;
        cases.push_back({"mass line", window.view<MassLineView>(PlotFactory::massLine(id))});
        cases.push_back({"ion beam", window.view<IonBeamView>(PlotFactory::ionBeam(id, IonBeamMap::ionSensor))});
        cases.push_back({"energy distribution", window.view<PlasmaDistributionView>(PlotFactory::plasmaDistribution(id))});
        for (Case& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_TRUE(settle(c.view->model()));
            EXPECT_EQ(c.view->model().data(), nullptr);
            EXPECT_EQ(emptyReasonShown(*c.view), says);
        }
        const auto energy = window.view<EnergyView>(PlotFactory::energy(id));
        ASSERT_TRUE(settle(energy->model()));
        EXPECT_NE(energy->model().data(), nullptr);
        EXPECT_EQ(emptyReasonShown(*energy), QString());
    }
}

namespace {

// The figure's graph: its series and items as they stand.
int drawnParts(const AnalysisView& view) {
    const QCustomPlot* graph = view.dataPlot().plotGraphs().front();
    return graph->plottableCount() + graph->itemCount();
}

}  // namespace

// A plot on screen is built again in place at every result: a colour code
// chosen by mouse brings its bar, a sensor that no ion reaches empties the
// same figure with the reason, the sensor taken back draws the ions again; the
// kept graph still hands a right click to the plot's menu and never takes the
// focus from the plot.
TEST(AnalysisView, AFigureUpdatedInPlaceShowsEachNewResult) {
    Window window(false);
    REQUIRE_WINDOW(window);
    auto line = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
    line->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(line.get()));
    ASSERT_TRUE(settle(line->model()));
    const QCustomPlot* graph = line->dataPlot().figureGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(line->host().findChild<QWidget*>(QStringLiteral("colorbarView")), nullptr);
    const QPoint at(line->width() / 3, line->height() / 2);

    ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*line, at); },
                                                    {"Color Code", "Ion Energy"}));
    ASSERT_TRUE(settle(line->model()));
    QCoreApplication::processEvents();
    EXPECT_EQ(line->dataPlot().figureGraph(), graph);
    EXPECT_NE(line->host().findChild<QWidget*>(QStringLiteral("colorbarView")), nullptr);
    ASSERT_NE(line->model().data(), nullptr);
    EXPECT_EQ(line->dataPlot().plotData(), line->model().data());
    const int withIons = drawnParts(*line);

    const DiskElectrode sensor = window.session->project().geometry().ionSensor;
    const auto moveSensor = [&](const DiskElectrode& to) {
        window.session->project().modifyGeometry([&](InstrumentGeometry& g) { g.ionSensor = to; });
        emit window.session->project().sensorDefinitionDidChange();  // as the project dialog's OK does
        ASSERT_TRUE(shelltest::waitIdle(*window.session));
        ASSERT_TRUE(settle(line->model()));
    };
    moveSensor(DiskElectrode(ElectrodeType::solid, {5000, 5000, 5000}, {1, 0, 0}, 1));
    EXPECT_EQ(emptyReasonShown(*line), emptyReasons::noIonOnSensor + "\n" + emptyReasons::takeSensor);
    EXPECT_EQ(line->host().findChild<QWidget*>(QStringLiteral("colorbarView")), nullptr);
    EXPECT_LT(drawnParts(*line), withIons);

    moveSensor(sensor);
    QCoreApplication::processEvents();
    EXPECT_EQ(emptyReasonShown(*line), QString());
    EXPECT_EQ(drawnParts(*line), withIons);
    EXPECT_NE(line->host().findChild<QWidget*>(QStringLiteral("colorbarView")), nullptr);

    const auto opened = testsupport::menuOpenedBy([&] { testsupport::rightClick(*line, at); });
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->name, "plotContextMenu");
    EXPECT_TRUE(opened->checked.contains("Ion Energy"));
    line->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(line.get()));
    QWidget* under = line->childAt(at);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(line.get(), at));
    EXPECT_EQ(QApplication::focusWidget(), &line->host());
}

namespace {

// Whether the segment from a to b passes through the box.
bool crosses(const QLineF& segment, const QRectF& box) {
    if (box.contains(segment.p1()) || box.contains(segment.p2())) return true;
    const QLineF edges[] = {{box.topLeft(), box.topRight()},
                            {box.topRight(), box.bottomRight()},
                            {box.bottomRight(), box.bottomLeft()},
                            {box.bottomLeft(), box.topLeft()}};
    return std::any_of(std::begin(edges), std::end(edges), [&](const QLineF& edge) {
        return segment.intersects(edge, nullptr) == QLineF::BoundedIntersection;
    });
}

// The lines of a figure's own series as drawn, in pixels: each segment
// between two finite records of a series drawn with a line.
std::vector<QLineF> drawnSeriesLines(QCustomPlot* graph) {
    std::vector<QLineF> lines;
    for (int i = 0; i < graph->plottableCount(); ++i) {
        auto* series = qobject_cast<ScatterPlot*>(graph->plottable(i));
        if (series == nullptr || series->lineStyle() != QCPGraph::lsLine || series->pen().style() == Qt::NoPen)
            continue;
        std::optional<QPointF> previous;
        for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it) {
            if (!std::isfinite(it->key) || !std::isfinite(it->value)) {
                previous.reset();
                continue;
            }
            const QPointF at = series->coordsToPixels(it->key, it->value);
            if (previous) lines.emplace_back(*previous, at);
            previous = at;
        }
    }
    return lines;
}

}  // namespace

// On the analysis fixture's mass line, whose rising flank is jagged, every
// crossing and peak label stands clear of the mass line itself, as of the
// marker lines and the other texts, in a window of the usual size and a large one.
TEST(MassLineView, CrossingLabelsStandClearOfTheMassLineItself) {
    Window window(false);
    REQUIRE_WINDOW(window);
    for (const QSize size : {QSize(949, 640), QSize(1400, 900)}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        auto line = window.view<MassLineView>(PlotFactory::massLine(window.simulation->id));
        line->resize(size);
        ASSERT_TRUE(settle(line->model()));
        QCoreApplication::processEvents();
        renderPlotImage(line->dataPlot());
        QCustomPlot* graph = line->dataPlot().figureGraph();
        ASSERT_NE(graph, nullptr);
        const std::vector<QLineF> lines = drawnSeriesLines(graph);
        ASSERT_GT(lines.size(), 50u);
        int labels = 0;
        for (int i = 0; i < graph->itemCount(); ++i) {
            auto* text = qobject_cast<PlotTextItem*>(graph->item(i));
            if (text == nullptr || !text->isMovable()) continue;
            ++labels;
            QString shown;
            for (const tessel::TitleRun& run : text->text())
                shown += run.text;
            ASSERT_FALSE(text->isDropped()) << shown.toStdString();
            const QRectF box = text->pixelBoundingRect();
            EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [&](const QLineF& l) { return crosses(l, box); }))
                << "\"" << shown.toStdString() << "\" crossed by the mass line";
            EXPECT_FALSE(text->plate().isValid()) << shown.toStdString();
        }
        EXPECT_EQ(labels, 7);
    }
}
