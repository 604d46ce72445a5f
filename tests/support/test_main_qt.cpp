#include "ChildProcessesUnderTsan.h"
#include "app/common/PreferenceManager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>

namespace {

// The offscreen display gets the screen of a desktop, 1920x1080, or the one
// CORVELIAN_TEST_SCREEN names ("1366x768"), so the windows open as they
// would there. Gives the file that describes it, for removal once read.
QString useTestScreen() {
    if (QByteArray(std::getenv("QT_QPA_PLATFORM")) != "offscreen") return {};
    const QByteArray named = std::getenv("CORVELIAN_TEST_SCREEN");
    const QList<QByteArray> size = (named.isEmpty() ? QByteArray("1920x1080") : named).split('x');
    if (size.size() != 2 || size[0].toInt() <= 0 || size[1].toInt() <= 0) {
        std::fprintf(stderr, "CORVELIAN_TEST_SCREEN: \"%s\" is no size such as 1366x768\n", named.constData());
        std::exit(2);
    }
    const QByteArray config = QJsonDocument(QJsonObject{{"screens", QJsonArray{QJsonObject{
                                                {"name", "OffscreenScreen"},
                                                {"x", 0},
                                                {"y", 0},
                                                {"width", size[0].toInt()},
                                                {"height", size[1].toInt()},
                                                {"logicalDpi", 96},
                                                {"logicalBaseDpi", 96},
                                                {"dpr", 1}}}}})
                                  .toJson(QJsonDocument::Compact);
    const QString file = QString::fromUtf8(std::getenv("XDG_RUNTIME_DIR")) +
                         QStringLiteral("/offscreen-screen-%1.json").arg(QCoreApplication::applicationPid());
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(config) != config.size()) {
        std::fprintf(stderr, "cannot write the test screen to %s\n", file.toUtf8().constData());
        std::exit(2);
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + file.toUtf8()).constData(), 1);
    return file;
}

}  // namespace

// Test discovery runs this binary at build time, outside CTest's environment,
// so the offscreen platform and a private runtime folder are set here.
int main(int argc, char** argv) {
    setenv("CORVELIAN_TOOL", CORVELIAN_TOOL_PATH, 0);  // the tool of this build, unless set
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        const QByteArray dir = QDir::tempPath().toUtf8() + "/corvelian-test-runtime";
        QDir().mkpath(QString::fromUtf8(dir));
        QFile::setPermissions(QString::fromUtf8(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        setenv("XDG_RUNTIME_DIR", dir.constData(), 1);
    }
    const QString screen = useTestScreen();
    QApplication app(argc, argv);
    if (!screen.isEmpty()) {
        // Read: the programs the tests start get the plain platform, as before.
        QFile::remove(screen);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // The shared preferences live in memory: no test touches the user's settings.
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
