/*
 * Carries SIGTERM and SIGHUP from a signal handler into the Qt event loop through a pipe. The
 * handler writes one byte per signal, the notifier wakes on it, and readPipe() emits received()
 * for each byte. The pipe is shared by the whole process, and its descriptors also tell whether a
 * watcher exists.
 */
#include "app/common/TerminationSignals.h"

#include "app/common/Log.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace corvelian {

namespace {

constexpr int kWatched[] = {SIGTERM, SIGHUP};

// The pipe the handler writes into: [0] is read by the notifier, [1] written
// by the handler. -1 while no watcher lives.
int pipeEnds[2] = {-1, -1};

// May interrupt any code, so it calls only write(), which is allowed in a handler, and restores
// errno for the code it interrupted.
extern "C" void writeSignalNumber(int signalNumber) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a signal to act on: nothing is lost.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = saved;
}

void closePipe() {
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // notifier_ stays null here, so this object's destructor leaves the first watcher's handlers
    // and pipe alone.
    if (pipeEnds[0] >= 0) {
        logging::logError(LogChannel::Documents, "a second watcher of SIGTERM and SIGHUP is not made",
                          "TerminationSignals", __LINE__);
        return;
    }
    // Non-blocking ends keep the handler from hanging on a full pipe and let readPipe() stop at an
    // empty one.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        logging::logError(LogChannel::Documents, std::string("SIGTERM and SIGHUP are not watched: ") + strerror(errno),
                          "TerminationSignals", __LINE__);
        return;
    }
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
    // The handlers go in last, when the pipe they write to exists.
    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kWatched)
        ::sigaction(number, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    if (!notifier_) return;
    // Default actions return before the pipe closes, so no handler writes to a closed descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kWatched)
        ::sigaction(number, &action, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    closePipe();
}

void TerminationSignals::readPipe() {
    unsigned char numbers[16];
    for (;;) {
        const ssize_t count = ::read(pipeEnds[0], numbers, sizeof numbers);
        // An empty pipe gives -1 and ends the loop.
        if (count <= 0) return;
        for (ssize_t i = 0; i < count; ++i)
            emit received(numbers[i]);
    }
}

}  // namespace corvelian
