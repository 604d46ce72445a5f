#include "app/viewmodels/analysis/AnalysisViewModel.h"

#include "Tessel/FileWriting.h"
#include "app/analysis/AnalysisInputs.h"
#include "app/common/DialogService.h"
#include "app/common/DocumentPaths.h"
#include "app/common/ThreadHandoff.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace corvelian {

namespace {

// Runs the computation on the plots' pool; `done` gets its result on the
// GUI thread, unless `context` is gone by then.
template <class Result, class Done>
void runOffThread(QObject* context, std::function<Result()> computation, Done done) {
    // The result is kept in a slot of its own rather than in the future: when
    // `context` goes before the computation ends, the side that lets the slot
    // go last frees the result, ordered by the slot's own count (a future's
    // results are freed inside Qt, unseen by ThreadSanitizer).
    auto slot = std::make_shared<std::optional<Result>>();
    auto promise = std::make_shared<QPromise<void>>();
    auto* watcher = new QFutureWatcher<void>(context);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, context,
                     [watcher, slot, done = std::move(done)]() mutable {
                         handoff::received();
                         watcher->deleteLater();
                         if (*slot) done(std::move(**slot));
                     });
    watcher->setFuture(promise->future());
    promise->start();
    plotComputationPool().start(handedOver([promise, slot, computation = std::move(computation)] {
        try {
            slot->emplace(computation());
        } catch (...) {
            // The computations report no failure; one that throws gives an empty plot.
            slot->emplace();
        }
        handoff::sent();
        promise->finish();
    }));
}

// How the write of an exported page ended: a failure, or none when written.
struct PdfWrite {
    bool ended = false;
    std::exception_ptr failure;
};

}  // namespace

QThreadPool& plotComputationPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;  // lives as long as the process
        p->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2));
        // A computation still running when the application object goes ends
        // first: after it, the process's statics (the loggers a fit writes to
        // among them) are destroyed under it.
        qAddPostRoutine([] {
            pool->clear();
            pool->waitForDone();
        });
        return p;
    }();
    return *pool;
}

AnalysisViewModel::AnalysisViewModel(PreferenceManager& preferences, DialogService& dialogs, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      dialogs_(dialogs),
      debouncer_([this] { update(); }, kDebounceMilliseconds, nullptr, Debouncer::FirstRequest::runsAtOnce) {}

AnalysisViewModel::~AnalysisViewModel() = default;

void AnalysisViewModel::setSimulation(const std::shared_ptr<Simulation>& simulation) {
    const bool could = canExportPdf();
    simulation_ = simulation;
    if (canExportPdf() != could) emit canExportPdfChanged(canExportPdf());
}

void AnalysisViewModel::setProject(const std::shared_ptr<Project>& project) {
    project_ = project;
}

void AnalysisViewModel::setDataModel(DataModel* dataModel) {
    dataModel_ = dataModel;
    configure(dataModel ? dataModel->project() : nullptr);
}

void AnalysisViewModel::showSimulation(const QUuid& simulationID) {
    setSimulation(dataModel_ ? dataModel_->simulation(simulationID) : nullptr);
    setupSubscriptions();
    presentPlot();
}

std::shared_ptr<const AnalysisInputs> AnalysisViewModel::snapshot() const {
    const auto currentSimulation = simulation();
    const auto currentProject = project();
    if (!currentSimulation || !currentProject) return nullptr;
    auto inputs = std::make_shared<AnalysisInputs>();
    inputs->project = projectInputs(*currentProject);
    fillSimulationInputs(inputs->simulation, *currentSimulation);
    return inputs;
}

QString AnalysisViewModel::simulationFileName(const QString& suffix) const {
    const auto currentProject = project();
    const auto currentSimulation = simulation();
    if (!currentProject || !currentSimulation) return QStringLiteral("Untitled");
    return currentProject->projectName + QLatin1Char('_') + currentSimulation->title() + suffix;
}

void AnalysisViewModel::setupSubscriptions() {
    disconnect(reloadConnection_);
    reloadConnection_ = {};
    if (const auto current = simulation()) {
        reloadConnection_ = connect(current.get(), &Simulation::reload, this, &AnalysisViewModel::update);
    }
}

void AnalysisViewModel::setAlert(const std::optional<AppAlert>& alert) {
    if (alert_ == alert) return;
    alert_ = alert;
    emit alertChanged();
}

void AnalysisViewModel::presentPlot() {
    // The update that waits for the queue reads the project and the ions
    // after this request: it answers it.
    if (waitingForQueue_) return;
    debouncer_.request();
}

void AnalysisViewModel::update() {
    if (running_ || waitingForQueue_) {
        pending_ = true;  // the latest request runs after the one in progress
        return;
    }
    start();
}

void AnalysisViewModel::start() {
    pending_ = false;
    if (dataModel_ && !dataModel_->isIdle()) {
        // The ions are read on this thread only while the document's queue rests.
        waitingForQueue_ = true;
        setProcessing(true);
        dataModel_->whenIdle(this, [this] {
            waitingForQueue_ = false;
            start();
        });
        return;
    }
    // What is read now answers every request so far, a waiting one too.
    debouncer_.cancel();
    std::optional<Computation> request = plotRequest();
    if (!request) {
        setData(nullptr,
                simulation() ? std::nullopt : std::optional<EmptyReason>(EmptyReason{emptyReasons::noSimulation, {}}));
        setProcessing(false);
        return;
    }
    running_ = true;
    ++computations_;
    setProcessing(true);
    runOffThread<Result>(
        this, [computation = std::move(*request), theme = preferences_.plotTheme()] { return computation(theme); },
        [this](Result result) { finish(std::move(result)); });
}

void AnalysisViewModel::finish(Result result) {
    running_ = false;
    if (pending_) {
        start();  // a later request came meanwhile: this result is already stale
        return;
    }
    // A request waits in the debounce: stale too; the update it runs publishes.
    if (debouncer_.isPending()) return;
    if (result.publish) result.publish();
    setData(std::move(result.data), std::move(result.empty));
    setProcessing(false);
}

void AnalysisViewModel::setData(std::shared_ptr<const PlotData> data, std::optional<EmptyReason> empty) {
    const bool could = canExportPdf();
    emptyPlot_ = !data;
    if (canExportPdf() != could) emit canExportPdfChanged(canExportPdf());
    if (!data && !data_ && empty == emptyReason_) return;
    data_ = std::move(data);
    emptyReason_ = std::move(empty);
    emit dataChanged();
}

void AnalysisViewModel::setProcessing(bool processing) {
    if (isProcessing_ == processing) return;
    isProcessing_ = processing;
    emit isProcessingChanged(processing);
}

void AnalysisViewModel::exportPlotPDF() {
    if (!pageSource_ || !pageSource_->isOnScreen()) return;
    if (dataModel_ && !dataModel_->isIdle()) {
        dataModel_->whenIdle(this, [this] { runExport(); });
        return;
    }
    runExport();
}

void AnalysisViewModel::runExport() {
    if (!pageSource_ || !pageSource_->isOnScreen()) return;
    std::optional<Computation> request = plotRequest();
    if (!request) return;

    FileDialogOptions options;
    options.title = QStringLiteral("Export as PDF");
    options.nameFilters = {QStringLiteral("PDF (*.pdf)")};
    options.proposedName = proposedFileName(pdfFileName(), QStringLiteral("pdf"));
    options.defaultSuffix = QStringLiteral("pdf");
    const std::optional<QString> path = (windowDialogs_ ? *windowDialogs_ : dialogs_).saveFile(options, nullptr);
    if (!path || path->isEmpty()) return;
    if (const QString refusal = saveTargetRefusal(*path); !refusal.isEmpty()) {
        setAlert(AppAlert(QString::fromLatin1(alertTitles::failedToWritePdf), refusal));
        return;
    }

    std::shared_ptr<PlotPage> page = pageSource_->makePage();
    if (!page) return;
    // The export belongs to the file the user chose, not to the view: a
    // document closed (or a plot replaced) meanwhile does not stop it, and its
    // page is written whole. The job keeps it going and goes when it ends; a
    // failure is told by the view model while it lives, else as an alert of
    // its own.
    auto* job = new QObject;
    ++exportsRunning_;
    const auto end = [job] {
        --exportsRunning_;
        job->deleteLater();
    };
    runOffThread<Result>(
        job, [computation = std::move(*request)] { return computation(PlotTheme::white); },
        [job, end, model = QPointer<AnalysisViewModel>(this), &dialogs = dialogs_, page,
         target = *path](const Result& result) {
            // Without data the page is the empty figure saying why, as on screen.
            QStringList emptyReason;
            if (!result.data) {
                const EmptyReason reason = result.empty.value_or(EmptyReason{emptyReasons::noData, {}});
                emptyReason << reason.reason;
                if (!reason.help.isEmpty()) emptyReason << reason.help;
            }
            page->show(result.data, emptyReason);
            // The page is drawn in a step of its own, once its layout has settled.
            QTimer::singleShot(0, job, [job, end, model, &dialogs, page, target] {
                const auto told = [end, model, &dialogs, target](const std::exception_ptr& failure) {
                    if (!failure) {
                        if (model) emit model->exportFinished(target, true);
                        end();
                        return;
                    }
                    try {
                        std::rethrow_exception(failure);
                    } catch (const std::exception& error) {
                        const AppAlert alert(QString::fromLatin1(alertTitles::failedToWritePdf), error);
                        if (model) {
                            model->setAlert(alert);
                            emit model->exportFinished(target, false);
                        } else {
                            dialogs.showAlert(alert, nullptr);
                        }
                    }
                    end();
                };
                QByteArray bytes;
                try {
                    bytes = page->pdf();
                } catch (const std::exception&) {
                    told(std::current_exception());
                    return;
                }
                // Written off the GUI thread: making the file safe on disk can take
                // long on a busy machine.
                runOffThread<PdfWrite>(
                    job,
                    [bytes = std::move(bytes), target] {
                        PdfWrite write;
                        try {
                            tessel::writeFile(target, bytes);
                        } catch (const std::exception&) {
                            write.failure = std::current_exception();
                        }
                        write.ended = true;
                        return write;
                    },
                    [told](const PdfWrite& write) {
                        told(write.ended
                                 ? write.failure
                                 : std::make_exception_ptr(std::runtime_error("The PDF file was not written.")));
                    });
            });
        });
}

int AnalysisViewModel::exportsRunning_ = 0;

void AnalysisViewModel::finishExports() {
    while (exportsRunning_ > 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace corvelian
