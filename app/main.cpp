#include "app/common/BackgroundWork.h"
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/common/SingleInstance.h"
#include "app/common/TerminationSignals.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/RecoveryStore.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/ShellApplication.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "corvelian/Version.h"

#include <QApplication>
#include <QIcon>
#include <memory>

// Corvelian: one process per user and preferences. A later start hands its
// files to the running one and ends. The first offers the unsaved changes a
// crashed run left behind, then opens the documents named on the command
// line, or those open at the last quit, or one untitled document. Told to end
// by the system, it keeps the unsaved changes as a crash would have left them.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelian"));
    QApplication::setOrganizationDomain(QStringLiteral("corvelian.org"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvelian::kShortVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.corvelian.Corvelian"));

    QStringList paths = QApplication::arguments();
    paths.removeFirst();
    // A start that hands its files over never reads the settings (nor sets a
    // file of them aside without telling anyone).
    corvelian::SingleInstance instance(
        corvelian::SingleInstance::serverNameFor(corvelian::SettingsPreferenceStore::userFileName()));
    if (instance.start(paths) == corvelian::SingleInstance::Role::handedOver) return 0;
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::SettingsPreferenceStore>());

    corvelian::initShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")));

    corvelian::PreferenceManager& preferences = corvelian::PreferenceManager::shared();
    corvelian::logging::followReportingLevel(preferences);
    corvelian::QtDialogService dialogs;
    corvelian::ShellApplication shell(preferences, dialogs);
    auto recoveryStore = std::make_shared<corvelian::RecoveryStore>(corvelian::RecoveryStore::defaultRoot());
    recoveryStore->open();
    shell.keepRecoveryFiles(recoveryStore);
    QObject::connect(&instance, &corvelian::SingleInstance::openRequested, &shell,
                     &corvelian::ShellApplication::openHandedOver);
    // A logout or shutdown (SIGTERM, SIGHUP) keeps the unsaved documents for
    // the next start instead of ending the process with them.
    corvelian::TerminationSignals terminations;
    QObject::connect(&terminations, &corvelian::TerminationSignals::received, &shell,
                     &corvelian::ShellApplication::endSession);
    shell.start(paths);
    const int status = shell.isEndingSession() ? 0 : app.exec();
    // Every document is closed by now; what their work still writes ends
    // first, and so do the PDF exports the user started.
    corvelian::waitForLeftWork();
    corvelian::AnalysisViewModel::finishExports();
    // This run's recovery folder goes.
    recoveryStore->close();
    return status;
}
