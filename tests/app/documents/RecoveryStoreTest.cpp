/*
 * Checks how unsaved documents are kept in a recovery folder for each process and handed on when
 * that process is gone. A store is opened on a root, writes documents under tickets and removes
 * them once they are saved. Another store on the same root claims the folders that no living
 * process holds, adopts or discards their entries, and then releases the claim. StoreTest supplies
 * a fresh root, Peer runs a second process that can be killed or asked to quit, and tree shows
 * what is left on disc.
 */
#include "app/documents/RecoveryStore.h"
#include "platform/AtomicFile.h"
#include "platform/WriteFaults.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace corvelian;

namespace {

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// The span points into the string's own storage. With a temporary, as in bytesOf("first"), it
// lasts until the end of the calling statement, so it may be passed on but not kept.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Text is returned instead of an error, so a missing file fails a comparison readably and is not
// mistaken for an empty one.
std::string contentsOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "(none)";
    return file.readAll().toStdString();
}

// Everything under the root, as sorted relative names ("<process>/<id>.qnf").
QStringList tree(const QString& root) {
    QStringList names;
    const QDir dir(root);
    // Hidden entries are listed too, so a forgotten temporary file with a leading dot would show
    // up. The search goes one folder deep: a process with one document gives four names, its lock,
    // its folder and the two files inside.
    for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        names.append(entry.fileName());
        if (entry.isDir())
            for (const QString& inner : QDir(entry.filePath()).entryList(QDir::Files | QDir::Hidden))
                names.append(entry.fileName() + QLatin1Char('/') + inner);
    }
    names.sort();
    return names;
}

// Another process with a recovery file of its own (tests/tools/recovery_peer.cpp).
class Peer {
public:
    // Only starts the process. Call written() before relying on its files, since they may not be
    // there yet.
    Peer(const QString& root, const QString& file, const QString& name, const QString& original = {}) {
        process_.setProgram(QStringLiteral(CORVELIAN_BIN_DIR "/recovery_peer"));
        process_.setArguments({root, file, name, original});
        process_.start();
    }
    // A test that stops at a failed assertion would otherwise leave the process running. The wait
    // lets it end before the QProcess member is destroyed.
    ~Peer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }
    // The id of the document it wrote, once it has.
    QString written() {
        // The wait also ends when the process stops, so a peer that fails early gives an empty id
        // instead of holding the test for a line that cannot come.
        testsupport::waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        const QString line = QString::fromUtf8(process_.readLine()).trimmed();
        // "written " is eight characters long, so mid(8) is the id alone.
        return line.startsWith(QStringLiteral("written ")) ? line.mid(8) : QString();
    }
    // The process dies without a word (SIGKILL).
    void kill() {
        process_.kill();
        // The process must really be gone when this returns, because the caller goes on to claim
        // its files.
        process_.waitForFinished();
    }
    // It saves its document and quits.
    int quit() {
        // Closing the peer's standard input is the sign for it to finish.
        process_.closeWriteChannel();
        process_.waitForFinished();
        return process_.exitCode();
    }

private:
    QProcess process_;
};

// The root is only named here, not created: that is left to the store, the peer or the test. dir
// must stay declared before root, whose initializer uses it.
struct StoreTest : ::testing::Test {
    testsupport::TempDir dir;
    QString root = qpath(dir / "recovery");
};

}  // namespace

TEST_F(StoreTest, AWriteAfterARemovalOfItsDocumentWritesNothing) {
    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const QUuid document = QUuid::createUuid();
    // The common stem of a document's two files: ".qnf" holds the project bytes and ".json" the
    // name and original path.
    const QString file = store.folder() + QLatin1Char('/') + document.toString(QUuid::WithoutBraces);

    EXPECT_TRUE(store.write(document, store.ticket(document), {"run", "/d/run.qnf"}, bytesOf("first")));
    EXPECT_EQ(contentsOf(file + QStringLiteral(".qnf")), "first");
    EXPECT_TRUE(contentsOf(file + QStringLiteral(".json")).find("/d/run.qnf") != std::string::npos);
    EXPECT_TRUE(store.holds(document));

    // Asked for before the document was saved, arriving after.
    const RecoveryStore::Ticket late = store.ticket(document);
    // The removal voids the ticket taken just above, although that ticket was never used.
    store.remove(document);
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".qnf")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".json")));
    // An outdated write returns false and does not throw. It is an expected outcome, unlike the
    // disc error in the next test.
    EXPECT_FALSE(store.write(document, late, {"run", {}}, bytesOf("late")));
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".qnf")));
    EXPECT_FALSE(store.holds(document));

    // A change after the save is kept again.
    EXPECT_TRUE(store.write(document, store.ticket(document), {"run", {}}, bytesOf("again")));
    // The same document id is usable again after its removal, provided that the ticket is taken
    // after it.
    EXPECT_EQ(contentsOf(file + QStringLiteral(".qnf")), "again");
}

TEST_F(StoreTest, AFailedWriteKeepsThePreviousRecoveryFile) {
    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const QUuid document = QUuid::createUuid();
    ASSERT_TRUE(store.write(document, store.ticket(document), {"run", {}}, bytesOf("kept")));
    {
        // The disc takes two bytes and then reports that it is full, so the write breaks off
        // inside its data. The fault ends with this block, before the file is checked.
        const platform::testing::ScopedWriteFault full(ENOSPC, 2);
        EXPECT_THROW(store.write(document, store.ticket(document), {"run", {}}, bytesOf("lost")),
                     platform::FileWriteError);
    }
    EXPECT_EQ(contentsOf(store.folder() + QLatin1Char('/') + document.toString(QUuid::WithoutBraces) +
                         QStringLiteral(".qnf")),
              "kept");
}

TEST_F(StoreTest, TheFolderIsPrivateAndGoesWithAProcessThatLeftNothingUnsaved) {
    QString folder;
    {
        // The inner block matters: the store's destruction at its end is what clears the root.
        RecoveryStore store(root);
        ASSERT_TRUE(store.open());
        folder = store.folder();
        // The mask keeps the read and execute bits of group and others; comparing with an empty
        // set demands that none of them is set.
        EXPECT_EQ(QFileInfo(root).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                                   QFileDevice::ExeGroup | QFileDevice::ExeOther),
                  QFileDevice::Permissions());
        const QUuid document = QUuid::createUuid();
        store.write(document, store.ticket(document), {"run", {}}, bytesOf("x"));
        store.remove(document);
        // Removing the last document does not remove the folder while the store is open, hence two
        // names here and none after the block.
        EXPECT_EQ(tree(root).size(), 2) << tree(root).join(u' ').toStdString();  // the lock and the folder
    }
    EXPECT_TRUE(tree(root).isEmpty()) << tree(root).join(u' ').toStdString();

    // A process that ends with a document unsaved (not through a quit that
    // asks) leaves it for the next start.
    const QUuid document = QUuid::createUuid();
    {
        RecoveryStore store(root);
        ASSERT_TRUE(store.open());
        // This time no removal follows, so the store is destroyed while it still holds a document
        // and must leave its folder behind.
        store.write(document, store.ticket(document), {"kept", {}}, bytesOf("x"));
    }
    // A new store on the same root has a folder of its own. It can claim the old one in the same
    // process because the destroyed store has let go of it.
    RecoveryStore next(root);
    ASSERT_TRUE(next.open());
    const auto leftovers = next.claimLeftovers();
    // Stops the test here if the count is wrong, since the lines below index the list.
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].document, document);
    EXPECT_EQ(leftovers[0].info.name, QStringLiteral("kept"));
}

// Two processes: the leftovers of one that runs are left alone; once it is
// killed, the next process claims them, and only one process does.
TEST_F(StoreTest, OnlyTheFilesOfAProcessThatIsGoneAreOffered) {
    const QString project = qpath(dir / "project.qnf");
    testsupport::writeFile(dir / "project.qnf", std::string("the project's bytes"));
    Peer peer(root, project, QStringLiteral("run 4"), QStringLiteral("/d/run 4.qnf"));
    // Waits until the peer's files exist. Without this, the empty claim below could merely mean
    // that there was nothing to find yet.
    const QString id = peer.written();
    ASSERT_FALSE(id.isEmpty());

    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    EXPECT_TRUE(store.claimLeftovers().empty());

    peer.kill();
    // The same store asks a second time and now gets the entry: each call looks at the root
    // afresh.
    const auto leftovers = store.claimLeftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    EXPECT_EQ(leftovers[0].document.toString(QUuid::WithoutBraces), id);
    EXPECT_EQ(leftovers[0].info, (RecoveryInfo{"run 4", "/d/run 4.qnf"}));
    EXPECT_EQ(contentsOf(leftovers[0].file), "the project's bytes");

    // Both stores live in this one process, so a claim has to exclude other stores here as well as
    // other processes.
    RecoveryStore other(root);
    ASSERT_TRUE(other.open());
    EXPECT_TRUE(other.claimLeftovers().empty());  // claimed by the first

    // Discarding comes first, while the claim is held, and the release follows. After both, the
    // file and the folder around it are gone, so the other store still finds nothing.
    store.discard(leftovers[0]);
    store.releaseLeftovers();
    EXPECT_FALSE(QFile::exists(leftovers[0].file));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(leftovers[0].file).absolutePath()));
    EXPECT_TRUE(other.claimLeftovers().empty());
}

TEST_F(StoreTest, AProcessThatSavesAndQuitsLeavesNothing) {
    testsupport::writeFile(dir / "project.qnf", std::string("bytes"));
    Peer peer(root, qpath(dir / "project.qnf"), QStringLiteral("run"));
    ASSERT_FALSE(peer.written().isEmpty());
    // Shows that the peer did leave files while it ran, so the empty root at the end is the work
    // of its quit.
    EXPECT_EQ(tree(root).size(), 4);  // lock, folder, project, info
    EXPECT_EQ(peer.quit(), 0);
    EXPECT_TRUE(tree(root).isEmpty()) << tree(root).join(u' ').toStdString();
}

TEST_F(StoreTest, AnAdoptedLeftoverBecomesTheFileOfADocumentOfThisProcess) {
    testsupport::writeFile(dir / "project.qnf", std::string("recovered bytes"));
    Peer peer(root, qpath(dir / "project.qnf"), QStringLiteral("Untitled 2"));
    ASSERT_FALSE(peer.written().isEmpty());
    peer.kill();

    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const auto leftovers = store.claimLeftovers();
    ASSERT_EQ(leftovers.size(), 1u);
    const QUuid document = QUuid::createUuid();
    // The entry passes to a new id chosen by this process, with the info given here. It is done
    // before the release, while the dead process's folder is still claimed.
    ASSERT_TRUE(store.adopt(leftovers[0], document, {"Untitled 2", {}}));
    store.releaseLeftovers();

    EXPECT_TRUE(store.holds(document));
    const QString file = store.folder() + QLatin1Char('/') + document.toString(QUuid::WithoutBraces);
    EXPECT_EQ(contentsOf(file + QStringLiteral(".qnf")), "recovered bytes");
    // Four names are this store's lock, its folder and the two files of the adopted document.
    // Anything left of the peer would raise the count.
    EXPECT_EQ(tree(root).size(), 4) << tree(root).join(u' ').toStdString();  // only this process's
    store.remove(document);
    // An explicit close clears the root just as destruction does, once no document is held.
    store.close();
    EXPECT_TRUE(tree(root).isEmpty()) << tree(root).join(u' ').toStdString();
}

// What else may lie in the folder: names that are no document, info files that
// cannot be read. A project without a readable info is offered as untitled.
TEST_F(StoreTest, StrayAndDamagedFilesDoNoHarm) {
    // The folder is laid out by hand and has no lock beside it, so it counts as left by a process
    // that is gone.
    const QString process = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::filesystem::path folder = dir / "recovery" / process.toStdString();
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(dir / "recovery" / "not-a-uuid");
    // The file's own name is a valid id here, so only the name of the folder around it can rule it
    // out.
    testsupport::writeFile(dir / "recovery" / "not-a-uuid" / (process.toStdString() + ".qnf"), std::string("x"));
    testsupport::writeFile(folder / "notes.qnf", std::string("x"));
    testsupport::writeFile(folder / ".tmp.qnf.123.tmp", std::string("x"));
    const QString damaged = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString large = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString relative = QUuid::createUuid().toString(QUuid::WithoutBraces);
    testsupport::writeFile(folder / (damaged.toStdString() + ".qnf"), std::string("p"));
    // The JSON breaks off after the key, as if its writing had been interrupted.
    testsupport::writeFile(folder / (damaged.toStdString() + ".json"), std::string("{\"name\": "));
    testsupport::writeFile(folder / (large.toStdString() + ".qnf"), std::string("p"));
    // This info is well-formed JSON and odd only in its length, over 70,000 bytes. Its name is not
    // used.
    testsupport::writeFile(folder / (large.toStdString() + ".json"),
                           "{\"name\": \"" + std::string(70000, 'n') + "\"}");
    testsupport::writeFile(folder / (relative.toStdString() + ".qnf"), std::string("p"));
    // Both values are unusable for different reasons: the name is a number and the path names a Qt
    // resource, not a file on disc. Neither reaches the entry.
    testsupport::writeFile(folder / (relative.toStdString() + ".json"),
                           std::string(R"({"name": 7, "path": ":/icons/x.qnf"})"));

    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const auto leftovers = store.claimLeftovers();
    // The three are damaged, large and relative. Their projects are offered even though none of
    // their infos can be used.
    ASSERT_EQ(leftovers.size(), 3u);
    for (const RecoveryEntry& entry : leftovers) {
        SCOPED_TRACE(entry.file.toStdString());
        EXPECT_EQ(entry.info, (RecoveryInfo{"Untitled", {}}));
    }
}

// An info that is a named pipe (or a link to one, or to a device) is not read:
// the start would wait for a writer that never comes. The document is offered
// as untitled, and at once.
TEST_F(StoreTest, AnInfoThatIsNoPlainFileNeverHoldsTheStartUp) {
    const QString process = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const std::filesystem::path folder = dir / "recovery" / process.toStdString();
    std::filesystem::create_directories(folder);
    const std::string pipe = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string linked = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    const std::string device = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    for (const std::string& id : {pipe, linked, device})
        testsupport::writeFile(folder / (id + ".qnf"), std::string("p"));
    // Opening a pipe for reading normally blocks until some writer opens it, and here none does.
    ASSERT_EQ(::mkfifo((folder / (pipe + ".json")).c_str(), 0600), 0);
    std::filesystem::create_symlink(folder / (pipe + ".json"), folder / (linked + ".json"));
    // This device never reaches an end, so reading the info whole would never finish.
    std::filesystem::create_symlink("/dev/zero", folder / (device + ".json"));

    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    // Claiming runs on a second thread, so a blocked read shows up as a failure after 20 seconds
    // and does not hang the test run.
    auto claimed = std::async(std::launch::async, [&] { return store.claimLeftovers(); });
    if (claimed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the leftovers are still being read";
        // A writer that comes and goes lets the reader see the end of the pipe.
        for (int i = 0; i < 2; ++i) {
            // With O_NONBLOCK the open fails at once when nobody is reading, so this cannot block
            // in turn. Two rounds are made because the pipe is reachable under two names, its own
            // and the link's.
            const int writer = ::open((folder / (pipe + ".json")).c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
    }
    // get() waits for the thread without a limit, which is why the loop above has to free a
    // blocked reader first.
    const auto leftovers = claimed.get();
    ASSERT_EQ(leftovers.size(), 3u);
    for (const RecoveryEntry& entry : leftovers) {
        SCOPED_TRACE(entry.file.toStdString());
        EXPECT_EQ(entry.info, (RecoveryInfo{"Untitled", {}}));
    }
}

// An info without a name takes the base name of its path; a path that has none
// still leaves the document a name to be offered under.
TEST_F(StoreTest, ADocumentWithoutANameIsOfferedAsUntitled) {
    const std::filesystem::path folder =
        dir / "recovery" / QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    std::filesystem::create_directories(folder);
    // "/data/run 4.qnf" gives "run 4". "/." and "/data/.qnf" have nothing before the extension, so
    // the name falls back to "Untitled" while the path is kept. The stamp "7" comes back as text.
    const std::pair<std::string, RecoveryInfo> cases[] = {
        {R"({"path": "/data/run 4.qnf"})", {"run 4", "/data/run 4.qnf", {}}},
        {R"({"path": "/."})", {"Untitled", "/.", {}}},
        {R"({"name": "", "path": "/data/.qnf", "stamp": "7"})", {"Untitled", "/data/.qnf", "7"}},
    };
    // The ids are random, so the order of the leftovers is not known in advance and each is looked
    // up by its id.
    std::map<QUuid, RecoveryInfo> expected;
    for (const auto& [json, info] : cases) {
        const QUuid document = QUuid::createUuid();
        const std::string name = document.toString(QUuid::WithoutBraces).toStdString();
        testsupport::writeFile(folder / (name + ".qnf"), std::string("p"));
        testsupport::writeFile(folder / (name + ".json"), json);
        expected[document] = info;
    }

    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const auto leftovers = store.claimLeftovers();
    ASSERT_EQ(leftovers.size(), expected.size());
    // at() throws for an id that was never written, so a stray entry fails the test and does not
    // match a default.
    for (const RecoveryEntry& entry : leftovers) EXPECT_EQ(entry.info, expected.at(entry.document));
}
