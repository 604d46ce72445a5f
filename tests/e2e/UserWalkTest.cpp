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
#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "Tessel/FileWriting.h"
#include "app/analysis/EnergyPlotModel.h"
#include "app/analysis/MassLine.h"
#include "app/common/Category.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/plotdata/ColorCode.h"
#include "app/plotting/PlotHostView.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/SettingsWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"
#include "app/shell/UpdateDialogs.h"
#include "app/updates/FeedText.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/viewmodels/analysis/AnalysisViewModels.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProgressBarView.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/SimulationListView.h"
#include "corvelian/Version.h"
#include "support/ContextMenuGesture.h"
#include "support/FakeDialogs.h"
#include "support/FeedServer.h"
#include "support/MenuItem.h"

#include <qcustomplot.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using namespace corvelian;

namespace {

constexpr int kPatience = 60000;  // ms; the import of the large sample included

using testsupport::menuItem;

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
        return {s.timeAtPeak,      s.timeAt90Percent, s.timeAt50Percent,
                s.timeAt10Percent, s.timeResolution,  s.massResolution};
    }
    bool operator==(const MassLineNumbers&) const = default;
};

PlotFactory::Kind kindOf(Category category) {
    switch (category) {
        case Category::massLine:
            return PlotFactory::Kind::massLine;
        case Category::energyDistribution:
            return PlotFactory::Kind::plasmaDistribution;
        case Category::ionBeam:
            return PlotFactory::Kind::ionBeam;
        case Category::energy:
            return PlotFactory::Kind::energy;
    }
    return PlotFactory::Kind::empty;
}

QString fileNameOf(Category category) {
    switch (category) {
        case Category::massLine:
            return QStringLiteral("mass-line");
        case Category::energyDistribution:
            return QStringLiteral("energy-distribution");
        case Category::ionBeam:
            return QStringLiteral("ion-beam");
        case Category::energy:
            return QStringLiteral("temperature-dependence");
    }
    return {};
}

QString fileNameOf(IonBeamMap map) {
    switch (map) {
        case IonBeamMap::ionSensor:
            return QStringLiteral("ion-sensor");
        case IonBeamMap::xPlane:
            return QStringLiteral("x-plane");
        case IonBeamMap::yPlane:
            return QStringLiteral("y-plane");
        case IonBeamMap::zPlane:
            return QStringLiteral("z-plane");
    }
    return {};
}

// A pick in a combo box as the user makes it: the row shown, then the choice announced.
void pick(QComboBox* box, int index) {
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// A text typed into a field over what it held, confirmed with Return.
void type(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
}

// The theme a computed plot was drawn in, when its kind carries one.
std::optional<PlotTheme> themeOf(const PlotData* data) {
    if (auto* line = dynamic_cast<const MassLinePlotData*>(data)) return line->theme;
    if (auto* energy = dynamic_cast<const EnergyPlotData*>(data)) return energy->theme;
    return std::nullopt;
}

// What a text a plot's page carries, so that pdftotext finds it.
QString pageTitleOf(Category category) {
    switch (category) {
        case Category::massLine:
            return QStringLiteral("Time of Flight");
        case Category::energyDistribution:
            return QStringLiteral("Energy");
        case Category::ionBeam:
            return {};  // "Ion Sensor" or "Ion Beam crossing x = …": any text
        case Category::energy:
            return QStringLiteral("Temperature");
    }
    return {};
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Checks an exported page: one page of the plot's size in points, its title as
// text, white at the corner; a PNG of it beside the PDF. Empty when all hold.
QString pageProblem(const QString& path, const QSize& plotSize, const QString& title) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    if (!info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))))
        return QStringLiteral("not one page: ") + info;
    const QString size = QStringLiteral("Page size:       %1 x %2 pts").arg(plotSize.width()).arg(plotSize.height());
    if (!info.contains(size))
        return QStringLiteral("not of the plot's size %1x%2: ").arg(plotSize.width()).arg(plotSize.height()) + info;
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (text.trimmed().isEmpty() || (!title.isEmpty() && !text.contains(title)))
        return QStringLiteral("no text \"%1\" in the page: ").arg(title) + text;
    QString png = path;
    png.chop(4);
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-singlefile"), path, png});
    const QImage page(png + QStringLiteral(".png"));
    if (page.isNull()) return QStringLiteral("pdftoppm drew nothing");
    if (QColor(page.pixel(2, 2)) != QColor(Qt::white)) return QStringLiteral("the page is not white");
    return {};
}

// Answers the modal window that the next gesture opens: it runs an event
// loop of its own, so a timer looks for it and hands it to `answer` once it is
// on the display. A window still up after its answer is closed, so that the
// walk never hangs on it.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QDialog*)> answer) : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start();
    }
    bool answered() const { return answered_; }
    bool forced() const { return forced_; }

private:
    void look() {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible() || !window->windowHandle() || !window->windowHandle()->isExposed()) return;
        if (answered_) {
            forced_ = true;
            window->done(QDialog::Rejected);
            return;
        }
        answered_ = true;
        answer_(window);
    }

    std::function<void(QDialog*)> answer_;
    QTimer timer_;
    bool answered_ = false;
    bool forced_ = false;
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
    void lookAtEachPlot();
    void exportEachPlot();
    void useThePlotMenus();
    void deleteAndUndo();
    void showAnEmptyPlot();
    void changeTheSettings();
    void editTheProject();
    void editTheSimulation();
    void checkForUpdates();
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
    // A click as the display delivers it: to the window at the point, which
    // hands it to the widget under the pointer (a right click there also
    // opens that widget's context menu, as on the desktop).
    static void clickAt(QWidget* widget, const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
        QWindow* window = widget->window()->windowHandle();
        QTest::mouseClick(window, button, {}, window->mapFromGlobal(widget->mapToGlobal(at)));
    }
    static void clickOn(QWidget* widget) { clickAt(widget, widget->rect().center()); }
    // The popup menu on show once it is on the display; null when none opened.
    static QMenu* shownPopup() {
        QMenu* menu = nullptr;
        waitUntil([&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu && menu->isVisible() && menu->windowHandle() && menu->windowHandle()->isExposed();
        });
        return menu;
    }
    // A click on the item of a popup menu; false without such an item.
    static bool clickItem(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions()) {
            if (action->text().remove(QLatin1Char('&')) != text) continue;
            clickAt(menu, menu->actionGeometry(action).center());
            return true;
        }
        return false;
    }
    // A menu of the menu bar opened with a click on its title, an item chosen
    // with a click; false when either is missing.
    bool chooseMenuByMouse(const QString& menu, const QString& text) {
        QMenuBar* bar = container()->menuBar();
        for (QAction* top : bar->actions()) {
            if (!top->menu() || top->text().remove(QLatin1Char('&')) != menu) continue;
            clickAt(bar, bar->actionGeometry(top).center());
            QMenu* shown = shownPopup();
            return shown == top->menu() && clickItem(shown, text);
        }
        return false;
    }
    // Makes `gesture` and clicks through the popup menu it opens, each menu
    // once it is on the display: each text of `path` but the last opens a
    // submenu, the last is the item chosen; an empty path closes the menu
    // with Escape. The first menu's name goes to `name`. False when no menu
    // opens or an item is missing (every menu left open is closed then).
    static bool chooseFromMenuOpenedBy(const std::function<void()>& gesture, const QStringList& path,
                                       QString* name = nullptr) {
        bool chosen = false;
        testsupport::onPopup(gesture, [&](QMenu& first) {
            if (name) *name = first.objectName();
            QMenu* menu = shownPopup();
            if (menu && path.isEmpty()) {
                QTest::keyClick(menu, Qt::Key_Escape);
                chosen = true;
            }
            for (qsizetype i = 0; menu && i < path.size(); ++i) {
                QAction* item = nullptr;
                for (QAction* action : menu->actions())
                    if (action->text().remove(QLatin1Char('&')) == path[i]) item = action;
                if (!item) break;
                QWindow* window = menu->windowHandle();
                const QPoint at = menu->actionGeometry(item).center();
                QTest::mouseMove(window, at);
                QTest::mouseClick(window, Qt::LeftButton, {}, at);
                if (i + 1 == path.size()) {
                    chosen = true;
                    break;
                }
                QMenu* sub = item->menu();
                const bool subShown = sub && waitUntil([&] {
                                          return QApplication::activePopupWidget() == sub && sub->windowHandle() &&
                                                 sub->windowHandle()->isExposed();
                                      });
                menu = subShown ? sub : nullptr;
            }
            if (!chosen)
                while (QWidget* open = QApplication::activePopupWidget())
                    open->close();
        });
        return chosen;
    }
    // The widget that draws a plot's figure: the graph beside a colour bar,
    // else the whole plot.
    static QWidget* figureOf(AnalysisView& view) {
        auto* figure = view.host().findChild<QWidget*>(QStringLiteral("figureView"));
        return figure && figure->isVisible() ? figure : &view.host();
    }
    // The reason an empty figure gives on its first graph; empty without one.
    static QString emptyReasonShown(const AnalysisView& view) {
        const auto graphs = view.dataPlot().plotGraphs();
        if (graphs.empty() || !graphs.front()) return {};
        for (int i = 0; i < graphs.front()->itemCount(); ++i) {
            auto* text = qobject_cast<QCPItemText*>(graphs.front()->item(i));
            if (text && text->objectName() == QStringLiteral("emptyReason")) return text->text();
        }
        return {};
    }
    template <typename Sheet>
    static Sheet* shownSheet(DocumentSheets& sheets) {
        Sheet* sheet = nullptr;
        waitUntil([&] {
            sheet = qobject_cast<Sheet*>(sheets.currentSheet());
            return sheet && sheet->isVisible();
        });
        return sheet;
    }
    std::shared_ptr<Simulation> simulationOf(DocumentSession& session, const QUuid& id) const {
        for (const auto& s : session.dataModel().simulations())
            if (s->id == id) return s;
        return nullptr;
    }
    static AnalysisView* analysisView(DocumentWindow* window) {
        return window ? qobject_cast<AnalysisView*>(window->dataView()->plotView()) : nullptr;
    }
    // Whether the window shows a computed plot of the kind for the simulation
    // (and the plane, for an ion-beam map), with no busy overlay.
    static bool plotSettled(DocumentWindow* window, PlotFactory::Kind kind, const QUuid& simulation,
                            std::optional<IonBeamMap> map = std::nullopt) {
        AnalysisView* view = analysisView(window);
        if (!view || view->plot().kind != kind || view->plot().simulationID != simulation) return false;
        if (map && view->plot().map != *map) return false;
        AnalysisViewModel& model = view->model();
        return model.data() && !model.isProcessing() && !model.debouncer().isPending() && !view->highlight().isActive();
    }
    // What the plot area shows, for a failure's message.
    static QString plotState(DocumentWindow* window) {
        AnalysisView* view = analysisView(window);
        if (!view) return QStringLiteral("no analysis view");
        AnalysisViewModel& model = view->model();
        return QStringLiteral("view kind %1, simulation %2, data %3, processing %4, pending %5, veil %6")
            .arg(int(view->plot().kind))
            .arg(view->plot().simulationID.toString())
            .arg(model.data() ? 1 : 0)
            .arg(model.isProcessing() ? 1 : 0)
            .arg(model.debouncer().isPending() ? 1 : 0)
            .arg(view->highlight().isActive() ? 1 : 0);
    }
    static bool waitUntil(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, kPatience); }
    static bool waitIdle(DocumentSession& session) {
        return waitUntil([&] { return session.dataModel().isIdle(); });
    }
    // Grabs the whole screen as NN-name.png once every window on it has drawn
    // what the application holds now; false for a blank picture.
    bool shoot(const QString& name) {
        // Queued replots and layouts first, then each window exposed and
        // painted: the grab is answered after the painting reached the display.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            if (!QTest::qWaitForWindowExposed(window, kPatience)) return false;
            window->repaint();
        }
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString file =
            out_.filePath(QStringLiteral("%1-%2.png").arg(++shots_, 2, 10, QLatin1Char('0')).arg(name));
        try {
            tessel::writeImage(image, file);
        } catch (const std::exception& error) {
            qWarning("%s", error.what());
            return false;
        }
        return hasContent(image);
    }
    void log(const QString& line) {
        QFile file(out_.filePath(QStringLiteral("walk.log")));
        if (file.open(QIODevice::Append | QIODevice::Text)) QTextStream(&file) << line << '\n';
    }

    QDir out_;
    QString sample_;
    testsupport::FakeDialogs dialogs_;
    QtDialogService updateWindows_;  // the update flow shows its real windows
    std::unique_ptr<ShellApplication> shell_;
    QElapsedTimer stepTime_;
    int shots_ = 0;
    // The simulation the plots show: the imported one once its mass line was
    // drawn, else the fixture's first.
    QUuid subject() const { return importedDrawn_ ? imported_ : fixtureFirst_; }
    // Picks the subject's row in the window's list, as a click would; false without one.
    bool selectSubject(DocumentWindow* window) {
        SimulationListView* list = window->simulationList();
        const QModelIndex row = list->model().indexOf(subject());
        if (!row.isValid()) return false;
        list->list()->scrollTo(row);
        QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->list()->visualRect(row).center());
        return window->session().navigationModel().selectedSimulationID() == subject();
    }
    // The subject selected and its mass line drawn; false when either fails.
    bool showSubjectsMassLine(DocumentWindow* window) {
        return selectSubject(window) && showCategory(Category::massLine, false) &&
               waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, subject()); });
    }
    // Shows a category from the picker or from View › "Categories"; false when neither offers it.
    bool showCategory(Category category, bool fromMenu) {
        DocumentWindow* window = currentWindow();
        if (!window) return false;
        if (fromMenu) {
            QAction* categories =
                menuItem(container()->menuBar(), QStringLiteral("View"), QStringLiteral("Categories"));
            if (!categories || !categories->menu() || categories->menu()->actions().size() <= code(category))
                return false;
            categories->menu()->actions()[code(category)]->trigger();
        } else {
            pick(window->dataView()->categoryCombo(), code(category));
        }
        return window->session().navigationModel().selectedCategory() == category;
    }
    static int code(Category category) { return static_cast<int>(category); }

    // What the walk carries from step to step.
    DocumentSession* fixture_ = nullptr;
    QUuid fixtureFirst_;
    QUuid imported_;
    bool importedDrawn_ = false;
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
    dialogs_.showUpdatesWith = &updateWindows_;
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
    fixtureFirst_ = simulations.front()->id;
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
    SimulationListView* list = window->simulationList();
    DocumentSheets& sheets = window->sheets();
    const std::size_t before = fixture_->dataModel().simulations().size();

    QVERIFY(chooseMenu(QStringLiteral("Import"), QStringLiteral("SimIon Fly2 Data")));
    QVERIFY(waitUntil([&] { return qobject_cast<Fly2ImportSheet*>(sheets.currentSheet()) != nullptr; }));
    auto* sheet = qobject_cast<Fly2ImportSheet*>(sheets.currentSheet());
    QVERIFY(waitUntil([&] { return sheet->isVisible(); }));
    dialogs_.openAnswers.push_back(sample_);
    QTest::mouseClick(sheet->folderButton(), Qt::LeftButton);
    QCOMPARE(sheet->fileField()->text(), QFileInfo(sample_).completeBaseName());
    sheet->titleField()->selectAll();
    QTest::keyClicks(sheet->titleField(), QStringLiteral("Sample"));
    QVERIFY(shoot(QStringLiteral("import-sheet")));
    QVERIFY(sheet->importButton()->isEnabled());

    // The import waits half way through the reading, with its value on the
    // GUI; the picture of the bar is taken there, then the import goes on. The
    // guard lets it go also when a check below fails.
    Fly2ImportModel& model = sheet->model();
    model.holdImportAt(0.5);
    const auto release = qScopeGuard([model = QPointer<Fly2ImportModel>(&model)] {
        if (model) model->releaseImport();
    });
    QSignalSpy held(&model, &Fly2ImportModel::importHeld);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    QVERIFY2(waitUntil([&] { return !held.empty() || sheets.currentSheet() != sheet || !dialogs_.alerts.empty(); }) &&
                 !held.empty(),
             "the import did not wait half way");
    const double at = held.front().front().toDouble();
    ProgressBarView* bar = sheet->progressBar();
    QVERIFY2(waitUntil([&] {
                 return sheet->showsProgress() && bar->value() == at && !bar->isAnimating() &&
                        bar->shownFraction() == progressFraction(at);
             }),
             qPrintable(QStringLiteral("the bar does not show %1: %2").arg(at).arg(bar->shownFraction())));
    QVERIFY2(at >= 0.2 && at <= 0.8, qPrintable(QStringLiteral("the import waited at %1").arg(at)));
    QVERIFY(shoot(QStringLiteral("import-progress")));
    model.releaseImport();

    // The import ends before anything is judged, so that a failure here does
    // not leave it running into the next step. It has ended when the sheet is
    // gone and the new simulation is in the list and selected there (the
    // selection follows the list's change in a step of its own), or when an
    // alert came instead.
    const auto importEnded = [&] {
        if (!dialogs_.alerts.empty()) return true;
        if (sheets.currentSheet() == sheet) return false;
        const auto& all = fixture_->dataModel().simulations();
        if (all.size() != before + 1) return false;
        const QModelIndex row = list->list()->currentIndex();
        return fixture_->navigationModel().selectedSimulationID() == std::optional<QUuid>(all.back()->id) &&
               row.isValid() && list->model().simulation(row)->id == all.back()->id;
    };
    QVERIFY2(waitUntil(importEnded),
             qPrintable(QStringLiteral("the import did not end: sheet %1, importing %2, %3 simulations, queue idle %4")
                            .arg(sheets.currentSheet() == sheet ? QStringLiteral("open") : QStringLiteral("gone"))
                            .arg(sheets.currentSheet() == sheet && model.isImporting() ? 1 : 0)
                            .arg(fixture_->dataModel().simulations().size())
                            .arg(fixture_->dataModel().isIdle() ? 1 : 0)));
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    const std::shared_ptr<Simulation> simulation = fixture_->dataModel().simulations().back();
    QCOMPARE(simulation->title(), QStringLiteral("Sample"));
    imported_ = simulation->id;
    QCOMPARE(fixture_->navigationModel().selectedSimulationID(), std::optional<QUuid>(imported_));
    const QModelIndex current = list->list()->currentIndex();
    QVERIFY(list->list()->selectionModel()->isSelected(current));
    QCOMPARE(list->model().simulation(current)->id, imported_);

    // The sample flies along the axis to the plane x = 300 mm, the fixture's
    // ions 99.5 mm above it: a user points the sensor at the sample's flights
    // (Product › "Project", the sensor's y) before its mass line can show.
    QVERIFY(chooseMenu(QStringLiteral("Product"), QStringLiteral("Project")));
    QVERIFY(waitUntil([&] { return qobject_cast<ProjectDialog*>(sheets.currentSheet()) != nullptr; }));
    auto* dialog = qobject_cast<ProjectDialog*>(sheets.currentSheet());
    QVERIFY(waitUntil([&] { return dialog->isVisible(); }));
    type(dialog->instrumentTab()->sensorFields().location[1], QStringLiteral("0"));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return sheets.currentSheet() == nullptr; }));
    QVERIFY(waitIdle(*fixture_));
    QCOMPARE(fixture_->project().geometry().ionSensor.location.at(1), 0.0f);
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, imported_); }));
    const auto* line = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
    QVERIFY(line && !line->x.empty());
    QVERIFY(shoot(QStringLiteral("imported-mass-line")));
    QVERIFY2(simulation->massResolution > 0, "the imported mass line has no resolution");
    importedDrawn_ = true;
}

// Each category from the picker (dark theme) and from View › "Categories"
// (light theme), each plane of Ion Beam: a screenshot once the busy overlay is gone.
void UserWalk::lookAtEachPlot() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    DataView* data = window->dataView();
    const QUuid id = subject();
    QVERIFY(selectSubject(window));
    for (const bool dark : {true, false}) {
        if (shell_->appModel().darkMode() != dark) {
            QTest::mouseClick(data->themeSwitch(), Qt::LeftButton);
            QCOMPARE(shell_->appModel().darkMode(), dark);
        }
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const Category category : allCategories) {
            QVERIFY(showCategory(category, !dark));
            if (category != Category::ionBeam) {
                QVERIFY2(waitUntil([&] { return plotSettled(window, kindOf(category), id); }),
                         qPrintable(fileNameOf(category) + QStringLiteral(" of ") + id.toString() +
                                    QStringLiteral(": ") + plotState(window)));
                QVERIFY(shoot(theme + QLatin1Char('-') + fileNameOf(category)));
                continue;
            }
            QVERIFY(data->mapPicker()->isVisible());
            QVERIFY(!data->mapOptions().empty());
            for (int i = 0; i < data->mapCombo()->count(); ++i) {
                pick(data->mapCombo(), i);
                const IonBeamMap map = data->mapOptions()[static_cast<std::size_t>(i)];
                QVERIFY2(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::ionBeam, id, map); }),
                         qPrintable(fileNameOf(map)));
                QVERIFY(shoot(theme + QStringLiteral("-ion-beam-") + fileNameOf(map)));
            }
            pick(data->mapCombo(), 0);
        }
    }
    QVERIFY(dialogs_.alerts.empty());
    QVERIFY(showCategory(Category::massLine, false));
}

// File › "Export to PDF..." and the context menu's "Export as PDF..." for each
// plot and plane: one page each.
void UserWalk::exportEachPlot() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    DataView* data = window->dataView();
    const QUuid id = subject();
    QVERIFY(selectSubject(window));
    QStringList problems;
    const auto exportTo = [&](const QString& name, bool fromMenu, const QString& title) -> bool {
        AnalysisView* view = analysisView(window);
        if (!view) return false;
        const QString path = out_.filePath(name + QStringLiteral(".pdf"));
        QFile::remove(path);
        QSignalSpy finished(&view->model(), &AnalysisViewModel::exportFinished);
        if (fromMenu) {
            dialogs_.saveAnswers.push_back(path);
            if (!chooseMenu(QStringLiteral("File"), QStringLiteral("Export to PDF..."))) return false;
        } else {
            // A right click on the figure; the temperature dependence has no menu.
            QString menuName;
            dialogs_.saveAnswers.push_back(path);
            if (!chooseFromMenuOpenedBy(
                    [&] { clickAt(figureOf(*view), figureOf(*view)->rect().center(), Qt::RightButton); },
                    {QStringLiteral("Export as PDF...")}, &menuName)) {
                dialogs_.saveAnswers.pop_back();
                return menuName.isEmpty() && view->plot().kind == PlotFactory::Kind::energy;
            }
        }
        if (!waitUntil([&] { return finished.count() == 1; })) return false;
        // The save panel took the answer (a stale one would steer a later save).
        if (!dialogs_.saveAnswers.empty()) return false;
        if (!finished.front().at(1).toBool() || QFileInfo(path).size() == 0) return false;
        const QString problem = pageProblem(path, view->host().plotView()->size(), title);
        if (!problem.isEmpty()) problems << name + QStringLiteral(": ") + problem;
        return true;
    };
    for (const Category category : allCategories) {
        QVERIFY(showCategory(category, false));
        std::vector<std::optional<IonBeamMap>> planes{std::nullopt};
        if (category == Category::ionBeam) {
            planes.clear();
            for (IonBeamMap map : data->mapOptions())
                planes.emplace_back(map);
        }
        for (std::size_t i = 0; i < planes.size(); ++i) {
            if (planes[i]) pick(data->mapCombo(), static_cast<int>(i));
            QVERIFY(waitUntil([&] { return plotSettled(window, kindOf(category), id, planes[i]); }));
            const QString name =
                fileNameOf(category) + (planes[i] ? QLatin1Char('-') + fileNameOf(*planes[i]) : QString());
            const QString title = pageTitleOf(category);
            QVERIFY2(exportTo(name, true, title), qPrintable(name));
            QVERIFY2(exportTo(name + QStringLiteral("-context"), false, title), qPrintable(name));
        }
        if (category == Category::ionBeam) pick(data->mapCombo(), 0);
    }
    QVERIFY(dialogs_.alerts.empty());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    QVERIFY(showCategory(Category::massLine, false));
}

// A right click on the mass line: "Color Code" › "Ion Energy" brings the
// colour bar. A right click on the ion-beam map's colour bar opens the map's
// menu, where the colour code the walk began with is chosen again. Shift+F10
// on the plot the walk clicked opens its menu, closed with Escape.
void UserWalk::useThePlotMenus() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    const QUuid id = subject();
    QVERIFY(showSubjectsMassLine(window));
    AnalysisView* view = analysisView(window);
    const auto* line = dynamic_cast<MassLineViewModel*>(&view->model());
    QVERIFY(line);
    const ColorCode original = line->colorCode();
    QVERIFY(original != ColorCode::ionEnergy);
    const auto colorBarOf = [](AnalysisView* shown) -> QWidget* {
        auto* bar = shown ? shown->host().findChild<QWidget*>(QStringLiteral("colorbarView")) : nullptr;
        return bar && bar->isVisible() ? bar : nullptr;
    };

    QString menuName;
    QVERIFY2(
        chooseFromMenuOpenedBy([&] { clickAt(figureOf(*view), figureOf(*view)->rect().center(), Qt::RightButton); },
                               {QStringLiteral("Color Code"), QStringLiteral("Ion Energy")}, &menuName),
        "a right click on the mass line gave no \"Color Code\" \u203A \"Ion Energy\"");
    QCOMPARE(menuName, QStringLiteral("plotContextMenu"));
    QCOMPARE(line->colorCode(), ColorCode::ionEnergy);
    QVERIFY2(waitUntil([&] {
                 return plotSettled(window, PlotFactory::Kind::massLine, id) && colorBarOf(analysisView(window));
             }),
             qPrintable(QStringLiteral("no colour bar beside the mass line: ") + plotState(window)));
    QVERIFY(shoot(QStringLiteral("mass-line-ion-energy")));

    QVERIFY(showCategory(Category::ionBeam, false));
    QVERIFY(waitUntil(
        [&] { return plotSettled(window, PlotFactory::Kind::ionBeam, id) && colorBarOf(analysisView(window)); }));
    view = analysisView(window);
    QWidget* bar = colorBarOf(view);
    const QString originalText = QString::fromLatin1(description(original));
    menuName.clear();
    QVERIFY2(chooseFromMenuOpenedBy([&] { clickAt(bar, bar->rect().center(), Qt::RightButton); },
                                    {QStringLiteral("Color Code"), originalText}, &menuName),
             "a right click on the ion beam's colour bar gave no \"Color Code\" menu");
    QCOMPARE(menuName, QStringLiteral("plotContextMenu"));
    QCOMPARE(dynamic_cast<IonBeamViewModel*>(&view->model())->colorCode(), original);
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::ionBeam, id); }));
    QVERIFY(shoot(QStringLiteral("ion-beam-color-code")));

    // Shift+F10 to the plot a click gave the focus.
    container()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(container(), kPatience));
    QWidget* focus = nullptr;
    menuName.clear();
    QVERIFY2(chooseFromMenuOpenedBy(
                 [&] {
                     clickOn(figureOf(*view));
                     focus = QApplication::focusWidget();
                     if (focus == &view->host()) QTest::keyClick(focus, Qt::Key_F10, Qt::ShiftModifier);
                 },
                 {}, &menuName),
             qPrintable(QStringLiteral("Shift+F10 opened no menu (focus on %1)")
                            .arg(focus ? focus->objectName() + QLatin1Char(' ') +
                                             QString::fromLatin1(focus->metaObject()->className())
                                       : QStringLiteral("nothing"))));
    QCOMPARE(menuName, QStringLiteral("plotContextMenu"));
    QVERIFY(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
    pick(window->dataView()->mapCombo(), 0);
    QVERIFY(showCategory(Category::massLine, false));
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, id); }));
    QVERIFY(dialogs_.alerts.empty());
}

// Each simulation deleted from its row's menu: the plot follows the
// selection, with none left the empty view says why. Edit › "Undo Delete
// Simulation" by mouse brings the subject back first, its ions counted in its
// row and its mass line drawn, then the others.
void UserWalk::deleteAndUndo() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    DataModel& data = fixture_->dataModel();
    QVERIFY(waitIdle(*fixture_));
    const std::vector<std::shared_ptr<Simulation>> before = data.simulations();
    const std::shared_ptr<Simulation> kept = simulationOf(*fixture_, subject());
    QVERIFY(kept);
    const qlonglong ions = static_cast<qlonglong>(kept->ions().size());
    QVERIFY(ions > 0);
    SimulationListView* list = window->simulationList();
    QListView* rows = list->list();

    // The subject goes last, so that it comes back first.
    std::vector<QUuid> order;
    for (const auto& s : before)
        if (s->id != kept->id) order.push_back(s->id);
    order.push_back(kept->id);
    for (const QUuid& doomed : order) {
        const QModelIndex row = list->model().indexOf(doomed);
        QVERIFY(row.isValid());
        rows->scrollTo(row);
        const std::size_t count = data.simulations().size();
        QVERIFY2(
            chooseFromMenuOpenedBy([&] { clickAt(rows->viewport(), rows->visualRect(row).center(), Qt::RightButton); },
                                   {QStringLiteral("Delete")}),
            "a right click on a row gave no \"Delete\"");
        QVERIFY(waitUntil([&] { return data.simulations().size() == count - 1 && data.isIdle(); }));
    }
    QVERIFY2(waitUntil([&] { return window->dataView()->plotView()->plot().kind == PlotFactory::Kind::empty; }),
             "the plot stayed with no simulation left");
    auto* reason = window->dataView()->plotView()->findChild<QLabel*>(QStringLiteral("emptyDetailReason"));
    QVERIFY(reason);
    QVERIFY(waitUntil([&] { return reason->isVisible(); }));
    QCOMPARE(reason->text(), QStringLiteral("No simulation selected"));
    QVERIFY(shoot(QStringLiteral("all-deleted")));

    QVERIFY2(chooseMenuByMouse(QStringLiteral("Edit"), QStringLiteral("Undo Delete Simulation")),
             "Edit offers no \"Undo Delete Simulation\"");
    QVERIFY(waitUntil([&] { return data.simulations().size() == 1 && data.isIdle(); }));
    QCOMPARE(data.simulations().front(), kept);
    QCOMPARE(list->model().indexOf(kept->id).data(SimulationListModel::IonCountRole).toLongLong(), ions);
    QVERIFY2(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, kept->id); }),
             qPrintable(QStringLiteral("the mass line did not come back: ") + plotState(window)));
    const auto* line = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
    QVERIFY(line && !line->x.empty());
    QVERIFY(shoot(QStringLiteral("undo-delete")));
    while (data.simulations().size() < before.size()) {
        const std::size_t count = data.simulations().size();
        QVERIFY(chooseMenuByMouse(QStringLiteral("Edit"), QStringLiteral("Undo Delete Simulation")));
        QVERIFY(waitUntil([&] { return data.simulations().size() == count + 1 && data.isIdle(); }));
    }
    QCOMPARE(data.simulations(), before);
    QVERIFY(dialogs_.alerts.empty());
}

// The fixture's first simulation flies 99.5 mm above the sensor the walk moved
// to the sample: its mass line is an empty figure that says why and what helps.
void UserWalk::showAnEmptyPlot() {
    if (!fixture_) QSKIP("the fixture did not open");
    if (!importedDrawn_) QSKIP("the sensor was not moved to the sample");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    SimulationListView* list = window->simulationList();
    const QModelIndex row = list->model().indexOf(fixtureFirst_);
    QVERIFY(row.isValid());
    list->list()->scrollTo(row);
    clickAt(list->list()->viewport(), list->list()->visualRect(row).center());
    QCOMPARE(fixture_->navigationModel().selectedSimulationID(), std::optional<QUuid>(fixtureFirst_));
    QVERIFY(showCategory(Category::massLine, false));
    const QString expected = QStringLiteral(
        "No ion of this simulation reaches the ion sensor\n"
        "Project \u203A Instrument \u203A take the sensor from the simulation");
    QVERIFY2(waitUntil([&] {
                 AnalysisView* view = analysisView(window);
                 if (!view || view->plot().simulationID != fixtureFirst_) return false;
                 AnalysisViewModel& model = view->model();
                 return !model.isProcessing() && !model.debouncer().isPending() && model.emptyReason() &&
                        emptyReasonShown(*view) == expected;
             }),
             qPrintable(QStringLiteral("the empty mass line shows \"%1\": %2")
                            .arg(analysisView(window) ? emptyReasonShown(*analysisView(window)) : QString(),
                                 plotState(window))));
    QVERIFY(shoot(QStringLiteral("empty-mass-line")));
    QVERIFY(selectSubject(window));
}

// Edit › "Settings...": theme, reporting level, compression method and the
// keep-compressed toggle changed; closed and opened again the window shows
// them; a plot computed afterwards takes the theme.
void UserWalk::changeTheSettings() {
    QVERIFY(chooseMenu(QStringLiteral("Edit"), QStringLiteral("Settings...")));
    QVERIFY(waitUntil([&] { return shell_->settingsWindow() && shell_->settingsWindow()->isVisible(); }));
    SettingsWindow* settings = shell_->settingsWindow();
    QVERIFY(shoot(QStringLiteral("settings")));
    const PlotTheme theme = shell_->preferences().plotTheme() == PlotTheme::black ? PlotTheme::white : PlotTheme::black;
    const int themeIndex = theme == PlotTheme::black ? 0 : 1;
    const int reporting = (settings->reportingCombo()->currentIndex() + 1) % settings->reportingCombo()->count();
    const int compression = (settings->compressionCombo()->currentIndex() + 1) % settings->compressionCombo()->count();
    const bool keep = !settings->keepCompressedBox()->isChecked();
    pick(settings->themeCombo(), themeIndex);
    pick(settings->reportingCombo(), reporting);
    pick(settings->compressionCombo(), compression);
    settings->keepCompressedBox()->click();
    QCOMPARE(shell_->preferences().plotTheme(), theme);
    QCOMPARE(shell_->preferences().keepCompressedData(), keep);
    QVERIFY(shoot(QStringLiteral("settings-changed")));
    settings->close();
    QVERIFY(waitUntil([&] { return !shell_->settingsWindow() || !shell_->settingsWindow()->isVisible(); }));

    QVERIFY(chooseMenu(QStringLiteral("Edit"), QStringLiteral("Settings...")));
    QVERIFY(waitUntil([&] { return shell_->settingsWindow() && shell_->settingsWindow()->isVisible(); }));
    settings = shell_->settingsWindow();
    QCOMPARE(settings->themeCombo()->currentIndex(), themeIndex);
    QCOMPARE(settings->reportingCombo()->currentIndex(), reporting);
    QCOMPARE(settings->compressionCombo()->currentIndex(), compression);
    QCOMPARE(settings->keepCompressedBox()->isChecked(), keep);
    QVERIFY(shoot(QStringLiteral("settings-reopened")));
    settings->close();
    // Back to the document window, as a click on it does.
    container()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(container(), kPatience));

    if (!fixture_) return;
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    QVERIFY(selectSubject(window));
    for (const Category category : {Category::energy, Category::massLine}) {
        QVERIFY(showCategory(category, false));
        QVERIFY(waitUntil([&] { return plotSettled(window, kindOf(category), subject()); }));
        const auto drawn = themeOf(analysisView(window)->model().data().get());
        QVERIFY(drawn);
        QCOMPARE(*drawn, theme);
    }
    QVERIFY(shoot(QStringLiteral("theme-from-settings")));
}

// Product › "Project": the kappa distribution and the sensor moved; OK; the
// plot follows.
void UserWalk::editTheProject() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    DocumentSheets& sheets = window->sheets();
    QVERIFY(showSubjectsMassLine(window));
    const std::int64_t computed = analysisView(window)->model().computationCount();
    const DiskElectrode sensor = fixture_->project().geometry().ionSensor;

    QVERIFY(chooseMenu(QStringLiteral("Product"), QStringLiteral("Project")));
    QVERIFY(waitUntil([&] { return qobject_cast<ProjectDialog*>(sheets.currentSheet()) != nullptr; }));
    auto* dialog = qobject_cast<ProjectDialog*>(sheets.currentSheet());
    QVERIFY(waitUntil([&] { return dialog->isVisible(); }));
    QVERIFY(shoot(QStringLiteral("project-general")));
    ProjectPlasmaTab* plasma = dialog->plasmaTab();
    const int kappa = plasma->distributionPicker()->findText(QStringLiteral("Kappa"));
    QVERIFY(kappa >= 0);
    pick(plasma->distributionPicker(), kappa);
    const ElectrodeFields& fields = dialog->instrumentTab()->sensorFields();
    const float movedY = sensor.location.size() > 1 ? sensor.location[1] + 1 : 1;
    type(fields.location[1], QString::number(movedY, 'g', 6));
    QVERIFY(shoot(QStringLiteral("project-edited")));
    QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    QVERIFY(waitUntil([&] { return sheets.currentSheet() == nullptr; }));
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    QCOMPARE(fixture_->project().energyDistribution().kind(), EnergyDistribution::Case::kappa);
    QCOMPARE(fixture_->project().geometry().ionSensor.location.at(1), movedY);
    QVERIFY(fixture_->isModified());
    QVERIFY(waitUntil([&] {
        return plotSettled(window, PlotFactory::Kind::massLine, subject()) &&
               analysisView(window)->model().computationCount() > computed;
    }));
    QVERIFY(shoot(QStringLiteral("project-followed")));
}

// A right click on the subject's row opens the list's menu; its "Edit" opens
// the simulation dialog, where a changed title goes with "Cancel". Product ›
// "Simulation Editor": a refused energy grid says why; a changed title and
// reflectron voltage taken by "OK", shown in the row.
void UserWalk::editTheSimulation() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    DocumentSheets& sheets = window->sheets();
    QVERIFY(selectSubject(window));
    const std::shared_ptr<Simulation> before = simulationOf(*fixture_, subject());
    QVERIFY(before);
    const QString title = before->title();
    const float reflectron = before->reflectronVoltage();
    const float energyStep = before->energyStep();

    QListView* rows = window->simulationList()->list();
    const QModelIndex row = window->simulationList()->model().indexOf(subject());
    clickAt(rows->viewport(), rows->visualRect(row).center(), Qt::RightButton);
    QMenu* menu = shownPopup();
    QVERIFY2(menu && menu->objectName() == QStringLiteral("simulationContextMenu"),
             "a right click on the row opened no menu");
    QVERIFY(shoot(QStringLiteral("simulation-context-menu")));
    QVERIFY(clickItem(menu, QStringLiteral("Edit")));
    auto* dialog = shownSheet<SimulationDialog>(sheets);
    QVERIFY2(dialog, "\"Edit\" opened no simulation dialog");
    QCOMPARE(dialog->titleField()->text(), title);
    type(dialog->titleField(), QStringLiteral("Dropped"));
    QVERIFY(shoot(QStringLiteral("simulation-dialog")));
    clickOn(dialog->cancelButton());
    QVERIFY(waitUntil([&] { return sheets.currentSheet() == nullptr; }));
    QCOMPARE(simulationOf(*fixture_, subject())->title(), title);

    QVERIFY(chooseMenuByMouse(QStringLiteral("Product"), QStringLiteral("Simulation Editor")));
    dialog = shownSheet<SimulationDialog>(sheets);
    QVERIFY2(dialog, "Product \u203A Simulation Editor opened no simulation dialog");
    // An energy grid of 0 is refused: the field and the dialog's foot say why
    // until a value it takes is entered; the simulation keeps its grid.
    paneware::NumberField* grid = dialog->numberFields().at(2);
    const QString gridShown = grid->text();
    type(grid, QStringLiteral("0"));
    auto* note = dialog->findChild<QLabel*>(QStringLiteral("refusalNote"));
    QVERIFY(note);
    QVERIFY2(!grid->refusal().isEmpty(), "an energy grid of 0 was taken");
    QVERIFY(waitUntil([&] { return note->isVisible(); }));
    QCOMPARE(note->text(), QStringLiteral("Energy Grid: ") + grid->refusal());
    QVERIFY(shoot(QStringLiteral("simulation-dialog-refused")));
    type(grid, gridShown);
    QVERIFY2(grid->refusal().isEmpty(), qPrintable(grid->refusal()));
    QVERIFY(waitUntil([&] { return !note->isVisible(); }));
    const QString edited = title + QStringLiteral(" (walk)");
    const float voltage = reflectron + 50;
    type(dialog->titleField(), edited);
    type(dialog->numberFields().at(1), QString::number(voltage, 'g', 6));
    QVERIFY(shoot(QStringLiteral("simulation-dialog-edited")));
    clickOn(dialog->okButton());
    QVERIFY(waitUntil([&] { return sheets.currentSheet() == nullptr; }));
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    const std::shared_ptr<Simulation> after = simulationOf(*fixture_, subject());
    QVERIFY(after);
    QCOMPARE(after->title(), edited);
    QCOMPARE(after->reflectronVoltage(), voltage);
    QCOMPARE(after->energyStep(), energyStep);
    const QModelIndex shown = window->simulationList()->model().indexOf(subject());
    QCOMPARE(shown.data(Qt::DisplayRole).toString(), edited);
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, subject()); }));
    QVERIFY(shoot(QStringLiteral("simulation-edited")));
}

// Help › "Check for Updates …" by mouse: without a feed the notice says so.
// Then a feed on this machine offering a newer release, typed into the
// settings: their "Check for Updates" button shows the offer; "Remind Me
// Later" closes it, and the feed is taken out again.
void UserWalk::checkForUpdates() {
    // The updater is made a moment after the menu bar.
    QVERIFY(waitUntil([&] { return shell_->updates().sharedUpdater() != nullptr; }));
    QString headline;
    bool pictured = false;
    {
        ModalAnswer answer([&](QDialog* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            if (!box) return;
            headline = box->text();
            pictured = shoot(QStringLiteral("update-no-feed"));
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QStringLiteral("OK")) clickOn(button);
        });
        QVERIFY(chooseMenuByMouse(QStringLiteral("Help"), QStringLiteral("Check for Updates \u2026")));
        QVERIFY2(answer.answered(), "no notice showed");
        QVERIFY2(!answer.forced(), "a click on \"OK\" did not close the notice");
    }
    QCOMPARE(headline, QStringLiteral("This build of Corvelian has no update feed."));
    QVERIFY(pictured);

    testsupport::FeedServer server;
    server.setFeed("/feed.xml",
                   updatestest::feedXml({{.build = QStringLiteral("1000"), .versionText = QStringLiteral("99.0")}}));
    QVERIFY(chooseMenu(QStringLiteral("Edit"), QStringLiteral("Settings...")));
    QVERIFY(waitUntil([&] { return shell_->settingsWindow() && shell_->settingsWindow()->isVisible(); }));
    SettingsWindow* settings = shell_->settingsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(settings, kPatience));
    type(settings->updateFeedField(), server.url("/feed.xml").toString());
    QCOMPARE(shell_->preferences().updateFeedURL().value_or(QString()), server.url("/feed.xml").toString());
    headline.clear();
    pictured = false;
    {
        ModalAnswer answer([&](QDialog* window) {
            auto* offer = qobject_cast<UpdateOfferDialog*>(window);
            if (!offer) return;
            headline = offer->headlineLabel()->text();
            pictured = shoot(QStringLiteral("update-offer"));
            clickOn(offer->remindButton());
        });
        clickOn(settings->checkForUpdatesButton());
        QVERIFY2(waitUntil([&] { return answer.answered() && !QApplication::activeModalWidget(); }), "no offer showed");
        QVERIFY2(!answer.forced(), "a click on \"Remind Me Later\" did not close the offer");
    }
    QCOMPARE(headline, QStringLiteral("A new version of Corvelian is available!"));
    QVERIFY(pictured);
    QCOMPARE(server.paths(), std::vector<QByteArray>{"/feed.xml"});
    type(settings->updateFeedField(), QString());
    QVERIFY(!shell_->preferences().updateFeedURL());
    settings->close();
    container()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(container(), kPatience));
}

// File › "Save As..." into walk.qnf; "Close" without a prompt; the file opened
// again through the command line's path handling shows the same numbers;
// "Quit" without a prompt.
void UserWalk::saveCloseAndReopen() {
    if (!fixture_) QSKIP("the fixture did not open");
    DocumentWindow* window = currentWindow();
    QVERIFY(window && &window->session() == fixture_);
    const QUuid id = subject();
    QVERIFY(showSubjectsMassLine(window));
    QVERIFY(waitIdle(*fixture_));
    std::shared_ptr<Simulation> before;
    for (const auto& s : fixture_->dataModel().simulations())
        if (s->id == id) before = s;
    QVERIFY(before);
    const MassLineNumbers numbers = MassLineNumbers::of(*before);
    const auto* shownLine = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
    QVERIFY(shownLine);
    const std::vector<float> lineX = shownLine->x, lineY = shownLine->y;

    const QString path = out_.filePath(QStringLiteral("walk.qnf"));
    QFile::remove(path);
    dialogs_.saveAnswers.push_back(path);
    const std::size_t saveRequests = dialogs_.saveRequests.size();
    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Save As...")));
    QVERIFY2(dialogs_.saveRequests.size() == saveRequests + 1, shell_->documents().currentSession() == fixture_
                                                                   ? "no save panel for the current document"
                                                                   : "the document is not the current one");
    waitUntil([&] { return (QFile::exists(path) && !fixture_->isModified()) || !dialogs_.alerts.empty(); });
    const QString alert = dialogs_.alerts.empty() ? QString()
                                                  : dialogs_.alerts.front().title + QLatin1Char(' ') +
                                                        dialogs_.alerts.front().message.value_or(QString());
    QVERIFY2(alert.isEmpty(), qPrintable(alert));
    QVERIFY(QFile::exists(path) && !fixture_->isModified());
    QVERIFY(waitIdle(*fixture_));
    QVERIFY(dialogs_.alerts.empty());
    QCOMPARE(fixture_->displayName(), QStringLiteral("walk"));
    QVERIFY(waitUntil([&] { return container()->windowTitle().startsWith(QStringLiteral("walk")); }));
    QVERIFY(shoot(QStringLiteral("saved-as-walk")));

    // Nothing changed since the save, also once the window's work is done: no question.
    QVERIFY(waitUntil(
        [&] { return plotSettled(window, PlotFactory::Kind::massLine, id) && fixture_->dataModel().isIdle(); }));
    QCoreApplication::processEvents();
    QVERIFY2(!fixture_->isModified(), "the document counts as changed right after its save");
    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Close")));
    QVERIFY2(dialogs_.saveChangesQuestions.empty(), "closing the saved document asked to save changes");
    QVERIFY(waitUntil([&] { return container() && container()->tabs()->count() == 1; }));
    fixture_ = nullptr;

    shell_->documents().openAtLaunch({path});
    QVERIFY(waitUntil([&] { return container()->tabs()->count() == 2; }));
    window = currentWindow();
    DocumentSession& reopened = window->session();
    QCOMPARE(reopened.displayName(), QStringLiteral("walk"));
    QVERIFY(waitIdle(reopened));
    std::shared_ptr<Simulation> after;
    for (const auto& s : reopened.dataModel().simulations())
        if (s->id == id) after = s;
    QVERIFY2(after, "the simulation is not in the saved file");
    QVERIFY2(MassLineNumbers::of(*after) == numbers, "the stored mass-line results differ after reopening");
    QVERIFY(selectSubject(window));
    QVERIFY(waitUntil([&] { return plotSettled(window, PlotFactory::Kind::massLine, id); }));
    const auto* line = dynamic_cast<const MassLinePlotData*>(analysisView(window)->model().data().get());
    QVERIFY(line);
    QCOMPARE(line->x, lineX);
    QCOMPARE(line->y, lineY);
    QVERIFY2(MassLineNumbers::of(*after) == numbers, "the recomputed mass-line results differ after reopening");
    QVERIFY(shoot(QStringLiteral("reopened")));
    QVERIFY(waitUntil([&] { return reopened.dataModel().isIdle(); }));
    QCoreApplication::processEvents();
    QVERIFY(!reopened.isModified());

    QVERIFY(chooseMenu(QStringLiteral("File"), QStringLiteral("Quit")));
    QVERIFY2(dialogs_.saveChangesQuestions.empty(), "quitting asked to save changes");
    QVERIFY(waitUntil([&] { return shell_->documents().sessions().empty(); }));
}

QTEST_MAIN(UserWalk)
#include "UserWalkTest.moc"
