#pragma once

#include <QTest>

#include <functional>

namespace testsupport {

// How long a test waits for a state the application reports. Generous: under
// the sanitizers, with all tests running at once on a busy machine, setting
// up a document or computing a plot takes many times what it takes on a quiet
// one, and an animation's frames come late. A wait that succeeds ends as soon
// as the state holds, so the length costs only a failing test its time.
inline constexpr int kPatienceMilliseconds = 60000;

// Runs the event loop until the condition holds; whether it did in time.
inline bool waitUntil(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kPatienceMilliseconds);
}

}  // namespace testsupport
