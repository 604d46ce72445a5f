#pragma once

#include <atomic>
#include <cstdint>

namespace calcora {

// The progress of a long computation, shared between the worker that advances
// it and whoever watches or cancels it: a total and a completed unit count (a
// total of -1 means indeterminate) and a cancel flag. Every member is safe to
// use from any thread.
class Progress {
public:
    Progress() = default;
    explicit Progress(std::int64_t totalUnitCount) : total_(totalUnitCount) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    std::int64_t totalUnitCount() const { return total_.load(); }
    void setTotalUnitCount(std::int64_t count) { total_.store(count); }
    std::int64_t completedUnitCount() const { return completed_.load(); }
    void setCompletedUnitCount(std::int64_t count) { completed_.store(count); }
    // Marks the work as finished: completed = total.
    void complete() { completed_.store(total_.load()); }

    bool isCancelled() const { return cancelled_.load(); }
    void cancel() { cancelled_.store(true); }

private:
    std::atomic<std::int64_t> total_{-1};
    std::atomic<std::int64_t> completed_{0};
    std::atomic<bool> cancelled_{false};
};

}  // namespace calcora
