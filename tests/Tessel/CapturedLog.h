#pragma once

#include "Tessel/Logger.h"

#include <vector>

namespace testsupport {

// A logger for the library's readers that keeps every entry it is given.
struct CapturedLog {
    std::vector<tessel::LogEntry> entries;
    tessel::Logger logger(tessel::LogLevel threshold = tessel::LogLevel::trace) {
        return tessel::Logger("test", threshold, [this](const tessel::LogEntry& e) { entries.push_back(e); });
    }
};

}  // namespace testsupport
