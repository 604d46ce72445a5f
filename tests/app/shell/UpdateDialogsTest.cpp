/*
 * Drives the update windows with simulated clicks and keys, then reads what they show, which links
 * they open and how they close. The offer tests build a release, pass it through a model that
 * holds a fake link opener, and check the dialog, the model's choice and the recorded links
 * together. The check window is reached through a handle whose destruction ends it, so those tests
 * count cancel calls on both sides of that moment. The rest cover release notes and server texts
 * that must not load images, the notice box, and the feed field in the settings window.
 */
#include "app/shell/UpdateDialogs.h"

#include "app/common/PreferenceManager.h"
#include "app/common/Updater.h"
#include "app/shell/SettingsWindow.h"
#include "app/updates/UpdateOfferModel.h"
#include "support/FakeDialogs.h"
#include "support/FakeUpdateDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

using namespace corvelian;

namespace {

// The notes hold one https link and one file link on purpose: a test clicks both and expects just
// the first to be opened. The version is 2.1 so that it differs from the 2.0 the tests pass as the
// installed one.
Release release(const QString& download) {
    Release r;
    r.build = QStringLiteral("11");
    r.versionText = QStringLiteral("2.1");
    r.download = QUrl(download);
    r.notesHtml = QStringLiteral(
        "<h3>New</h3><p>Read <a href=\"https://example.org/notes\">the notes</a>.</p>"
        "<p><a href=\"file:///etc/passwd\">local</a></p>");
    return r;
}

// Clicks the first character of the given text in the notes.
void clickText(ReleaseNotesView& notes, const QString& text) {
    const QTextCursor found = notes.document()->find(text);
    // A failed ASSERT returns from this helper alone; the calling test runs on, so a missing text
    // shows up as this failure plus a missing link later.
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(notes.document());
    // One past the start puts the caret between the first and second characters, so the click
    // lands inside a link rather than on its left edge. The caret's rectangle is in viewport
    // coordinates, which is why the viewport receives the click.
    at.setPosition(found.selectionStart() + 1);
    QTest::mouseClick(notes.viewport(), Qt::LeftButton, {}, notes.cursorRect(at).center());
}

// The "Checking for updates…" window on screen, or null.
UpdateCheckWindow* shownCheckWindow() {
    // A closed window can stay in this list until its deferred deletion runs, hence the test for
    // visibility as well as type.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<UpdateCheckWindow*>(top); window && window->isVisible()) return window;
    return nullptr;
}

// The offer of release 2.1 with the given download, to 2.0, on screen.
struct ShownOffer {
    explicit ShownOffer(const QString& download)
        : model(release(download), QStringLiteral("2.0"), links), dialog(model) {
        dialog.show();
    }
    // The order of these members matters twice. The model is built from the links and the dialog
    // from the model, so each must outlive the next, and the tests unpack the struct by position
    // as links, model, dialog.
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
    // Comparing the whole list, not just its first entry, proves that the click on the local link
    // added nothing.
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
    // A click on the disabled button must change nothing: the dialog stays open, and the empty
    // link list at the end confirms that no download was started.
    QTest::mouseClick(dialog.downloadButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.skipButton(), Qt::LeftButton);
    EXPECT_EQ(model.choice(), UpdateOfferModel::Choice::skip);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(links.opened.empty());
}

TEST(UpdateOfferDialog, TheNotesLoadNoImageNorStyleSheetLocalOrRemote) {
    testsupport::TempDir dir;
    const QUrl image = QUrl::fromLocalFile(QString::fromStdString((dir / "tall.png").string()));
    QImage(8, 600, QImage::Format_RGB32).save(image.toLocalFile());
    QByteArray png;
    {
        // The inner scope closes the buffer before its bytes are encoded for the data URL below.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 600, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    const QUrl data(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    const QUrl sheet = QUrl::fromLocalFile(QString::fromStdString((dir / "notes.css").string()));
    {
        // The file is closed at the end of this scope, so the rule is on disk before any view
        // could try to read it. Applied, 200 px text would push the page over the 150 px limit
        // checked below.
        QFile css(sheet.toLocalFile());
        ASSERT_TRUE(css.open(QIODevice::WriteOnly));
        css.write("p { font-size: 200px; }");
    }
    const std::vector<QUrl> images = {image, data, QUrl("https://example.org/tall.png")};
    for (const QUrl& source : images) {
        SCOPED_TRACE(source.toString().left(60).toStdString());
        ReleaseNotesView notes;
        notes.resize(440, 200);
        // Both values go into a single arg call, which replaces the markers in one pass. With
        // chained calls, an escape such as %20 inside the first URL could be taken for the marker
        // %2.
        notes.setHtml(QStringLiteral("<p>New</p><img src=\"%1\"><link rel=\"stylesheet\" href=\"%2\">")
                          .arg(source.toString(QUrl::FullyEncoded), sheet.toString(QUrl::FullyEncoded)));
        // Laid out as the window shows it: a loaded image would make it 600 px tall.
        EXPECT_LT(notes.document()->size().height(), 150);
        // Asking the document for the resource exercises its loading path directly, so a load that
        // left the layout unchanged would be caught too.
        EXPECT_FALSE(notes.document()->resource(QTextDocument::ImageResource, source).isValid());
        EXPECT_FALSE(notes.document()->resource(QTextDocument::StyleSheetResource, sheet).isValid());
    }
}

// Texts of the feed or of its server in the update windows are shown as
// written: HTML in them is no markup, so it loads nothing (here a tall image).
TEST(UpdateWindows, TextsFromTheFeedOrItsServerAreNotHtml) {
    testsupport::TempDir dir;
    const QString image = QString::fromStdString((dir / "tall.png").string());
    QImage(8, 600, QImage::Format_RGB32).save(image);
    // Read as markup, this text would bring in the 600 px image and lift a label's size hint far
    // above the 150 px limit used below.
    const QString hostile = QStringLiteral("<img src=\"%1\"><b>9.9</b>").arg(QUrl::fromLocalFile(image).toString());

    Release r = release("https://example.org/c.deb");
    r.versionText = hostile;
    testsupport::FakeLinkOpener links;
    UpdateOfferModel model(r, QStringLiteral("2.0"), links);
    UpdateOfferDialog dialog(model);
    // The label must carry the model's message unchanged, tags included, so the text is neither
    // stripped nor escaped on the way.
    EXPECT_EQ(dialog.messageLabel()->text(), model.message());
    EXPECT_LT(dialog.messageLabel()->sizeHint().height(), 150);

    std::unique_ptr<QMessageBox> box(makeUpdateNoticeBox(
        {UpdateNotice::Kind::failure,
         QStringLiteral("The update feed could not be read: the server answered 500 ") + hostile, QString()},
        nullptr));
    // QMessageBox has no accessor for its headline label, so it is found by the object name Qt
    // gives it.
    auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(headline, nullptr);
    EXPECT_TRUE(headline->text().endsWith(hostile));
    EXPECT_LT(headline->sizeHint().height(), 150);
}

TEST(UpdateCheckWindow, ShowsCheckingAndCancelAsksOnceAndCloses) {
    int cancels = 0;
    std::unique_ptr<OpenWindow> shown = showUpdateCheckWindow([&] { ++cancels; }, nullptr);
    UpdateCheckWindow* window = shownCheckWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), "Software Update");
    EXPECT_EQ(window->textLabel()->text(), "Checking for updates\u2026");
    EXPECT_EQ(window->busyBar()->maximum(), 0);  // busy, no fraction
    EXPECT_FALSE(window->isModal());             // the windows behind it stay usable
    EXPECT_EQ(window->cancelButton()->text(), "Cancel");

    QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(window->isVisible());
    // Taken while the window still exists, since the raw pointer can't tell whether it was deleted
    // later.
    QPointer<UpdateCheckWindow> gone(window);
    shown.reset();  // the check ended: no second "Cancel"
    // Deferred deletions wait for the event loop, which this test doesn't return to, so they are
    // delivered by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(gone.isNull());
}

TEST(UpdateCheckWindow, EscapeCancelsAndTheEndOfTheCheckClosesItWithoutCancel) {
    int cancels = 0;
    {
        std::unique_ptr<OpenWindow> shown = showUpdateCheckWindow([&] { ++cancels; }, nullptr);
        UpdateCheckWindow* window = shownCheckWindow();
        ASSERT_NE(window, nullptr);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_EQ(cancels, 1);
        EXPECT_FALSE(window->isVisible());
    }
    {
        // The count stays at 1 from the Escape above, so a cancel wrongly sent when either handle
        // ends would make it 2 at the final check.
        std::unique_ptr<OpenWindow> shown = showUpdateCheckWindow([&] { ++cancels; }, nullptr);
        QPointer<UpdateCheckWindow> window = shownCheckWindow();
        ASSERT_FALSE(window.isNull());
        shown.reset();
        // Either outcome passes here: the window already deleted, or still waiting for deletion
        // but hidden.
        EXPECT_FALSE(window && window->isVisible());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(cancels, 1);
}

TEST(UpdateNoticeBox, ShowsTheHeadlineAndTheDetail) {
    std::unique_ptr<QMessageBox> box(
        makeUpdateNoticeBox({UpdateNotice::Kind::upToDate, QStringLiteral("You're up to date!"),
                             QStringLiteral("Corvelian 2.0 is the newest version available.")},
                            nullptr));
    EXPECT_EQ(box->text(), "You're up to date!");
    EXPECT_EQ(box->informativeText(), "Corvelian 2.0 is the newest version available.");
    // Stops the test before the first button is indexed if the list is empty.
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->buttons()[0]->text(), "OK");
}

TEST(SettingsWindow, TheUpdateFeedTypedIsStoredAndAnEmptyOneRemoved) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    testsupport::FakeDialogs dialogs;
    QAction checkForUpdates;
    SettingsWindow window(preferences, dialogs, checkForUpdates);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLineEdit* field = window.updateFeedField();
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    // The spaces around the address are deliberate: the stored value is expected without them.
    QTest::keyClicks(field, " https://example.org/feed.xml ");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(preferences.updateFeedURL(), "https://example.org/feed.xml");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Return);
    // Clearing the field must leave no stored value at all, rather than an empty string.
    EXPECT_FALSE(preferences.updateFeedURL());
}
