#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <iostream>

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
// goes without saving, a recovery is discarded, alerts go unseen but are kept
// (title and message) so a benchmark can stop with them.
class NoDialogs : public corvelian::DialogService {
public:
    const QStringList& alerts() const { return alerts_; }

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
    void showAlert(const corvelian::AppAlert& alert, QWidget*) override {
        alerts_ << (alert.message ? alert.title + QStringLiteral(": ") + *alert.message : alert.title);
    }
    void showMessage(const QString&, const QString&, QWidget*) override {}
    void showAbout(const corvelian::AboutContent&, QWidget*) override {}
    std::unique_ptr<corvelian::OpenWindow> showUpdateCheck(std::function<void()>, QWidget*) override { return nullptr; }
    void showUpdateOffer(corvelian::UpdateOfferModel&, QWidget*) override {}
    void showUpdateNotice(const corvelian::UpdateNotice&, QWidget*) override {}

private:
    QStringList alerts_;
};

// Writes a document of one simulation of `ions` ions as a user gets it: a
// recording of analytic flights (`tool fly2-sample`) imported by `tool
// import-fly2`, the recording removed afterwards. False, with the failing step
// on stderr, when a step fails.
inline bool writeImportedDocument(const QString& tool, const QString& documentPath, int ions) {
    const QString recording = documentPath + QStringLiteral(".dat");
    const QList<QStringList> steps = {
        {QStringLiteral("fly2-sample"), recording, QStringLiteral("--ions"), QString::number(ions)},
        {QStringLiteral("import-fly2"), recording, documentPath, QStringLiteral("--sensor-from-simulation"),
         QStringLiteral("--target-from-simulation")}};
    bool written = true;
    for (const QStringList& step : steps) {
        QProcess run;
        run.setStandardOutputFile(QProcess::nullDevice());
        run.start(tool, step);
        if (!run.waitForFinished(300000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
            std::cerr << "corvelian-tool " << step.front().toStdString()
                      << " failed: " << run.readAllStandardError().toStdString() << "\n";
            written = false;
            break;
        }
    }
    QFile::remove(recording);
    return written;
}

}  // namespace benchsupport
