/*
 * Filters log records by flag and passes admitted ones to the installed sink or, without one, to
 * an spdlog logger on standard error. write tests the atomic level first, looks for a sink under
 * the mutex, and reaches the logger after releasing it. Level and sink are process-wide state.
 */
#include "Calcora/Log.h"

#include <atomic>
#include <mutex>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace calcora::log {
namespace {

std::atomic<unsigned> gLevel{kAllFlags};
std::atomic<bool> gAsynchronous{true};
std::mutex gSinkMutex;
Sink gSink;

spdlog::level::level_enum spdlogLevel(Flag flag) {
    switch (flag) {
        case Error: return spdlog::level::err;
        case Warning: return spdlog::level::warn;
        case Info: return spdlog::level::info;
        case Debug: return spdlog::level::debug;
        case Verbose: return spdlog::level::trace;
    }
    return spdlog::level::info;
}

// The library's records go to standard error, never to standard output, which
// belongs to the program (a command that prints JSON, a listing). Made once.
spdlog::logger& libraryLogger() {
    static const std::shared_ptr<spdlog::logger> logger = [] {
        // A logger already registered under this name is reused, since spdlog throws when a name
        // is registered twice.
        auto made = spdlog::get("calcora");
        if (!made) made = spdlog::stderr_color_mt("calcora");
        return made;
    }();
    return *logger;
}

}  // namespace

unsigned level() { return gLevel.load(); }
void setLevel(unsigned flags) { gLevel.store(flags & kAllFlags); }
bool admits(Flag flag) { return (gLevel.load() & flag) != 0; }

bool asynchronous() { return gAsynchronous.load(); }
void setAsynchronous(bool on) { gAsynchronous.store(on); }

Sink setSink(Sink sink) {
    std::lock_guard lock(gSinkMutex);
    Sink previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}

void write(Flag flag, const std::string& message, const char* file, const char* function, long line) {
    if (!admits(flag)) return;
    {
        std::lock_guard lock(gSinkMutex);
        if (gSink) {
            // The sink runs with the mutex held, so setSink cannot swap it during a call. A sink
            // must not call setSink or write itself: the mutex is not recursive.
            gSink(Record{flag, message, file, function, line});
            return;
        }
    }
    libraryLogger().log(spdlog::source_loc{file, static_cast<int>(line), function},
                        spdlogLevel(flag), "{}", message);
}

}  // namespace calcora::log
