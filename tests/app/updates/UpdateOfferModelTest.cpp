/*
 * Checks which links an update offer lets through to the browser and what it shows as release
 * notes. Each test fills a Release by hand and passes the model a fake link opener, whose list of
 * opened URLs shows what got through.
 */
#include "app/updates/UpdateOfferModel.h"

#include "support/FakeUpdateDialogs.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace corvelian;

TEST(UpdateOfferModel, HandsOnlyHttpsLinksToTheBrowser) {
    testsupport::FakeLinkOpener links;
    Release release;
    release.versionText = QStringLiteral("2.1");
    release.download = QUrl(QStringLiteral("http://example.org/c.deb"));
    UpdateOfferModel plain(release, QStringLiteral("2.0"), links);
    QSignalSpy answered(&plain, &UpdateOfferModel::answered);
    EXPECT_FALSE(plain.canDownload());
    plain.download();
    // The http link is refused before anything is answered, so the offer stays open with no choice
    // made.
    EXPECT_EQ(answered.count(), 0);
    EXPECT_EQ(plain.choice(), UpdateOfferModel::Choice::none);

    for (const char* link : {"javascript:alert(1)", "file:///etc/passwd", "http://example.org/", "https:///nohost"})
        EXPECT_FALSE(plain.openLink(QUrl(QString::fromLatin1(link)))) << link;
    EXPECT_TRUE(plain.openLink(QUrl(QStringLiteral("https://example.org/notes"))));
    EXPECT_EQ(links.opened, std::vector<QUrl>{QUrl("https://example.org/notes")});
}

TEST(UpdateOfferModel, NotesComeFromTheDescriptionOrElseLinkToTheNotesPage) {
    testsupport::FakeLinkOpener links;
    Release release;
    release.notesLink = QUrl(QStringLiteral("https://example.org/notes?a=1&b=<2>"));
    EXPECT_EQ(UpdateOfferModel(release, "2.0", links).notesHtml(),
              "<p>The release notes are on <a href=\"https://example.org/notes?a=1&amp;b=%3C2%3E\">"
              "https://example.org/notes?a=1&amp;b=%3C2%3E</a>.</p>");
    release.notesHtml = QStringLiteral("<ul><li>Faster</li></ul>");
    EXPECT_EQ(UpdateOfferModel(release, "2.0", links).notesHtml(), "<ul><li>Faster</li></ul>");
    EXPECT_EQ(UpdateOfferModel(Release{}, "2.0", links).notesHtml(), "");
}
