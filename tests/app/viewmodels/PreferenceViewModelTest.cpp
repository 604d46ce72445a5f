/*
 * Checks the preferences view model against a real PreferenceManager over an in-memory store:
 * which keys it writes and when, how picker rows map to stored values, and how folders, typed
 * names and update feeds are taken or refused. A Fixture records the manager's changed keys and
 * the theme announcements, and tests compare those records. Making a model already writes several
 * values back, so a test about writes clears the record after making the model, or just before
 * when the making is what it measures.
 */
#include "app/viewmodels/PreferenceViewModel.h"

#include "app/common/Bookmark.h"
#include "app/common/PlotThemeNotification.h"
#include "app/common/PreferenceManager.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <memory>

using namespace corvelian;

namespace {

// Preferences over memory, with every key written and every theme announcement recorded.
struct Fixture {
    // Both lambdas write into this object, so each connection must end before it does: the first
    // goes with preferences, a member, while the second needs the destructor.
    Fixture() {
        QObject::connect(&preferences, &PreferenceManager::valueChanged, [this](const QString& key) { writes << key; });
        QObject::connect(&PlotThemeNotification::center(), &PlotThemeNotification::didChange,
                         [this](QObject*) { ++themeNotes; });
    }
    // The notification center is shared between fixtures, so a connection left behind would later
    // run with a dangling this. The null arguments match every signal and receiver: all of the
    // center's connections are dropped, so two fixtures alive at once would silence each other.
    ~Fixture() { QObject::disconnect(&PlotThemeNotification::center(), nullptr, nullptr, nullptr); }

    std::shared_ptr<MemoryPreferenceStore> store = std::make_shared<MemoryPreferenceStore>();
    PreferenceManager preferences{store};
    QStringList writes;
    int themeNotes = 0;
};

QUrl folderURL(const std::filesystem::path& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

}  // namespace

TEST(PreferenceViewModel, MakingItWritesEveryValueBackOnceButNoScriptsFolder) {
    Fixture f;
    f.preferences.setPlotTheme(PlotTheme::white);
    f.writes.clear();
    PreferenceViewModel model(f.preferences);
    // The whole list is compared, so a key written twice, left out or moved fails.
    EXPECT_EQ(f.writes, (QStringList{"userName", "enablesAutomaticUpdates", "enablesBetaUpdates",
                                     "keepCompressedData", "compressionMethod", "plotTheme", "reportingLevel"}));
    EXPECT_EQ(f.store->value("userName").toString(), "");
    EXPECT_TRUE(f.store->contains("enablesAutomaticUpdates"));
    EXPECT_FALSE(f.store->contains("scriptsDirectory"));
    EXPECT_EQ(model.plotTheme(), PlotTheme::white);
    // The count was not reset with the writes, so it covers the direct set above too: both steps
    // together give one announcement.
    EXPECT_EQ(f.themeNotes, 1);
}

// Setting a value to what it already is splits the setters in two: theme, automatic updates and
// betas write their key even so, and the theme also announces itself, while the other five write
// nothing.
TEST(PreferenceViewModel, WhichSetsOfTheHeldValueReachTheStore) {
    struct Case {
        const char* name;
        std::function<void(PreferenceViewModel&)> setSame;
        QStringList expectedWrites;
        int expectedThemeNotes;
    };
    const std::vector<Case> cases = {
        {"plot theme", [](auto& m) { m.setPlotTheme(m.plotTheme()); }, {"plotTheme"}, 1},
        {"automatic updates",
         [](auto& m) { m.setAutomaticallyChecksForUpdates(m.automaticallyChecksForUpdates()); },
         {"enablesAutomaticUpdates"},
         0},
        {"betas", [](auto& m) { m.setEnablesBetaUpdates(m.enablesBetaUpdates()); }, {"enablesBetaUpdates"}, 0},
        {"reporting level", [](auto& m) { m.setReportingLevel(m.reportingLevel()); }, {}, 0},
        {"compression", [](auto& m) { m.setCompressionMethod(m.compressionMethod()); }, {}, 0},
        {"keep compressed", [](auto& m) { m.setKeepCompressedData(m.keepCompressedData()); }, {}, 0},
        {"reopen documents", [](auto& m) { m.setReopensDocumentsAtStart(m.reopensDocumentsAtStart()); }, {}, 0},
        {"user name", [](auto& m) { m.setUserName(m.userName()); }, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        PreferenceViewModel model(f.preferences);
        // The making has just written seven keys, which would otherwise be counted as the
        // setter's.
        f.writes.clear();
        f.themeNotes = 0;
        c.setSame(model);
        EXPECT_EQ(f.writes, c.expectedWrites);
        EXPECT_EQ(f.themeNotes, c.expectedThemeNotes);
    }
}

TEST(PreferenceViewModel, AChangedValueIsStored) {
    Fixture f;
    PreferenceViewModel model(f.preferences);
    model.setReportingLevel(ReportingLevel::error);
    model.setCompressionMethod(3);
    model.setKeepCompressedData(false);
    model.setEnablesBetaUpdates(true);
    model.setReopensDocumentsAtStart(false);
    EXPECT_EQ(f.preferences.reportingLevel(), ReportingLevel::error);
    EXPECT_FALSE(f.preferences.reopensDocumentsAtStart());
    EXPECT_EQ(f.preferences.compressionMethod(), 3);
    EXPECT_FALSE(f.preferences.keepCompressedData());
    EXPECT_TRUE(f.preferences.enablesBetaUpdates());
}

// Each picker's rows stand for their values: a row chosen sets its value, a
// value held shows on its row, and a stored value no row offers shows none.
TEST(PreferenceViewModel, ThePickersRowsAndTheirValues) {
    struct Case {
        const char* picker;
        QStringList titles;
        std::function<int(const PreferenceViewModel&)> row;
        std::function<void(PreferenceViewModel&, int)> choose;
        // The value held, as the preferences keep it.
        std::function<int(const PreferenceManager&)> stored;
        // Indexed by row, holding the stored code: for the reporting level {4, 3, 2, 1, 0, 5}, row
        // 0 stands for code 4 and row 4 for code 0, so a row must not be used as a code there.
        std::vector<int> valueOfRow;
        // Null where the picker has no unshown value to try.
        std::function<void(PreferenceManager&)> storeUnshown;
    };
    const std::vector<Case> cases = {
        {"compression", PreferenceViewModel::compressionTitles(), [](auto& m) { return m.compressionRow(); },
         [](auto& m, int row) { m.setCompressionRow(row); }, [](auto& p) { return p.compressionMethod(); },
         {0, 1, 2, 3, 4}, nullptr},  // the preferences keep only known codes
        {"reporting level", PreferenceViewModel::reportingLevelTitles(), [](auto& m) { return m.reportingLevelRow(); },
         [](auto& m, int row) { m.setReportingLevelRow(row); },
         [](auto& p) { return static_cast<int>(p.reportingLevel()); }, {4, 3, 2, 1, 0, 5}, nullptr},
        {"theme", PreferenceViewModel::plotThemeTitles(), [](auto& m) { return m.plotThemeRow(); },
         [](auto& m, int row) { m.setPlotThemeRow(row); }, [](auto& p) { return static_cast<int>(p.plotTheme()); },
         {0, 1}, [](auto& p) { p.setPlotTheme(PlotTheme::print); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picker);
        Fixture f;
        PreferenceViewModel model(f.preferences);
        ASSERT_EQ(static_cast<std::size_t>(c.titles.size()), c.valueOfRow.size());
        // removeDuplicates changes its list and returns how many entries it took out, hence the
        // copy and the 0.
        EXPECT_EQ(QStringList(c.titles).removeDuplicates(), 0);
        // Counts down so that row 0 is held when the loop ends; the checks of outside rows rely on
        // that.
        for (int row = static_cast<int>(c.valueOfRow.size()) - 1; row >= 0; --row) {
            c.choose(model, row);
            EXPECT_EQ(c.stored(f.preferences), c.valueOfRow[static_cast<std::size_t>(row)]) << "row " << row;
            EXPECT_EQ(c.row(model), row);
        }
        // One below the first row and one past the last, for the theme -1 and 2: both are ignored
        // and the value of row 0 stays.
        for (const int outside : {-1, static_cast<int>(c.valueOfRow.size())}) {
            c.choose(model, outside);
            EXPECT_EQ(c.stored(f.preferences), c.valueOfRow[0]);
            EXPECT_EQ(c.row(model), 0);
        }
        if (c.storeUnshown) {
            c.storeUnshown(f.preferences);
            // A fresh model is made to read the value stored behind the first one's back.
            EXPECT_EQ(c.row(PreferenceViewModel(f.preferences)), -1);
        }
    }
    EXPECT_EQ(PreferenceViewModel::plotThemeTitles(), (QStringList{"Black Theme", "White Theme"}));
    EXPECT_EQ(PreferenceViewModel::reportingLevelTitles().front(), "Error");
}

// Only the last path component counts, cut at the first full stop, so my.scripts.old gives my and
// not my.scripts. A trailing slash does not empty the name.
TEST(PreferenceViewModel, FolderNamesAreCutBeforeTheirFirstFullStop) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/home/ana/Scripts", "Scripts"},
        {"/home/ana/my.scripts.old", "my"},
        {"/home/ana/Scripts/", "Scripts"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(folderDisplayName(QUrl::fromLocalFile(path)), name) << path.toStdString();
    EXPECT_EQ(folderDisplayName(std::nullopt), "");
}

TEST(PreferenceViewModel, ChoosingFolders) {
    testsupport::TempDir dir;
    // Created on disk so that it can be bookmarked, unlike the missing folder below; its full
    // stops show that the shown name is cut while the stored URL stays whole.
    std::filesystem::create_directory(dir / "my.scripts.old");
    const QUrl folder = folderURL(dir / "my.scripts.old");
    Fixture f;
    PreferenceViewModel model(f.preferences);

    // Cancelled: nothing.
    f.writes.clear();
    model.chooseScriptsDirectory(std::nullopt);
    EXPECT_TRUE(f.writes.isEmpty());
    EXPECT_FALSE(model.alert());

    model.chooseScriptsDirectory(folder);
    EXPECT_EQ(model.scriptsDirectoryName(), "my");
    EXPECT_EQ(f.preferences.scriptsDirectory(), folder);
    EXPECT_EQ(f.preferences.scriptsDirectoryBookmark(), makeBookmark(folder));

    // The same folder again: no new folder stored, a new bookmark.
    f.writes.clear();
    model.chooseScriptsDirectory(folder);
    EXPECT_EQ(f.writes, QStringList{"scriptsDirectoryBookmark"});
    EXPECT_EQ(model.scriptsDirectoryName(), "my");

    // A folder that cannot be bookmarked: kept and shown, one alert, old bookmark kept.
    const QUrl gone = folderURL(dir / "gone");
    model.chooseScriptsDirectory(gone);
    ASSERT_TRUE(model.alert());
    EXPECT_EQ(model.alert()->title, "Failed to set the Scripts directory");
    EXPECT_EQ(model.scriptsDirectory(), gone);
    EXPECT_EQ(f.preferences.scriptsDirectory(), gone);
    EXPECT_EQ(model.scriptsDirectoryName(), "gone");
    // After a failed bookmark the stored folder and the stored bookmark name different folders,
    // gone and my.scripts.old, so code that reads both must not assume they agree.
    EXPECT_EQ(f.preferences.scriptsDirectoryBookmark(), makeBookmark(folder));
}

// The folder panel opens at the folder held; its answer is chosen as a folder
// given directly is, and a cancelled panel changes nothing.
TEST(PreferenceViewModel, TheFolderPanelStartsAtTheFolderHeldAndItsAnswerIsChosen) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Scripts");
    const QUrl folder = folderURL(dir / "Scripts");
    Fixture f;
    PreferenceViewModel model(f.preferences);
    testsupport::FakeDialogs dialogs;
    // The first request is cancelled and the second picks the folder. No answer is listed for the
    // third, which is there for its starting directory.
    dialogs.directoryAnswers = {std::nullopt, QString::fromStdString((dir / "Scripts").string())};

    f.writes.clear();
    model.askForScriptsDirectory(dialogs);
    EXPECT_TRUE(f.writes.isEmpty());
    model.askForScriptsDirectory(dialogs);
    ASSERT_EQ(dialogs.directoryRequests.size(), 2u);
    EXPECT_EQ(dialogs.directoryRequests[0].title, QStringLiteral("Python Scripts"));
    EXPECT_EQ(dialogs.directoryRequests[0].directory, QString());
    EXPECT_EQ(model.scriptsDirectoryName(), "Scripts");
    EXPECT_EQ(f.preferences.scriptsDirectory(), folder);
    EXPECT_EQ(f.preferences.scriptsDirectoryBookmark(), makeBookmark(folder));
    EXPECT_FALSE(model.alert());

    model.askForScriptsDirectory(dialogs);
    ASSERT_EQ(dialogs.directoryRequests.size(), 3u);
    EXPECT_EQ(dialogs.directoryRequests[2].directory, folder.toLocalFile());
    EXPECT_EQ(f.preferences.scriptsDirectory(), folder);
}

TEST(PreferenceViewModel, AStoredFolderIsShownAndWrittenBackOnce) {
    testsupport::TempDir dir;
    Fixture f;
    f.preferences.setScriptsDirectory(folderURL(dir.path()));
    f.writes.clear();
    PreferenceViewModel model(f.preferences);
    // The temporary directory's own name may hold a full stop, so the expected name is cut by the
    // same rule.
    EXPECT_EQ(model.scriptsDirectoryName(), QString::fromStdString(dir.path().filename().string()).section('.', 0, 0));
    EXPECT_EQ(f.writes.count("scriptsDirectory"), 1);
}

// A name typed into the scripts field chooses nothing: the note beneath says
// so, naming the folder chosen before if there is one, and goes once the
// field shows the chosen folder's name again (typed back, or a folder chosen).
TEST(PreferenceViewModel, ATypedScriptsNameIsAnsweredBeneathTheField) {
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "Scripts");
    Fixture f;
    PreferenceViewModel model(f.preferences);
    EXPECT_EQ(model.scriptsDirectoryNote(), "");

    model.setScriptsDirectoryName(QStringLiteral("typed"));
    EXPECT_EQ(model.scriptsDirectoryNote(),
              "Typing a name chooses no folder: choose the scripts folder with the folder button.");

    model.chooseScriptsDirectory(folderURL(dir / "Scripts"));
    EXPECT_EQ(model.scriptsDirectoryNote(), "");
    // One character beyond the chosen name brings the note back, now naming the folder; typing
    // Scripts again makes the two equal and the note goes without a new choice.
    model.setScriptsDirectoryName(QStringLiteral("Scripts2"));
    EXPECT_EQ(model.scriptsDirectoryNote(),
              "Typing a name chooses no folder: the scripts are read from \u201CScripts\u201D, chosen before. "
              "Choose another folder with the folder button.");
    model.setScriptsDirectoryName(QStringLiteral("Scripts"));
    EXPECT_EQ(model.scriptsDirectoryNote(), "");
}

// The feed address the user leaves in the field is stored only when the
// updater can read it (or when it is empty: the build's feed); a refused one
// is kept out of the store, with the reason, until an address is taken.
TEST(PreferenceViewModel, AnEnteredUpdateFeedIsStoredOrRefusedWithItsReason) {
    Fixture f;
    f.preferences.setUpdateFeedURL(QStringLiteral("https://example.org/old.xml"));
    PreferenceViewModel model(f.preferences);
    const struct {
        QString typed;
        QString refusal;  // empty: taken
        std::optional<QString> stored;
    } cases[] = {
        {QStringLiteral(" releases "),
         QStringLiteral("The update feed cannot be read: \u201Creleases\u201D is no web address."),
         QStringLiteral("https://example.org/old.xml")},
        {QStringLiteral("http://127.0.0.1:8080/feed.xml"), QString(), QStringLiteral("http://127.0.0.1:8080/feed.xml")},
        {QStringLiteral("http://example.org/feed.xml"),
         QStringLiteral("The update feed cannot be read: its address \u201Chttp://example.org/feed.xml\u201D is not "
                        "an https:// address."),
         QStringLiteral("http://127.0.0.1:8080/feed.xml")},
        {QStringLiteral("  https://example.org/new.xml\t"), QString(), QStringLiteral("https://example.org/new.xml")},
        {QStringLiteral("   "), QString(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        model.enterUpdateFeed(c.typed);
        EXPECT_EQ(model.updateFeedRefusal(), c.refusal);
        EXPECT_EQ(f.preferences.updateFeedURL(), c.stored);
        // After a refusal the model reports the stored feed, not the refused text; a cleared one
        // reads as empty.
        EXPECT_EQ(model.updateFeed(), c.stored.value_or(QString()));
    }

    // A feed set by another road takes the refusal away.
    model.enterUpdateFeed(QStringLiteral("ftp://example.org/feed.xml"));
    // Without a refusal here the last check would pass and show nothing.
    ASSERT_FALSE(model.updateFeedRefusal().isEmpty());
    model.setUpdateFeed(QStringLiteral("https://example.org/other.xml"));
    EXPECT_EQ(model.updateFeedRefusal(), "");
}
