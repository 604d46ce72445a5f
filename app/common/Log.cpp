/*
 * Writes log entries for the application's channels. Each level function first asks the gate in
 * admits, then hands write a small function that makes the text, so a rejected message costs no
 * string. write gives the entry to the installed sink, or else to the channel's spdlog logger. The
 * sink is shared by all threads under one mutex.
 */
#include "app/common/Log.h"

#include "corvelian/Version.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <array>
#include <mutex>

namespace corvelian {

// The empty text is reached only by a value outside the enumeration. A new channel needs a case
// here and a higher kLogChannelCount, which sizes the arrays in channelLogger.
std::string_view categoryName(LogChannel channel) {
    switch (channel) {
        case LogChannel::Simulation:
            return "Simulation";
        case LogChannel::Project:
            return "Project";
        case LogChannel::ProjectImport:
            return "Project+Import";
        case LogChannel::ContentView:
            return "ContentView";
        case LogChannel::PlotColorTable:
            return "PlotColorTable";
        case LogChannel::EnergyPlotModel:
            return "EnergyPlotModel";
        case LogChannel::CorvelianAppModel:
            return "CorvelianAppModel";
        case LogChannel::Updater:
            return "Updater";
    }
    return "";
}

namespace logging {
namespace {

std::mutex gSinkMutex;
LogSink gSink;

// One spdlog logger per channel, named "<bundle id>/<category>", made once on first use.
spdlog::logger& channelLogger(LogChannel channel) {
    static std::array<std::once_flag, kLogChannelCount> once;
    static std::array<std::shared_ptr<spdlog::logger>, kLogChannelCount> loggers;
    const auto index = static_cast<std::size_t>(channel);
    std::call_once(once[index], [&] {
        const std::string name = std::string(kBundleIdentifier) + "/" + std::string(categoryName(channel));
        // Looked up first because spdlog throws when a second logger is registered under the same
        // name.
        auto logger = spdlog::get(name);
        if (!logger) logger = spdlog::stderr_color_mt(name);
        // spdlog's usual level, info, would drop the debug entries that the gate has already let
        // through.
        logger->set_level(spdlog::level::trace);
        loggers[index] = logger;
    });
    return *loggers[index];
}

// Writes one entry that passed the gate. The text is made only when it is written:
// by the test sink, or by the channel's logger when its level is enabled.
template <typename MakeText>
void write(LogChannel channel, const char* type, spdlog::level::level_enum level, MakeText makeText) {
    {
        // The sink runs while the mutex is held, so it must not log or call setLogSink itself. The
        // lock is released before spdlog is used.
        std::lock_guard lock(gSinkMutex);
        if (gSink) {
            gSink(LogEntry{channel, type, makeText()});
            return;
        }
    }
    spdlog::logger& logger = channelLogger(channel);
    if (!logger.should_log(level)) return;
    // The text goes in as an argument, not as the format, so braces in a message are printed as
    // they are.
    logger.log(level, "{}", makeText());
}

// located("Saved", "store", 42) gives "store:42 Saved".
std::string located(std::string_view message, std::string_view function, long line) {
    std::string text(function);
    text += ':';
    text += std::to_string(line);
    text += ' ';
    text += message;
    return text;
}

}  // namespace

// Since sinks run under the same mutex, the previous sink is no longer running once this returns.
LogSink setLogSink(LogSink sink) {
    std::lock_guard lock(gSinkMutex);
    LogSink previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}

void logVerbose(LogChannel channel, std::string_view message) {
    if (!admits(LogMessageLevel::verbose)) return;
    write(channel, "debug", spdlog::level::debug, [&] { return std::string(message); });
}

void logMessage(LogChannel channel, std::string_view message, std::string_view function, long line) {
    if (!admits(LogMessageLevel::debug)) return;
    write(channel, "default", spdlog::level::info, [&] { return located(message, function, line); });
}

void logInfo(LogChannel channel, std::string_view message) {
    if (!admits(LogMessageLevel::info)) return;
    write(channel, "info", spdlog::level::info, [&] { return std::string(message); });
}

void logWarning(LogChannel channel, std::string_view message, std::string_view function, long line) {
    if (!admits(LogMessageLevel::warning)) return;
    // The entry type has no value for warnings, so they are marked "info"; only the spdlog level
    // tells them apart from logInfo.
    write(channel, "info", spdlog::level::warn, [&] { return located(message, function, line); });
}

void logError(LogChannel channel, std::string_view message, std::string_view function, long line) {
    if (!admits(LogMessageLevel::error)) return;
    write(channel, "error", spdlog::level::err, [&] { return located(message, function, line); });
}

}  // namespace logging
}  // namespace corvelian
