/*
 * Brings one updater to life some time after a request and passes user checks on to it. Scheduled
 * steps end in startUpdater, which builds, configures and starts the updater the first time and
 * afterwards only re-applies settings. Until that first step has run, a check on demand does
 * nothing.
 */
#include "app/common/Updater.h"

#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <string>

namespace corvelian {

NullUpdater::NullUpdater(std::function<void(const QString&)> answer) : answer_(std::move(answer)) {}

void NullUpdater::checkForUpdates() {
    if (answer_) answer_(QString::fromLatin1(kNoUpdatesText));
}

void applyUpdaterSettings(Updater& updater, const UpdaterSettings& settings) {
    updater.setAutomaticallyChecksForUpdates(settings.automaticallyChecksForUpdates);
    updater.setAutomaticallyDownloadsUpdates(settings.automaticallyDownloadsUpdates);
    updater.setSendsSystemProfile(settings.sendsSystemProfile);
    updater.setUpdateCheckInterval(settings.updateCheckInterval);
    if (settings.userAgentString) updater.setUserAgentString(*settings.userAgentString);
    if (settings.httpHeaders) updater.setHttpHeaders(*settings.httpHeaders);
}

UpdateService::UpdateService(Factory factory, Scheduler scheduler, Printer printer, QObject* parent)
    : QObject(parent), factory_(std::move(factory)), scheduler_(std::move(scheduler)), printer_(std::move(printer)) {
    // An empty scheduler or printer falls back to a real one, so the rest of the class calls both
    // without testing them.
    if (!scheduler_) {
        scheduler_ = [this](int milliseconds, std::function<void()> step) {
            QTimer::singleShot(milliseconds, this, std::move(step));
        };
    }
    if (!printer_) {
        printer_ = [](std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
        };
    }
}

UpdateService::~UpdateService() = default;

void UpdateService::scheduleStart(const UpdaterSettings& settings) {
    QPointer<UpdateService> self(this);
    // The step holds its own copy of the settings and only a weak pointer to the service, since a
    // scheduler passed in may run it after the service is gone.
    scheduler_(kStartDelayMilliseconds, [self, settings] {
        if (self) self->startUpdater(settings);
    });
}

void UpdateService::startUpdater(const UpdaterSettings& settings) {
    if (updater_) {
        applyUpdaterSettings(*updater_, settings);
        return;
    }
    std::unique_ptr<Updater> made = factory_ ? factory_() : nullptr;
    if (!made) return;
    applyUpdaterSettings(*made, settings);
    // Kept before start() is tried, so an updater that fails to start still counts as made: the
    // next step re-applies settings and does not start it again.
    updater_ = std::move(made);
    try {
        updater_->start();
    } catch (const std::exception& error) {
        printer_("ERROR: failed to start " + updater_->frameworkName().toStdString() + " updater: " + error.what());
        return;
    }
    updater_->checkForUpdatesInBackground();
}

void UpdateService::checkForUpdates() {
    if (updater_) updater_->checkForUpdates();
}

}  // namespace corvelian
