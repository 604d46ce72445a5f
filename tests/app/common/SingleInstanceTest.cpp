#include "app/common/SingleInstance.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using corvelian::SingleInstance;

namespace {

QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Another process of the application (tests/tools/instance_peer.cpp), with
// the test's own runtime and config folders.
class Peer {
public:
    Peer(const QString& socket, const QStringList& paths, const QString& workingFolder, const QString& home,
         const QString& config = QStringLiteral("config")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QLatin1Char('/') + config);
        process_.setProcessEnvironment(environment);
        process_.setWorkingDirectory(workingFolder);
        process_.setProgram(QStringLiteral(CORVELIAN_BIN_DIR "/instance_peer"));
        process_.setArguments(QStringList{socket} + paths);
        process_.start();
    }
    ~Peer() { kill(); }

    // The next line it prints (empty when it ends without one).
    QString line() {
        testsupport::waitUntil([&] { return process_.canReadLine() || process_.state() == QProcess::NotRunning; });
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Waits with the event loop running: the instance may be this process.
    int exitCode() {
        testsupport::waitUntil([&] { return process_.state() == QProcess::NotRunning; });
        return process_.state() == QProcess::NotRunning ? process_.exitCode() : -1;
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.kill();  // SIGKILL: nothing is cleaned up
        process_.waitForFinished();
    }

private:
    QProcess process_;
};

QString openLine(const QStringList& paths) {
    return QStringLiteral("open ") +
           QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact));
}

struct InstanceTest : ::testing::Test {
    InstanceTest() {
        std::filesystem::create_directories(dir / "runtime");
        std::filesystem::permissions(dir / "runtime", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(dir / "work");
    }
    testsupport::TempDir dir;
    QString socket = qpath(dir / "runtime" / "corvelian-test.socket");
    QString home = qpath(dir.path());
    QString work = qpath(dir / "work");
};

}  // namespace

// Two processes: the first listens, the second hands its files (made absolute
// in its own working folder) over and exits.
TEST_F(InstanceTest, ALaterProcessHandsItsFilesToTheRunningOne) {
    Peer first(socket, {}, work, home);
    ASSERT_EQ(first.line(), QStringLiteral("primary"));

    Peer second(socket, {QStringLiteral("a.qnf"), QStringLiteral("/data/b, \"c\".qnf")}, work, home);
    EXPECT_EQ(second.line(), QStringLiteral("handed-over"));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.line(), openLine({work + QStringLiteral("/a.qnf"), QStringLiteral("/data/b, \"c\".qnf")}));

    // Started without files: the running one is only asked to show itself.
    Peer third(socket, {}, work, home);
    EXPECT_EQ(third.line(), QStringLiteral("handed-over"));
    EXPECT_EQ(first.line(), openLine({}));
}

// The running instance was killed: its socket and lock file are still there,
// and the next process takes its place.
TEST_F(InstanceTest, TheSocketOfAKilledInstanceIsTakenOver) {
    Peer first(socket, {}, work, home);
    ASSERT_EQ(first.line(), QStringLiteral("primary"));
    first.kill();
    ASSERT_TRUE(QFileInfo::exists(socket));
    ASSERT_TRUE(QFileInfo::exists(socket + QStringLiteral(".lock")));

    Peer second(socket, {QStringLiteral("/d/x.qnf")}, work, home);
    EXPECT_EQ(second.line(), QStringLiteral("primary"));
    Peer third(socket, {QStringLiteral("/d/y.qnf")}, work, home);
    EXPECT_EQ(third.line(), QStringLiteral("handed-over"));
    EXPECT_EQ(second.line(), openLine({QStringLiteral("/d/y.qnf")}));
}

// The application's own socket: one instance per user and preferences, in the
// runtime folder, so a process with other preferences runs on its own.
TEST_F(InstanceTest, EachConfigFolderHasItsOwnInstance) {
    Peer first(QStringLiteral("-"), {}, work, home);
    ASSERT_EQ(first.line(), QStringLiteral("primary"));
    Peer other(QStringLiteral("-"), {}, work, home, QStringLiteral("other-config"));
    EXPECT_EQ(other.line(), QStringLiteral("primary"));
    Peer second(QStringLiteral("-"), {QStringLiteral("/d/a.qnf")}, work, home);
    EXPECT_EQ(second.line(), QStringLiteral("handed-over"));
    EXPECT_EQ(first.line(), openLine({QStringLiteral("/d/a.qnf")}));
    EXPECT_EQ(QDir(home + QStringLiteral("/runtime")).entryList({QStringLiteral("corvelian-*.socket")}, QDir::System).size(), 2);
}

TEST_F(InstanceTest, InThisProcessTheHandOverArrivesAsASignal) {
    SingleInstance instance(socket);
    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy requested(&instance, &SingleInstance::openRequested);
    Peer later(socket, {QStringLiteral("/d/z.qnf")}, work, home);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !requested.isEmpty(); }));
    EXPECT_EQ(later.exitCode(), 0);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.at(0).at(0).toStringList(), QStringList{QStringLiteral("/d/z.qnf")});
}

// What arrives on the socket is checked before anything is handed on.
TEST_F(InstanceTest, MessagesThatAreNoListOfFilesAreDropped) {
    SingleInstance instance(socket);
    ASSERT_EQ(instance.start({}), SingleInstance::Role::primary);
    QSignalSpy requested(&instance, &SingleInstance::openRequested);
    const struct {
        const char* name;
        QByteArray sent;
    } cases[] = {
        {"not JSON", "rm -rf /\n"},
        {"no object", "[\"/a.qnf\"]\n"},
        {"no list", "{\"open\": \"/a.qnf\"}\n"},
        {"not only texts", "{\"open\": [\"/a.qnf\", 3]}\n"},
        {"longer than a message may be", QByteArray(SingleInstance::kMessageLimit + 10, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket client;
        client.connectToServer(socket);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(c.sent);
        client.flush();
        // The instance closes the connection without an answer.
        EXPECT_TRUE(testsupport::waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(client.readAll(), QByteArray());
    }
    EXPECT_TRUE(requested.isEmpty());
}

TEST(HandOverMessage, OnlyAbsolutePathsAreTakenAsTheyAre) {
    const struct {
        const char* name;
        QByteArray line;
        std::optional<QStringList> paths;
    } cases[] = {
        {"as written", corvelian::handOverMessage({"/a.qnf", "/d/b \"q\"\n.qnf"}), QStringList{"/a.qnf", "/d/b \"q\"\n.qnf"}},
        {"none", corvelian::handOverMessage({}), QStringList{}},
        {"relative and resource paths dropped", R"({"open": ["a.qnf", "~/b.qnf", ":/c.qnf", "/$HOME/d.qnf"]})",
         QStringList{"/$HOME/d.qnf"}},
        {"not JSON", "open /a.qnf", std::nullopt},
        {"no list", R"({"open": null})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(corvelian::readHandOverMessage(c.line), c.paths);
    }
}

TEST(HandOverMessage, EachPreferencesFileHasItsOwnSocketInTheRuntimeFolder) {
    const QString a = SingleInstance::serverNameFor(QStringLiteral("/home/u/.config/corvelian.org/Corvelian.conf"));
    EXPECT_EQ(a, SingleInstance::serverNameFor(QStringLiteral("/home/u/.config/corvelian.org/Corvelian.conf")));
    EXPECT_NE(a, SingleInstance::serverNameFor(QStringLiteral("/tmp/test/config/corvelian.org/Corvelian.conf")));
    EXPECT_TRUE(a.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/')));
    EXPECT_LT(a.toLocal8Bit().size(), 108);  // fits a local socket's address in a usual runtime folder
}
