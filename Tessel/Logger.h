#pragma once

#include <functional>
#include <string>

namespace tessel {

// The structured logger that the library's readers write through when the
// caller hands one in. Without one they are silent.
enum class LogLevel { trace, debug, info, notice, warning, error, critical };

struct LogEntry {
    LogLevel level;
    std::string message;
    std::string source;    // the emitting library's module name
    std::string file;
    std::string function;
    long line = 0;
};

class Logger {
public:
    using Handler = std::function<void(const LogEntry&)>;

    Logger(std::string label, LogLevel threshold, Handler handler)
        : label_(std::move(label)), threshold_(threshold), handler_(std::move(handler)) {}

    const std::string& label() const { return label_; }
    LogLevel threshold() const { return threshold_; }
    bool admits(LogLevel level) const { return level >= threshold_; }

    void log(const LogEntry& entry) const {
        if (admits(entry.level) && handler_) handler_(entry);
    }

private:
    std::string label_;
    LogLevel threshold_;
    Handler handler_;
};

}  // namespace tessel
