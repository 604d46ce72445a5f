#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace corvelian {

// One running instance of the application per user and preferences. The first
// process listens on a local socket; a later one hands its file arguments to
// it and exits, so a document opened from the file manager becomes a tab of
// the running window, not a second process competing for the same
// preferences.
//
// The socket sits in the user's runtime folder (XDG_RUNTIME_DIR: only the user
// may enter it) and accepts only the user's connections; its name carries a
// hash of the preferences' file, so an instance with other preferences (a test
// with its own config folder) is another instance. The listening process holds
// a lock file beside the socket (QLockFile: process id, program and host) for
// as long as it runs: a socket left by a process that was killed is recognised
// by its lock, whose process is gone, and replaced.
//
// What a later process sends is one line of JSON, {"open": [PATH, ...]},
// absolute paths made from its own working folder; the instance answers "OK".
// A message longer than 1 MB, one that is no such object, or a connection
// that stays silent for 10 s is dropped. Paths are only handed on (to the
// document reader): never run, never expanded. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    enum class Role {
        none,        // start() not called yet
        primary,     // this process is the instance: it listens
        handedOver,  // the running instance took the paths: exit
        alone,       // neither worked (logged): run without hand-over
    };

    static constexpr qint64 kMessageLimit = 1 << 20;
    static constexpr int kConnectionTimeoutMilliseconds = 10'000;

    // serverName: a socket path (see serverNameFor).
    explicit SingleInstance(QString serverName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The socket of the user's instance that keeps its preferences in settingsFile.
    static QString serverNameFor(const QString& settingsFile);

    // Hands the paths to the running instance, or becomes it. Waits at most
    // timeout for an instance that is starting to listen, or to answer.
    Role start(const QStringList& paths, int timeoutMilliseconds = 5000);
    Role role() const { return role_; }
    const QString& serverName() const { return serverName_; }

signals:
    // A later process handed these paths over (none: it was started without
    // files; the instance shows itself).
    void openRequested(const QStringList& paths);

private:
    bool listen();
    bool handOver(const QStringList& paths, int timeoutMilliseconds);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString serverName_;
    Role role_ = Role::none;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr;
};

// The message a later process sends, and what the instance reads from it
// (none when it is not a valid message).
QByteArray handOverMessage(const QStringList& absolutePaths);
std::optional<QStringList> readHandOverMessage(const QByteArray& line);

}  // namespace corvelian
