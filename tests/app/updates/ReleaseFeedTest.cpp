/*
 * Checks the feed parser and the choice of a release without network or dialogs.
 * parseReleaseFeed() turns bytes into releases or throws a FeedError; newestRelease() and
 * offeredRelease() then pick from that list by the running build, the system and the pre-release
 * setting. The tests for refused feeds go through parseError(), which turns the exception into a
 * text to compare.
 */
#include "app/updates/ReleaseFeed.h"

#include "FeedText.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace corvelian;
using updatestest::feedXml;
using updatestest::Item;

namespace {

// Gives the reason of a refusal, or nothing when the feed was accepted. Other exceptions pass
// through and fail the test.
std::optional<QString> parseError(const QByteArray& xml) {
    try {
        parseReleaseFeed(xml);
    } catch (const FeedError& error) {
        return error.description();
    }
    return std::nullopt;
}

}  // namespace

TEST(ReleaseFeed, ReadsEveryFieldOfAnItemInAnyOrderAndIgnoresUnknownElements) {
    // The elements stand in a mixed order with foreign ones between them. other:version shares its
    // local name with cf:version, so a parser that ignored the namespace could take 999 as the
    // build.
    const QByteArray xml = R"(<?xml version="1.0"?>
<rss version="2.0" xmlns:cf="urn:corvelian:release-feed" xmlns:other="urn:other">
  <channel>
    <title>Corvelian</title>
    <other:mirror><deep>x</deep></other:mirror>
    <item>
      <enclosure url="https://example.org/c-2.1.deb" length="5120" type="application/x-deb"/>
      <cf:minimumSystemVersion>12</cf:minimumSystemVersion>
      <other:version>999</other:version>
      <cf:channel>beta</cf:channel>
      <description>&lt;h2&gt;New&lt;/h2&gt; &amp; better</description>
      <link>https://example.org/notes/2.1</link>
      <cf:versionText>2.1 beta</cf:versionText>
      <pubDate>Tue, 03 Jun 2025 08:00:00 +0000</pubDate>
      <cf:version>21</cf:version>
      <title>Corvelian 2.1 beta</title>
    </item>
    <item><cf:version>20</cf:version></item>
  </channel>
</rss>)";
    const std::vector<Release> releases = parseReleaseFeed(xml);
    ASSERT_EQ(releases.size(), 2u);
    const Release& beta = releases[0];
    EXPECT_EQ(beta.title, "Corvelian 2.1 beta");
    EXPECT_EQ(beta.publicationDate, "Tue, 03 Jun 2025 08:00:00 +0000");
    // The entities are resolved once: "&lt;h2&gt;" becomes the tag "<h2>" and "&amp;" a plain "&".
    EXPECT_EQ(beta.notesHtml, "<h2>New</h2> & better");
    EXPECT_EQ(beta.notesLink, QUrl("https://example.org/notes/2.1"));
    EXPECT_EQ(beta.download, QUrl("https://example.org/c-2.1.deb"));
    EXPECT_EQ(beta.downloadLength, 5120);
    EXPECT_EQ(beta.downloadType, "application/x-deb");
    EXPECT_EQ(beta.build, "21");  // not other:version
    EXPECT_EQ(beta.versionText, "2.1 beta");
    EXPECT_TRUE(beta.isPreRelease());
    EXPECT_EQ(beta.minimumSystemVersion, "12");
    // Without a version text the build is shown.
    EXPECT_EQ(releases[1].versionText, "20");
    // An item that names no channel is an ordinary release.
    EXPECT_FALSE(releases[1].isPreRelease());
}

TEST(ReleaseFeed, RefusesWhatIsNoUsableFeed) {
    struct Case {
        const char* name;
        QByteArray xml;
        QString start;  // the reason begins so
    };
    // Only the start of each reason is compared, which leaves out the XML reader's own wording.
    // Releases are counted from 1, so a second item without a build is "release 2". The build of
    // 32 + 1 + 32 = 65 characters is one over the limit of 64, and U+202E, which reverses the
    // writing direction, counts as not printable.
    const std::vector<Case> cases = {
        {"malformed", "<rss><channel><item><cf:version>2</item></channel>", "it is not well-formed XML (line 1"},
        {"cut short", feedXml({{.build = "2"}}).left(120), "it is not well-formed XML"},
        {"a DTD", feedXml({{.build = "2"}}, "<!DOCTYPE rss [<!ENTITY x \"y\">]>\n"),
         "it declares a document type (DTD)"},
        {"an external entity", feedXml({{.build = "2"}}, "<!DOCTYPE rss SYSTEM \"http://127.0.0.1:9/rss.dtd\">\n"),
         "it declares a document type (DTD)"},
        {"an undeclared entity", "<rss><channel><title>&secret;</title></channel></rss>", "it is not well-formed XML"},
        {"no RSS", "<feed xmlns=\"http://www.w3.org/2005/Atom\"/>", "it is no RSS feed"},
        {"no channel", "<rss version=\"2.0\"/>", "it is no RSS feed (it has no channel)"},
        {"no build", feedXml({{.build = "3"}, {.versionText = "2.0"}}), "release 2 has no valid build number"},
        {"a build of words", feedXml({{.build = "two"}}), "release 1 has no valid build number"},
        {"text after the root", feedXml({}) + "<rss/>", "it is not well-formed XML"},
        {"a build of a million digits", feedXml({{.build = "2"}, {.build = QString(1'000'000, u'9')}}),
         "release 2 has a build number (cf:version) of more than 64 characters"},
        {"a build of 65 characters", feedXml({{.build = QString(32, u'1') + "." + QString(32, u'1')}}),
         "release 1 has a build number (cf:version) of more than 64 characters"},
        {"a version text of 100 kB", feedXml({{.build = "2", .versionText = QString(100'000, u'x')}}),
         "release 1 has a version text (cf:versionText) that is no line of at most 64 printable characters"},
        {"a version text of two lines", feedXml({{.build = "2", .versionText = "2.0\n(beta)"}}),
         "release 1 has a version text (cf:versionText) that is no line"},
        {"a version text that turns the writing", feedXml({{.build = "2", .versionText = "2.0\u202E1.9"}}),
         "release 1 has a version text (cf:versionText) that is no line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> error = parseError(c.xml);
        // Stops here if the feed was accepted, as the next line dereferences the reason.
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(c.start)) << error->toStdString();
    }
}

TEST(ReleaseFeed, OffersTheNewestReleaseForThisSystemWhenItIsNewer) {
    // The builds stand out of order, so the first or last item is not simply the newest.
    const std::vector<Release> releases = parseReleaseFeed(feedXml({
        {.build = "11", .versionText = "2.1"},
        {.build = "14", .versionText = "2.4 beta", .channel = "beta"},
        {.build = "13", .versionText = "2.3", .minimumSystem = "13"},
        {.build = "15", .versionText = "nightly", .channel = "nightly"},
        {.build = "12", .versionText = "2.2", .minimumSystem = "11.4"},
    }));
    struct Case {
        const char* name;
        ReleaseCriteria criteria;
        std::optional<QString> newest;
        std::optional<QString> offered;
    };
    // The criteria are running build, system and pre-releases. On system 12 build 13 needs too
    // much and 14 and 15 are on other channels, which leaves 12, "2.2". Pre-releases admit 14 from
    // beta but not 15 from nightly. An unknown system meets no minimum, so 11 remains, and without
    // a running build any release counts as newer.
    const std::vector<Case> cases = {
        {"older build running", {"10", "12", false}, "2.2", "2.2"},
        {"same build running", {"12", "12", false}, "2.2", std::nullopt},
        {"newer build running", {"20", "12", false}, "2.2", std::nullopt},
        {"pre-releases on", {"10", "12", true}, "2.4 beta", "2.4 beta"},
        {"a system that meets the minimum", {"10", "13.1", false}, "2.3", "2.3"},
        {"an unknown system", {"10", "unknown", false}, "2.1", "2.1"},
        {"a running build without number", {"", "12", false}, "2.2", "2.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // newestRelease() does not look at the running build, so it still gives "2.2" when build
        // 12 or 20 is running; offeredRelease() gives nothing then.
        const auto newest = newestRelease(releases, c.criteria);
        const auto offered = offeredRelease(releases, c.criteria);
        EXPECT_EQ(newest ? std::optional(newest->versionText) : std::nullopt, c.newest);
        EXPECT_EQ(offered ? std::optional(offered->versionText) : std::nullopt, c.offered);
    }
}
