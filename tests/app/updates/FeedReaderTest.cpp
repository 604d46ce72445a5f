#include "app/updates/FeedReader.h"

#include "FeedText.h"
#include "app/common/BackgroundWork.h"
#include "support/FeedServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

using namespace corvelian;
using testsupport::FeedServer;

namespace {

// A parser that takes as long as the test wants: it says where it runs, then
// waits to be let go (at most a few seconds, so that a parser on the test's
// own thread cannot hang it) before it parses.
struct HeldParser {
    QSemaphore letGo;
    std::atomic<bool> running = false;
    std::atomic<QThread*> thread = nullptr;

    FeedParser parser() {
        return [this](const QByteArray& bytes) {
            thread = QThread::currentThread();
            running = true;
            letGo.tryAcquire(1, 5000);
            return parseReleaseFeed(bytes);
        };
    }
};

// A feed of one release, build 11, "2.1".
QByteArray newerFeed() {
    updatestest::Item item;
    item.build = QStringLiteral("11");
    item.versionText = QStringLiteral("2.1");
    return updatestest::feedXml({item});
}

// Every outcome a reader gives, in order.
std::shared_ptr<std::vector<FeedOutcome>> outcomesOf(FeedReader& reader) {
    auto outcomes = std::make_shared<std::vector<FeedOutcome>>();
    QObject::connect(&reader, &FeedReader::finished, [outcomes](const FeedOutcome& o) { outcomes->push_back(o); });
    return outcomes;
}

FeedRequest requestOf(const FeedServer& server) {
    FeedRequest request;
    request.address = server.url("/feed.xml");
    request.userAgent = QStringLiteral("Corvelian/2.0");
    return request;
}

}  // namespace

TEST(FeedReader, ParsesTheFeedOffTheMainThreadWhileItsEventLoopTurns) {
    FeedServer server;
    server.setFeed("/feed.xml", newerFeed());
    QNetworkAccessManager network;
    HeldParser held;
    FeedReader reader(network, held.parser());
    const auto outcomes = outcomesOf(reader);
    reader.read(requestOf(server));

    ASSERT_TRUE(testsupport::waitUntil([&] { return held.running.load(); }));
    EXPECT_NE(held.thread.load(), QCoreApplication::instance()->thread());
    // The main thread answers while the parse is held.
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return turned; }));
    EXPECT_TRUE(outcomes->empty());

    held.letGo.release();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !outcomes->empty(); }));
    const FeedOutcome& outcome = outcomes->front();
    EXPECT_FALSE(outcome.error.has_value());
    ASSERT_EQ(outcome.releases.size(), 1u);
    EXPECT_EQ(outcome.releases[0].versionText, "2.1");
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes->size(), 1u);
}

TEST(FeedReader, AFeedThatCannotBeUsedFailsFromTheParsingThread) {
    FeedServer server;
    server.setFeed("/feed.xml", "<html><body>Not here</body></html>");
    QNetworkAccessManager network;
    FeedReader reader(network);
    const auto outcomes = outcomesOf(reader);
    reader.read(requestOf(server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !outcomes->empty(); }));
    const FeedOutcome& outcome = outcomes->front();
    EXPECT_EQ(outcome.error, QStringLiteral("it is no RSS feed"));
    EXPECT_TRUE(outcome.releases.empty());
}

TEST(FeedReader, AReaderDeletedWhileItParsesSaysNothingAndLetsTheParseEnd) {
    FeedServer server;
    server.setFeed("/feed.xml", newerFeed());
    QNetworkAccessManager network;
    HeldParser held;
    auto reader = std::make_unique<FeedReader>(network, held.parser());
    const auto outcomes = outcomesOf(*reader);
    reader->read(requestOf(server));
    ASSERT_TRUE(testsupport::waitUntil([&] { return held.running.load(); }));

    reader.reset();  // the user's "Cancel"
    held.letGo.release();
    // The parse ends on its own thread; what it hands back reaches nobody.
    ASSERT_TRUE(testsupport::waitUntil([] { return leftWorkCount() == 0; }));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcomes->empty());
}
