/*
 * Answers HTTP requests from a table of prepared responses, so that networking code can be tested
 * against a real socket. A test sets routes, hands out addresses made by url() and afterwards
 * reads the recorded requests. New connections pass their incoming bytes to receive(), which
 * gathers them until the headers are complete, records the request, looks up its path and writes
 * the answer. All of this is driven by signals and timers, so the test must keep its event loop
 * running while it waits.
 */
#pragma once

// Only for tests that link Qt Network.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <map>
#include <utility>
#include <vector>

namespace testsupport {

// A small HTTP/1.1 server on 127.0.0.1 that answers each path with a set
// response and writes down every request it gets. Runs on the test's event
// loop; each connection is closed after one answer.
class FeedServer final : public QObject {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool sendLength = true;    // Content-Length; without it the body ends with the connection
        bool neverAnswer = false;  // read the request, then say nothing
        int dripMilliseconds = 0;  // the body in ten pieces this far apart (a slow server)
    };
    struct Request {
        QByteArray path;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
    };

    FeedServer() {
        server_.listen(QHostAddress::LocalHost);
        // Several connections can be waiting behind one signal, so the loop takes them until none
        // is left.
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { receive(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QByteArray& path) const {
        // The path goes in last, so a percent sign in it, as in "/a%2Fb", is not taken for a place
        // marker. It needs its own leading slash.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(QString::fromLatin1(path)));
    }
    void set(const QByteArray& path, Response response) { routes_[path] = std::move(response); }
    void setFeed(const QByteArray& path, const QByteArray& xml) {
        Response response;
        response.body = xml;
        response.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/rss+xml"));
        set(path, response);
    }
    const std::vector<Request>& requests() const { return requests_; }
    std::vector<QByteArray> paths() const {
        std::vector<QByteArray> all;
        for (const Request& request : requests_)
            all.push_back(request.path);
        return all;
    }

private:
    void receive(QTcpSocket* socket) {
        // A request may arrive in several reads; its bytes gather here per socket until the blank
        // line that ends the headers.
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // This ends the life of `buffer`, which refers into the map; `lines` holds its own copies.
        pending_.erase(socket);
        Request request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        // "GET /feed.xml?a=1 HTTP/1.1" gives "/feed.xml?a=1": the query stays in the path and must
        // be part of the route. A malformed first line gives an empty path.
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // Recorded before the lookup, so requests that get a 404 or no answer count too.
        requests_.push_back(request);
        const auto route = routes_.find(request.path);
        Response response;
        if (route == routes_.end()) {
            response.status = 404;
            response.body = "not here";
        } else {
            response = route->second;
        }
        if (response.neverAnswer) {
            silent_.append(socket);  // held open until the server goes
            return;
        }
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + reason(response.status) + "\r\n";
        for (const auto& [name, value] : response.headers)
            head += name + ": " + value + "\r\n";
        if (response.sendLength) head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (response.dripMilliseconds <= 0) {
            socket->write(head + response.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(head);
        // Rounded up so that ten pieces cover the body: 95 bytes make nine pieces of 10 and one of
        // 5. With 3 bytes the later pieces are empty, yet the connection still closes at the
        // tenth.
        const qsizetype piece = (response.body.size() + 9) / 10;
        for (int i = 1; i <= 10; ++i) {
            const QByteArray part = response.body.mid((i - 1) * piece, piece);
            const bool last = i == 10;
            // The socket is the timer's context, so a piece due after the client has gone and the
            // socket was deleted is never written.
            QTimer::singleShot(i * response.dripMilliseconds, socket, [socket, part, last] {
                socket->write(part);
                if (last) socket->disconnectFromHost();
            });
        }
    }
    static QByteArray reason(int status) {
        switch (status) {
            case 200:
                return "OK";
            case 301:
                return "Moved Permanently";
            case 302:
                return "Found";
            case 404:
                return "Not Found";
            default:
                return "Status";
        }
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::map<QByteArray, Response> routes_;
    std::vector<Request> requests_;
    // Each pointer turns null once its client disconnects and the socket is deleted.
    QList<QPointer<QTcpSocket>> silent_;
};

}  // namespace testsupport
