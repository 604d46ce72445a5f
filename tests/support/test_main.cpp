#include <cstdlib>
#include <gtest/gtest.h>

#include "ChildProcessesUnderTsan.h"

int main(int argc, char** argv) {
    setenv("CORVELIAN_TOOL", CORVELIAN_TOOL_PATH, 0);  // the tool of this build, unless set
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
