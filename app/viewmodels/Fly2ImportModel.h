#pragma once

#include <atomic>

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

#include "app/common/AppAlert.h"
#include "app/common/BackgroundWork.h"
#include "app/common/DialogService.h"
#include "app/common/PreferenceManager.h"

namespace corvelian {

class Project;
class Simulation;

// The share of an import done as the sheet writes it beside its bar: "13%"
// for 0.125, the fraction × 100 rounded half away from zero.
QString importProgressText(double fraction);

// The model of the Fly2 import sheet: the values of the new simulation (all but
// the title remembered in the preferences), the chosen recording with its
// bookmark, and the import itself.
//
// Lives on the GUI thread; every member is called there. Published values send
// objectWillChange before they change and their own signal after; a value set to
// what it already is sends nothing and writes nothing to the preferences.
//
// The import reads the recording, computes the launch directions against the
// project's target and, when they could be computed, weights the ions, hands the
// recorded plane positions to the project and checks the launch grid, all off
// the GUI thread. Progress values arrive on the GUI thread in importProgress, at
// most about 25 a second, the last one before the import ends; they lie in
// [0, 1] and never fall, whatever count the recording announces (see
// ImportProgress).
class Fly2ImportModel final : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const std::shared_ptr<Simulation>&)>;

    // Reads the values from the preferences, then writes them back (as the
    // subscriptions of setupSubscriptions do when they start). The model keeps
    // the preferences, which must outlive it.
    explicit Fly2ImportModel(PreferenceManager& preferences, QObject* parent = nullptr);
    // Stops a running import without waiting for it: it ends on its own, and
    // neither its completion nor any value of it reaches the model.
    ~Fly2ImportModel() override;

    // Published values.
    const QString& title() const { return title_; }
    void setTitle(const QString& value);
    float mass() const { return mass_; }
    void setMass(float value);
    float accelerationVoltage() const { return accelerationVoltage_; }
    void setAccelerationVoltage(float value);
    float reflectronVoltage() const { return reflectronVoltage_; }
    void setReflectronVoltage(float value);
    float energyStep() const { return energyStep_; }
    void setEnergyStep(float value);
    float azimuthStep() const { return azimuthStep_; }
    void setAzimuthStep(float value);
    float elevationStep() const { return elevationStep_; }
    void setElevationStep(float value);
    const std::vector<float>& userTofRange() const { return userTofRange_; }
    void setUserTofRange(const std::vector<float>& value);
    const std::vector<float>& userTauRange() const { return userTauRange_; }
    void setUserTauRange(const std::vector<float>& value);
    const std::optional<QUrl>& dataSource() const { return dataSource_; }
    // Sets the published value alone (no bookmark, no preference).
    void setDataSourceValue(const std::optional<QUrl>& value);
    bool canImport() const { return canImport_; }
    bool isImporting() const { return isImporting_; }
    // Whether the sheet's "Import" acts: a recording is at hand and no import
    // runs (canImportChanged or isImportingChanged follow each change).
    bool canStartImport() const { return canImport_ && !isImporting_; }
    double importProgress() const { return importProgress_; }
    // importProgress as importProgressText writes it; "0%" before any value.
    const QString& importProgressLabel() const { return importProgressLabel_; }
    const std::optional<AppAlert>& alert() const { return alert_; }
    // Whether the work of an import started here still runs, or its end has
    // not yet reached the model: a cancelled import lowers isImporting at
    // once, this only after its thread has stopped (importWorkEnded follows).
    bool hasImportWork() const { return importWork_ > 0; }
    void setAlert(const std::optional<AppAlert>& value);

    // Plain values.
    const std::optional<QUrl>& rawDataSource() const { return rawDataSource_; }
    // The recording's file name without extension; keeps its last value while
    // there is no data source.
    const QString& dataSourceName() const { return dataSourceName_; }
    // What the sheet says beneath its file field while the field holds
    // `typed`, a name other than the data source's: typing chooses no file,
    // the folder button does (and Import reads the one chosen before, if
    // any). Empty while the field shows the data source's name.
    QString typedNameRefusal(const QString& typed) const;
    const std::optional<QByteArray>& bookmark() const { return bookmark_; }
    const std::shared_ptr<Project>& project() const { return project_; }
    void setProject(std::shared_ptr<Project> project) { project_ = std::move(project); }

    // Remembers a chosen recording: its bookmark and URL go to the preferences.
    // A bookmark that cannot be made gives the alert "Failed to access Fly2
    // simulation file" and no data source.
    void setDataSource(const std::optional<QUrl>& url);
    // The open panel that chooses a recording: "Choose a Fly2 recording",
    // Fly2 recordings only ("Fly2 Recording (*.dat)").
    static FileDialogOptions dataSourcePanel();
    // Asks `dialogs` for a recording with that panel and remembers the chosen
    // one as setDataSource does; a cancelled panel changes nothing.
    void chooseDataSource(DialogService& dialogs);
    // Takes the data source from the bookmark read at creation. A bookmark that
    // cannot be resolved gives the alert "Do not have permission to access Fly2
    // simulation file".
    void restoreDataSource();
    // Starts an import of the data source into a new simulation, unless there is
    // no data source or no project. On success the completion receives the
    // simulation; a recording that cannot be read gives the alert "Failed to
    // import Fly2 simulation" with the reader's error, and no simulation. A
    // value the simulation cannot take gives that alert at once, naming it.
    void startImport(Completion completion = {});
    // Stops the running imports: the reading ends at its next progress step;
    // no simulation, completion or alert follows, and isImporting falls.
    void cancelImport();

    // For tests that need an import at a known point: once the reading's
    // progress reaches `fraction`, the importing thread sends that value to the
    // GUI at once, announces importHeld and waits until releaseImport,
    // cancelImport or the model's end. Each import waits there once; none
    // waits while no fraction is set. Taken by the imports started after it.
    void holdImportAt(std::optional<double> fraction);
    // Lets a waiting import go on; nothing while none waits.
    void releaseImport();

signals:
    void objectWillChange();
    void titleChanged();
    void massChanged();
    void accelerationVoltageChanged();
    void reflectronVoltageChanged();
    void energyStepChanged();
    void azimuthStepChanged();
    void elevationStepChanged();
    void userTofRangeChanged();
    void userTauRangeChanged();
    void dataSourceChanged();
    void canImportChanged();
    void isImportingChanged();
    void importProgressChanged();
    void alertChanged();
    // The progress values, thinned out; sent from the importing thread.
    void progress(double value);
    // The import waits at this progress value (holdImportAt); sent on the GUI
    // thread after the value itself.
    void importHeld(double value);
    // The end of the last import's work has reached the model: hasImportWork
    // is false. Sent after the end's own changes (the completion, the alert),
    // and for a cancelled import too, whose thread is then done with it.
    void importWorkEnded();

private:
    struct Gate;

    void setupSubscriptions();
    template <typename T>
    bool publish(T& field, const T& value, void (Fly2ImportModel::*changed)());
    void setCanImport(bool value);
    void setIsImporting(bool value);
    void setImportProgress(double value);
    void updateDataSourceName();
    void endProgressObservation();

    PreferenceManager& preferences_;
    QString title_;
    float mass_;
    float accelerationVoltage_;
    float reflectronVoltage_;
    float energyStep_;
    float azimuthStep_;
    float elevationStep_;
    std::vector<float> userTofRange_;
    std::vector<float> userTauRange_;
    std::optional<QUrl> dataSource_;
    std::optional<QUrl> rawDataSource_;
    QString dataSourceName_;
    std::optional<QByteArray> bookmark_;
    bool canImport_ = false;
    bool isImporting_ = false;
    double importProgress_ = 0;
    QString importProgressLabel_ = importProgressText(0);
    std::optional<AppAlert> alert_;
    int importWork_ = 0;  // imports started whose end has not reached the model
    std::shared_ptr<Project> project_;
    std::optional<QMetaObject::Connection> progressObserver_;
    // Asked by cancelImport and the model's end; each import holds the one of its start.
    std::optional<std::stop_source> stop_;
    std::optional<double> holdAt_;
    // Where the running import waits, when it was started with a hold.
    std::shared_ptr<Gate> gate_;
    // Shared with the running import, which reaches the model only through it.
    std::shared_ptr<OwnerHandoff> handoff_;
    std::unique_ptr<QThreadPool> worker_;
};

}  // namespace corvelian
