#pragma once

#include <functional>
#include <string_view>

// Where library code writes the lines it reports on standard output: the
// numerical library's fallback diagnostics, the launch-grid check's listing of
// the polar ions, a stream reader's warning. They all go through one sink,
// which writes to standard output unless a tool or a test has put another in
// its place; so output can be captured or moved without redirecting file
// descriptor 1 behind the program's back.
namespace platform {

// Receives one or more complete lines, each ending in a line feed. Called with
// the sink's lock held: lines from several threads never mix, and the sink must
// not print through printLine itself.
using OutputSink = std::function<void(std::string_view lines)>;

// Writes text and a line feed to the sink.
void printLine(std::string_view text);
// Writes complete lines (each ending in a line feed) to the sink as one piece.
void printLines(std::string_view lines);

// The sink that writes to standard output and flushes it.
void writeToStandardOutput(std::string_view lines);

// Puts a sink in place while it lives; the one before comes back when it ends.
// Scopes must end in the reverse order of their start.
class ScopedOutputSink {
public:
    explicit ScopedOutputSink(OutputSink sink);
    ~ScopedOutputSink();
    ScopedOutputSink(const ScopedOutputSink&) = delete;
    ScopedOutputSink& operator=(const ScopedOutputSink&) = delete;

private:
    OutputSink previous_;
};

}  // namespace platform
