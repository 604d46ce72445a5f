#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <utility>

#include "app/common/ThreadHandoff.h"

namespace corvelian {

// How work off the GUI thread hands its last steps to the object that started
// it when that object may go away first (a document closed during a long
// computation): the work keeps the handoff, shared, never the object. A step
// reaches the owner on the owner's thread while the owner lives; once the
// owner has let go (from its destructor), or when it goes before a posted step
// ran, the step is dropped unrun. What a step holds is let go on the GUI
// thread either way (while the application lives).
class OwnerHandoff {
public:
    explicit OwnerHandoff(QObject* owner) : owner_(owner) {}

    // From the owner's destructor: no step reaches it afterwards.
    void release() {
        const std::lock_guard hold(lock_);
        owner_ = nullptr;
    }

    // Runs action() here, on the calling thread, while the owner lives (the
    // owner's end waits for it); false when the owner is gone.
    template <typename Action>
    bool whileOwnerLives(Action&& action) {
        const std::lock_guard hold(lock_);
        if (!owner_) return false;
        action();
        return true;
    }

    // Posts step() to the owner's thread; false when the owner is gone. Any thread.
    template <typename Step>
    bool post(Step step) {
        const std::lock_guard hold(lock_);
        if (owner_) {
            auto received = [step = std::move(step)]() mutable {
                handoff::received();
                step();
            };
            handoff::sent();
            QMetaObject::invokeMethod(owner_, std::move(received), Qt::QueuedConnection);
            return true;
        }
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, [dropped = std::move(step)] {}, Qt::QueuedConnection);
        return false;
    }

private:
    std::mutex lock_;
    QObject* owner_;
};

// A thread pool whose owner goes while the pool still runs work: the work ends
// on its own (told to stop, or a save that must finish) and the pool goes
// afterwards. Pools left earlier whose work has ended are deleted now, off the
// calling thread: the caller (the GUI thread, closing a sheet or a window)
// never waits for a thread to end.
void leaveRunning(std::unique_ptr<QThreadPool> pool);
// Waits for the work of every pool left running and deletes them, and for the
// deletion of those handed over earlier: the application's end, so that no
// document is left written halfway.
void waitForLeftWork();
// Pools left running whose work has not ended.
int leftWorkCount();

}  // namespace corvelian
