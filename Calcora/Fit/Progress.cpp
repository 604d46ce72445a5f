/*
 * Counts units of work and passes finished work up a tree of progresses. Each change of a count
 * ends in creditParentWhenFinished, which may finish the parent and so climb further. The counts
 * and the cancel flag are atomics, while the links between parent and child are guarded by
 * mutexes. Crediting locks the child first and then the parent, so the other methods do not hold
 * their own mutex while they lock a child's.
 */
#include "Calcora/Fit/Progress.h"

namespace calcora {

Progress::~Progress() {
    for (const auto& child : children()) {
        std::lock_guard childLock(child->mutex_);
        child->parent_ = nullptr;
    }
}

void Progress::setTotalUnitCount(std::int64_t count) {
    total_.store(count);
    creditParentWhenFinished();
}

void Progress::setCompletedUnitCount(std::int64_t count) {
    completed_.store(count);
    creditParentWhenFinished();
}

void Progress::completeUnits(std::int64_t count) {
    completed_.fetch_add(count);
    creditParentWhenFinished();
}

void Progress::creditParentWhenFinished() {
    const std::int64_t total = total_.load();
    if (total <= 0 || completed_.load() < total) return;
    // The lock stays held during the call into the parent, so the parent's destructor, which needs
    // this same mutex to clear parent_, cannot finish in the middle of it. Setting credited_ first
    // makes later count changes return early.
    std::lock_guard lock(mutex_);
    if (credited_ || parent_ == nullptr) return;
    credited_ = true;
    parent_->completeUnits(pendingInParent_);
}

double Progress::fractionCompleted() const {
    const std::int64_t total = total_.load();
    if (total <= 0) return 0.0;
    double done = static_cast<double>(completed_.load());
    std::vector<std::pair<std::shared_ptr<Progress>, std::int64_t>> children;
    {
        std::lock_guard lock(mutex_);
        children = children_;
    }
    for (const auto& [child, pending] : children) {
        bool credited;
        {
            std::lock_guard childLock(child->mutex_);
            credited = child->credited_;
        }
        // A credited child's units are already in completed_, so adding them again would count
        // them twice. With total 10, completed 4 and an uncredited child worth 5 units at one
        // half, the result is (4 + 2.5) / 10 = 0.65.
        if (!credited) done += static_cast<double>(pending) * child->fractionCompleted();
    }
    return done / static_cast<double>(total);
}

void Progress::cancel() {
    cancelled_.store(true);
    for (const auto& child : children())
        child->cancel();
}

void Progress::addChild(const std::shared_ptr<Progress>& child, std::int64_t pendingUnitCount) {
    if (!child || child.get() == this) return;
    {
        std::lock_guard childLock(child->mutex_);
        child->parent_ = this;
        child->pendingInParent_ = pendingUnitCount;
        child->credited_ = false;
    }
    if (isCancelled()) child->cancel();
    {
        std::lock_guard lock(mutex_);
        children_.emplace_back(child, pendingUnitCount);
    }
    // A child that had finished before it was added gets no further count change, so its units are
    // credited here.
    child->creditParentWhenFinished();
}

std::vector<std::shared_ptr<Progress>> Progress::children() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Progress>> out;
    out.reserve(children_.size());
    for (const auto& entry : children_)
        out.push_back(entry.first);
    return out;
}

}  // namespace calcora
