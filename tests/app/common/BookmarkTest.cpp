/*
 * Makes bookmarks from file URLs and resolves them back to URLs, using real files in a temporary
 * directory. A bookmark is the UTF-8 text of the path, so the tests can also hand resolveBookmark
 * bytes of their own making. Refusals arrive as a BookmarkError, which failureOf turns into text;
 * the checks compare how that text ends, which leaves room for a path in front that differs from
 * run to run.
 */
#include "app/common/Bookmark.h"
#include "app/common/PreferenceManager.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>

using corvelian::BookmarkError;
using corvelian::makeBookmark;
using corvelian::resolveBookmark;

namespace {

class Bookmark : public ::testing::Test {
protected:
    void SetUp() override { testsupport::writeFile(file_, std::string("1,2,3\n")); }

    QString filePath() const { return QString::fromStdString(file_.string()); }

    testsupport::TempDir dir_;
    // Built from dir_, so it has to be declared after it: members are initialized in the order of
    // their declaration.
    std::filesystem::path file_ = dir_ / "run 1.dat";
};

// The text of the error a call throws; empty when it throws none.
template <typename Call>
std::string failureOf(Call call) {
    try {
        call();
    } catch (const BookmarkError& error) {
        return error.description().toStdString();
    }
    // No expected ending is empty, so a call that wrongly succeeds fails the ends_with checks.
    return {};
}

TEST_F(Bookmark, RemembersTheFileThroughThePreferences) {
    const QUrl url = QUrl::fromLocalFile(filePath());
    corvelian::PreferenceManager preferences(std::make_shared<corvelian::MemoryPreferenceStore>());
    preferences.setImportSourceBookmark(makeBookmark(url));
    preferences.setImportDataSource(url);

    EXPECT_EQ(*preferences.importSourceBookmark(), filePath().toUtf8());
    EXPECT_EQ(resolveBookmark(*preferences.importSourceBookmark()), url);
}

TEST_F(Bookmark, FolderBookmarkResolves) {
    const QUrl folder = QUrl::fromLocalFile(QString::fromStdString(dir_.path().string()));
    EXPECT_EQ(resolveBookmark(makeBookmark(folder)), folder);
}

TEST_F(Bookmark, CannotBeMadeOfAMissingOrRemoteFile) {
    // The two links name each other, so following either one ends in the system's "too many
    // levels" error rather than in a missing file.
    std::filesystem::create_symlink("loop b", dir_ / "loop a");
    std::filesystem::create_symlink("loop a", dir_ / "loop b");
    const QString loop = QString::fromStdString((dir_ / "loop a").string());
    const struct {
        QUrl url;
        const char* failure;
    } cases[] = {
        {QUrl::fromLocalFile(filePath() + ".gone"), "does not exist."},
        {QUrl::fromLocalFile(loop), "loop a\" cannot be read: Too many levels of symbolic links"},
        {QUrl(QStringLiteral("https://example.org/run.dat")), "is not a local file."},
        {QUrl(), "is not a local file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        const std::string failure = failureOf([&] { makeBookmark(c.url); });
        EXPECT_TRUE(failure.ends_with(c.failure)) << failure;
    }
}

TEST_F(Bookmark, ResolvingChecksTheDataAndTheFile) {
    // Made while the file still exists, because making a bookmark of a missing file fails by
    // itself.
    const QByteArray gone = makeBookmark(QUrl::fromLocalFile(filePath()));
    std::filesystem::remove(file_);
    // The length 16 in the last case keeps the bytes behind the embedded NUL; without it the array
    // would end at "/tmp".
    const struct {
        QByteArray bookmark;
        const char* failure;
    } cases[] = {
        {gone, "does not exist."},
        {QByteArray(), "The bookmark does not name a file."},
        {QByteArray("relative/run.dat"), "The bookmark does not name a file."},
        {QByteArray("/tmp/\xff\xfe.dat"), "The bookmark does not name a file."},
        {QByteArray("/tmp\0/etc/passwd", 16), "The bookmark does not name a file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bookmark.toHex().toStdString());
        EXPECT_TRUE(failureOf([&] { resolveBookmark(c.bookmark); }).ends_with(c.failure));
    }
}

TEST_F(Bookmark, UnreadableFileDoesNotResolve) {
    if (geteuid() == 0) GTEST_SKIP() << "every file is readable for root";
    const QByteArray bookmark = makeBookmark(QUrl::fromLocalFile(filePath()));
    // The file stays in place without permissions, so the failure concerns reading and not
    // existence.
    std::filesystem::permissions(file_, std::filesystem::perms::none);
    EXPECT_TRUE(failureOf([&] { resolveBookmark(bookmark); }).ends_with("cannot be read."));
}

}  // namespace
