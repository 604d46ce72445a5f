#pragma once

#include <QObject>

class QSocketNotifier;

namespace corvelian {

// SIGTERM and SIGHUP, which end the process when the user logs out or the
// system shuts down, delivered as a Qt signal on the GUI thread instead of
// killing the process at once. The handler only writes the signal's number to
// a pipe; the notifier on its other end emits received() from the event loop.
//
// One watcher at a time per process; while it lives the two signals no longer
// end the process by themselves. Its destruction puts the default actions back.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when the pipe could not be made).
    bool isWatching() const { return notifier_ != nullptr; }

signals:
    // SIGTERM or SIGHUP arrived.
    void received(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace corvelian
