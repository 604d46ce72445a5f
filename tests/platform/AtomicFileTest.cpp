#include "platform/AtomicFile.h"
#include "platform/WriteFaults.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

using platform::AtomicFile;
using platform::FileWriteError;
using platform::testing::ScopedWriteFault;
using platform::testing::WriteStep;

// Lines of text adding up to a few megabytes, more than the writer's buffer holds.
std::string manyLines(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the new contents\n";
    return text;
}

// The file's permission bits.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The two forms of writing: the whole buffer at once, and line by line.
enum class Form { whole, streamed };

void writeInForm(Form form, const std::filesystem::path& path, const std::string& text) {
    if (form == Form::whole) {
        platform::writeFileAtomically(path, text);
        return;
    }
    AtomicFile file(path);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at) + 1;
        file.write(std::string_view(text).substr(at, end - at));
        at = end;
    }
    file.commit();
}

// The process's limit on file sizes, lowered while it lives: writes past it
// fail with EFBIG (the signal it raises otherwise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

}  // namespace

// Every way a write can fail leaves the old file byte for byte, no temporary
// file, and an error that names the path and the system's reason.
TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndNamesTheReason) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> arrange;
        int error;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"disc full from the start", [] { return std::make_shared<ScopedWriteFault>(ENOSPC, 0); }, ENOSPC,
         "No space left on device"},
        {"disc fills part way (a short write, then the error)",
         [] { return std::make_shared<ScopedWriteFault>(ENOSPC, 300000); }, ENOSPC, "No space left on device"},
        {"the last bytes do not fit", [] { return std::make_shared<ScopedWriteFault>(ENOSPC, 4 * 1024 * 1024 - 1); },
         ENOSPC, "No space left on device"},
        {"a limit on file sizes, for real", [] { return std::make_shared<FileSizeLimit>(100000); }, EFBIG,
         "File too large"},
        {"syncing fails", [] { return std::make_shared<ScopedWriteFault>(EIO, WriteStep::sync); }, EIO,
         "Input/output error"},
        {"closing fails (a network disc reports a full disc late)",
         [] { return std::make_shared<ScopedWriteFault>(ENOSPC, WriteStep::close); }, ENOSPC,
         "No space left on device"},
        {"renaming fails", [] { return std::make_shared<ScopedWriteFault>(EACCES, WriteStep::rename); }, EACCES,
         "Permission denied"},
    };
    const std::string text = manyLines(150000);  // about 4 MB
    ASSERT_GT(text.size(), 4u * 1024 * 1024);
    for (const Case& c : cases) {
        for (const Form form : {Form::whole, Form::streamed}) {
            SCOPED_TRACE(std::string(c.name) + (form == Form::whole ? ", whole" : ", streamed"));
            const testsupport::TempDir dir;
            const auto path = dir / "doc.qnf";
            testsupport::writeFile(path, std::string("the old document\n"));
            ::chmod(path.c_str(), 0640);
            try {
                const std::shared_ptr<void> fault = c.arrange();
                writeInForm(form, path, text);
                ADD_FAILURE() << "the write reported success";
            } catch (const FileWriteError& error) {
                EXPECT_EQ(error.errorNumber(), c.error);
                EXPECT_EQ(std::string(error.what()),
                          "The file \"" + path.string() + "\" cannot be written: " + c.reason);
            }
            const auto kept = testsupport::readFile(path);
            EXPECT_EQ(std::string(kept.begin(), kept.end()), "the old document\n");
            EXPECT_EQ(modeOf(path), 0640u);
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc.qnf"});
        }
    }
}

TEST(AtomicFile, AFailedNewFileLeavesNothing) {
    const testsupport::TempDir dir;
    {
        const ScopedWriteFault full(ENOSPC, 10);
        EXPECT_THROW(platform::writeFileAtomically(dir / "new.pdf", std::string(100, 'x')), FileWriteError);
    }
    // Dropped without a commit: nothing either.
    {
        AtomicFile file(dir / "new.pdf");
        file.write(std::string_view("begun"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A failure to sync the folder comes after the rename: the new contents are in
// place, and still the caller hears that the save may not last.
TEST(AtomicFile, AFolderThatCannotBeSyncedIsReported) {
    const testsupport::TempDir dir;
    const auto path = dir / "doc.qnf";
    testsupport::writeFile(path, std::string("old"));
    const ScopedWriteFault fault(EIO, WriteStep::syncFolder);
    EXPECT_THROW(platform::writeFileAtomically(path, std::string("new")), FileWriteError);
    const auto now = testsupport::readFile(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "new");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc.qnf"});
}

TEST(AtomicFile, ASuccessReplacesTheContentsAndKeepsThePermissions) {
    const std::string text = manyLines(20000);
    for (const Form form : {Form::whole, Form::streamed}) {
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}}) {
            SCOPED_TRACE(std::to_string(mode) + (form == Form::whole ? ", whole" : ", streamed"));
            const testsupport::TempDir dir;
            const auto path = dir / "doc.qnf";
            testsupport::writeFile(path, std::string("old"));
            ::chmod(path.c_str(), mode);
            writeInForm(form, path, text);
            const auto now = testsupport::readFile(path);
            EXPECT_EQ(std::string(now.begin(), now.end()), text);
            EXPECT_EQ(modeOf(path), mode);
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc.qnf"});
        }
    }
}

TEST(AtomicFile, ANewFileTakesTheUsualPermissions) {
    const testsupport::TempDir dir;
    const mode_t mask = ::umask(027);
    platform::writeFileAtomically(dir / "new.qnf", std::string("new"));
    ::umask(mask);
    EXPECT_EQ(modeOf(dir / "new.qnf"), 0640u);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"new.qnf"});
}

TEST(AtomicFile, ASymbolicLinkStaysAndItsFileIsReplaced) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "real");
    testsupport::writeFile(dir / "real" / "doc.qnf", std::string("old"));
    std::filesystem::create_symlink("real/doc.qnf", dir / "link.qnf");
    platform::writeFileAtomically(dir / "link.qnf", std::string("new"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.qnf"));
    const auto now = testsupport::readFile(dir / "real" / "doc.qnf");
    EXPECT_EQ(std::string(now.begin(), now.end()), "new");
    EXPECT_EQ(namesIn(dir / "real"), std::vector<std::string>{"doc.qnf"});

    // A link to a file not made yet: the file is made where the link points.
    std::filesystem::create_symlink("real/later.qnf", dir / "later.qnf");
    platform::writeFileAtomically(dir / "later.qnf", std::string("made"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "later.qnf"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "real" / "later.qnf"));
}

TEST(AtomicFile, TargetsThatCannotBeReplaced) {
    const testsupport::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    try {
        platform::writeFileAtomically(dir / "folder", std::string("x"));
        ADD_FAILURE() << "a folder was written";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(error.errorNumber(), EISDIR);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder"));

    EXPECT_THROW(platform::writeFileAtomically(dir / "missing" / "doc.qnf", std::string("x")), FileWriteError);

    // A file this user may not write stays as it is, as it would when written in place.
    if (::geteuid() != 0) {
        testsupport::writeFile(dir / "locked.qnf", std::string("old"));
        ::chmod((dir / "locked.qnf").c_str(), 0444);
        try {
            platform::writeFileAtomically(dir / "locked.qnf", std::string("new"));
            ADD_FAILURE() << "a read-only file was replaced";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.errorNumber(), EACCES);
        }
    }
}

// A pipe or a device is written into, not replaced (as root, a rename would
// put a plain file where the device was).
TEST(AtomicFile, PipesAndDevicesAreWrittenInto) {
    const testsupport::TempDir dir;
    // A null device of our own (only root may make one), never the system's.
    const auto device = dir / "null";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        platform::writeFileAtomically(device, std::string("gone"));
        struct stat status {};
        ASSERT_EQ(::stat(device.c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
        std::filesystem::remove(device);
    }

    const auto fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is open before the write starts, without waiting for a
    // writer, and reads with a deadline: a write that never opens the pipe
    // (one that put a file in its place) fails here instead of hanging.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    std::string received;
    bool ended = false;
    std::thread reader([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            // Linux reports no hang-up before a writer has come and gone.
            if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0) {
                ended = true;
                break;
            } else if (errno != EAGAIN && errno != EINTR) {
                break;
            }
        }
    });
    const std::string text = manyLines(30000);
    writeInForm(Form::streamed, fifo, text);
    reader.join();
    ::close(fd);
    EXPECT_TRUE(ended) << "the write never opened or never closed the pipe";
    EXPECT_EQ(received, text);
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"pipe"});
}

// A shared file keeps its group (and, where the writer may give it, its owner)
// along with its bits: the group can still write it after a save.
TEST(AtomicFile, AReplacedFileKeepsItsOwnerAndGroup) {
    const bool root = ::geteuid() == 0;
    gid_t group = 4242;
    if (!root) {
        std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
        groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
        const auto other = std::find_if(groups.begin(), groups.end(), [](gid_t g) { return g != ::getegid(); });
        if (other == groups.end()) GTEST_SKIP() << "this user belongs to no second group";
        group = *other;
    }
    const uid_t owner = root ? 4243 : ::geteuid();
    for (const Form form : {Form::whole, Form::streamed}) {
        for (const mode_t mode : {mode_t{0660}, mode_t{0640}, mode_t{02660}}) {
            SCOPED_TRACE(std::to_string(mode) + (form == Form::whole ? ", whole" : ", streamed"));
            const testsupport::TempDir dir;
            const auto path = dir / "doc.qnf";
            testsupport::writeFile(path, std::string("old"));
            ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            writeInForm(form, path, "new\n");
            struct stat status {};
            ASSERT_EQ(::stat(path.c_str(), &status), 0);
            EXPECT_EQ(status.st_gid, group);
            EXPECT_EQ(status.st_uid, owner);
            EXPECT_EQ(status.st_mode & 07777, mode);
            const auto now = testsupport::readFile(path);
            EXPECT_EQ(std::string(now.begin(), now.end()), "new\n");
        }
    }
}

namespace {

// A child process that starts a save of `path`, writes a few megabytes, tells
// the parent, and is killed there, as a crash or a SIGKILL mid-save would.
void killWriterMidway(const std::filesystem::path& path) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        {
            AtomicFile file(path);
            file.write(manyLines(100000));
            const char written = 'w';
            (void)!::write(ready[1], &written, 1);
            for (;;) ::pause();
        }
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char told = 0;
    const bool reported = ::poll(&wait, 1, 30000) == 1 && ::read(ready[0], &told, 1) == 1;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ASSERT_TRUE(reported) << "the writer never reported its bytes";
    ASSERT_TRUE(WIFSIGNALED(status));
}

}  // namespace

// A save killed part way leaves the old file whole; the temporary files such
// saves leave are removed by the next save of that file, and only those: not a
// save still running, nor names or files that are not such leftovers.
TEST(AtomicFile, TemporaryFilesOfKilledSavesDoNotPileUp) {
    const testsupport::TempDir dir;
    const auto path = dir / "doc.qnf";
    testsupport::writeFile(path, std::string("old"));
    // Each killed save leaves its own temporary file; the next save takes the one before.
    for (int run = 0; run < 3; ++run) {
        killWriterMidway(path);
        const std::vector<std::string> names = namesIn(dir.path());
        ASSERT_EQ(names.size(), 2u) << "after killed save " << run + 1;
        EXPECT_TRUE(names[0].starts_with(".doc.qnf.") && names[0].ends_with(".tmp")) << names[0];
        EXPECT_GT(std::filesystem::file_size(dir / names[0]), 1000000u) << names[0];
        EXPECT_EQ(names[1], "doc.qnf");
    }
    auto now = testsupport::readFile(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "old");

    // Names that are not this writer's leftovers of this file, and a leftover name that is no plain file.
    const std::vector<std::string> kept = {".doc.qnf.abc.tmp", ".doc.qnf.ABCDEFGH.tmp~", ".other.qnf.ABCDEFGH.tmp",
                                           "doc.qnf.ABCDEFGH.tmp", ".doc.qnf.ABCD-FGH.tmp"};
    for (const std::string& name : kept) testsupport::writeFile(dir / name, std::string("someone's"));
    std::filesystem::create_directory(dir / ".doc.qnf.Folder00.tmp");
    std::filesystem::create_symlink("doc.qnf", dir / ".doc.qnf.LinkLink.tmp");

    // A save running at the same time keeps its temporary file and still lands.
    AtomicFile running(path);
    running.write(std::string_view("running"));
    platform::writeFileAtomically(path, std::string("new"));
    now = testsupport::readFile(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "new");
    running.commit();
    now = testsupport::readFile(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "running");

    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".doc.qnf.Folder00.tmp", ".doc.qnf.LinkLink.tmp", "doc.qnf"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
}

// Two saves of one file at nearly the same moment: the second starts while the
// first has closed its temporary file and not yet renamed it. The second's
// clean-up of leftovers must not take the first's file; both saves land, the
// later rename last.
TEST(AtomicFile, ASaveBetweenAnotherSavesCloseAndRenameLeavesItsFile) {
    const testsupport::TempDir dir;
    const auto path = dir / "doc.qnf";
    testsupport::writeFile(path, std::string("old"));
    std::optional<std::string> between;
    {
        const platform::testing::ScopedBeforeRename pause([&] {
            platform::writeFileAtomically(path, std::string("second"));
            const auto now = testsupport::readFile(path);
            between = std::string(now.begin(), now.end());
        });
        AtomicFile first(path);
        first.write(std::string_view("first"));
        ASSERT_NO_THROW(first.commit());
    }
    EXPECT_EQ(between, "second");
    const auto now = testsupport::readFile(path);
    EXPECT_EQ(std::string(now.begin(), now.end()), "first");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"doc.qnf"});
}
