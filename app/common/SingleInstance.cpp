/*
 * Decides at start whether this process serves the others or passes its files to one that already
 * does. The lock file settles who serves: start() tries it, and its holder goes on to listen(),
 * while a process that fails to get it tries handOver() until an answer comes or time runs out. On
 * the serving side accept() prepares each connection and readFrom() parses its line, answers and
 * emits openRequested(). The sender uses blocking waits, the server the event loop.
 */
#include "app/common/SingleInstance.h"

#include "app/common/DocumentPaths.h"
#include "app/common/Log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

namespace corvelian {

namespace {

const QByteArray kAnswer = QByteArrayLiteral("OK\n");

void warn(const QString& message, long line) {
    logging::logWarning(LogChannel::Documents, message.toStdString(), "SingleInstance", line);
}

}  // namespace

// Compact JSON holds no raw line break, and one inside a file name is escaped, so the final
// newline can only mean the end of the message: {"open":["/a.txt"]} and a newline.
QByteArray handOverMessage(const QStringList& absolutePaths) {
    QJsonObject object;
    object.insert(QStringLiteral("open"), QJsonArray::fromStringList(absolutePaths));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QStringList> readHandOverMessage(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue open = document.object().value(QStringLiteral("open"));
    if (!open.isArray()) return std::nullopt;
    QStringList paths;
    for (const QJsonValue& item : open.toArray()) {
        // One item that is no string voids the whole message, while a string that is not an
        // absolute path is merely left out. An empty array is valid and gives an empty list, not
        // nullopt.
        if (!item.isString()) return std::nullopt;
        // Only absolute paths of files mean anything to this process.
        if (isAbsoluteFilePath(item.toString())) paths.append(item.toString());
    }
    return paths;
}

SingleInstance::SingleInstance(QString serverName, QObject* parent)
    : QObject(parent), serverName_(std::move(serverName)) {}

SingleInstance::~SingleInstance() {
    // The socket is closed while the lock is still held; the other way round, a new instance could
    // already be listening under this name when close() removes the socket file.
    if (server_) server_->close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::serverNameFor(const QString& settingsFile) {
    // The path is made absolute first, so a relative and an absolute spelling of one file give the
    // same name. Symbolic links are not resolved. Twelve hex digits keep the socket path short, as
    // the system limits its length.
    const QByteArray hash = QCryptographicHash::hash(QFileInfo(settingsFile).absoluteFilePath().toUtf8(),
                                                     QCryptographicHash::Sha256);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/corvelian-") +
           QString::fromLatin1(hash.toHex().left(12)) + QStringLiteral(".socket");
}

SingleInstance::Role SingleInstance::start(const QStringList& paths, int timeoutMilliseconds) {
    // The role is settled once: a later call returns it and does nothing with its paths.
    if (role_ != Role::none) return role_;
    QStringList absolute;
    for (const QString& path : paths) absolute.append(QFileInfo(path).absoluteFilePath());

    lock_ = std::make_unique<QLockFile>(serverName_ + QStringLiteral(".lock"));
    // Only a lock whose process is gone is stale, however old it is.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(timeoutMilliseconds);
    while (true) {
        // Waits a little for the lock: it comes free when the running instance ends.
        if (lock_->tryLock(100)) {
            role_ = listen() ? Role::primary : Role::alone;
            // Without a socket, keeping the lock would make later processes wait for an answer
            // that cannot come.
            if (role_ == Role::alone) lock_->unlock();
            return role_;
        }
        // Any error other than a lock held elsewhere, such as a folder that cannot be written,
        // would not pass by waiting, so the loop ends here.
        if (lock_->error() != QLockFile::LockFailedError) {
            warn(QStringLiteral("cannot lock %1 (error %2)").arg(lock_->fileName()).arg(int(lock_->error())),
                 __LINE__);
            return role_ = Role::alone;
        }
        // Another process holds it: it runs, and listens once it has started.
        if (handOver(absolute, int(std::max<qint64>(deadline.remainingTime(), 1)))) return role_ = Role::handedOver;
        if (deadline.hasExpired()) {
            warn(QStringLiteral("the running instance did not answer on %1").arg(serverName_), __LINE__);
            return role_ = Role::alone;
        }
    }
}

// Call only with the lock held, since removeServer() would otherwise take away the socket of a
// live instance. The access option has to be set before listen() creates the socket.
bool SingleInstance::listen() {
    // A socket left by an instance that was killed: the lock says it is gone.
    QLocalServer::removeServer(serverName_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(serverName_)) {
        warn(QStringLiteral("cannot listen on %1: %2").arg(serverName_, server_->errorString()), __LINE__);
        delete server_;
        server_ = nullptr;
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMilliseconds) {
    // Connecting gets 250 ms at most, so start() soon returns to the lock, which may have come
    // free; the answer may take the whole time given.
    const QDeadlineTimer deadline(std::min(timeoutMilliseconds, 250));
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(int(deadline.remainingTime()))) return false;
    socket.write(handOverMessage(paths));
    const QDeadlineTimer answerDeadline(timeoutMilliseconds);
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        // waitForReadyRead() also sends the message written above, so no event loop is needed. A
        // closed connection or a timeout ends the loop, and the partial answer then fails the
        // comparison.
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::max<qint64>(answerDeadline.remainingTime(), 0))))
            break;
        answer += socket.read(64 - answer.size());
    }
    return answer == kAnswer;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket stops reading once it holds more than one message may be.
        socket->setReadBufferSize(kMessageLimit + 1);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // A connection that says nothing in time is dropped.
        QTimer::singleShot(kConnectionTimeoutMilliseconds, socket, [socket] { socket->abort(); });
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    // An unfinished line stays in the socket's buffer until the next readyRead.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMessageLimit) {
            warn(QStringLiteral("dropped a hand-over longer than %1 bytes").arg(kMessageLimit), __LINE__);
            socket->abort();
        }
        return;
    }
    const std::optional<QStringList> paths = readHandOverMessage(socket->readLine(kMessageLimit + 1));
    if (!paths) {
        warn(QStringLiteral("dropped a hand-over that is no list of files"), __LINE__);
        socket->abort();
        return;
    }
    // The answer leaves before the signal is emitted, so slow work in a connected slot cannot make
    // the sender time out. It confirms that the paths were received, not that they were opened.
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    emit openRequested(*paths);
}

}  // namespace corvelian
