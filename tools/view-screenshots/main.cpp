// Opens a document in the application's window and saves a picture of the
// window for every analysis category (and every plane of the ion beam) in
// the black and the white plot theme, once each plot has been computed:
//   corvelian-view-screenshots DOCUMENT OUT_DIR
// Run it on a display (scripts/view-screenshots.sh uses xvfb-run). It keeps
// its settings in memory, so the user's settings stay untouched.
#include "Tessel/FileWriting.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/Simulation.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/ShellApplication.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/views/analysis/AnalysisViews.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTextStream>

#include <functional>
#include <optional>
#include <utility>

namespace {

using namespace corvelian;

// The application's dialogs, but a save panel answers with the file the tool chose.
class ScriptedDialogs final : public DialogService {
public:
    QString nextSavePath;
    std::optional<QString> saveFile(const FileDialogOptions&, QWidget*) override {
        // Each path serves one save panel: the exchange below empties it, so a further panel gets
        // no file until the path is set again.
        if (nextSavePath.isEmpty()) return std::nullopt;
        return std::exchange(nextSavePath, QString());
    }
    std::optional<QString> openFile(const FileDialogOptions& o, QWidget* p) override { return qt_.openFile(o, p); }
    std::optional<QString> chooseDirectory(const FileDialogOptions& o, QWidget* p) override {
        return qt_.chooseDirectory(o, p);
    }
    // Answered without a panel, so that a changed document does not leave the run waiting for a
    // person.
    SaveChangesAnswer askToSaveChanges(const QString& name, QWidget*) override {
        (void)name;
        return SaveChangesAnswer::dontSave;
    }
    RecoveryAnswer askToRecover(const QString&, QWidget*) override { return RecoveryAnswer::discard; }
    // Goes to stderr, which keeps stdout to the list of written pictures.
    void showAlert(const AppAlert& alert, QWidget*) override {
        QTextStream(stderr) << "alert: " << alert.title << ": " << alert.message.value_or(QString()) << "\n";
    }
    void showMessage(const QString& title, const QString& text, QWidget* p) override {
        qt_.showMessage(title, text, p);
    }
    void showAbout(const AboutContent& content, QWidget* p) override { qt_.showAbout(content, p); }
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()> cancel, QWidget* p) override {
        return qt_.showUpdateCheck(std::move(cancel), p);
    }
    void showUpdateOffer(UpdateOfferModel& offer, QWidget* p) override { qt_.showUpdateOffer(offer, p); }
    void showUpdateNotice(const UpdateNotice& notice, QWidget* p) override { qt_.showUpdateNotice(notice, p); }

private:
    QtDialogService qt_;
};

// Returns whether `done` came true within the time. It is tested before the clock, so a condition
// that already holds returns at once with no event processed, and one met by the last batch of
// events still counts. main never calls exec(), so this loop and pause keep events flowing; the 20
// ms limit on a batch lets the condition be tested in between.
bool waitFor(const std::function<bool()>& done, int milliseconds = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > milliseconds) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Processes events for the whole time instead of sleeping, so timers, repaints and fades go on.
void pause(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

// Exits with 2 for wrong arguments, 1 when the set-up or at least one picture or PDF failed, and 0
// otherwise. A failed picture is counted and the loops carry on with the next.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 3) {
        err << "usage: corvelian-view-screenshots DOCUMENT OUT_DIR\n";
        return 2;
    }
    const QString document = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path())) {
        err << "cannot make " << out.path() << "\n";
        return 1;
    }
    initShellResources();
    // The store has to be in place before shared() is asked for and the shell is built on the
    // result.
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    PreferenceManager& preferences = PreferenceManager::shared();
    // Declared before the shell, so it is destroyed after it; the shell is given this object to
    // work with.
    ScriptedDialogs dialogs;
    ShellApplication shell(preferences, dialogs);
    shell.start({document});

    DocumentSession* session = nullptr;
    if (!waitFor([&] {
            // Read again on every pass, since there may be no session yet. The capture by
            // reference leaves the pointer set for the code after the wait.
            session = shell.documents().currentSession();
            return session && session->hasAppeared() && session->setUpFinished().isFinished() &&
                   session->dataModel().isIdle();
        })) {
        err << "the document did not open: " << document << "\n";
        return 1;
    }
    DocumentWindow* window = shell.windowOfSession(*session);
    if (window == nullptr) return 1;
    QWidget* top = window->window();
    top->resize(1100, 720);
    // May be null. `view` in the loop is then null as well, and each picture is counted as failed.
    auto* dataView = window->findChild<DataView*>();
    NavigationModel& navigation = session->navigationModel();
    const auto simulations = session->dataModel().simulations();
    if (simulations.empty()) {
        err << "the document has no simulation\n";
        return 1;
    }
    navigation.setSelectedSimulationID(simulations.front()->id);

    int failures = 0;
    for (const bool dark : {true, false}) {
        shell.appModel().setDarkMode(dark);
        for (const Category category : allCategories) {
            // The single empty entry stands for one picture without a plane. For the ion beam it
            // gives way to the available maps, so three maps make three pictures.
            std::vector<std::optional<IonBeamMap>> planes{std::nullopt};
            if (category == Category::ionBeam) {
                planes.clear();
                for (const IonBeamMap map : session->dataModel().availableMaps(simulations.front()->id))
                    planes.emplace_back(map);
            }
            for (const auto& plane : planes) {
                navigation.setSelectedCategory(category);
                if (plane) navigation.setSelectedMapID(*plane);
                navigation.requestPlotReload();
                // Gives the reload time to start. Without it the wait below, which tests its
                // condition at once, could find the model still idle and pass the previous state
                // as ready.
                pause(100);
                // Looked up for every picture, because a change of category may bring another plot
                // view. The cast gives null if that is not an AnalysisView.
                auto* view = dataView ? dynamic_cast<AnalysisView*>(dataView->plotView()) : nullptr;
                const bool ready = view && waitFor([&] {
                                       // The debouncer counts too: while it is pending, work is
                                       // still to come although nothing is processing yet.
                                       return !view->model().isProcessing() && !view->model().debouncer().isPending();
                                   });
                pause(1600);  // the highlight fades out
                // In the dark pass a title "Two Words" gives black-two-words, and a plane
                // described as "A B" adds -a-b. The theme prefix keeps the second pass from
                // overwriting the first.
                QString name =
                    (dark ? QStringLiteral("black-") : QStringLiteral("white-")) +
                    QString::fromLatin1(title(category)).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
                if (plane)
                    name +=
                        QLatin1Char('-') +
                        QString::fromLatin1(description(*plane)).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
                const QString path = out.filePath(name + QStringLiteral(".png"));
                // Takes the window as the screen shows it; without a screen the widget renders
                // itself instead.
                const QPixmap picture = top->screen() ? top->screen()->grabWindow(top->winId()) : top->grab();
                if (!ready) {
                    err << "failed: " << name << "\n";
                    ++failures;
                    continue;
                }
                // A write error arrives as an exception. Catching it here costs one picture, not
                // the rest of the run.
                try {
                    tessel::writeImage(picture.toImage(), path);
                } catch (const std::exception& error) {
                    err << "failed: " << name << ": " << error.what() << "\n";
                    ++failures;
                    continue;
                }
                QTextStream(stdout) << path << "\n";
                // The same plot as its PDF page (written in the white theme whatever the screen shows).
                if (dark) {
                    bool written = false, ended = false;
                    // Has to be set before the export starts, since saveFile hands it out when the
                    // export asks where to save.
                    dialogs.nextSavePath = out.filePath(name + QStringLiteral(".pdf"));
                    const auto connection =
                        QObject::connect(&view->model(), &AnalysisViewModel::exportFinished, &app,
                                         [&](const QString&, bool ok) { written = ok, ended = true; });
                    view->model().exportPlotPDF();
                    // A timeout and an export that reports failure count alike, as one failure on
                    // top of the picture already saved.
                    if (!waitFor([&] { return ended; }) || !written) {
                        err << "failed: " << name << ".pdf\n";
                        ++failures;
                    }
                    // The lambda refers to `written` and `ended`, which end with this block. After
                    // a timeout a late signal would otherwise write to variables that are gone.
                    QObject::disconnect(connection);
                }
            }
        }
    }
    return failures == 0 ? 0 : 1;
}
