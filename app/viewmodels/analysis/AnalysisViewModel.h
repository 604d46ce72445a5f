#pragma once

#include "app/plotdata/PlotData.h"
#include "app/plotdata/PlotPage.h"
#include "app/common/AppAlert.h"
#include "app/common/Debouncer.h"
#include "app/common/PlotTheme.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThreadPool;

namespace corvelian {

// The lines an empty plot shows: why it is empty, and the step that helps.
namespace emptyReasons {
inline const QString noSimulation = QStringLiteral("No simulation selected");
inline const QString noIonOnSensor = QStringLiteral("No ion of this simulation reaches the ion sensor");
inline const QString takeSensor = QStringLiteral("Project \u203a Instrument \u203a take the sensor from the simulation");
inline const QString noIonInWindow = QStringLiteral("No ion reaches the ion sensor in the chosen time-of-flight range");
// A τ range whose times of flight pass the largest float, or whose start and end give one time.
inline const QString tauBeyondTimes =
    QStringLiteral("The \u03c4 range %1 reaches times of flight beyond the largest number a plot can hold");
inline const QString takeNarrowerTau = QStringLiteral("Project \u203a Simulation \u203a take a narrower \u03c4 range");
inline const QString tauTooNarrow =
    QStringLiteral("The \u03c4 range %1 is too narrow: its start and end give the same time of flight");
inline const QString takeWiderTau = QStringLiteral("Project \u203a Simulation \u203a take a wider \u03c4 range");
inline const QString noIonOnPlane = QStringLiteral("No ion crosses this plane in the chosen range");
// A kappa at or below 1.5 (a stored one: the project dialog takes none) weights every ion by no number.
inline const QString noKappaShape = QStringLiteral("The kappa distribution has no shape at a kappa of %1");
inline const QString takeKappa = QStringLiteral("Project \u203a Plasma Properties \u203a take a Plasma Kappa above 1.5");
// A plasma temperature at or below 0 (a stored one) weights every ion by no number.
inline const QString noTemperatureShape = QStringLiteral("The %1 distribution has no shape at a plasma temperature of %2");
inline const QString takeTemperature =
    QStringLiteral("Project \u203a Plasma Properties \u203a take a Plasma Temperature above 0 eV");
// A plasma temperature above 0 yet so low that the distribution gives no ion of the simulation a weight.
inline const QString noIonWeighted =
    QStringLiteral("No ion of this simulation has a weight in the %1 distribution at a plasma temperature of %2 eV");
inline const QString takeHigherTemperature =
    QStringLiteral("Project \u203a Plasma Properties \u203a take a higher Plasma Temperature");
// An empty plot whose computation gave no reason of its own.
inline const QString noData = QStringLiteral("No Data to present");
}  // namespace emptyReasons

struct AnalysisInputs;
class DataModel;
class DialogService;
class PreferenceManager;
class Project;
class Simulation;

// The threads the plots' computations run on. Not Qt's global pool: Qt's
// raster painting splits large fills over that pool and waits for them on
// the GUI thread, so a long computation there would freeze the painting.
QThreadPool& plotComputationPool();

// What the four analysis view models share: the simulation and project they
// show (held weakly), the plot requests, the computation off the GUI thread
// with its result published on it, the busy state, and the PDF export.
//
// A plot request (presentPlot) that comes alone (a committed edit, a menu
// choice, a hand-over) updates on the next turn of the event loop, together
// with the requests of the same turn; requests that follow each other within
// 50 ms (a stream: a key held in a list, quick clicks) merge into one update
// 50 ms after the last. A simulation's reload updates at once. An update
// reads what its computation needs on the GUI thread (while the document's
// queue is idle, so no import or re-weighting changes the ions meanwhile) and
// computes off it; a request that comes while an update waits for the queue,
// or that waits itself when the update reads, is answered by that update. One
// computation runs at a time: a request that comes while one runs is kept,
// the latest one wins, and it runs after; only the result of the latest
// request is published (a result is dropped while a later request waits,
// in the debounce too), so the plot on screen stays until then. isProcessing
// holds while anything runs or waits.
//
// The export asks the dialog service where to write, draws a page off screen
// in the white theme with data computed anew, and writes it off the GUI
// thread (exportFinished follows once the file is whole); a failed write
// sets the alert "Failed to write PDF". A computation that gives no data
// writes the empty figure with the reason the screen shows. It leaves data
// and busy state alone.
//
// GUI thread only.
class AnalysisViewModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kDebounceMilliseconds = 50;

    AnalysisViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent = nullptr);
    ~AnalysisViewModel() override;

    std::shared_ptr<Simulation> simulation() const { return simulation_.lock(); }
    // Takes the simulation to show; canExportPdfChanged tells when that makes
    // a plot exportable or no longer.
    void setSimulation(const std::shared_ptr<Simulation>& simulation);
    // Whether there is a plot to export: a simulation is shown and its plot,
    // as last computed, has data to draw (without it there is no page to write).
    bool canExportPdf() const { return simulation() != nullptr && !emptyPlot_; }
    std::shared_ptr<Project> project() const { return project_.lock(); }
    void setProject(const std::shared_ptr<Project>& project);
    // The document's data model: the simulations showSimulation looks in, and
    // the queue (computations read the ions only while it is idle). Its
    // project becomes the view model's (configure).
    void setDataModel(DataModel* dataModel);
    // Keeps the project (the mass line also takes its filter and switch over).
    virtual void configure(const std::shared_ptr<Project>& project) { setProject(project); }
    // The plot on screen, which the export copies.
    void setPlotPageSource(std::shared_ptr<PlotPageSource> source) { pageSource_ = std::move(source); }
    // The dialogs of the window the plot shows in, which the save panel
    // belongs to (they outlive the view model); none: those given at
    // construction, application-modal.
    void setWindowDialogs(DialogService* dialogs) { windowDialogs_ = dialogs; }

    // Shows the simulation of the id (none when the data model has no such
    // simulation): holds it, follows its reload and requests a plot.
    void showSimulation(const QUuid& simulationID);
    // Follows the reload of the current simulation (and of no other).
    void setupSubscriptions();
    // A plot request: at once when it comes alone, else merged with the
    // stream it belongs to (see above).
    void presentPlot();
    Debouncer& debouncer() { return debouncer_; }
    // Computes the plot for the current request now, or after the running computation.
    void update();

    const std::shared_ptr<const PlotData>& data() const { return data_; }
    // Why the plot on screen is empty, one line, and the step that helps (may
    // be empty); none while it shows something or before the first request.
    struct EmptyReason {
        QString reason;
        QString help;
        friend bool operator==(const EmptyReason&, const EmptyReason&) = default;
    };
    const std::optional<EmptyReason>& emptyReason() const { return emptyReason_; }
    bool isProcessing() const { return isProcessing_; }
    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(const std::optional<AppAlert>& alert);
    // Computations started by update so far.
    std::int64_t computationCount() const { return computations_; }

    // The name the save panel proposes (without extension); "Untitled" when
    // what it is made of is gone.
    virtual QString pdfFileName() const = 0;
    void exportPlotPDF();
    // Exports whose file was chosen and whose page is not yet written or
    // failed, of every view model (an export outlives its view model).
    static int exportsRunning() { return exportsRunning_; }
    // Runs the event loop until every running export has ended (the
    // application's end, after its windows are gone).
    static void finishExports();

signals:
    void dataChanged();
    void isProcessingChanged(bool processing);
    void alertChanged();
    void canExportPdfChanged(bool canExport);
    // An export's page was written (to path), or its writing failed (alert).
    void exportFinished(const QString& path, bool written);
    // A setting of the menu was written into the document's project without an
    // announcement of the project's own (the mass line's filter).
    void documentEdited();

protected:
    // What a computation gives: the data (none for an empty plot) and a step
    // run on the GUI thread when the data is published.
    struct Result {
        std::shared_ptr<const PlotData> data;
        std::function<void()> publish;
        std::optional<EmptyReason> empty;  // why the plot shows nothing
    };
    // A computation with its inputs bound, in the theme it is given: runs anywhere.
    using Computation = std::function<Result(PlotTheme theme)>;
    // The values of one computation, read now; none when the simulation or
    // the project (or another value it needs) is gone.
    virtual std::optional<Computation> plotRequest() const = 0;

    PreferenceManager& preferences() const { return preferences_; }
    // What the computations read of the project and the simulation, taken
    // now (the ion columns shared, as they are now); none when either is gone.
    std::shared_ptr<const AnalysisInputs> snapshot() const;
    // PROJECT_SIMULATION + suffix ("Untitled" when either is gone).
    QString simulationFileName(const QString& suffix) const;

private:
    void start();
    void finish(Result result);
    void setData(std::shared_ptr<const PlotData> data, std::optional<EmptyReason> empty);
    void setProcessing(bool processing);
    void runExport();

    PreferenceManager& preferences_;
    DialogService& dialogs_;
    std::weak_ptr<Simulation> simulation_;
    std::weak_ptr<Project> project_;
    QPointer<DataModel> dataModel_;
    std::shared_ptr<PlotPageSource> pageSource_;
    DialogService* windowDialogs_ = nullptr;
    Debouncer debouncer_;
    QMetaObject::Connection reloadConnection_;

    std::shared_ptr<const PlotData> data_;
    // The last result published had no data to draw (an export would write nothing).
    bool emptyPlot_ = false;
    std::optional<EmptyReason> emptyReason_;
    std::optional<AppAlert> alert_;
    bool isProcessing_ = false;
    bool running_ = false;
    bool waitingForQueue_ = false;
    bool pending_ = false;
    std::int64_t computations_ = 0;
    static int exportsRunning_;  // GUI thread only
};

}  // namespace corvelian
