#pragma once

#include "app/common/AppAlert.h"
#include "app/common/DialogService.h"
#include "app/common/PlotTheme.h"
#include "app/common/ReportingLevel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace corvelian {

class PreferenceManager;

// The model of the settings window: the settings it shows, copied out of the
// preferences, each written back whenever it is set. Made over a preference
// manager (the shared one in the application), it writes every value back once
// at once, so all of them are held in the user's settings rather than only as
// defaults (the scripts folder only when one is set; reopening documents at
// start only once it is changed).
//
// Which writes reach the store: the update switches and the plot theme at every
// set, also of the value already held (the theme also posts
// PlotThemeNotification); the user name, the compression method, keeping
// compressed data, reopening documents at start and the reporting level only
// when they differ from the value written before; the scripts folder only when
// a folder is given and it differs from the one written before. Main thread.
class PreferenceViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(bool automaticallyChecksForUpdates READ automaticallyChecksForUpdates WRITE
                   setAutomaticallyChecksForUpdates NOTIFY automaticallyChecksForUpdatesChanged)
    Q_PROPERTY(bool enablesBetaUpdates READ enablesBetaUpdates WRITE setEnablesBetaUpdates NOTIFY
                   enablesBetaUpdatesChanged)
    Q_PROPERTY(bool keepCompressedData READ keepCompressedData WRITE setKeepCompressedData NOTIFY
                   keepCompressedDataChanged)
    Q_PROPERTY(int compressionMethod READ compressionMethod WRITE setCompressionMethod NOTIFY
                   compressionMethodChanged)
    Q_PROPERTY(bool reopensDocumentsAtStart READ reopensDocumentsAtStart WRITE setReopensDocumentsAtStart NOTIFY
                   reopensDocumentsAtStartChanged)
    Q_PROPERTY(QString updateFeed READ updateFeed WRITE setUpdateFeed NOTIFY updateFeedChanged)
    Q_PROPERTY(QString scriptsDirectoryName READ scriptsDirectoryName WRITE setScriptsDirectoryName NOTIFY
                   scriptsDirectoryNameChanged)

public:
    explicit PreferenceViewModel(PreferenceManager& preferences, QObject* parent = nullptr);

    const QString& userName() const { return userName_; }
    void setUserName(const QString& value);
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_; }
    void setAutomaticallyChecksForUpdates(bool value);
    bool enablesBetaUpdates() const { return enablesBetaUpdates_; }
    void setEnablesBetaUpdates(bool value);
    // The address of the update feed the user set; empty: the build's own.
    // Stored only when it differs from the one stored before (trimmed; empty
    // removes the stored address).
    const QString& updateFeed() const { return updateFeed_; }
    void setUpdateFeed(const QString& value);
    // The address the user leaves in the settings' feed field: one the
    // updater can read (https, or http to a loopback address), or none for the
    // build's feed, is stored; another is refused and not stored, and
    // updateFeedRefusal says why ("The update feed cannot be read: …"). A feed
    // set by any road clears the refusal.
    void enterUpdateFeed(const QString& typed);
    const QString& updateFeedRefusal() const { return updateFeedRefusal_; }
    PlotTheme plotTheme() const { return plotTheme_; }
    void setPlotTheme(PlotTheme value);
    ReportingLevel reportingLevel() const { return reportingLevel_; }
    void setReportingLevel(ReportingLevel value);
    // The integer code of the compression method (0 none … 4 zlib).
    int compressionMethod() const { return compressionMethod_; }
    void setCompressionMethod(int code);
    bool keepCompressedData() const { return keepCompressedData_; }
    void setKeepCompressedData(bool value);
    // "Reopen documents at start".
    bool reopensDocumentsAtStart() const { return reopensDocumentsAtStart_; }
    void setReopensDocumentsAtStart(bool value);
    const std::optional<QUrl>& scriptsDirectory() const { return scriptsDirectory_; }
    // The name the stored scripts folder is shown by ("" without one); the
    // shown name differs while the user has typed another.
    QString storedScriptsDirectoryName() const;
    void setScriptsDirectory(const std::optional<QUrl>& value);
    // The name shown for the scripts folder: its base name, or empty. Editing it
    // changes only this text.
    const QString& scriptsDirectoryName() const { return scriptsDirectoryName_; }
    void setScriptsDirectoryName(const QString& value);
    // What the row beneath the scripts field says while it shows a name the
    // user typed (typing chooses no folder; the folder button does); empty
    // while it shows the stored folder's name.
    QString scriptsDirectoryNote() const;
    // The settings window's pickers: their options, in order, and the row of
    // the value held (-1 for a stored value no option shows). Choosing a row
    // sets its value; a row no option has changes nothing.
    static QStringList compressionTitles();
    int compressionRow() const;
    void setCompressionRow(int row);
    static QStringList reportingLevelTitles();
    int reportingLevelRow() const;
    void setReportingLevelRow(int row);
    static QStringList plotThemeTitles();
    int plotThemeRow() const;
    void setPlotThemeRow(int row);

    const std::optional<AppAlert>& alert() const { return alert_; }
    void setAlert(const std::optional<AppAlert>& value);

    // The folder the user chose (none: cancelled, nothing happens): it becomes
    // the scripts folder, and a bookmark of it is stored; a failing bookmark
    // raises the alert "Failed to set the Scripts directory" and keeps the folder.
    void chooseScriptsDirectory(const std::optional<QUrl>& folder);
    // The folder panel that chooses the scripts folder: "Python Scripts",
    // opening at the scripts folder held (the panel's own choice without one).
    FileDialogOptions scriptsDirectoryPanel() const;
    // Asks `dialogs` for a folder with that panel and chooses the answer
    // (chooseScriptsDirectory); a cancelled panel changes nothing.
    void askForScriptsDirectory(DialogService& dialogs);

signals:
    void userNameChanged();
    void automaticallyChecksForUpdatesChanged();
    void enablesBetaUpdatesChanged();
    void updateFeedChanged();
    void updateFeedRefusalChanged();
    void plotThemeChanged();
    void reportingLevelChanged();
    void compressionMethodChanged();
    void keepCompressedDataChanged();
    void reopensDocumentsAtStartChanged();
    void scriptsDirectoryChanged();
    void scriptsDirectoryNameChanged();
    void alertChanged();

private:
    void setUpdateFeedRefusal(const QString& value);
    // The write-back of each property (the subscriptions): called with the value
    // just set, and once for each at construction.
    void storeUserName();
    void storeAutomaticallyChecksForUpdates();
    void storeEnablesBetaUpdates();
    void storeKeepCompressedData();
    void storeReopensDocumentsAtStart();
    void storeCompressionMethod();
    void storePlotTheme();
    void storeReportingLevel();
    void storeScriptsDirectory();

    PreferenceManager& preferences_;
    QString userName_;
    bool automaticallyChecksForUpdates_;
    bool enablesBetaUpdates_;
    QString updateFeed_;
    PlotTheme plotTheme_;
    ReportingLevel reportingLevel_;
    int compressionMethod_;
    bool keepCompressedData_;
    bool reopensDocumentsAtStart_;
    std::optional<QUrl> scriptsDirectory_;
    QString scriptsDirectoryName_;
    QString updateFeedRefusal_;
    std::optional<AppAlert> alert_;

    // The last value each deduplicating write-back passed on.
    std::optional<QString> storedUserName_;
    std::optional<bool> storedKeepCompressedData_;
    std::optional<int> storedCompressionMethod_;
    std::optional<ReportingLevel> storedReportingLevel_;
    std::optional<QUrl> storedScriptsDirectory_;
    std::optional<bool> storedReopensDocumentsAtStart_;
};

// The name shown for a folder: its last path component up to its first ".".
QString folderDisplayName(const std::optional<QUrl>& folder);

}  // namespace corvelian
