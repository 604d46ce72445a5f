#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

#include "app/common/DialogService.h"

namespace benchsupport {

// The longest gap, in ms, between the ticks of a timer on the GUI thread
// while it runs: how long the thread could not answer.
class StallWatch {
public:
    explicit StallWatch(int intervalMilliseconds) {
        timer_.setInterval(intervalMilliseconds);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, clock_.nsecsElapsed() / 1e6);
            clock_.restart();
        });
    }
    void start() {
        longest_ = 0;
        clock_.start();
        timer_.start();
    }
    double stop() {
        timer_.stop();
        return std::max(longest_, clock_.nsecsElapsed() / 1e6);
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    double longest_ = 0;
};

// Runs the event loop until done() holds; false after a minute without. The
// loop sleeps while there is nothing to do (a 5 ms timer wakes it to look).
template <typename Done>
bool runUntil(Done done) {
    QElapsedTimer clock;
    clock.start();
    QTimer wake;
    wake.start(5);
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// A dialog service that asks nobody: no file is chosen, an edited document
// goes without saving, a recovery is discarded, alerts go unseen.
class NoDialogs final : public corvelian::DialogService {
public:
    using FileDialogOptions = corvelian::FileDialogOptions;
    std::optional<QString> openFile(const FileDialogOptions&, QWidget*) override { return std::nullopt; }
    std::optional<QString> chooseDirectory(const FileDialogOptions&, QWidget*) override { return std::nullopt; }
    std::optional<QString> saveFile(const FileDialogOptions&, QWidget*) override { return std::nullopt; }
    corvelian::SaveChangesAnswer askToSaveChanges(const QString&, QWidget*) override {
        return corvelian::SaveChangesAnswer::dontSave;
    }
    corvelian::RecoveryAnswer askToRecover(const QString&, QWidget*) override {
        return corvelian::RecoveryAnswer::discard;
    }
    void showAlert(const corvelian::AppAlert&, QWidget*) override {}
    void showMessage(const QString&, const QString&, QWidget*) override {}
    void showAbout(const corvelian::AboutContent&, QWidget*) override {}
};

}  // namespace benchsupport
