#pragma once

// Only for tests that link the application's shell core (the APP and QT test
// binaries); the plain test support library does not.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"

namespace testsupport {

// Collects the entries the application log writes while it lives, from any
// thread, and puts the previous sink back when it ends. Given a reporting
// level, it also sets the shared preferences to it meanwhile, with the log's
// gate following them.
class AppLogCapture {
public:
    AppLogCapture() { install(); }
    explicit AppLogCapture(corvelian::ReportingLevel level)
        : previousLevel_(corvelian::PreferenceManager::shared().reportingLevel()) {
        corvelian::PreferenceManager::shared().setReportingLevel(level);
        corvelian::logging::followReportingLevel(corvelian::PreferenceManager::shared());
        install();
    }
    ~AppLogCapture() {
        corvelian::logging::setLogSink(std::move(previous_));
        if (previousLevel_) corvelian::PreferenceManager::shared().setReportingLevel(*previousLevel_);
    }
    AppLogCapture(const AppLogCapture&) = delete;
    AppLogCapture& operator=(const AppLogCapture&) = delete;

    std::vector<corvelian::logging::LogEntry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The texts of all entries, of one channel's, or of one type's ("debug", "default", "info", "error").
    std::vector<std::string> texts() const {
        return textsWhere([](const corvelian::logging::LogEntry&) { return true; });
    }
    std::vector<std::string> texts(corvelian::LogChannel channel) const {
        return textsWhere([channel](const corvelian::logging::LogEntry& e) { return e.channel == channel; });
    }
    std::vector<std::string> textsOfType(std::string_view type) const {
        return textsWhere([type](const corvelian::logging::LogEntry& e) { return e.type == type; });
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    void install() {
        previous_ = corvelian::logging::setLogSink([this](const corvelian::logging::LogEntry& entry) {
            std::lock_guard lock(mutex_);
            entries_.push_back(entry);
        });
    }
    template <typename Keep>
    std::vector<std::string> textsWhere(Keep keep) const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : entries_)
            if (keep(entry)) out.push_back(entry.text);
        return out;
    }

    mutable std::mutex mutex_;
    std::vector<corvelian::logging::LogEntry> entries_;
    corvelian::logging::LogSink previous_;
    std::optional<corvelian::ReportingLevel> previousLevel_;
};

}  // namespace testsupport
