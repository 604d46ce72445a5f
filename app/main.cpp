#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/ShellApplication.h"
#include "corvelian/Version.h"

#include <QApplication>
#include <QIcon>

// Corvelian: the documents named on the command line open, or one untitled
// document when none does.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Corvelian"));
    QApplication::setOrganizationDomain(QStringLiteral("corvelian.org"));
    QApplication::setApplicationVersion(QString::fromLatin1(corvelian::kShortVersion));
    QApplication::setDesktopFileName(QStringLiteral("org.corvelian.Corvelian"));
    corvelian::initShellResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.corvelian.Corvelian.svg")));

    corvelian::PreferenceManager& preferences = corvelian::PreferenceManager::shared();
    corvelian::logging::followReportingLevel(preferences);
    corvelian::QtDialogService dialogs;
    corvelian::ShellApplication shell(preferences, dialogs);
    QStringList paths = QApplication::arguments();
    paths.removeFirst();
    shell.start(paths);
    return app.exec();
}
