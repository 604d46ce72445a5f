/*
 * Runs the feed updater against a local server and checks what the user is shown, what the server
 * is asked for and what stays in the preferences. A test sets up the feed and the preferences in a
 * Fixture first, then starts a check through checkOnDemand() or startUp(), and reads the outcome
 * from the recorded offers, notices and requests. A check that reads the feed ends through the
 * event loop, so the tests wait for checkFinished or poll with waitUntil() before they look.
 */
#include "app/updates/FeedUpdater.h"

#include "FeedText.h"
#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "support/AppLogCapture.h"
#include "support/FakeUpdateDialogs.h"
#include "support/FeedServer.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <set>
#include <string>

using namespace corvelian;
using testsupport::FeedServer;
using updatestest::feedXml;
using updatestest::Item;

namespace {

// The running program: build 10, version "2.0", on system 12.
FeedUpdaterOptions testOptions() {
    FeedUpdaterOptions options;
    options.currentBuild = QStringLiteral("10");
    options.currentVersion = QStringLiteral("2.0");
    options.systemVersion = QStringLiteral("12");
    // The cancel test leans on this value: a check that ends in less than 10000 ms was not ended
    // by the time limit.
    options.limits.timeoutMilliseconds = 10000;
    return options;
}

// Against the running build 10 these are one equal, one older and two newer releases; build 12 is
// on the beta channel and so counts only when pre-releases are on.
const Item kSame{.build = "10", .versionText = "2.0"};
const Item kOlder{.build = "9", .versionText = "1.9"};
const Item kNewer{.build = "11", .versionText = "2.1"};
const Item kBeta{.build = "12", .versionText = "2.2 beta", .channel = "beta"};

// An updater over in-memory preferences, fake dialogs and a fake browser,
// reading /feed.xml of a local server.
struct Fixture {
    explicit Fixture(FeedUpdaterOptions options = testOptions()) {
        preferences.setUpdateFeedURL(server.url("/feed.xml").toString());
        updater = std::make_unique<FeedUpdater>(preferences, dialogs->dialogs, links, options);
    }

    // The updater, before and after the start-up took it over.
    FeedUpdater& target() const { return started ? *started : *updater; }
    // A check on demand, run to its end.
    void checkOnDemand() {
        // wait() returns true only for a signal that arrives after it is called, so this suits
        // checks that end from the event loop. A check that ends inside checkForUpdates(), as it
        // does without a feed, would wait in vain here. A failed ASSERT leaves this function but
        // not the calling test.
        QSignalSpy finished(&target(), &FeedUpdater::checkFinished);
        target().checkForUpdates();
        ASSERT_TRUE(finished.wait(testsupport::kPatienceMilliseconds));
    }
    // The application's start-up: the updater is made, started and checks in the background.
    void startUp(double interval = 86400) {
        UpdaterSettings settings;
        settings.updateCheckInterval = interval;
        // The factory hands over the fixture's own updater, which leaves `updater` null; startUp()
        // can therefore run only once per fixture. The second argument runs each step on the spot,
        // whatever number comes with it, so the start needs no waiting, and the third collects the
        // lines the service prints.
        service = std::make_unique<UpdateService>([this]() -> std::unique_ptr<Updater> { return std::move(updater); },
                                                  [](int, std::function<void()> step) { step(); },
                                                  [this](std::string_view line) { printed.emplace_back(line); });
        service->scheduleStart(settings);
        // Read right after scheduleStart(), which works because the steps ran inside that call.
        // From here on target() returns this updater.
        started = dynamic_cast<FeedUpdater*>(service->sharedUpdater());
    }
    QString failure() const {
        // Empty unless there is exactly one notice and it is a failure, so comparing the result
        // with a sentence also catches a second notice or one of another kind.
        if (dialogs->notices().size() != 1 || dialogs->notices()[0].kind != UpdateNotice::Kind::failure) return {};
        return dialogs->notices()[0].headline;
    }

    // Members are destroyed in reverse order, so the service and the updater go before the server,
    // preferences, dialogs and links they work with. Keep those four declared first.
    FeedServer server;
    PreferenceManager preferences{std::make_shared<MemoryPreferenceStore>()};
    std::shared_ptr<testsupport::FakeUpdateDialogs> dialogs = std::make_shared<testsupport::FakeUpdateDialogs>();
    std::shared_ptr<testsupport::FakeLinkOpener> links = std::make_shared<testsupport::FakeLinkOpener>();
    std::unique_ptr<FeedUpdater> updater;
    std::unique_ptr<UpdateService> service;
    // Not owned: it points into `service` and is null until startUp() has run.
    FeedUpdater* started = nullptr;
    std::vector<std::string> printed;
};

}  // namespace

TEST(FeedUpdater, OnDemandOffersANewerReleaseAndSaysUpToDateOtherwise) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool betas;
        std::optional<QString> offered;
    };
    // The running program is build 10 on system 12. In the first case build 11 stands between 9
    // and 10, so the place in the feed does not decide; with pre-releases on, build 12 wins over
    // 11; and build 11 with a minimum system of 13 is passed over although it is newer.
    const std::vector<Case> cases = {
        {"newer", {kOlder, kNewer, kSame}, false, "2.1"},
        {"same", {kSame, kOlder}, false, std::nullopt},
        {"older", {kOlder}, false, std::nullopt},
        {"beta only, pre-releases off", {kSame, kBeta}, false, std::nullopt},
        {"beta, pre-releases on", {kSame, kNewer, kBeta}, true, "2.2 beta"},
        {"a minimum system above ours",
         {kSame, {.build = "11", .versionText = "2.1", .minimumSystem = "13"}},
         false,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that offers, notices and preferences of the case before
        // do not count here.
        Fixture f;
        f.preferences.setEnablesBetaUpdates(c.betas);
        f.server.setFeed("/feed.xml", feedXml(c.items));
        f.checkOnDemand();
        if (c.offered) {
            ASSERT_EQ(f.dialogs->offers.size(), 1u);
            EXPECT_TRUE(f.dialogs->notices().empty());
            EXPECT_EQ(f.dialogs->offers[0].release.versionText, *c.offered);
        } else {
            EXPECT_TRUE(f.dialogs->offers.empty());
            ASSERT_EQ(f.dialogs->notices().size(), 1u);
            EXPECT_EQ(f.dialogs->notices()[0].kind, UpdateNotice::Kind::upToDate);
            EXPECT_EQ(f.dialogs->notices()[0].headline, "You're up to date!");
            // The sentence names the running version, not the newest in the feed: in the "older"
            // case the feed offers just 1.9 and the text still says 2.0.
            EXPECT_EQ(f.dialogs->notices()[0].detail, "Corvelian 2.0 is the newest version available.");
        }
    }
}

TEST(FeedUpdater, TheOfferSaysWhatIsNewAndDownloadOnlyOpensTheLink) {
    Fixture f;
    f.server.setFeed("/feed.xml", feedXml({kNewer}));
    // Set before the check, so that the answer is in place when the offer arrives.
    f.dialogs->answerOffer = [](UpdateOfferModel& model) { model.download(); };
    f.checkOnDemand();
    ASSERT_EQ(f.dialogs->offers.size(), 1u);
    const auto& offer = f.dialogs->offers[0];
    EXPECT_EQ(offer.headline, "A new version of Corvelian is available!");
    EXPECT_EQ(offer.message, "Corvelian 2.1 is now available\u2014you have 2.0. Would you like to download it now?");
    EXPECT_EQ(offer.notesHtml, "<p>Faster imports.</p>");
    // The whole effect of download() is one opened link; the list of server paths below shows that
    // the updater fetched nothing besides the feed.
    EXPECT_EQ(f.links->opened, std::vector<QUrl>{QUrl("https://downloads.example.org/corvelian.deb")});
    // One request, the feed's, with our user agent and nothing about the system.
    ASSERT_EQ(f.server.paths(), std::vector<QByteArray>{"/feed.xml"});
    const auto& headers = f.server.requests()[0].headers;
    EXPECT_EQ(headers.value("user-agent"), "Corvelian/2.0");
    // The names form a closed list, so a header added to the request fails here until it is listed
    // as well.
    for (const QByteArray& name : headers.keys())
        EXPECT_TRUE(QByteArrayList({"host", "user-agent", "accept", "accept-encoding", "accept-language", "connection",
                                    "cache-control", "pragma"})
                        .contains(name))
            << name.toStdString();
}

TEST(FeedUpdater, ASkippedVersionIsNotOfferedByBackgroundChecksButOnDemand) {
    Fixture f;
    f.server.setFeed("/feed.xml", feedXml({kNewer}));
    f.dialogs->answerOffer = [](UpdateOfferModel& model) { model.skipThisVersion(); };
    f.startUp(1);  // a background check at once, then one a second
    ASSERT_NE(f.started, nullptr);
    // Counts every check of this test from here on: the background check at the start, the one on
    // demand and the next background check, three in all.
    QSignalSpy finished(f.started, &FeedUpdater::checkFinished);
    ASSERT_TRUE(finished.wait(testsupport::kPatienceMilliseconds));
    ASSERT_EQ(f.dialogs->offers.size(), 1u);
    // The build is what gets stored, "11", and not the version text "2.1".
    EXPECT_EQ(f.preferences.skippedUpdateVersion(), "11");

    // A different answer this time, so that the skipped build still stored at the end comes from
    // the first offer alone.
    f.dialogs->answerOffer = [](UpdateOfferModel& model) { model.remindMeLater(); };
    f.checkOnDemand();
    EXPECT_EQ(f.dialogs->offers.size(), 2u);  // on demand it is offered again

    // The third check is the background one that follows on the interval of one second. It does
    // read the feed, as the three requests show, but build 11 is skipped, so the offers stay at
    // two.
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.count() == 3; }));
    EXPECT_EQ(f.server.requests().size(), 3u);
    EXPECT_EQ(f.dialogs->offers.size(), 2u);  // the next background check showed nothing
    EXPECT_TRUE(f.links->opened.empty());
    EXPECT_EQ(f.preferences.skippedUpdateVersion(), "11");
}

TEST(FeedUpdater, RefusesUnsafeFeedsAndSaysSoInOneSentence) {
    struct Case {
        const char* name;
        std::function<void(FeedServer&)> serve;
        QString failure;
        std::vector<QByteArray> paths;  // what the server was asked for
    };
    FeedServer::Response big;
    // 2 MiB, twice the limit of 1 MB that the expected sentence names.
    big.body = QByteArray(2 * 1024 * 1024, 'x');
    FeedServer::Response bigUnannounced = big;
    // Without an announced length the size shows only as the bytes arrive, so this case cannot be
    // refused from the headers.
    bigUnannounced.sendLength = false;
    FeedServer::Response toPlain;
    toPlain.status = 302;
    // 100 MB of spaces in a feed, deflated to about 100 kB.
    FeedServer::Response bomb;
    // qCompress() puts four bytes with the unpacked length before the zlib stream. HTTP's
    // "deflate" is the zlib stream alone, so mid(4) cuts them off; left in, the body would fail as
    // damaged and the case would no longer test the unpacked size.
    bomb.body = qCompress(QByteArray("<rss><channel>") + QByteArray(100'000'000, ' ') + "</channel></rss>", 9).mid(4);
    bomb.headers = {{"Content-Type", "application/rss+xml"}, {"Content-Encoding", "deflate"}};
    // Copied for its headers: the body is still announced as deflate but is no zlib stream. It
    // ends in the same sentence as the body that unpacks to too much.
    FeedServer::Response damaged = bomb;
    damaged.body = QByteArray(64, '\x7f');
    // The lambdas capture the responses above by reference, which holds because those outlive the
    // loop. Each case serves its feed only once the fixture's server exists, as some bodies and
    // headers contain that server's address.
    const std::vector<Case> cases = {
        {"a 2 MB feed",
         [&](FeedServer& s) { s.set("/feed.xml", big); },
         "The update feed could not be read: it is larger than 1 MB.",
         {"/feed.xml"}},
        {"a 2 MB feed of no announced length",
         [&](FeedServer& s) { s.set("/feed.xml", bigUnannounced); },
         "The update feed could not be read: it is larger than 1 MB.",
         {"/feed.xml"}},
        {"a malformed feed",
         [](FeedServer& s) { s.setFeed("/feed.xml", "<rss><channel><item></channel></rss>"); },
         "The update feed could not be read: it is not well-formed XML (line 1: Opening and ending tag mismatch.).",
         {"/feed.xml"}},
        {"a feed with an external entity",
         [](FeedServer& s) {
             // The entity points at this same server, so resolving it would show up as a request
             // for /secret, a path the case does not list.
             s.setFeed("/feed.xml", feedXml({kNewer}, "<!DOCTYPE rss [<!ENTITY notes SYSTEM \"" +
                                                          s.url("/secret").toEncoded() + "\">]>\n"));
             s.setFeed("/secret", "boo");
         },
         "The update feed could not be read: it declares a document type (DTD), which a feed may not.",
         {"/feed.xml"}},
        {"a redirect to plain HTTP",
         [&](FeedServer& s) {
             // The target holds a feed with a newer release, so following the redirect would show
             // both as a second path and as an offer.
             toPlain.headers = {{"Location", s.url("/plain.xml").toEncoded()}};
             s.set("/feed.xml", toPlain);
             s.setFeed("/plain.xml", feedXml({kNewer}));
         },
         "",
         {"/feed.xml"}},
        {"a missing feed",
         [](FeedServer&) {},
         "The update feed could not be read: the server answered 404 Not Found.",
         {"/feed.xml"}},
        {"a small compressed feed that unpacks to 100 MB",
         [&](FeedServer& s) { s.set("/feed.xml", bomb); },
         "The update feed could not be read: its compressed body (deflate) could not be unpacked within the limits.",
         {"/feed.xml"}},
        {"a compressed feed that is damaged",
         [&](FeedServer& s) { s.set("/feed.xml", damaged); },
         "The update feed could not be read: its compressed body (deflate) could not be unpacked within the limits.",
         {"/feed.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.serve(f.server);
        f.checkOnDemand();
        EXPECT_TRUE(f.dialogs->offers.empty());
        // An empty text marks the redirect case, whose sentence contains the server's address and
        // can be put together only now that the server runs.
        if (c.failure.isEmpty()) {
            const QString expected =
                QStringLiteral(
                    "The update feed could not be read: the server redirected it to \u201C%1\u201D, "
                    "which is not an https:// address.")
                    .arg(f.server.url("/plain.xml").toString());
            EXPECT_EQ(f.failure(), expected);
        } else {
            EXPECT_EQ(f.failure(), c.failure);
        }
        // Nothing but the feed was asked for (Qt's HTTP layer may send the
        // same request again when the server closes a connection on it).
        const std::vector<QByteArray> paths = f.server.paths();
        // As sets, repeated requests for one path count once, while a path that is not expected,
        // or an expected one that is missing, still fails.
        EXPECT_EQ(std::set<QByteArray>(paths.begin(), paths.end()),
                  std::set<QByteArray>(c.paths.begin(), c.paths.end()));
    }
}

TEST(FeedUpdater, AServerThatNeverAnswersEndsTheCheckAtTheTimeLimit) {
    FeedUpdaterOptions options = testOptions();
    // 300 ms keeps the test short and appears in the sentence as "0.3 seconds".
    options.limits.timeoutMilliseconds = 300;
    Fixture f(options);
    FeedServer::Response silent;
    silent.neverAnswer = true;
    f.server.set("/feed.xml", silent);
    QElapsedTimer clock;
    clock.start();
    f.checkOnDemand();
    EXPECT_EQ(f.failure(), "The update feed could not be read: the server did not answer within 0.3 seconds.");
    // The clock started before the check, so a smaller value would mean the check gave up before
    // its limit.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(f.server.requests().size(), 1u);
}

TEST(FeedUpdater, WithAutomaticChecksOffNoRequestIsMadeUntilTheUserTurnsThemOn) {
    Fixture f;
    f.server.setFeed("/feed.xml", feedXml({kNewer}));
    f.preferences.setEnablesAutomaticUpdates(false);
    f.startUp(1);
    ASSERT_NE(f.started, nullptr);
    // Lets a check queued by the start go out, so that the empty request list below means
    // something.
    QCoreApplication::processEvents();
    // No value at all, rather than a long time: with automatic checks off nothing is scheduled.
    EXPECT_FALSE(f.started->millisecondsToNextCheck());
    EXPECT_FALSE(f.started->isChecking());
    EXPECT_TRUE(f.server.requests().empty());
    EXPECT_FALSE(f.preferences.lastUpdateCheckTime());

    // Switched on in the settings: the check that is due goes out.
    f.preferences.setEnablesAutomaticUpdates(true);
    // No check was ever recorded, so one is due the moment the setting goes on, without waiting
    // for the interval to pass.
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.dialogs->offers.size() == 1; }));
    EXPECT_EQ(f.server.requests().size(), 1u);
}

TEST(FeedUpdater, ChecksAtStartWhenTheLastCheckIsOlderThanTheIntervalThenOncePerInterval) {
    {
        SCOPED_TRACE("a recent check");
        Fixture f;
        f.server.setFeed("/feed.xml", feedXml({kNewer}));
        f.preferences.setLastUpdateCheckTime(QDateTime::currentSecsSinceEpoch() - 60);
        f.startUp();
        QCoreApplication::processEvents();
        EXPECT_TRUE(f.server.requests().empty());
        ASSERT_TRUE(f.started->millisecondsToNextCheck());
        // Due a day after the check a minute ago (whole seconds stored, and the test's own time).
        EXPECT_GT(*f.started->millisecondsToNextCheck(), (86400 - 120) * 1000LL);
        // A check 60 s ago leaves 86400 - 60 = 86340 s. The bounds of 86280 s and 86341 s give the
        // test a minute to run and one second for rounding.
        EXPECT_LE(*f.started->millisecondsToNextCheck(), (86400 - 59) * 1000LL);
    }
    {
        SCOPED_TRACE("an old check, then every second");
        Fixture f;
        f.server.setFeed("/feed.xml", feedXml({kSame}));
        // Two seconds ago with an interval of one second: the check is overdue, so the first
        // request goes out at the start and the second follows an interval later.
        f.preferences.setLastUpdateCheckTime(QDateTime::currentSecsSinceEpoch() - 2);
        f.startUp(1);
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.server.requests().size() == 2; }));
        EXPECT_TRUE(f.dialogs->notices().empty());  // up to date: background checks say nothing
        EXPECT_GE(*f.preferences.lastUpdateCheckTime(), QDateTime::currentSecsSinceEpoch() - 5);
    }
}

TEST(FeedUpdater, ABackgroundFailureShowsNothingAndLogsOneLine) {
    // Made before the fixture, so it captures from before the updater exists until after it is
    // gone.
    testsupport::AppLogCapture log;
    Fixture f;
    f.server.setFeed("/feed.xml", "not xml");
    // With no earlier check stored one runs at once, and the next is a day away, so the log can
    // hold the line of a single failure.
    f.startUp();
    QSignalSpy finished(f.started, &FeedUpdater::checkFinished);
    ASSERT_TRUE(finished.wait(testsupport::kPatienceMilliseconds));
    EXPECT_TRUE(f.dialogs->notices().empty());
    const auto lines = log.texts(LogChannel::Updater);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Background update check failed. The update feed could not be read: it is not well-formed"),
              std::string::npos)
        << lines[0];
}

TEST(FeedUpdater, WithoutAFeedTheCheckOnDemandNamesTheSettingAndAsksNothing) {
    Fixture f;
    // Takes back the address the fixture's constructor stored, and must come before the start.
    f.preferences.setUpdateFeedURL(std::nullopt);
    f.startUp();
    QCoreApplication::processEvents();
    // A missing feed is no failed start: the service prints nothing, unlike with an address it
    // refuses.
    EXPECT_TRUE(f.printed.empty());
    QSignalSpy finished(f.started, &FeedUpdater::checkFinished);
    f.started->checkForUpdates();
    // The count is read without waiting, because this check ends inside checkForUpdates(): there
    // is nothing to fetch.
    ASSERT_EQ(finished.count(), 1);
    ASSERT_EQ(f.dialogs->notices().size(), 1u);
    EXPECT_EQ(f.dialogs->notices()[0].kind, UpdateNotice::Kind::noFeed);
    EXPECT_EQ(f.dialogs->notices()[0].headline, "This build of Corvelian has no update feed.");
    EXPECT_TRUE(f.dialogs->notices()[0].detail.contains("Settings \u203A Updates"));
    EXPECT_TRUE(f.server.requests().empty());
}

TEST(FeedUpdater, AFeedAddressThatIsNotHttpsFailsTheStartWithOneLine) {
    struct Case {
        const char* address;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"http://example.org/feed.xml",
         "ERROR: failed to start ReleaseFeed updater: the update feed cannot be read: its address "
         "\u201Chttp://example.org/feed.xml\u201D is not an https:// address"},
        {"file:///etc/passwd",
         "ERROR: failed to start ReleaseFeed updater: the update feed cannot be read: \u201Cfile:///etc/passwd\u201D "
         "is "
         "no web address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        Fixture f;
        f.preferences.setUpdateFeedURL(QString::fromUtf8(c.address));
        f.startUp();
        // Comparing the whole list also fails on a second line. The updater stays with the service
        // although its start failed, which is why it can still be asked below.
        EXPECT_EQ(f.printed, std::vector<std::string>{c.line});
        EXPECT_FALSE(f.started->millisecondsToNextCheck());
        // A check on demand still runs after the failed start and tells the user in a notice,
        // again without any request.
        f.checkOnDemand();
        EXPECT_TRUE(f.failure().startsWith("The update feed could not be read: ")) << f.failure().toStdString();
        EXPECT_TRUE(f.server.requests().empty());
    }
}

TEST(FeedUpdater, OnDemandShowsCheckingAtOnceAndClosesItAtTheAnswer) {
    Fixture f;
    f.server.setFeed("/feed.xml", feedXml({kSame}));
    QSignalSpy finished(f.updater.get(), &FeedUpdater::checkFinished);
    f.updater->checkForUpdates();
    // Shown before the server was even asked.
    EXPECT_EQ(f.dialogs->dialogs.updateChecksShown, 1);
    // The number of checking windows open now, while updateChecksShown counts those ever shown:
    // this one goes from 1 back to 0, the other stays at 1.
    EXPECT_EQ(*f.dialogs->dialogs.updateChecksOpen, 1);
    ASSERT_TRUE(finished.wait(testsupport::kPatienceMilliseconds));
    EXPECT_EQ(*f.dialogs->dialogs.updateChecksOpen, 0);
    ASSERT_EQ(f.dialogs->notices().size(), 1u);
    EXPECT_EQ(f.dialogs->notices()[0].headline, "You're up to date!");
    EXPECT_EQ(f.dialogs->dialogs.updateChecksShown, 1);
}

TEST(FeedUpdater, CancelEndsACheckOfAServerThatDoesNotAnswerAndShowsNothing) {
    struct Case {
        const char* name;
        bool background;  // the user asks while a background check runs
    };
    for (const Case& c : {Case{"asked by the user", false}, Case{"joined while in the background", true}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        FeedServer::Response silent;
        silent.neverAnswer = true;
        f.server.set("/feed.xml", silent);
        if (c.background) {
            f.startUp();
            // Waits until the server has the request, so the user's check below surely meets a
            // running one.
            ASSERT_TRUE(testsupport::waitUntil([&] { return f.server.requests().size() == 1; }));
            EXPECT_EQ(f.dialogs->dialogs.updateChecksShown, 0);  // a background check shows nothing
        }
        FeedUpdater& updater = f.target();
        QSignalSpy finished(&updater, &FeedUpdater::checkFinished);
        QElapsedTimer clock;
        clock.start();
        // In the second case this joins the check already running: the window appears, but the
        // server still sees one request.
        updater.checkForUpdates();
        ASSERT_EQ(f.dialogs->dialogs.updateChecksShown, 1);
        // Cancelling only after the request has arrived makes this a test of a read under way, not
        // of one that has yet to begin.
        ASSERT_TRUE(testsupport::waitUntil([&] { return f.server.requests().size() == 1; }));
        ASSERT_TRUE(updater.isChecking());

        f.dialogs->dialogs.cancelUpdateCheck();
        ASSERT_TRUE(finished.wait(testsupport::kPatienceMilliseconds));
        EXPECT_LT(clock.elapsed(), 10000);  // not the time limit
        EXPECT_FALSE(updater.isChecking());
        EXPECT_EQ(*f.dialogs->dialogs.updateChecksOpen, 0);
        QCoreApplication::processEvents();  // a late answer of the read would show here
        EXPECT_TRUE(f.dialogs->notices().empty());
        EXPECT_TRUE(f.dialogs->offers.empty());
        // Cancelling ends the check once; a second signal from the abandoned read would be counted
        // here.
        EXPECT_EQ(finished.count(), 1);

        // The next check is a new one, and ends as usual.
        f.server.setFeed("/feed.xml", feedXml({kSame}));
        // The feed set above replaces the silent answer, and the fresh spy inside checkOnDemand()
        // sees only the new check.
        f.checkOnDemand();
        ASSERT_EQ(f.dialogs->notices().size(), 1u);
        EXPECT_EQ(f.dialogs->notices()[0].headline, "You're up to date!");
    }
}
