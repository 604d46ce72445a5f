/*
 * Printed text goes through one process-wide sink, and a single mutex guards both its calls and
 * its replacement. A scope holds the sink it displaced and puts it back at its end. Replacing a
 * sink therefore waits for a print in progress.
 */
#include "platform/StandardOutput.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace platform {

namespace {

std::mutex& sinkLock() {
    static std::mutex lock;
    return lock;
}

OutputSink& currentSink() {
    // Built on first use, so printing from another file's static initialiser already finds a sink.
    static OutputSink sink = writeToStandardOutput;
    return sink;
}

}  // namespace

void writeToStandardOutput(std::string_view lines) {
    std::fwrite(lines.data(), 1, lines.size(), stdout);
    std::fflush(stdout);
}

void printLines(std::string_view lines) {
    if (lines.empty()) return;
    std::lock_guard lock(sinkLock());
    currentSink()(lines);
}

void printLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    printLines(line);
}

ScopedOutputSink::ScopedOutputSink(OutputSink sink) {
    std::lock_guard lock(sinkLock());
    previous_ = std::exchange(currentSink(), std::move(sink));
}

ScopedOutputSink::~ScopedOutputSink() {
    std::lock_guard lock(sinkLock());
    currentSink() = std::move(previous_);
}

}  // namespace platform
