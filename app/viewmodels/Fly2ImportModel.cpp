/*
 * Keeps the import form's values in step with the preferences and reads a chosen recording on a
 * one-thread pool. Setters go through publish, which announces a change and reports whether there
 * was one, so that an unchanged value is not stored again. startImport copies the values into a
 * new simulation and gives the pool a task with its own stop token, gate and share of the project.
 * The task reaches the model only through the shared handoff, and its last step there lowers
 * importWork_, then completes, alerts or, after a cancel, stays silent. Nothing starts until a
 * data source and a project are set.
 */
#include "app/viewmodels/Fly2ImportModel.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>

#include "Tessel/FileName.h"
#include "app/analysis/Fly2ImportValues.h"
#include "app/analysis/ImportPipeline.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/Bookmark.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ThreadHandoff.h"
#include "app/viewmodels/ImportProgress.h"
#include "app/viewmodels/ProgressThrottle.h"

namespace corvelian {

namespace {

// The sheet's ranges when the preferences hold none.
const std::vector<float> kFallbackTofRange{0, 6.39f};
const std::vector<float> kFallbackTauRange{0.95f, 1.05f};

// An empty vector counts as "nothing stored".
std::vector<float> orFallback(std::vector<float> stored, const std::vector<float>& fallback) {
    if (stored.empty()) return fallback;
    return stored;
}

// Equality as the preference subscriptions see it: a NaN never equals itself.
bool same(float a, float b) {
    return a == b;
}
bool same(const std::vector<float>& a, const std::vector<float>& b) {
    // The sizes come first because the loop indexes b by a's length and would read past the end of
    // a shorter b.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}
// Serves the other published types: strings, flags and optionals. For a float or a vector of
// floats the plain overloads above win over the template.
template <typename T>
bool same(const T& a, const T& b) {
    return a == b;
}

// Ends the reading of a cancelled import.
struct ImportCancelled final : std::exception {
    // Reaches no alert: it is thrown only once stop is requested, and the import's end then drops
    // the failure.
    const char* what() const noexcept override { return "import cancelled"; }
};

}  // namespace

// Holds an importing thread until opened; opened once, it stays open.
struct Fly2ImportModel::Gate {
    void open() {
        {
            // Set under the mutex, or a waiter could find isOpen false, miss the notification and
            // then sleep for good.
            std::lock_guard lock(mutex);
            isOpen = true;
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers spurious wake-ups and a gate opened before anyone waits: wait then
        // returns at once.
        opened.wait(lock, [this] { return isOpen; });
    }

    std::mutex mutex;
    std::condition_variable opened;
    // Never goes back to false, so each import that is to be held needs a new Gate.
    bool isOpen = false;
};

Fly2ImportModel::Fly2ImportModel(PreferenceManager& preferences, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      handoff_(std::make_shared<OwnerHandoff>(this)),
      worker_(std::make_unique<QThreadPool>()) {
    // The fields are assigned directly, not through the setters, so creation announces nothing.
    mass_ = preferences.importMass();
    accelerationVoltage_ = preferences.importAccelerationVoltage();
    reflectronVoltage_ = preferences.importReflectronVoltage();
    energyStep_ = preferences.importEnergyStep();
    azimuthStep_ = preferences.importAzimuthStep();
    elevationStep_ = preferences.importElevationStep();
    userTofRange_ = orFallback(preferences.importUserTofRange(), kFallbackTofRange);
    userTauRange_ = orFallback(preferences.importUserTauRange(), kFallbackTauRange);
    dataSource_ = preferences.importDataSource();
    bookmark_ = preferences.importSourceBookmark();
    // With one thread, imports run one after the other; one started after a cancel waits until the
    // cancelled one has left the thread.
    worker_->setMaxThreadCount(1);
    setupSubscriptions();
}

Fly2ImportModel::~Fly2ImportModel() {
    // Comes first, so that no step of a running import reaches the model while it is being torn
    // down.
    handoff_->release();
    if (stop_) stop_->request_stop();
    // An import held at its gate would otherwise never wake to see the stop requested just before.
    releaseImport();
    // Destroying a QThreadPool waits for its tasks, which would block here until the reading ends,
    // so the pool is moved out instead.
    leaveRunning(std::move(worker_));
}

// Because the values are written back, a range that was stored empty now holds its fallback in the
// preferences.
void Fly2ImportModel::setupSubscriptions() {
    preferences_.setImportMass(mass_);
    preferences_.setImportAccelerationVoltage(accelerationVoltage_);
    preferences_.setImportReflectronVoltage(reflectronVoltage_);
    preferences_.setImportEnergyStep(energyStep_);
    preferences_.setImportAzimuthStep(azimuthStep_);
    preferences_.setImportElevationStep(elevationStep_);
    preferences_.setImportUserTofRange(userTofRange_);
    preferences_.setImportUserTauRange(userTauRange_);
    updateDataSourceName();
}

// Returns whether the value differed. objectWillChange is sent while the field still holds the old
// value, the field's own signal once it holds the new one. With mass_ at 18, setMass(18) sends
// nothing and returns false.
template <typename T>
bool Fly2ImportModel::publish(T& field, const T& value, void (Fly2ImportModel::*changed)()) {
    if (same(field, value)) return false;
    emit objectWillChange();
    field = value;
    emit(this->*changed)();
    return true;
}

void Fly2ImportModel::setTitle(const QString& value) {
    publish(title_, value, &Fly2ImportModel::titleChanged);
}

void Fly2ImportModel::setMass(float value) {
    if (publish(mass_, value, &Fly2ImportModel::massChanged)) preferences_.setImportMass(value);
}

void Fly2ImportModel::setAccelerationVoltage(float value) {
    if (publish(accelerationVoltage_, value, &Fly2ImportModel::accelerationVoltageChanged))
        preferences_.setImportAccelerationVoltage(value);
}

void Fly2ImportModel::setReflectronVoltage(float value) {
    if (publish(reflectronVoltage_, value, &Fly2ImportModel::reflectronVoltageChanged))
        preferences_.setImportReflectronVoltage(value);
}

void Fly2ImportModel::setEnergyStep(float value) {
    if (publish(energyStep_, value, &Fly2ImportModel::energyStepChanged)) preferences_.setImportEnergyStep(value);
}

void Fly2ImportModel::setAzimuthStep(float value) {
    if (publish(azimuthStep_, value, &Fly2ImportModel::azimuthStepChanged)) preferences_.setImportAzimuthStep(value);
}

void Fly2ImportModel::setElevationStep(float value) {
    if (publish(elevationStep_, value, &Fly2ImportModel::elevationStepChanged))
        preferences_.setImportElevationStep(value);
}

void Fly2ImportModel::setUserTofRange(const std::vector<float>& value) {
    if (publish(userTofRange_, value, &Fly2ImportModel::userTofRangeChanged)) preferences_.setImportUserTofRange(value);
}

void Fly2ImportModel::setUserTauRange(const std::vector<float>& value) {
    if (publish(userTauRange_, value, &Fly2ImportModel::userTauRangeChanged)) preferences_.setImportUserTauRange(value);
}

void Fly2ImportModel::setDataSourceValue(const std::optional<QUrl>& value) {
    if (publish(dataSource_, value, &Fly2ImportModel::dataSourceChanged)) updateDataSourceName();
}

void Fly2ImportModel::setCanImport(bool value) {
    publish(canImport_, value, &Fly2ImportModel::canImportChanged);
}

void Fly2ImportModel::setIsImporting(bool value) {
    publish(isImporting_, value, &Fly2ImportModel::isImportingChanged);
}

QString importProgressText(double fraction) {
    // std::round rounds halves away from zero; QString::number writes the C locale.
    return QString::number(std::round(fraction * 100), 'f', 0) + QLatin1Char('%');
}

void Fly2ImportModel::setImportProgress(double value) {
    // Every value is announced, a repeated one too (a new import starts at 0 again).
    emit objectWillChange();
    // Value and label change together between the two signals, so a receiver of
    // importProgressChanged reads a matching pair: 0.5 and "50%".
    importProgress_ = value;
    importProgressLabel_ = importProgressText(value);
    emit importProgressChanged();
}

void Fly2ImportModel::setAlert(const std::optional<AppAlert>& value) {
    publish(alert_, value, &Fly2ImportModel::alertChanged);
}

void Fly2ImportModel::updateDataSourceName() {
    // Leaving early keeps the last name, against which typedNameRefusal goes on comparing.
    if (!dataSource_) return;
    const auto name =
        tessel::baseNameWithoutExtension(std::optional<std::filesystem::path>(dataSource_->path().toStdString()));
    if (name) dataSourceName_ = QString::fromStdString(*name);
}

FileDialogOptions Fly2ImportModel::dataSourcePanel() {
    FileDialogOptions options;
    options.title = tr("Choose a Fly2 recording");
    QStringList patterns;
    // Each extension becomes a pattern, "dat" giving "*.dat"; a Qt name filter separates its
    // patterns by spaces.
    for (const QString& extension : DocumentType::dat().extensions)
        patterns << QStringLiteral("*.") + extension;
    options.nameFilters = {tr("Fly2 Recording (%1)").arg(patterns.join(QLatin1Char(' ')))};
    return options;
}

void Fly2ImportModel::chooseDataSource(DialogService& dialogs) {
    const std::optional<QString> path = dialogs.openFile(dataSourcePanel(), nullptr);
    if (path) setDataSource(QUrl::fromLocalFile(*path));
}

void Fly2ImportModel::setDataSource(const std::optional<QUrl>& url) {
    if (!url) return;
    QByteArray bookmark;
    try {
        // Made before anything is stored, so a failure leaves the bookmark and URL in the
        // preferences as they were.
        bookmark = makeBookmark(*url);
    } catch (const std::exception& error) {
        setAlert(AppAlert(alertTitles::failedToAccessFly2File, error));
        rawDataSource_.reset();
        setDataSourceValue(std::nullopt);
        setCanImport(false);
        return;
    }
    preferences_.setImportSourceBookmark(bookmark);
    preferences_.setImportDataSource(*url);
    setDataSourceValue(url);
    rawDataSource_ = url;
    // Raised last: a receiver of canImportChanged already finds the data source in place.
    setCanImport(true);
}

void Fly2ImportModel::restoreDataSource() {
    if (!bookmark_) return;
    QUrl url;
    try {
        url = resolveBookmark(*bookmark_);
    } catch (const std::exception& error) {
        // Unlike in setDataSource, dataSource_ and its name stay as they are here; only canImport_
        // falls.
        setAlert(AppAlert(alertTitles::noPermissionForFly2File, error));
        setCanImport(false);
        return;
    }
    rawDataSource_ = url;
    setDataSourceValue(url);
    setCanImport(true);
}

// The reset makes a second call do nothing, so both the start and the end of an import can call
// it.
void Fly2ImportModel::endProgressObservation() {
    if (progressObserver_) disconnect(*progressObserver_);
    progressObserver_.reset();
}

void Fly2ImportModel::cancelImport() {
    if (!isImporting_ || !stop_) return;
    // Requested before the gate opens, so a held import finds the stop at its next progress step
    // instead of reading on.
    stop_->request_stop();
    releaseImport();
    endProgressObservation();
    // Falls at once, while importWork_ still counts the import until its thread has finished and
    // its last step has run.
    setIsImporting(false);
}

void Fly2ImportModel::holdImportAt(std::optional<double> fraction) {
    holdAt_ = fraction;
}

void Fly2ImportModel::releaseImport() {
    if (gate_) gate_->open();
}

void Fly2ImportModel::startImport(Completion completion) {
    if (!dataSource_ || !project_) return;
    // Checked before any state changes, so refused values leave the progress and isImporting as
    // they were.
    if (auto refused = checkFly2ImportValues(mass_, accelerationVoltage_, reflectronVoltage_, energyStep_,
                                             azimuthStep_, elevationStep_))
        return setAlert(AppAlert(alertTitles::failedToImportFly2Simulation, *refused));
    // A new import starts from 0, not from where the last one stopped: the
    // value is 0 as isImporting rises, and announced once it has.
    emit objectWillChange();
    importProgress_ = 0;
    importProgressLabel_ = importProgressText(0);
    setIsImporting(true);
    emit importProgressChanged();
    // Without this, each import would add a connection and every progress value would be handled
    // several times.
    endProgressObservation();
    // Progress is emitted on the importing thread; the queued connection makes setImportProgress
    // run on the model's thread.
    progressObserver_ =
        connect(this, &Fly2ImportModel::progress, this, &Fly2ImportModel::setImportProgress, Qt::QueuedConnection);

    // The new simulation takes the sheet's values now; the task fills it.
    SimulationParameters parameters;
    parameters.title = title_;
    parameters.mass = mass_;
    parameters.accelerationVoltage = accelerationVoltage_;
    parameters.reflectronVoltage = reflectronVoltage_;
    parameters.energyStep = energyStep_;
    parameters.azimuthStep = azimuthStep_;
    parameters.elevationStep = elevationStep_;
    parameters.userTofRange = userTofRange_;
    parameters.userTauRange = userTauRange_;
    auto simulation = std::make_shared<Simulation>(parameters);

    // The target is read here, on the GUI thread, as it is at the start of the import. The
    // context's share keeps the project alive while the task runs.
    ImportContext context{project_, project_->geometry().target};
    const std::filesystem::path path = dataSource_->toLocalFile().toStdString();
    // A requested stop cannot be taken back, so after a cancel a new source is needed, or the next
    // import would end at its first progress step. An unused source is kept, so one cancel stops
    // every import started on it.
    if (!stop_ || stop_->stop_requested()) stop_.emplace();
    // An import queued behind a held one must not wait for ever.
    releaseImport();
    // Null without a hold, which is how the task knows not to wait.
    gate_ = holdAt_ ? std::make_shared<Gate>() : nullptr;
    // A plain int: it is raised here and lowered in the posted last step, both on the GUI thread.
    ++importWork_;
    // The task follows the model's address only in the steps it hands over,
    // which run while the model lives.
    worker_->start(handedOver([model = this, handoff = handoff_, simulation, context = std::move(context), path,
                    completion = std::move(completion), stop = stop_->get_token(), gate = gate_,
                    holdAt = holdAt_]() mutable {
        // The signal is emitted from this thread, so the model must stay alive for the whole emit;
        // whileOwnerLives sees to that.
        ProgressThrottle throttle([model, &handoff](double value) {
            handoff->whileOwnerLives([&] { emit model->progress(value); });
        });
        // The reader's values and the share of the file read, made one progress in [0, 1].
        ImportProgress shown;
        Fly2Pieces pieces;
        pieces.consumed = [&](double read) { throttle.send(shown.read(read)); };
        std::exception_ptr failure;
        try {
            importFly2Simulation(
                *simulation, path, context,
                [&](double ions) {
                    if (stop.stop_requested()) throw ImportCancelled();
                    const double value = shown.ions(ions);
                    throttle.send(value);
                    // The gate exists only when a hold was set, so testing it first guards the
                    // dereference of holdAt. With a hold at 0.5, a value of 0.49 passes and the
                    // first one at or above 0.5 waits.
                    if (!gate || value < *holdAt) return;
                    // Sends any value the throttle still keeps back, so that it is queued ahead of
                    // importHeld.
                    throttle.flush();
                    handoff->post([model, value] { emit model->importHeld(value); });
                    gate->wait();
                    // Dropping the gate makes the import wait only once, although later values
                    // also lie above the hold.
                    gate.reset();
                },
                pieces, stop);
        } catch (...) {
            // An exception must not leave a pool task, so it is carried to the GUI thread and
            // rethrown there.
            failure = std::current_exception();
        }
        // Covers a stop requested up to this point; one requested later is caught by the posted
        // step, which asks the token again.
        const bool cancelled = stop.stop_requested();
        if (!cancelled) throttle.flush();
        // An import that gives no simulation lets the ions it read go here:
        // freeing a large recording's ions would stall the GUI thread after
        // Cancel. A cancelled import's failure (its own stop) goes here too.
        if (cancelled || failure) simulation->setIons({});
        if (cancelled) failure = nullptr;
        // The project and the simulation are let go on the GUI thread, where they live;
        // so is the failure, which this thread keeps no share of once it is handed over.
        handoff->post(
            [model, simulation, failure = std::move(failure), completion = std::move(completion),
             keep = std::move(context.project), stop] {
                // Lowered before the early return below, so cancelled imports are counted down
                // too.
                --model->importWork_;
                // Told once the end's own changes are made.
                const auto told = qScopeGuard([model] {
                    // With a cancelled import and its successor both counted, the first end takes
                    // 2 to 1 and stays silent; the second reaches 0 and sends the signal.
                    if (model->importWork_ == 0) emit model->importWorkEnded();
                });
                // A cancelled import ends without a trace (cancelImport lowered the flags).
                if (stop.stop_requested()) return;
                if (!failure) {
                    // Runs while isImporting is still true, so canStartImport is false inside the
                    // completion.
                    if (completion) completion(simulation);
                    model->endProgressObservation();
                    model->setIsImporting(false);
                    return;
                }
                // On failure the flag falls before the alert is set, so a receiver of alertChanged
                // finds the import already over.
                model->setIsImporting(false);
                model->endProgressObservation();
                try {
                    // Rethrown to recover the error's type: a std::exception keeps its own message
                    // in the alert, anything else gets a general one.
                    std::rethrow_exception(failure);
                } catch (const std::exception& error) {
                    model->setAlert(AppAlert(alertTitles::failedToImportFly2Simulation, error));
                } catch (...) {
                    model->setAlert(
                        AppAlert(alertTitles::failedToImportFly2Simulation, std::runtime_error("unknown error")));
                }
            });
    }));
}

QString Fly2ImportModel::typedNameRefusal(const QString& typed) const {
    // With "run7" chosen, typing "run7" gives an empty string; "run8" gives the text naming "run7"
    // while canImport_ is true, and the text without a name otherwise.
    if (typed == dataSourceName_) return {};
    return canImport_ ? tr("Typing a name chooses no file: Import reads \u201C%1\u201D, chosen before. Choose "
                           "another recording with the folder button.")
                            .arg(dataSourceName_)
                      : tr("Typing a name chooses no file: choose the Fly2 recording with the folder button.");
}

}  // namespace corvelian
