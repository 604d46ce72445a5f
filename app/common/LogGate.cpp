/*
 * Decides whether a log message is written, by comparing its level with a cached reporting level.
 * The first message, or followReportingLevel, binds the cache to a preference manager, whose
 * signals then update it or release the binding. Later messages read two atomics and take no lock
 * while the binding lasts.
 */
#include "app/common/Log.h"
#include "app/common/PreferenceManager.h"

#include <QObject>
#include <atomic>
#include <mutex>

namespace corvelian::logging {

namespace {

ReportingLevel messageLevel(LogMessageLevel level) {
    switch (level) {
        case LogMessageLevel::verbose:
            return ReportingLevel::verbose;
        case LogMessageLevel::debug:
            return ReportingLevel::debug;
        case LogMessageLevel::info:
            return ReportingLevel::info;
        case LogMessageLevel::warning:
            return ReportingLevel::warning;
        case LogMessageLevel::error:
            return ReportingLevel::error;
    }
    return ReportingLevel::error;
}

// The level the gate applies, kept up to date by the bound manager's change signal;
// a message reads only this.
std::atomic<int> gLevel{code(ReportingLevel::debug)};
// Set last when binding, with release order, so a thread that sees true also sees the level stored
// before it.
std::atomic<bool> gBound{false};

std::mutex gBindMutex;
QMetaObject::Connection gLevelConnection;
QMetaObject::Connection gDestroyedConnection;

// The caller must hold gBindMutex, which guards both connections; the same holds for bindLocked.
void unbindLocked() {
    QObject::disconnect(gLevelConnection);
    QObject::disconnect(gDestroyedConnection);
    gBound.store(false, std::memory_order_release);
}

void bindLocked(PreferenceManager& preferences) {
    unbindLocked();
    // Connect before reading, so a write in between is not missed.
    gLevelConnection = QObject::connect(&preferences, &PreferenceManager::reportingLevelChanged,
                                        [](ReportingLevel level) { gLevel.store(code(level)); });
    gDestroyedConnection = QObject::connect(&preferences, &QObject::destroyed, [] {
        std::lock_guard lock(gBindMutex);
        unbindLocked();
    });
    gLevel.store(code(preferences.reportingLevel()));
    gBound.store(true, std::memory_order_release);
}

ReportingLevel currentLevel() {
    if (!gBound.load(std::memory_order_acquire)) {
        std::lock_guard lock(gBindMutex);
        // Checked again under the lock, as another thread may have bound the gate while this one
        // waited.
        if (!gBound.load(std::memory_order_acquire)) bindLocked(PreferenceManager::shared());
    }
    return static_cast<ReportingLevel>(gLevel.load(std::memory_order_relaxed));
}

}  // namespace

bool admits(ReportingLevel reportingLevel, LogMessageLevel level) {
    // Tested apart because none is the last code the preferences accept, so the comparison below
    // would let everything through.
    if (reportingLevel == ReportingLevel::none) return false;
    return reportingLevel >= messageLevel(level);
}

bool admits(LogMessageLevel level) {
    return admits(currentLevel(), level);
}

void followReportingLevel(PreferenceManager& preferences) {
    std::lock_guard lock(gBindMutex);
    bindLocked(preferences);
}

ReportingLevel gateLevel() {
    return currentLevel();
}

}  // namespace corvelian::logging
