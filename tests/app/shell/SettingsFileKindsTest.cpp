// A settings file that is no settings file a user could have meant: a pipe,
// a device, a folder, a file that cannot be read. The run starts on the
// defaults and says so; what is there stays as it was, and nothing is read
// from or written into it.
#include "ShellUiSupport.h"

#include "app/common/PreferenceStore.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

using namespace corvelian;
using shellui::qpath;

namespace {

// Gives a pipe a writer that comes and goes at once whenever a reader waits
// on it, until it is dropped (at most a minute): a reader that wrongly opened
// the pipe reads its end instead of waiting for ever, so the test fails
// instead of hanging.
class PipeRelease {
public:
    explicit PipeRelease(std::filesystem::path pipe) : pipe_(std::move(pipe)), thread_([this] { run(); }) {}
    ~PipeRelease() {
        done_ = true;
        thread_.join();
    }
    PipeRelease(const PipeRelease&) = delete;
    PipeRelease& operator=(const PipeRelease&) = delete;

private:
    void run() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done_ && std::chrono::steady_clock::now() < deadline) {
            // No reader: ENXIO at once. A reader: it gets an end of file.
            const int fd = ::open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    std::filesystem::path pipe_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

long peakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

}  // namespace

// The settings file is each kind of thing in turn. The run starts on the
// defaults with one alert that tells what the file is, keeps its changes in
// memory, and leaves the file, and the folder it is in, as they were: a device
// stays a device (QSettings would have put a file of its own in its place), a
// pipe is never waited on, a device never read.
TEST(SettingsFileKinds, WhatIsNoReadableSettingsFileIsLeftAsItIsAndTheRunStartsOnTheDefaults) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void(const testsupport::TempDir& dir, const std::filesystem::path& settings)> make;
        std::function<void(const testsupport::TempDir& dir, const std::filesystem::path& settings)> check;
        const char* what;  // what the notice calls it
    };
    const std::vector<Case> cases = {
        {"a pipe without a writer",
         [](const auto&, const auto& settings) { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); },
         [](const auto&, const auto& settings) {
             struct stat status {};
             ASSERT_EQ(::lstat(settings.c_str(), &status), 0);
             EXPECT_TRUE(S_ISFIFO(status.st_mode));
         },
         "is a pipe, not a regular file"},
        // A device of our own where root may make one (so that a faulty run
        // replaces ours, never the system's); /dev/zero, which no other user
        // may replace, elsewhere.
        {"a link to a device that never ends",
         [root](const auto& dir, const auto& settings) {
             const std::filesystem::path device = root ? dir / "zero" : std::filesystem::path("/dev/zero");
             if (root) ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 5)), 0);
             std::filesystem::create_symlink(device, settings);
         },
         [root](const auto& dir, const auto& settings) {
             EXPECT_TRUE(std::filesystem::is_symlink(settings));
             struct stat status {};
             ASSERT_EQ(::stat(settings.c_str(), &status), 0);
             EXPECT_TRUE(S_ISCHR(status.st_mode));
             if (root) EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"settings.ini", "zero"}));
         },
         "is a device, not a regular file"},
        {"a folder",
         [](const auto&, const auto& settings) {
             std::filesystem::create_directory(settings);
             testsupport::writeFile(settings / "inside", std::string("kept"));
         },
         [](const auto&, const auto& settings) {
             EXPECT_TRUE(std::filesystem::is_directory(settings));
             EXPECT_EQ(namesIn(settings), std::set<std::string>{"inside"});
         },
         "is a folder, not a settings file"},
        // Root reads any file: the case is for other users.
        {"a file without read permission",
         [](const auto&, const auto& settings) {
             testsupport::writeFile(settings, std::string("[General]\nimportMass=42\n"));
             std::filesystem::permissions(settings, std::filesystem::perms::owner_write);
         },
         [](const auto&, const auto& settings) {
             std::filesystem::permissions(settings, std::filesystem::perms::owner_read);
             std::ifstream in(settings);
             const std::string text{std::istreambuf_iterator<char>(in), {}};
             EXPECT_EQ(text, "[General]\nimportMass=42\n");
         },
         "cannot be read (Permission denied)"},
    };
    // One case's failed assertion ends that case only.
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        if (root && std::string_view(c.what).starts_with("cannot be read")) return;
        testsupport::TempDir dir;
        const auto settings = dir / "settings.ini";
        c.make(dir, settings);
        const auto release = std::filesystem::is_fifo(settings) ? std::make_unique<PipeRelease>(settings) : nullptr;
        const long before = peakMemory();
        {
            shellui::Shell s(std::make_shared<SettingsPreferenceStore>(qpath(settings)));
            s.shell->start({});
            EXPECT_TRUE(s.preferences.keepCompressedData());
            EXPECT_EQ(s.preferences.importMass(), 100.0f);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
            QCoreApplication::processEvents();
            ASSERT_EQ(s.dialogs.alerts.size(), 1u);
            EXPECT_EQ(s.dialogs.alerts[0].title, "Your settings were not read.");
            EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                      "The settings file \"" + qpath(settings) + "\" " + c.what +
                          ", so it was not read. It is left as it is: Corvelian starts with its default settings and "
                          "keeps changes to them until it quits.");
            // The run's changes last for the run, without a word.
            s.preferences.setImportMass(7);
            EXPECT_EQ(s.preferences.importMass(), 7.0f);
            QCoreApplication::processEvents();
            EXPECT_EQ(s.dialogs.alerts.size(), 1u);
            EXPECT_LT(peakMemory() - before, 100L << 20);
        }
        c.check(dir, settings);
        EXPECT_EQ(namesIn(dir.path()).count("settings.ini.lock"), 0u);
    };
    for (const Case& c : cases)
        check(c);
}

// A pipe in place of the organisation's shared settings, which QSettings reads
// beside the user's own, is left out with the other shared files; the user's
// own settings are read.
TEST(SettingsFileKinds, ASharedSettingsFileThatIsAPipeIsLeftOut) {
    testsupport::TempDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qpath(home / "config")));
    const auto folder = home / "config" / "corvelian.org";
    std::filesystem::create_directories(folder);
    testsupport::writeFile(folder / "Corvelian.conf", std::string("[General]\nimportMass=42\n"));
    const auto shared = home / "config" / "corvelian.org.conf";
    ASSERT_EQ(::mkfifo(shared.c_str(), 0600), 0);
    {
        const PipeRelease release(shared);
        shellui::Shell s(std::make_shared<SettingsPreferenceStore>());
        s.shell->start({});
        EXPECT_EQ(s.preferences.importMass(), 42.0f);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                  "The shared settings file \"" + qpath(shared) +
                      "\" is a pipe, not a regular file, so it was not read. It is left where it is, and shared "
                      "settings are not read while it is there.");
        s.preferences.setImportMass(7);
    }
    EXPECT_TRUE(std::filesystem::is_fifo(shared));
    EXPECT_EQ(
        PreferenceManager(std::make_shared<SettingsPreferenceStore>(qpath(folder / "Corvelian.conf"))).importMass(),
        7.0f);
    qunsetenv("XDG_CONFIG_HOME");
}
