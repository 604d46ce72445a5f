#pragma once

#include <functional>
#include <string>

// The numerical library's logging: one shared logger with level flags and a
// global dynamic level (every flag admitted by default). Records go to an
// spdlog logger on standard error ("calcora", at spdlog's global level) unless
// a sink is installed (tests capture records that way).
namespace calcora::log {

enum Flag : unsigned {
    Error = 1,
    Warning = 2,
    Info = 4,
    Debug = 8,
    Verbose = 16,
};

inline constexpr unsigned kAllFlags = Error | Warning | Info | Debug | Verbose;

// The global dynamic level: the set of flags that are written.
unsigned level();
void setLevel(unsigned flags);
bool admits(Flag flag);

// Whether debug and verbose records are handed over asynchronously (the
// default). Records are written in order either way here.
bool asynchronous();
void setAsynchronous(bool on);

struct Record {
    Flag flag;
    std::string message;
    std::string file;      // source file from the package folder on, e.g. "Calcora/Fit/MPFit"
    std::string function;  // the function name as the library reports it
    long line;
};

using Sink = std::function<void(const Record&)>;
// Replaces where records go; an empty sink restores spdlog. Returns the previous sink.
Sink setSink(Sink sink);

// Writes one record when the level admits the flag. Callers that build costly
// messages test admits() first.
void write(Flag flag, const std::string& message, const char* file, const char* function, long line);

}  // namespace calcora::log
