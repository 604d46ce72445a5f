/*
 * Fetches one release feed over HTTP, under limits on size, time and redirects, and has its body
 * parsed on another thread. read() checks the address and sends the request; the reply's signals
 * then drive receive() and complete(), which gather the body and judge the answer, and parse()
 * lets go of the reply and starts the parser. Success and failure both end in finish(), where
 * done_ lets only the first outcome through. One reader serves one read, since done_ is not reset.
 */
#include "app/updates/FeedReader.h"

#include "app/common/BackgroundWork.h"
#include "app/common/ThreadHandoff.h"

#include <QHostAddress>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThreadPool>
#include <utility>

namespace corvelian {

namespace {

// Only a whole number of megabytes is told as such: 2097152 gives "2 MB", 1500000 gives "1500000
// bytes".
QString sizeText(qint64 bytes) {
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString secondsText(int milliseconds) {
    return QLocale::c().toString(milliseconds / 1000.0, 'g', 6);
}

}  // namespace

std::optional<QString> refusedFeedAddress(const QUrl& address) {
    if (!address.isValid() || address.host().isEmpty())
        return QStringLiteral("\u201C%1\u201D is no web address").arg(address.toString());
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("https")) return std::nullopt;
    if (scheme == QLatin1String("http")) {
        // setAddress() takes a literal IP address and looks nothing up, so a name such as
        // localhost is refused.
        QHostAddress host;
        if (host.setAddress(address.host()) && host.isLoopback()) return std::nullopt;
    }
    return QStringLiteral("its address \u201C%1\u201D is not an https:// address").arg(address.toString());
}

FeedReader::FeedReader(QNetworkAccessManager& network, QObject* parent)
    : FeedReader(network, parseReleaseFeed, parent) {}

FeedReader::FeedReader(QNetworkAccessManager& network, FeedParser parse, QObject* parent)
    : QObject(parent), network_(network), parse_(std::move(parse)), handoff_(std::make_shared<OwnerHandoff>(this)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);  // the limit, not up to 5 % before it
    connect(&timer_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("the server did not answer within %1 seconds")
                 .arg(secondsText(limits_.timeoutMilliseconds)));
    });
}

FeedReader::~FeedReader() {
    handoff_->release();
    // A thread pool's destructor waits for its tasks; handing the pool on keeps the main thread
    // from standing still until the parse ends.
    if (parser_) leaveRunning(std::move(parser_));
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void FeedReader::read(const FeedRequest& request) {
    limits_ = request.limits;
    if (const auto refused = refusedFeedAddress(request.address)) {
        const QString reason = *refused;
        QMetaObject::invokeMethod(
            this, [this, reason] { fail(reason); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest http(request.address);
    // Every redirect is looked at below; none is followed on its own.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    http.setMaximumRedirectsAllowed(limits_.maxRedirects);
    http.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    http.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    http.setHeader(QNetworkRequest::UserAgentHeader, request.userAgent);
    http.setRawHeader("Accept", "application/rss+xml, application/xml;q=0.9, text/xml;q=0.8");
    // Set last: a given header replaces one of the same name above, such as Accept.
    for (auto header = request.headers.cbegin(); header != request.headers.cend(); ++header)
        http.setRawHeader(header.key().toUtf8(), header.value().toUtf8());

    reply_ = network_.get(http);
    timer_.start(limits_.timeoutMilliseconds);
    connect(reply_, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        // A relative target takes the scheme of the current address, so a loopback http feed
        // cannot redirect within itself.
        const QUrl resolved = reply_->url().resolved(target);
        if (resolved.scheme().toLower() != QLatin1String("https")) {
            fail(QStringLiteral("the server redirected it to \u201C%1\u201D, which is not an https:// address")
                     .arg(resolved.toString()));
            return;
        }
        emit reply_->redirectAllowed();
    });
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] {
        // Without an announced length, receive() alone keeps the limit. A body of exactly maxBytes
        // is allowed by both.
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits_.maxBytes)
            fail(QStringLiteral("it is larger than %1").arg(sizeText(limits_.maxBytes)));
    });
    connect(reply_, &QNetworkReply::readyRead, this, &FeedReader::receive);
    connect(reply_, &QNetworkReply::finished, this, &FeedReader::complete);
}

void FeedReader::receive() {
    if (done_ || !reply_) return;
    // Never more than one byte past the limit is kept.
    body_ += reply_->read(limits_.maxBytes + 1 - body_.size());
    // With a limit of 1048576 and 1000000 bytes held, at most 48577 more are read; the one byte
    // over is what shows that the body is too large.
    if (body_.size() > limits_.maxBytes) fail(QStringLiteral("it is larger than %1").arg(sizeText(limits_.maxBytes)));
}

void FeedReader::complete() {
    if (done_ || !reply_) return;
    // Bytes may still wait in the reply when it finishes. Taking them can pass the limit, and
    // fail() then clears reply_, hence the second look at done_.
    receive();
    if (done_) return;
    if (reply_->error() != QNetworkReply::NoError) {
        // A reply can fail after a 2xx status: then the status says nothing of what went wrong.
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed();
        // Status 0 means that no HTTP answer came, as when the host was not found; the last branch
        // then gives Qt's own text.
        if (status != 0 && (status < 200 || status > 299)) {
            const QString phrase = reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            fail(QStringLiteral("the server answered %1 %2").arg(status).arg(phrase).trimmed());
        } else if (status != 0 && !encoding.isEmpty() && encoding.toLower() != "identity") {
            // Qt unpacks the body itself and stops one that is damaged or unpacks far beyond its size.
            fail(QStringLiteral("its compressed body (%1) could not be unpacked within the limits")
                     .arg(QString::fromLatin1(encoding)));
        } else {
            fail(reply_->errorString());
        }
        return;
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt counts some answers outside 2xx, such as 304, as no error; they are turned away here.
    if (status < 200 || status > 299) {
        fail(QStringLiteral("the server answered %1").arg(status));
        return;
    }
    parse(std::exchange(body_, QByteArray()));
}

void FeedReader::parse(QByteArray body) {
    // The read is over: neither the time limit nor the reply has a say any more.
    timer_.stop();
    reply_->disconnect(this);
    reply_->abort();
    reply_->deleteLater();
    reply_.clear();
    parser_ = std::make_unique<QThreadPool>();
    parser_->setMaxThreadCount(1);
    // The task holds its own copies of the parser and the handoff, and the body itself. It reads
    // none of the reader's fields, so the reader may go while the parse runs.
    parser_->start(handedOver([parse = parse_, handoff = handoff_, body = std::move(body), reader = this] {
        FeedOutcome outcome;
        try {
            outcome.releases = parse(body);
        } catch (const FeedError& error) {
            outcome.error = error.description();
        }
        handoff->post([reader, outcome = std::move(outcome)]() mutable { reader->finish(std::move(outcome)); });
    }));
}

void FeedReader::fail(const QString& reason) {
    FeedOutcome outcome;
    outcome.error = reason;
    finish(std::move(outcome));
}

void FeedReader::finish(FeedOutcome outcome) {
    if (done_) return;
    done_ = true;
    timer_.stop();
    if (reply_) {
        // Cut off first: abort() on a running reply emits finished() at once, which would lead
        // back into complete(). The reply is deleted later because this may run inside one of its
        // own signals.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_.clear();
    }
    body_.clear();
    emit finished(outcome);
}

}  // namespace corvelian
