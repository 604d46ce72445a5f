#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace calcora {

// The progress of a long computation, shared between the worker that advances
// it and whoever watches or cancels it: a total and a completed unit count (a
// total of -1 means indeterminate) and a cancel flag. Every member is safe to
// use from any thread.
//
// A progress can have children, each standing for a number of its units (the
// pending unit count): when a child finishes (its completed count reaches a
// positive total), the parent's completed count grows by those units, once.
// Cancelling a progress cancels its children, and a child added to a cancelled
// progress starts cancelled.
class Progress {
public:
    Progress() = default;
    explicit Progress(std::int64_t totalUnitCount) : total_(totalUnitCount) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    std::int64_t totalUnitCount() const { return total_.load(); }
    void setTotalUnitCount(std::int64_t count);
    std::int64_t completedUnitCount() const { return completed_.load(); }
    void setCompletedUnitCount(std::int64_t count);
    // Adds units to the completed count.
    void completeUnits(std::int64_t count);
    // Marks the work as finished: completed = total.
    void complete() { setCompletedUnitCount(total_.load()); }
    // Completed over total, counting the finished part of children not yet
    // finished; 0 while the total is not positive.
    double fractionCompleted() const;

    bool isCancelled() const { return cancelled_.load(); }
    void cancel();

    void addChild(const std::shared_ptr<Progress>& child, std::int64_t pendingUnitCount);
    std::vector<std::shared_ptr<Progress>> children() const;

private:
    void creditParentWhenFinished();

    std::atomic<std::int64_t> total_{-1};
    std::atomic<std::int64_t> completed_{0};
    std::atomic<bool> cancelled_{false};

    mutable std::mutex mutex_;  // guards what follows
    std::vector<std::pair<std::shared_ptr<Progress>, std::int64_t>> children_;
    Progress* parent_ = nullptr;  // cleared by the parent's destructor
    std::int64_t pendingInParent_ = 0;
    bool credited_ = false;
};

}  // namespace calcora
