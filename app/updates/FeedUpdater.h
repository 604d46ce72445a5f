#pragma once

#include "app/common/DialogService.h"
#include "app/common/Updater.h"
#include "app/updates/FeedReader.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <memory>

namespace corvelian {

class LinkOpener;
class PreferenceManager;

// The feed address this build was made with (the CMake option
// CORVELIAN_UPDATE_FEED); empty when it was made without one.
QString buildUpdateFeedAddress();

// What the updater compares and how it reads.
struct FeedUpdaterOptions {
    QString buildFeedAddress;  // used while the user has set none in the settings
    QString currentBuild;      // the running build, compared with each release's
    QString currentVersion;    // the running version, as the dialogs show it
    QString systemVersion;     // compared with a release's minimum system version
    FeedLimits limits;
};

// The options of the running program: this build's feed, version and build,
// and the system's version (QSysInfo::productVersion(), "12" on Debian 12).
FeedUpdaterOptions currentFeedUpdaterOptions();

// The application's updater: reads the release feed and offers the newest
// suitable release newer than the running build in the update dialogs. It
// never downloads or runs anything: "Download" hands the release's https://
// link to the browser.
//
// The feed is the one set under Settings › Updates, or else the build's own.
// Automatic checks run only while both the given setting and the user's
// "enablesAutomaticUpdates" are on: after the start when the last check is
// older than the check interval, then once per interval; the user's switch is
// followed at once. Pre-releases are offered only while "enablesBetaUpdates"
// is on. A background check shows only an offer, and not one of the version
// the user skipped; it logs a failure as one line. A check on demand shows
// "Checking for updates…" at once, until the answer: the offer, "You're up to
// date!", the failure, or that no feed is set; its "Cancel" ends the check
// without an answer. Every window goes through the dialog service. A
// system profile is never sent and nothing is downloaded, whatever the
// settings say. Main thread.
class FeedUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    // `dialogs` outlives the updater.
    FeedUpdater(PreferenceManager& preferences, DialogService& dialogs, std::shared_ptr<LinkOpener> links,
                FeedUpdaterOptions options = currentFeedUpdaterOptions(), QObject* parent = nullptr);
    ~FeedUpdater() override;

    QString frameworkName() const override { return QStringLiteral("ReleaseFeed"); }
    void setAutomaticallyChecksForUpdates(bool value) override;
    void setAutomaticallyDownloadsUpdates(bool value) override { settings_.automaticallyDownloadsUpdates = value; }
    void setSendsSystemProfile(bool value) override { settings_.sendsSystemProfile = value; }
    void setUpdateCheckInterval(double seconds) override;
    void setUserAgentString(const QString& value) override { settings_.userAgentString = value; }
    void setHttpHeaders(const QMap<QString, QString>& value) override { settings_.httpHeaders = value; }
    // Throws std::runtime_error when the feed address set is one that may not be read.
    void start() override;
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    // "Cancel" of "Checking for updates…": the read under way ends and nothing
    // is shown; nothing when no check runs.
    void cancelCheck();

    // The feed asked: the user's, or the build's.
    QString feedAddress() const;
    bool isChecking() const { return reader_ != nullptr; }
    // When the next automatic check is due; none while none is planned
    // (automatic checks off, not started, or a check under way).
    std::optional<qint64> millisecondsToNextCheck() const;

signals:
    // A check ended, after its dialog (if any) was answered, or was cancelled.
    void checkFinished();

private:
    enum class Mode { background, onDemand };
    // Whether a request went out (or one was under way already).
    bool check(Mode mode);
    void finishCheck(const FeedOutcome& outcome);
    void present(const FeedOutcome& outcome, bool onDemand);
    // Shows "Checking for updates…" unless it is up already.
    void showChecking();
    void scheduleNext();
    bool automaticChecksOn() const;
    qint64 intervalMilliseconds() const;

    PreferenceManager& preferences_;
    DialogService& dialogs_;
    std::shared_ptr<LinkOpener> links_;
    FeedUpdaterOptions options_;
    UpdaterSettings settings_;
    QNetworkAccessManager network_;
    FeedReader* reader_ = nullptr;
    bool onDemand_ = false;
    bool presenting_ = false;  // a dialog of the last check is open
    bool started_ = false;
    // When this process last asked the feed, to the millisecond (the stored
    // time has whole seconds).
    std::optional<qint64> lastCheckMilliseconds_;
    QTimer timer_;
    // "Checking for updates…", while a check the user waits for runs.
    std::unique_ptr<OpenWindow> checking_;
};

}  // namespace corvelian
