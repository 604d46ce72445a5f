/*
 * Checks the list of recently used documents: its order, its limit of ten, the merging of
 * spellings and links that name one file, and the filtering of stored entries. Three tests build
 * the list straight on an in-memory preference store. The other two attach it to a shell's
 * controller with setRecentDocuments, and from then on opening, saving and choosing an entry
 * change the list. The list keeps its paths in the PreferenceManager it is given, so that manager
 * has to be made first.
 */
#include "ShellTestSupport.h"

#include "app/common/PreferenceManager.h"
#include "app/documents/RecentDocuments.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace corvelian;
using shelltest::AlertLog;
using shelltest::qpath;

namespace {

// Counts down with both ends included: numbered(12, 3) gives "/d/12.qnf" to "/d/3.qnf", ten paths
// with the newest first.
QStringList numbered(int from, int to) {
    QStringList paths;
    for (int i = from; i >= to; --i) paths.append(QStringLiteral("/d/%1.qnf").arg(i));
    return paths;
}

}  // namespace

TEST(RecentDocuments, MostRecentFirstDuplicatesMergedAtMostTen) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    RecentDocuments recent(preferences);
    QSignalSpy changed(&recent, &RecentDocuments::changed);
    for (int i = 1; i <= 12; ++i) recent.add(QStringLiteral("/d/%1.qnf").arg(i));
    // Twelve paths went in, so 1 and 2, the oldest, have fallen off the end.
    EXPECT_EQ(recent.paths(), numbered(12, 3));

    // The same file by another spelling moves to the front, once.
    recent.add(QStringLiteral("/d/x/../5.qnf"));
    // Before this add, 5 stood eighth in the list 12…3. Moving it to the front pushes 12 and 11 to
    // the second and third places and drops nothing.
    EXPECT_EQ(recent.paths().mid(0, 3), (QStringList{"/d/5.qnf", "/d/12.qnf", "/d/11.qnf"}));
    EXPECT_EQ(recent.paths().count(QStringLiteral("/d/5.qnf")), 1);
    EXPECT_EQ(recent.paths().size(), 10);
    EXPECT_EQ(preferences.recentDocuments(), recent.paths());

    // The spy has counted since the first add, so the two checks below compare with this value
    // rather than with zero.
    const int before = changed.count();
    recent.add(QStringLiteral("/d/5.qnf"));  // first already: nothing to store
    EXPECT_EQ(changed.count(), before);
    recent.clear();
    EXPECT_TRUE(recent.paths().isEmpty());
    EXPECT_EQ(changed.count(), before + 1);
}

TEST(RecentDocuments, LinksToOneFileAreOneEntry) {
    testsupport::TempDir dir;
    // The file has to exist before either path is added, because canonicalFilePath, used for the
    // expected entry, is empty for a file that is not there.
    testsupport::writeFile(dir / "a.qnf", std::string("x"));
    std::filesystem::create_symlink(dir / "a.qnf", dir / "link.qnf");
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    RecentDocuments recent(preferences);
    recent.add(qpath(dir / "link.qnf"));
    recent.add(qpath(dir / "a.qnf"));
    EXPECT_EQ(recent.paths(), QStringList{QFileInfo(qpath(dir / "a.qnf")).canonicalFilePath()});
}

// A hand-edited settings file: only absolute paths reach the menu, as the
// texts they are.
TEST(RecentDocuments, StoredEntriesThatAreNoAbsolutePathAreDropped) {
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    // Ten entries go in and two survive. "/d//a.qnf" merges with "/d/a.qnf", and the path with a
    // NUL inside is dropped although it starts with a slash.
    preferences.setRecentDocuments({QStringLiteral("relative.qnf"), QStringLiteral("~/home.qnf"),
                                    QStringLiteral("$HOME/env.qnf"), QString(), QStringLiteral("/d/$HOME/`id`.qnf"),
                                    QStringLiteral("/d/a.qnf"), QStringLiteral("/d//a.qnf"),
                                    QStringLiteral("/d/nul\u0000.qnf"), QStringLiteral("file:///d/b.qnf"),
                                    QStringLiteral(":/icons/c.qnf")});
    const RecentDocuments recent(preferences);
    // "$HOME" and the backquotes stay plain characters inside an absolute path; nothing expands
    // them.
    EXPECT_EQ(recent.paths(), (QStringList{"/d/$HOME/`id`.qnf", "/d/a.qnf"}));
    EXPECT_EQ(RecentDocuments::title(QStringLiteral("/d/$HOME/`id`.qnf")), QStringLiteral("`id`.qnf"));
    EXPECT_EQ(RecentDocuments::folder(QStringLiteral("/d/$HOME/`id`.qnf")), QStringLiteral("/d/$HOME"));
}

TEST(RecentDocuments, OpenedAndSavedDocumentsJoinTheList) {
    testsupport::TempDir dir;
    shelltest::writeDocument(dir / "first.qnf", {});
    shelltest::Shell shell;
    RecentDocuments recent(shell.preferences);
    shell.controller.setRecentDocuments(&recent);

    ASSERT_NE(shell.controller.open(qpath(dir / "first.qnf")), nullptr);
    DocumentSession& untitled = shell.controller.newDocument();
    // The answer is queued before the save, since an untitled document has no file yet and the
    // save asks for one. It carries no extension, yet the list below holds "second.qnf".
    shell.dialogs.saveAnswers.push_back(qpath(dir / "second"));
    ASSERT_TRUE(shell.controller.save(untitled));
    testsupport::writeFile(dir / "bad.qnf", std::string("not a project"));
    EXPECT_EQ(shell.controller.open(qpath(dir / "bad.qnf")), nullptr);

    // The refused bad.qnf is missing here: a failed open adds nothing.
    EXPECT_EQ(recent.paths(), (QStringList{qpath(dir / "second.qnf"), qpath(dir / "first.qnf")}));
}

TEST(RecentDocuments, ChoosingAFileThatHasGoneAlertsAndDropsIt) {
    testsupport::TempDir dir;
    shelltest::writeDocument(dir / "kept.qnf", {});
    shelltest::writeDocument(dir / "gone.qnf", {});
    shelltest::Shell shell;
    RecentDocuments recent(shell.preferences);
    shell.controller.setRecentDocuments(&recent);
    recent.add(qpath(dir / "kept.qnf"));
    recent.add(qpath(dir / "gone.qnf"));
    // Deleted only after it was added, so the list still offers a path that no longer leads
    // anywhere.
    std::filesystem::remove(dir / "gone.qnf");
    // The log hears only changes raised after it is connected, so it has to exist before
    // openRecent.
    AlertLog log(shell.appModel);

    EXPECT_EQ(shell.controller.openRecent(qpath(dir / "gone.qnf")), nullptr);
    ASSERT_EQ(log.alerts.size(), 1u);
    EXPECT_EQ(log.alerts[0].title, QStringLiteral("The document \u201Cgone.qnf\u201D could not be found."));
    EXPECT_TRUE(log.alerts[0].message->contains(qpath(dir.path())));
    EXPECT_EQ(recent.paths(), QStringList{qpath(dir / "kept.qnf")});
    EXPECT_TRUE(shell.controller.sessions().empty());

    DocumentSession* kept = shell.controller.openRecent(qpath(dir / "kept.qnf"));
    ASSERT_NE(kept, nullptr);
    // The project inside is called "Flights", the default of writeDocument, so the shown name
    // comes from the file.
    EXPECT_EQ(kept->displayName(), QStringLiteral("kept"));
}
