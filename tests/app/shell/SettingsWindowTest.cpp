/*
 * Drives the settings window with mouse clicks, key presses and combo box choices, then compares
 * what the widgets show with what the preferences hold and what the undo stack names. The tests
 * build a Fixture, which owns the preferences, the dialogs, the update service and the command
 * behind the update button, and lends them to the window. Order matters in three places: starting
 * preferences are set before the window is built, a folder answer is queued before the folder
 * button is clicked, and the window is made active before a test relies on keyboard focus.
 */
#include "app/shell/SettingsWindow.h"

#include "Paneware/TabBarView.h"
#include "app/common/PreferenceManager.h"
#include "app/viewmodels/PreferenceViewModel.h"
#include "app/common/Updater.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>

using namespace corvelian;

namespace {

// Holds one window with its surroundings. Members are destroyed in reverse order of declaration,
// so whatever the window or the updater refers to has to be declared above it.
struct Fixture {
    explicit Fixture(std::function<void(PreferenceManager&)> before = {}) {
        // Runs ahead of the window's construction, so the window comes up with these values
        // already stored instead of seeing them change. The check is needed because calling an
        // empty std::function throws.
        if (before) before(preferences);
        // Wires the command to the service as the application's shell would; the window itself is
        // handed just the action and knows nothing of the service.
        QObject::connect(&checkForUpdates, &QAction::triggered, &updates, [this] { updates.checkForUpdates(); });
        window = std::make_unique<SettingsWindow>(preferences, dialogs, checkForUpdates);
        window->show();
    }
    // Returns the texts in row order, so comparing them with a list also fails when two options
    // have swapped places.
    QStringList items(QComboBox* box) const {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
        return texts;
    }

    // A new store for each fixture, so a test starts on the defaults and a choice made in one does
    // not reach the next.
    PreferenceManager preferences{std::make_shared<MemoryPreferenceStore>()};
    testsupport::FakeDialogs dialogs;
    // Collects the texts the updater reports. Declared before the service because the updater's
    // callback writes into it.
    std::vector<QString> answers;
    // The first function makes the updater when the service asks for one; the second takes a
    // number and a callback and drops both, so nothing handed to it runs during a test.
    UpdateService updates{[this] { return std::make_unique<NullUpdater>([this](const QString& t) { answers.push_back(t); }); },
                          [](int, std::function<void()>) {}};
    QAction checkForUpdates;  // the shell's command in the application
    // Declared last and so destroyed first, while the preferences, dialogs and action it was built
    // on still exist.
    std::unique_ptr<SettingsWindow> window;
};

}  // namespace

TEST(SettingsWindow, ShowsItsTextsAndOptionsInOrder) {
    Fixture f;
    SettingsWindow& w = *f.window;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.tabs()->tabText(), (QStringList{"General", "Resources"}));
    EXPECT_EQ(w.tabs()->tabIconNames(), (QStringList{"gearshape", "folder"}));
    EXPECT_EQ(w.automaticUpdatesBox()->text(), "Automatically check for software updates");
    EXPECT_EQ(w.betaUpdatesBox()->text(), "Update to pre-releases when available");
    EXPECT_EQ(w.checkForUpdatesButton()->text(), "Check for Updates");
    EXPECT_EQ(w.keepCompressedBox()->text(), "Keep compressed data in memory");
    // The order counts beyond looks: the undo test below picks options by row, such as row 4 for
    // zLib and row 0 for Error.
    EXPECT_EQ(f.items(w.compressionCombo()), (QStringList{"None", "LZMA", "LZFSE", "LZ4", "zLib"}));
    EXPECT_EQ(f.items(w.reportingCombo()), (QStringList{"Error", "Warning", "Informational", "Debug", "All", "None"}));
    EXPECT_EQ(f.items(w.themeCombo()), (QStringList{"Black Theme", "White Theme"}));
    EXPECT_EQ(w.versionFooter()->text(), versionText());
    EXPECT_TRUE(versionText().startsWith("You are running version "));
    EXPECT_TRUE(versionText().endsWith("."));
    EXPECT_EQ(w.scriptsField()->width(), 250);
    EXPECT_EQ(w.folderButton()->size(), QSize(16, 18));
    // The current values: defaults (updates on, LZMA, keep, Debug, black).
    EXPECT_TRUE(w.automaticUpdatesBox()->isChecked());
    EXPECT_EQ(w.compressionCombo()->currentText(), "LZMA");
    EXPECT_EQ(w.reportingCombo()->currentText(), "Debug");
    EXPECT_EQ(w.themeCombo()->currentText(), "Black Theme");
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // fixed
}

TEST(SettingsWindow, APrintThemeSelectsNoOption) {
    // The combo box offers the black and white themes alone, so a stored print theme has no row.
    // Index -1 is Qt's value for no current item; falling back to row 0 would wrongly show "Black
    // Theme".
    Fixture f([](PreferenceManager& p) { p.setPlotTheme(PlotTheme::print); });
    EXPECT_EQ(f.window->themeCombo()->currentIndex(), -1);
}

TEST(SettingsWindow, ThePreReleaseRowFollowsAutomaticChecksAndKeepsItsValue) {
    // Pre-releases are switched on first, so that a value lost while the row is hidden would show
    // up as an unchecked box at the end.
    Fixture f([](PreferenceManager& p) { p.setEnablesBetaUpdates(true); });
    SettingsWindow& w = *f.window;
    EXPECT_TRUE(w.isBetaRowShown());
    QTest::mouseClick(w.automaticUpdatesBox(), Qt::LeftButton);
    EXPECT_FALSE(f.preferences.enablesAutomaticUpdates());
    EXPECT_FALSE(w.isBetaRowShown());
    QTest::mouseClick(w.automaticUpdatesBox(), Qt::LeftButton);
    EXPECT_TRUE(w.isBetaRowShown());
    EXPECT_TRUE(w.betaUpdatesBox()->isChecked());
    // The automatic checks box was clicked last, so its name is on top of the undo stack; hiding
    // and showing the pre-release row has put no step of its own there.
    EXPECT_EQ(w.undoStack()->undoText(), "Check for Updates");
}

TEST(SettingsWindow, AnUndoneChoiceIsStoredAgainUnderTheRowsOwnName) {
    Fixture f;
    SettingsWindow& w = *f.window;
    struct Case {
        QComboBox* box;
        int index;
        QString undoName;
        // Reads the preferences afresh at each call, so the checks see what is stored and not
        // merely what the box displays.
        std::function<QString()> stored;
        QString before;
        QString after;
    };
    // Row and stored code are different numbers for the reporting level: the default Debug is row
    // 3 with code 1, and Error is row 0 with code 4. For the theme and the compression method the
    // rows used here match the codes, as with zLib, row 4 and code 4.
    const std::vector<Case> cases = {
        {w.reportingCombo(), 0, "Reporting level", [&] { return QString::number(code(f.preferences.reportingLevel())); },
         "1", "4"},
        {w.themeCombo(), 1, "Theme", [&] { return QString::number(code(f.preferences.plotTheme())); }, "0", "1"},
        {w.compressionCombo(), 4, "Compression Method", [&] { return QString::number(f.preferences.compressionMethod()); },
         "1", "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoName.toStdString());
        EXPECT_EQ(c.stored(), c.before);
        c.box->setCurrentIndex(c.index);
        // Qt emits activated when a user picks an item, not when code sets the index, so the
        // signal is sent by hand to complete the imitation of a choice.
        emit c.box->activated(c.index);
        EXPECT_EQ(c.stored(), c.after);
        EXPECT_EQ(w.undoStack()->undoText(), c.undoName);
        // Takes the choice back before the next case, which therefore starts with its own command
        // on top of the stack.
        w.undoStack()->undo();
        EXPECT_EQ(c.stored(), c.before);
    }
    QTest::mouseClick(w.keepCompressedBox(), Qt::LeftButton);
    // The undo names are not the labels of the boxes: this one is labelled "Keep compressed data
    // in memory", and the next "Update to pre-releases when available".
    EXPECT_EQ(w.undoStack()->undoText(), "Keep compressed data");
    QTest::mouseClick(w.betaUpdatesBox(), Qt::LeftButton);
    EXPECT_EQ(w.undoStack()->undoText(), "Check for Betas");
}

TEST(SettingsWindow, ChoosingAFolderReplacesWhatWasTypedInTheField) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Scripts");
    std::filesystem::create_directory(dir / "Other");
    Fixture f;
    SettingsWindow& w = *f.window;
    // "Scripts" comes twice on purpose. The second time the stored folder does not change, yet the
    // typed text must still give way to the folder's name, so a refresh that relied on a changed
    // preference would fail here.
    for (const char* folder : {"Scripts", "Scripts", "Other"}) {
        SCOPED_TRACE(folder);
        QTest::keyClicks(w.scriptsField(), "typed");
        f.dialogs.directoryAnswers.push_back(QString::fromStdString((dir / folder).string()));
        QTest::mouseClick(w.folderButton(), Qt::LeftButton);
        EXPECT_EQ(w.scriptsField()->text(), folder);
        EXPECT_EQ(w.model().scriptsDirectoryName(), folder);
        // The field shows the last part of the path, while the preference holds the whole path as
        // a file URL.
        EXPECT_EQ(f.preferences.scriptsDirectory(), QUrl::fromLocalFile(QString::fromStdString((dir / folder).string())));
    }
}

TEST(SettingsWindow, TheScriptsFolderAndTheUpdateButton) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Scripts");
    Fixture f;
    SettingsWindow& w = *f.window;
    // Cancelled: nothing.
    QTest::mouseClick(w.folderButton(), Qt::LeftButton);
    // No folder answer was queued for this click, which stands for a cancelled panel.
    EXPECT_EQ(w.scriptsField()->text(), "");
    EXPECT_FALSE(f.preferences.scriptsDirectory());
    f.dialogs.directoryAnswers.push_back(QString::fromStdString((dir / "Scripts").string()));
    QTest::mouseClick(w.folderButton(), Qt::LeftButton);
    EXPECT_EQ(w.scriptsField()->text(), "Scripts");
    EXPECT_TRUE(f.preferences.scriptsDirectoryBookmark());
    // Typing changes the shown name only.
    QTest::keyClicks(w.scriptsField(), "x");
    // The typed letter reaches the model's display name, "Scripts" becoming "Scriptsx", but the
    // stored folder checked next keeps its path.
    EXPECT_EQ(w.model().scriptsDirectoryName(), "Scriptsx");
    EXPECT_EQ(f.preferences.scriptsDirectory(), QUrl::fromLocalFile(QString::fromStdString((dir / "Scripts").string())));
    // A folder that cannot be bookmarked: the alert, on the window.
    f.dialogs.directoryAnswers.push_back(QString::fromStdString((dir / "gone").string()));
    // The folder "gone" was not created in the temporary directory, so there is nothing to
    // bookmark.
    QTest::mouseClick(w.folderButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return f.dialogs.alerts.size() == 1; }));
    EXPECT_EQ(f.dialogs.alerts[0].title, "Failed to set the Scripts directory");
    // The model's alert is cleared once it has been handed to the dialogs, so it is not left
    // pending to be shown again.
    EXPECT_FALSE(w.model().alert());

    // Before the updater exists the button does nothing; afterwards it asks it.
    QTest::mouseClick(w.checkForUpdatesButton(), Qt::LeftButton);
    EXPECT_TRUE(f.answers.empty());
    f.updates.startUpdater(UpdaterSettings{});
    QTest::mouseClick(w.checkForUpdatesButton(), Qt::LeftButton);
    // Exactly one answer: the click made before the updater was started is not kept and carried
    // out later.
    EXPECT_EQ(f.answers, std::vector<QString>{"This build of Corvelian does not look for updates."});
}

// A keyboard user closes the settings with Escape, or with the Close keys the
// File menu shows, from whichever control has the focus; the choices made stay.
TEST(SettingsWindow, EscapeAndTheCloseKeysCloseTheWindow) {
    for (const QKeySequence keys :
         {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close), QKeySequence(QStringLiteral("Ctrl+W"))}) {
        // A window per key sequence, since the previous one has been closed by its keys.
        Fixture f;
        SettingsWindow& w = *f.window;
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        w.betaUpdatesBox()->setFocus();
        ASSERT_TRUE(testsupport::waitUntil([&] { return w.betaUpdatesBox()->hasFocus(); }));
        // Space toggles the focused box, which is off by default. This makes a choice by keyboard
        // that closing must not take back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(f.preferences.enablesBetaUpdates());
        // The keys go to the focused check box and not to the window, so the test fails if closing
        // works solely when the window itself receives them.
        QTest::keySequence(QApplication::focusWidget(), keys);
        EXPECT_FALSE(w.isVisible()) << keys.toString().toStdString();
        EXPECT_TRUE(f.preferences.enablesBetaUpdates());
    }
}

// The focus follows a keyboard user to the other tab: onto its first control,
// and Tab goes from control to control with no stop on the page around them.
TEST(SettingsWindow, TheFocusMovesToTheControlsOfTheTabChosen) {
    Fixture f;
    SettingsWindow& w = *f.window;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.automaticUpdatesBox()->setFocus();
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.automaticUpdatesBox()->hasFocus(); }));
    // Tab 1 is Resources, whose first control is the scripts field; tab 0 is General, which begins
    // with the automatic updates box.
    QTest::mouseClick(w.tabs()->tabItem(1), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return w.scriptsField()->hasFocus(); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.folderButton()->hasFocus(); }));
    QTest::mouseClick(w.tabs()->tabItem(0), Qt::LeftButton);
    EXPECT_TRUE(testsupport::waitUntil([&] { return w.automaticUpdatesBox()->hasFocus(); }));
}

// An update feed the updater would refuse (no web address, or not https) is
// refused where it is typed: the field keeps it, the row below says why, and
// the stored feed stays as it was until an address the updater reads is
// entered, or the field is emptied (the build's own feed).
TEST(SettingsWindow, AnUpdateFeedTheUpdaterCannotReadIsRefusedWhereItIsTyped) {
    // Starts with a stored feed, so that a refused address can be told apart from one that erased
    // the setting.
    Fixture f([](PreferenceManager& p) { p.setUpdateFeedURL(QStringLiteral("https://example.org/old.xml")); });
    SettingsWindow& w = *f.window;
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QLineEdit* field = w.updateFeedField();
    auto* reason = w.findChild<QLabel*>(QStringLiteral("updateFeedRefusal"));
    ASSERT_NE(reason, nullptr);
    EXPECT_FALSE(reason->isVisible());
    const auto type = [&](const QString& text) {
        QTest::mouseClick(field, Qt::LeftButton);
        field->selectAll();
        // Typing an empty string sends no key at all, so the selected text has to be deleted with
        // Backspace.
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
        // Tab moves the focus out of the field, which ends the edit; the checks on refusal and
        // storage follow after that.
        QTest::keyClick(field, Qt::Key_Tab);
    };
    // The cases share one window and build on each other: the two refused entries leave old.xml
    // stored, new.xml replaces it, the refused ftp address then leaves new.xml, and the empty
    // field clears the setting. Taking new.xml also has to hide the reason left by the entry
    // before it.
    const struct {
        QString typed;
        QString refusal;  // empty: taken
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral("http://example.org/feed.xml"),
         QStringLiteral("The update feed cannot be read: its address \u201Chttp://example.org/feed.xml\u201D is not "
                        "an https:// address."),
         QStringLiteral("https://example.org/old.xml")},
        {QStringLiteral("releases"),
         QStringLiteral("The update feed cannot be read: \u201Creleases\u201D is no web address."),
         QStringLiteral("https://example.org/old.xml")},
        {QStringLiteral("https://example.org/new.xml"), QString(), QStringLiteral("https://example.org/new.xml")},
        {QStringLiteral("ftp://example.org/feed.xml"),
         QStringLiteral("The update feed cannot be read: its address \u201Cftp://example.org/feed.xml\u201D is not "
                        "an https:// address."),
         QStringLiteral("https://example.org/new.xml")},
        {QString(), QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        type(c.typed);
        EXPECT_EQ(field->text(), c.typed);
        EXPECT_EQ(reason->isVisible(), !c.refusal.isEmpty());
        if (!c.refusal.isEmpty()) EXPECT_EQ(reason->text().toStdString(), c.refusal.toStdString());
        EXPECT_EQ(f.preferences.updateFeedURL(), c.stored);
    }
}

// Typing into the scripts field chooses no folder (the store keeps the one the
// folder button chose): the row below says so while the field shows a name of
// the user's, until a folder is chosen or the name is the chosen one's again.
TEST(SettingsWindow, ANameTypedIntoTheScriptsFieldSaysThatItChoosesNoFolder) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Scripts");
    std::filesystem::create_directory(dir / "Others");
    Fixture f;
    SettingsWindow& w = *f.window;
    // The note is on the Resources tab. A widget on a hidden page reports that it is not visible
    // whatever its own state, so without this the checks of the note would mean nothing.
    w.tabs()->setSelection(1);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* note = w.findChild<QLabel*>(QStringLiteral("scriptsFieldNote"));
    ASSERT_NE(note, nullptr);
    f.dialogs.directoryAnswers.push_back(QString::fromStdString((dir / "Scripts").string()));
    QTest::mouseClick(w.folderButton(), Qt::LeftButton);
    EXPECT_FALSE(note->isVisible());

    QLineEdit* field = w.scriptsField();
    QTest::mouseClick(field, Qt::LeftButton);
    field->selectAll();
    // Even the full path of an existing folder chooses nothing when typed; the note goes on naming
    // "Scripts" as the folder in use.
    QTest::keyClicks(field, QString::fromStdString((dir / "Others").string()));
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(),
              "Typing a name chooses no folder: the scripts are read from \u201CScripts\u201D, chosen before. "
              "Choose another folder with the folder button.");
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Scripts"));
    // The note follows the text key by key: it goes when the text is "Scripts" again and returns
    // one letter later, at "Scripts2".
    EXPECT_FALSE(note->isVisible());
    QTest::keyClicks(field, QStringLiteral("2"));
    EXPECT_TRUE(note->isVisible());

    // The folder chosen under the very name typed.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("Others"));
    EXPECT_TRUE(note->isVisible());
    f.dialogs.directoryAnswers.push_back(QString::fromStdString((dir / "Others").string()));
    // The field already reads "Others", so its text does not change here. The note has to go
    // because the chosen folder changed, which a check run on text changes alone would miss.
    QTest::mouseClick(w.folderButton(), Qt::LeftButton);
    EXPECT_EQ(field->text(), QStringLiteral("Others"));
    EXPECT_FALSE(note->isVisible());
}
