#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace corvelian {

// The six settings the application gives its updater.
struct UpdaterSettings {
    bool automaticallyChecksForUpdates = true;
    bool automaticallyDownloadsUpdates = false;
    double updateCheckInterval = 86400;  // seconds
    std::optional<QString> userAgentString;
    std::optional<QMap<QString, QString>> httpHeaders;
    bool sendsSystemProfile = false;
};

// What the application asks of a software-update framework. An updater is made
// once, takes its settings, is started and then checks in the background, or
// on demand with its own user interface.
class Updater {
public:
    virtual ~Updater() = default;

    // The framework's name, as the start-failure line prints it.
    virtual QString frameworkName() const = 0;

    virtual void setAutomaticallyChecksForUpdates(bool value) = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool value) = 0;
    virtual void setSendsSystemProfile(bool value) = 0;
    virtual void setUpdateCheckInterval(double seconds) = 0;
    virtual void setUserAgentString(const QString& value) = 0;
    virtual void setHttpHeaders(const QMap<QString, QString>& value) = 0;

    // Throws std::exception when the updater cannot start.
    virtual void start() = 0;
    virtual void checkForUpdatesInBackground() = 0;
    // A check the user sees.
    virtual void checkForUpdates() = 0;
};

// The updater of this build: it has no network code, never downloads and never
// runs anything. It keeps the settings it is given; a check on demand answers
// through `answer` with kNoUpdatesText, a background check does nothing.
class NullUpdater final : public Updater {
public:
    static constexpr char kNoUpdatesText[] = "This build of Corvelian does not look for updates.";

    explicit NullUpdater(std::function<void(const QString&)> answer);

    QString frameworkName() const override { return QStringLiteral("Null"); }
    void setAutomaticallyChecksForUpdates(bool value) override { settings_.automaticallyChecksForUpdates = value; }
    void setAutomaticallyDownloadsUpdates(bool value) override { settings_.automaticallyDownloadsUpdates = value; }
    void setSendsSystemProfile(bool value) override { settings_.sendsSystemProfile = value; }
    void setUpdateCheckInterval(double seconds) override { settings_.updateCheckInterval = seconds; }
    void setUserAgentString(const QString& value) override { settings_.userAgentString = value; }
    void setHttpHeaders(const QMap<QString, QString>& value) override { settings_.httpHeaders = value; }
    void start() override {}
    void checkForUpdatesInBackground() override {}
    void checkForUpdates() override;

    const UpdaterSettings& settings() const { return settings_; }

private:
    std::function<void(const QString&)> answer_;
    UpdaterSettings settings_;
};

// Sets the settings on the updater in a fixed order: automatic checks,
// automatic downloads, system profile, check interval, then the user agent and
// the headers when given (absent ones leave the updater's own values).
void applyUpdaterSettings(Updater& updater, const UpdaterSettings& settings);

// The application's one updater, made by the first start-up step. Main thread.
class UpdateService final : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<Updater>()>;
    // Runs `step` after `milliseconds` on the main thread.
    using Scheduler = std::function<void(int milliseconds, std::function<void()> step)>;
    // Where the start-failure line goes (standard output unless replaced).
    using Printer = std::function<void(std::string_view line)>;

    static constexpr int kStartDelayMilliseconds = 1000;

    explicit UpdateService(Factory factory, Scheduler scheduler = {}, Printer printer = {}, QObject* parent = nullptr);
    ~UpdateService() override;

    // The updater, once the first start-up step has made it; null before.
    Updater* sharedUpdater() const { return updater_.get(); }

    // What the menu bar's update commands do each time they are made: schedule
    // the start-up step one second later.
    void scheduleStart(const UpdaterSettings& settings);
    // The start-up step: the first one makes the updater, applies the settings,
    // keeps it and starts it, checking in the background when that succeeds and
    // printing "ERROR: failed to start NAME updater: ERROR" when it fails; every
    // later one only applies the settings to the updater made before.
    void startUpdater(const UpdaterSettings& settings);
    // "Check for Updates": the updater's check on demand; nothing before it exists.
    void checkForUpdates();

private:
    Factory factory_;
    Scheduler scheduler_;
    Printer printer_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace corvelian
