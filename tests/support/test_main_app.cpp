#include "ChildProcessesUnderTsan.h"
#include "app/common/PreferenceManager.h"

#include <QCoreApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

// Main of the headless application tests. Change announcements are delivered
// by the event loop, so the tests run with an application object; the shared
// preferences live in memory, so no test reads or writes the user's settings.
int main(int argc, char** argv) {
    setenv("CORVELIAN_TOOL", CORVELIAN_TOOL_PATH, 0);  // the tool of this build, unless set
    QCoreApplication app(argc, argv);
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
