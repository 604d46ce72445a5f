// libFuzzer target: any bytes as the user's settings file (INI), read as the
// application reads it at start: every preference through the manager, and
// the documents to reopen and the recent documents as the desktop takes them.
// Each read gives a value of its type (its default where the file holds none);
// never a crash, a hang or an allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: settings files the application wrote, and INI files written by hand.
// The process has the application object the application starts with, so a
// stored value of a GUI type (a cursor, a pixmap) is read as it is at start.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QString>

#include "FuzzInputFile.h"
#include "app/common/DocumentPaths.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/documents/RecentDocuments.h"
#include "app/documents/ReopenList.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Without a display, the platform the tests use.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt takes its own options out of the arguments it is given: it gets the
    // program's name alone, and libFuzzer keeps all of its flags.
    static int qtArgc = 1;
    static char* qtArgv[] = {*argc > 0 ? (*argv)[0] : nullptr, nullptr};
    static QApplication application(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Corvelian"));
    QApplication::setOrganizationDomain(QStringLiteral("corvelian.org"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = fuzz::writeInputFile(data, size);
    auto store = std::make_shared<corvelian::SettingsPreferenceStore>(QString::fromStdString(path.string()));
    corvelian::PreferenceManager preferences(store);
    preferences.installationID();
    preferences.userID();
    preferences.userName();
    preferences.lastVersion();
    preferences.enablesAutomaticUpdates();
    preferences.enablesBetaUpdates();
    preferences.enablesAsynchronousSaving();
    preferences.enablesAutosaveInPlace();
    preferences.autosavingDelay();
    preferences.projectLastLoaded();
    preferences.scriptsDirectory();
    preferences.scriptsDirectoryBookmark();
    preferences.reportingLevel();
    preferences.keepCompressedData();
    const int method = preferences.compressionMethod();
    check(method >= 0 && method <= 4);
    preferences.plotTheme();
    const int simplify = preferences.plotSimplifyMethod();
    check(simplify >= 0 && simplify <= 7);
    const int colorCode = preferences.colorCode();
    check(colorCode >= 0 && colorCode <= 7);
    preferences.importSourceBookmark();
    preferences.importDataSource();
    preferences.importMass();
    preferences.importAccelerationVoltage();
    preferences.importReflectronVoltage();
    preferences.importEnergyStep();
    preferences.importAzimuthStep();
    preferences.importElevationStep();
    preferences.importUserTofRange();
    preferences.importUserTauRange();
    preferences.updateFeedURL();
    preferences.lastUpdateCheckTime();
    preferences.skippedUpdateVersion();
    preferences.windowGeometry();
    preferences.sidebarState();
    preferences.reopensDocumentsAtStart();

    const corvelian::OpenDocumentsRecord reopen = corvelian::documentsToReopen(preferences);
    check(reopen.paths.size() <= corvelian::kReopenLimit);
    for (const QString& document : reopen.paths) check(corvelian::isAbsoluteFilePath(document));
    check(reopen.current.isEmpty() || reopen.paths.contains(reopen.current));
    const corvelian::RecentDocuments recent(preferences);
    const QStringList recentPaths = recent.paths();
    check(recentPaths.size() <= corvelian::RecentDocuments::kLimit);
    for (const QString& document : recentPaths) check(corvelian::isAbsoluteFilePath(document));
    return 0;
}
