#include "app/common/PreferenceManager.h"

#include <QApplication>
#include <QDir>
#include <cstdlib>
#include <memory>
#include <gtest/gtest.h>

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
    QApplication app(argc, argv);
    // The shared preferences live in memory: no test touches the user's settings.
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
