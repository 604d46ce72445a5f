#pragma once

#include "app/common/ReportingLevel.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The application's log channels and the reporting-level gate.
// Every source file that logs writes through one channel with the five level
// functions below; the gate decides by the reporting level of the preferences.
namespace corvelian {

class PreferenceManager;

enum class LogChannel {
    Simulation,         // "Simulation"
    Project,            // "Project"
    ProjectImport,      // "Project+Import"
    ContentView,        // "ContentView"
    PlotColorTable,     // "PlotColorTable"
    EnergyPlotModel,    // "EnergyPlotModel"
    CorvelianAppModel,  // "CorvelianAppModel"
    Updater,            // "Updater"
};
inline constexpr std::size_t kLogChannelCount = 8;

// The category of a channel as the system log shows it.
std::string_view categoryName(LogChannel channel);

// The message levels of the five functions.
enum class LogMessageLevel { verbose, debug, info, warning, error };

namespace logging {

// The gate's rule: a message passes when the reporting level ranks at or above the
// message's level (error < warning < info < debug < verbose); the reporting level
// none lets nothing through.
bool admits(ReportingLevel reportingLevel, LogMessageLevel level);

// Whether a message of this level passes the gate at the current reporting level.
bool admits(LogMessageLevel level);

// Binds the gate to a preference manager: it reads the reporting level once now and
// then follows the manager's reportingLevelChanged, so no message reads the store.
// Without a call, the first message binds the gate to PreferenceManager::shared().
// When the bound manager is destroyed, the next message binds to the shared one.
void followReportingLevel(PreferenceManager& preferences);

// The reporting level the gate currently applies.
ReportingLevel gateLevel();

void logVerbose(LogChannel channel, std::string_view message);
void logMessage(LogChannel channel, std::string_view message, std::string_view function, long line);
void logInfo(LogChannel channel, std::string_view message);
void logWarning(LogChannel channel, std::string_view message, std::string_view function, long line);
void logError(LogChannel channel, std::string_view message, std::string_view function, long line);

// One written entry, as a test sink sees it: the formatted text and its
// system-log type ("debug", "default", "info", "error").
struct LogEntry {
    LogChannel channel;
    std::string type;
    std::string text;
};
using LogSink = std::function<void(const LogEntry&)>;
// Installs a sink that receives every written entry instead of spdlog (tests).
// An empty sink restores the normal output. Returns the previous sink.
LogSink setLogSink(LogSink sink);

}  // namespace logging
}  // namespace corvelian
