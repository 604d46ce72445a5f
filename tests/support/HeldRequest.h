#pragma once

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>

#include "app/common/BackgroundWork.h"
#include "app/viewmodels/DataModel.h"
#include "support/WaitUntil.h"

namespace testsupport {

// A computation in a document's queue that runs until the test lets it go
// (never longer than a deadline, so code that waited for it fails the test
// instead of hanging it), and tells what happened to it.
class HeldRequest {
public:
    QFuture<void> queueOn(corvelian::DataModel& model) {
        return model.enqueue(corvelian::DataModel::Request{
            {},
            [this](const std::shared_ptr<corvelian::Project>&, const std::stop_token& stop) {
                std::unique_lock hold(lock_);
                started_ = true;
                changed_.notify_all();
                changed_.wait_for(hold, std::chrono::seconds(20), [&] { return released_; });
                sawStop_ = stop.stop_requested();
                ended_ = true;
                changed_.notify_all();
            },
            [this] { finished_ = true; },
            false,
            "held"});
    }
    bool waitStarted() {
        return waitUntil([&] {
            const std::lock_guard hold(lock_);
            return started_;
        });
    }
    bool hasEnded() {
        const std::lock_guard hold(lock_);
        return ended_;
    }
    // Lets the work go and waits for it, and for what it posted to the GUI thread.
    void release() {
        {
            const std::lock_guard hold(lock_);
            released_ = true;
        }
        changed_.notify_all();
        corvelian::waitForLeftWork();
        QCoreApplication::sendPostedEvents();
    }
    // Whether the work found its stop asked for when it was let go.
    bool sawStop() {
        const std::lock_guard hold(lock_);
        return sawStop_;
    }
    // Whether its last step ran on the GUI thread.
    bool finished() const { return finished_; }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool started_ = false;
    bool released_ = false;
    bool ended_ = false;
    bool sawStop_ = false;
    bool finished_ = false;
};

}  // namespace testsupport
