#include "app/shell/UpdateDialogs.h"

#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "app/shell/SettingsWindow.h"
#include "app/updates/UpdateOfferModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeUpdateDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace corvelian;

namespace {

Release release(const QString& download) {
    Release r;
    r.build = QStringLiteral("11");
    r.versionText = QStringLiteral("2.1");
    r.download = QUrl(download);
    r.notesHtml = QStringLiteral("<h3>New</h3><p>Read <a href=\"https://example.org/notes\">the notes</a>.</p>"
                                 "<p><a href=\"file:///etc/passwd\">local</a></p>");
    return r;
}

// Clicks the first character of the given text in the notes.
void clickText(ReleaseNotesView& notes, const QString& text) {
    const QTextCursor found = notes.document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(notes.document());
    at.setPosition(found.selectionStart() + 1);
    QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, notes.cursorRect(at).center());
}

// The offer of release 2.1 with the given download, to 2.0, on screen.
struct ShownOffer {
    explicit ShownOffer(const QString& download)
        : model(release(download), QStringLiteral("2.0"), links), dialog(model) {
        dialog.show();
    }
    testsupport::FakeLinkOpener links;
    UpdateOfferModel model;
    UpdateOfferDialog dialog;
};

}  // namespace

TEST(UpdateOfferDialog, ShowsTheOfferAndDownloadOpensTheLinkAndCloses) {
    ShownOffer offer("https://example.org/c.deb");
    auto& [links, model, dialog] = offer;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.headlineLabel()->text(), "A new version of Corvelian is available!");
    EXPECT_EQ(dialog.messageLabel()->text(),
              "Corvelian 2.1 is now available\u2014you have 2.0. Would you like to download it now?");
    EXPECT_EQ(dialog.skipButton()->text(), "Skip This Version");
    EXPECT_EQ(dialog.remindButton()->text(), "Remind Me Later");
    EXPECT_EQ(dialog.downloadButton()->text(), "Download");
    EXPECT_TRUE(dialog.notesView()->toPlainText().contains("Read the notes."));

    // A link of the notes goes to the browser; a local one does not; the window stays.
    clickText(*dialog.notesView(), "the notes");
    clickText(*dialog.notesView(), "local");
    EXPECT_EQ(links.opened, std::vector<QUrl>{QUrl("https://example.org/notes")});
    EXPECT_TRUE(dialog.isVisible());

    QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
    EXPECT_EQ(model.choice(), UpdateOfferModel::Choice::download);
    EXPECT_EQ(links.opened.back(), QUrl("https://example.org/c.deb"));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(UpdateOfferDialog, APlainHttpDownloadCannotBeChosenAndSkipAnswers) {
    ShownOffer offer("http://example.org/c.deb");
    auto& [links, model, dialog] = offer;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_FALSE(dialog.downloadButton()->isEnabled());
    QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.skipButton(), Qt::LeftButton);
    EXPECT_EQ(model.choice(), UpdateOfferModel::Choice::skip);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(links.opened.empty());
}

TEST(UpdateOfferDialog, TheNotesLoadNothing) {
    testsupport::TempDir dir;
    const QString image = QString::fromStdString((dir / "pixel.png").string());
    QImage(4, 4, QImage::Format_RGB32).save(image);
    ReleaseNotesView notes;
    EXPECT_FALSE(notes.loadResource(QTextDocument::ImageResource, QUrl::fromLocalFile(image)).isValid());
    EXPECT_FALSE(notes.loadResource(QTextDocument::StyleSheetResource, QUrl("https://example.org/a.css")).isValid());
}

TEST(UpdateNoticeBox, ShowsTheHeadlineAndTheDetail) {
    std::unique_ptr<QMessageBox> box(makeUpdateNoticeBox(
        {UpdateNotice::Kind::upToDate, QStringLiteral("You're up to date!"), QStringLiteral("Corvelian 2.0 is the newest version available.")},
        nullptr));
    EXPECT_EQ(box->text(), "You're up to date!");
    EXPECT_EQ(box->informativeText(), "Corvelian 2.0 is the newest version available.");
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), "OK");
}

TEST(SettingsWindow, TheUpdateFeedTypedIsStoredAndAnEmptyOneRemoved) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    UpdateService updates([] { return std::unique_ptr<Updater>(); }, [](int, std::function<void()>) {});
    SettingsWindow window(preferences, dialogs, updates);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* field = window.updateFeedField();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    QTest::keyClicks(field, " https://example.org/feed.xml ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(preferences.updateFeedURL(), "https://example.org/feed.xml");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(preferences.updateFeedURL());
}
