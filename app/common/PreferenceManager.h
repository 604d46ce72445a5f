#pragma once

#include "app/common/PlotTheme.h"
#include "app/common/PreferenceStore.h"
#include "app/common/ReportingLevel.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace corvelian {

// The keys of the stored preferences; each is the name of its value.
namespace preferenceKeys {
inline constexpr char installationID[] = "installationID";
inline constexpr char userID[] = "userID";
inline constexpr char userName[] = "userName";
inline constexpr char lastVersion[] = "lastVersion";
inline constexpr char enablesAutomaticUpdates[] = "enablesAutomaticUpdates";
inline constexpr char enablesBetaUpdates[] = "enablesBetaUpdates";
inline constexpr char enablesAsynchronousSaving[] = "enablesAsynchronousSaving";
inline constexpr char enablesAutosaveInPlace[] = "enablesAutosaveInPlace";
inline constexpr char autosavingDelay[] = "autosavingDelay";
inline constexpr char projectLastLoaded[] = "projectLastLoaded";
inline constexpr char scriptsDirectory[] = "scriptsDirectory";
inline constexpr char scriptsDirectoryBookmark[] = "scriptsDirectoryBookmark";
inline constexpr char reportingLevel[] = "reportingLevel";
inline constexpr char keepCompressedData[] = "keepCompressedData";
inline constexpr char compressionMethod[] = "compressionMethod";
inline constexpr char plotTheme[] = "plotTheme";
inline constexpr char plotSimplifyMethod[] = "plotSimplifyMethod";
inline constexpr char colorCode[] = "colorCode";
inline constexpr char importSourceBookmark[] = "importSourceBookmark";
inline constexpr char importDataSource[] = "importDataSource";
inline constexpr char importMass[] = "importMass";
inline constexpr char importAccelerationVoltage[] = "importAccelerationVoltage";
inline constexpr char importReflectronVoltage[] = "importReflectronVoltage";
inline constexpr char importEnergyStep[] = "importEnergyStep";
inline constexpr char importAzimuthStep[] = "importAzimuthStep";
inline constexpr char importElevationStep[] = "importElevationStep";
inline constexpr char importUserTofRange[] = "importUserTofRange";
inline constexpr char importUserTauRange[] = "importUserTauRange";
// The updater's own values.
inline constexpr char updateFeedURL[] = "updateFeedURL";
inline constexpr char lastUpdateCheckTime[] = "lastUpdateCheckTime";
inline constexpr char skippedUpdateVersion[] = "skippedUpdateVersion";
// What the desktop keeps of the documents and their windows.
inline constexpr char recentDocuments[] = "recentDocuments";
inline constexpr char reopensDocumentsAtStart[] = "reopensDocumentsAtStart";
inline constexpr char openDocuments[] = "openDocuments";
inline constexpr char currentOpenDocument[] = "currentOpenDocument";
inline constexpr char windowGeometry[] = "windowGeometry";
inline constexpr char sidebarState[] = "sidebarState";
}  // namespace preferenceKeys

// The user's settings across launches: 28 typed values, each under its own key,
// the updater's three and the six the desktop keeps of documents and windows.
//
// Every read goes to the store: the stored value, or the value's default when the
// key is absent or holds something that is not a value of its type (an optional
// value then reads as absent). Defaults live here in code, so a key is absent from
// the store until its value is first written. Every write stores at once; writing
// no value to an optional removes its key.
//
// Reads may come from any thread; writes are made on the thread the manager lives
// in (the GUI thread for the shared instance).
class PreferenceManager final : public QObject {
    Q_OBJECT

public:
    explicit PreferenceManager(std::shared_ptr<PreferenceStore> store, QObject* parent = nullptr);

    // The application's one instance, made on first use over the user's settings file.
    static PreferenceManager& shared();
    // Makes the shared instance over the given store, if it has not been made yet
    // (tests and tools that must not touch the user's settings). Returns whether it did.
    static bool makeShared(std::shared_ptr<PreferenceStore> store);

    std::optional<QUuid> installationID() const;
    void setInstallationID(const std::optional<QUuid>& value);
    std::optional<QUuid> userID() const;
    void setUserID(const std::optional<QUuid>& value);
    std::optional<QString> userName() const;
    void setUserName(const std::optional<QString>& value);  // no change announcement
    qint64 lastVersion() const;                             // default 0
    void setLastVersion(qint64 value);
    bool enablesAutomaticUpdates() const;  // default true
    void setEnablesAutomaticUpdates(bool value);
    bool enablesBetaUpdates() const;  // default false
    void setEnablesBetaUpdates(bool value);
    bool enablesAsynchronousSaving() const;  // default false
    void setEnablesAsynchronousSaving(bool value);
    bool enablesAutosaveInPlace() const;  // default false
    void setEnablesAutosaveInPlace(bool value);
    double autosavingDelay() const;  // default 0
    void setAutosavingDelay(double value);
    std::optional<QUrl> projectLastLoaded() const;
    void setProjectLastLoaded(const std::optional<QUrl>& value);
    std::optional<QUrl> scriptsDirectory() const;
    void setScriptsDirectory(const std::optional<QUrl>& value);
    std::optional<QByteArray> scriptsDirectoryBookmark() const;
    void setScriptsDirectoryBookmark(const std::optional<QByteArray>& value);  // no change announcement
    ReportingLevel reportingLevel() const;                                     // default debug
    void setReportingLevel(ReportingLevel value);
    bool keepCompressedData() const;  // default true
    void setKeepCompressedData(bool value);
    // The integer code of the simulations' compression method (0 to 4); default 1 (lzma).
    int compressionMethod() const;
    void setCompressionMethod(int code);
    PlotTheme plotTheme() const;  // default black
    void setPlotTheme(PlotTheme value);
    // The integer code of the polyline thinning method (0 to 7); default 5 (nthPoint).
    int plotSimplifyMethod() const;
    void setPlotSimplifyMethod(int code);
    // The integer code of the colour code of the colour-coded plots (0 to 7); default 0 (ionDensity).
    int colorCode() const;
    void setColorCode(int code);
    std::optional<QByteArray> importSourceBookmark() const;
    void setImportSourceBookmark(const std::optional<QByteArray>& value);  // no change announcement
    std::optional<QUrl> importDataSource() const;
    void setImportDataSource(const std::optional<QUrl>& value);
    float importMass() const;  // default 100
    void setImportMass(float value);
    float importAccelerationVoltage() const;  // default 2500
    void setImportAccelerationVoltage(float value);
    float importReflectronVoltage() const;  // default 2600
    void setImportReflectronVoltage(float value);
    float importEnergyStep() const;  // default 0.2
    void setImportEnergyStep(float value);
    float importAzimuthStep() const;  // default 5
    void setImportAzimuthStep(float value);
    float importElevationStep() const;  // default 5
    void setImportElevationStep(float value);
    std::vector<float> importUserTofRange() const;  // default [0, 6.93]
    void setImportUserTofRange(const std::vector<float>& value);
    std::vector<float> importUserTauRange() const;  // default [0.95, 1.05]
    void setImportUserTauRange(const std::vector<float>& value);

    // The update feed's address as the user set it in the settings (none: the build's own).
    std::optional<QString> updateFeedURL() const;
    void setUpdateFeedURL(const std::optional<QString>& value);
    // When the updater last asked its feed, in seconds since 1970 (UTC).
    std::optional<qint64> lastUpdateCheckTime() const;
    void setLastUpdateCheckTime(const std::optional<qint64>& value);
    // The build number of the release the user chose to skip.
    std::optional<QString> skippedUpdateVersion() const;
    void setSkippedUpdateVersion(const std::optional<QString>& value);

    // The documents opened or saved last, most recent first, as absolute paths
    // (File › Open Recent); default none.
    QStringList recentDocuments() const;
    void setRecentDocuments(const QStringList& paths);
    // Whether a start without file arguments reopens the documents that were
    // open at the last quit; default true.
    bool reopensDocumentsAtStart() const;
    void setReopensDocumentsAtStart(bool value);
    // The documents open at the last quit, in their tab order, and the one
    // that was current; default none.
    QStringList openDocuments() const;
    void setOpenDocuments(const QStringList& paths);
    std::optional<QString> currentOpenDocument() const;
    void setCurrentOpenDocument(const std::optional<QString>& path);
    // The document window's size and place (QWidget::saveGeometry) and the
    // sidebar's width (QSplitter::saveState), as Qt writes them.
    std::optional<QByteArray> windowGeometry() const;
    void setWindowGeometry(const std::optional<QByteArray>& value);
    std::optional<QByteArray> sidebarState() const;
    void setSidebarState(const std::optional<QByteArray>& value);

    // What became of a settings file that was not read at start, in words for
    // the user; empty when the settings were read as they were.
    QString settingsSetAside() const;

    // Schedules the change announcement (changed()) on a later turn of the event loop
    // of the manager's thread. Every write but those of userName and the two bookmarks
    // calls it before storing.
    void notifyWillChange();

signals:
    // The change announcement: arrives on a later turn of the event loop, after the
    // value has been stored.
    void changed();
    // Sent at once after every write, with the key written.
    void valueChanged(const QString& key);
    // Sent at once after every write that did not reach the store's file, with why (the value is
    // kept for this run).
    void writeFailed(const QString& reason);
    // Sent at once after every write of the reporting level.
    void reportingLevelChanged(corvelian::ReportingLevel level);

private:
    enum class Announce { yes, no };
    void write(const char* key, const QVariant& value, Announce announce = Announce::yes);
    QVariant read(const char* key) const;

    std::shared_ptr<PreferenceStore> store_;
};

}  // namespace corvelian
