#pragma once

#include "app/updates/ReleaseFeed.h"

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QThreadPool;

namespace corvelian {

class OwnerHandoff;

// What one read of a feed may take.
struct FeedLimits {
    qint64 maxBytes = 1024 * 1024;    // 1 MB
    int timeoutMilliseconds = 30000;  // for the whole read, redirects included
    int maxRedirects = 5;
};

struct FeedRequest {
    QUrl address;
    QString userAgent;               // "Corvelian/1.0"
    QMap<QString, QString> headers;  // further request headers, as given
    FeedLimits limits;
};

// The result of one read: the releases, or why there are none (a text that
// completes "The update feed could not be read: …").
struct FeedOutcome {
    std::vector<Release> releases;
    std::optional<QString> error;
};

// Why a feed address may not be read, or none when it may: it must be an
// https:// address, or an http:// one whose host is a loopback IP address
// (127.0.0.0/8, ::1: a test server on this machine).
std::optional<QString> refusedFeedAddress(const QUrl& address);

// How a received body becomes releases: parseReleaseFeed, or a stand-in.
// Runs on a thread of its own; throws FeedError for a feed that cannot be used.
using FeedParser = std::function<std::vector<Release>(const QByteArray&)>;

// Reads one feed over the network and parses it. The request carries the user
// agent and the given headers and nothing else about the system. A redirect is
// followed only to an https:// address; the body may not pass the size limit
// (a larger announced length ends the read before the body), and the whole
// read ends at the time limit. Nothing else is ever fetched. The body is
// parsed off the main thread (a megabyte of XML takes a while), after the time
// limit no longer applies. Main thread.
class FeedReader final : public QObject {
    Q_OBJECT
public:
    explicit FeedReader(QNetworkAccessManager& network, QObject* parent = nullptr);
    FeedReader(QNetworkAccessManager& network, FeedParser parse, QObject* parent = nullptr);
    // A parse under way is left to end on its own; its result is dropped.
    ~FeedReader() override;

    // Starts the read; finished() follows exactly once, also for an address
    // that is refused at once (then on a later turn of the event loop), and
    // never while the reader is being deleted.
    void read(const FeedRequest& request);

signals:
    void finished(const corvelian::FeedOutcome& outcome);

private:
    void receive();
    void complete();
    // Hands the body to the parsing thread; finish() follows from there.
    void parse(QByteArray body);
    void fail(const QString& reason);
    void finish(FeedOutcome outcome);

    QNetworkAccessManager& network_;
    FeedParser parse_;
    std::shared_ptr<OwnerHandoff> handoff_;
    // One thread, made for the parse; never Qt's global pool, on which the
    // painting of large fills waits.
    std::unique_ptr<QThreadPool> parser_;
    QPointer<QNetworkReply> reply_;
    FeedLimits limits_;
    QByteArray body_;
    QTimer timer_;
    bool done_ = false;
};

}  // namespace corvelian
