/*
 * Checks that unsaved work outlives the process: a changed document is written to a recovery
 * folder after a delay, its file goes when the document is saved or closed, and files left behind
 * are offered at the next start. DocumentRecovery follows the controller's sessions and decides
 * when to write, while RecoveryStore keeps the folder and its files. Writes end later than the
 * call that asks for them, so the tests wait for the writeEnded signal. An earlier process is
 * played by a store that goes out of scope and leaves its folder under the same root.
 */
#include "ShellTestSupport.h"

#include "app/documents/DocumentRecovery.h"
#include "app/documents/RecoveryStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>

using namespace corvelian;
using shelltest::AlertLog;
using shelltest::qpath;

namespace {

// Reads a file without going through the controller, so a check sees what is on disc and adds no
// session.
std::unique_ptr<CorvelianDocument> openFile(const QString& path) {
    return CorvelianDocument::open(path, PreferenceManager::shared());
}

// A recovery file is named after the document's id without braces, so untitled documents and files
// of the same name cannot collide. The store must be open for its folder to be known.
QString recoveryFileOf(const RecoveryStore& store, const DocumentSession& session) {
    return store.folder() + QLatin1Char('/') + session.document()->id().toString(QUuid::WithoutBraces) +
           QStringLiteral(".qnf");
}

// A document opened from a file, with recovery files under a folder of the test.
struct Recovering {
    explicit Recovering(int delayMilliseconds = DocumentRecovery::kDelayMilliseconds)
        : delay(delayMilliseconds) {
        shelltest::writeDocument(file, {shelltest::flightSimulation("one")});
        // The store is opened before the document, so there is a folder to write to by the time a
        // change can happen. The recovery member already exists then and sees the session from its
        // opening.
        store->open();
        session = shell.controller.open(qpath(file));
        if (session) shelltest::waitIdle(*session);
    }
    // Writes the waiting recovery files and waits until they are written.
    bool flush() {
        // The spy is attached before the flush so that the signal cannot be missed. Its second
        // argument tells whether the write succeeded, so a write that ended in failure gives
        // false.
        QSignalSpy ended(&recovery, &DocumentRecovery::writeEnded);
        recovery.flush();
        return shelltest::waitUntil([&] { return !ended.isEmpty(); }) && ended.takeFirst().at(1).toBool();
    }

    testsupport::TempDir dir;
    std::filesystem::path file = dir / "run.qnf";
    std::shared_ptr<RecoveryStore> store =
        std::make_shared<RecoveryStore>(qpath(dir / "recovery"));
    shelltest::Shell shell;
    // Stands before the recovery member, whose initialiser reads it.
    int delay;
    DocumentRecovery recovery{shell.controller, shell.dialogs, store, delay};
    DocumentSession* session = nullptr;
};

// A recovery folder left by a process that ended with an unsaved document;
// returns the recovery file.
std::filesystem::path leaveRecoveryFile(const QString& root, const Project& project, const RecoveryInfo& info) {
    // The local store ends with this function while its folder stays on disc, which is what a
    // process that stopped without saving leaves.
    RecoveryStore store(root);
    store.open();
    auto copy = project.copy();
    const QUuid document = QUuid::createUuid();
    store.write(document, store.ticket(document), info, CorvelianDocument::writeProject(*copy));
    return (store.folder() + QLatin1Char('/') + document.toString(QUuid::WithoutBraces) + QStringLiteral(".qnf"))
        .toStdString();
}

}  // namespace

TEST(Recovery, AnUnsavedDocumentIsWrittenAfterItsDelayAndGoesWhenSaved) {
    Recovering r;
    ASSERT_NE(r.session, nullptr);
    EXPECT_FALSE(r.recovery.isWaiting(*r.session));
    r.session->project().modifyGeometry([](InstrumentGeometry& g) { g.zPlanePosition = 3; });
    // The change only starts the wait; nothing is on disc until the delay has passed or a flush
    // cuts it short.
    EXPECT_TRUE(r.recovery.isWaiting(*r.session));
    EXPECT_FALSE(QFile::exists(recoveryFileOf(*r.store, *r.session)));

    ASSERT_TRUE(r.flush());
    const QString recovered = recoveryFileOf(*r.store, *r.session);
    ASSERT_TRUE(QFile::exists(recovered));
    EXPECT_EQ(openFile(recovered)->project().geometry().zPlanePosition, 3.0f);
    // The document itself is as it was: modified, in its own file.
    EXPECT_TRUE(r.session->isModified());
    EXPECT_EQ(openFile(qpath(r.file))->project().geometry().zPlanePosition, 0.0f);

    // Once the document's own file holds the changes, the recovery file has no more use and would
    // wrongly be offered at the next start.
    ASSERT_TRUE(r.shell.controller.save(*r.session));
    EXPECT_FALSE(QFile::exists(recovered));
    EXPECT_FALSE(r.recovery.isWaiting(*r.session));
}

TEST(Recovery, WorkChangedWithoutPauseIsStillWrittenAfterTheDelay) {
    // A scientist who changes something every few seconds never pauses as long
    // as the delay: the work goes on being kept all the same.
    Recovering r(300);
    ASSERT_NE(r.session, nullptr);
    QSignalSpy ended(&r.recovery, &DocumentRecovery::writeEnded);
    float position = 0;
    QTimer editing;
    editing.setInterval(20);
    QObject::connect(&editing, &QTimer::timeout, [&] {
        position += 1;
        r.session->project().modifyGeometry([&](InstrumentGeometry& g) { g.zPlanePosition = position; });
    });
    editing.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !ended.isEmpty(); }));
    editing.stop();
    EXPECT_TRUE(ended.takeFirst().at(1).toBool());
    const float kept = openFile(recoveryFileOf(*r.store, *r.session))->project().geometry().zPlanePosition;
    // Editing may go on between the writing and the stop, so the file can lag behind the last
    // position but must hold at least the first edit.
    EXPECT_GE(kept, 1.0f);
    EXPECT_LE(kept, position);
}

TEST(Recovery, ClosingWithoutSavingRemovesTheFileEvenWhileItIsBeingWritten) {
    for (const bool writtenFirst : {true, false}) {
        SCOPED_TRACE(writtenFirst ? "written before the close" : "write asked for just before the close");
        Recovering r;
        ASSERT_NE(r.session, nullptr);
        r.session->project().modifyGeometry([](InstrumentGeometry& g) { g.zPlanePosition = 3; });
        if (writtenFirst) {
            ASSERT_TRUE(r.flush());
        } else {
            r.recovery.flush();  // queued on the document, not yet run
        }
        // Worked out before the close, because it needs the session's document.
        const QString recovered = recoveryFileOf(*r.store, *r.session);
        r.shell.dialogs.saveChangesAnswers.push_back(SaveChangesAnswer::dontSave);
        ASSERT_TRUE(r.shell.controller.close(*r.session));
        // Gives a write still in the queue its chance to run, so the test would catch one that
        // brings the file back after the close.
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(recovered));
        EXPECT_TRUE(QDir(r.store->folder()).entryList(QDir::Files).isEmpty());
    }
}

TEST(Recovery, LeftoversAreOfferedRecoveredAsModifiedOrDiscarded) {
    testsupport::TempDir dir;
    const QString root = qpath(dir / "recovery");
    shelltest::writeDocument(dir / "run.qnf", {shelltest::flightSimulation("one")}, QStringLiteral("Run"));
    {
        auto edited = openFile(qpath(dir / "run.qnf"));
        edited->project().modifyGeometry([](InstrumentGeometry& g) { g.zPlanePosition = 7; });
        // This leftover names the file it came from, the next one has an empty path because its
        // document was never saved.
        const auto first = leaveRecoveryFile(root, edited->project(), {"run", qpath(dir / "run.qnf")});
        const auto second =
            leaveRecoveryFile(root, CorvelianDocument(PreferenceManager::shared()).project(), {"Untitled 3", {}});
        // Offered in the order they were written.
        std::filesystem::last_write_time(second, std::filesystem::last_write_time(first) + std::chrono::seconds(5));
    }

    shelltest::Shell shell;
    auto store = std::make_shared<RecoveryStore>(root);
    ASSERT_TRUE(store->open());
    DocumentRecovery recovery(shell.controller, shell.dialogs, store);
    // The answers are used in the order of the questions: run is recovered and Untitled 3 is
    // discarded.
    shell.dialogs.recoveryAnswers = {RecoveryAnswer::recover, RecoveryAnswer::discard};
    recovery.offerLeftovers(nullptr);
    EXPECT_EQ(shell.dialogs.recoveryQuestions, (std::vector<QString>{"run", "Untitled 3"}));

    ASSERT_EQ(shell.controller.sessions().size(), 1u);
    DocumentSession& session = *shell.controller.sessions().front();
    EXPECT_EQ(session.displayName(), QStringLiteral("run"));
    // The recovered document takes over the original's path while its contents come from the
    // recovery file. It is marked as modified because the original does not have the 7 yet.
    EXPECT_EQ(session.filePath(), qpath(dir / "run.qnf"));
    EXPECT_TRUE(session.isModified());
    EXPECT_EQ(session.project().geometry().zPlanePosition, 7.0f);
    EXPECT_EQ(session.project().projectName, QStringLiteral("Run"));

    // The recovered document is kept as this process's; the discarded one is gone.
    EXPECT_TRUE(store->holds(session.document()->id()));
    // Only this process's folder is left: both leftover folders are gone, the recovered one
    // included.
    EXPECT_EQ(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(QDir(store->folder()).entryList({QStringLiteral("*.qnf")}, QDir::Files).size(), 1);

    // Nothing is offered twice, and nothing else opens at start.
    shell.controller.openAtLaunch({}, {});
    EXPECT_EQ(shell.controller.sessions().size(), 1u);
    RecoveryStore later(root);
    ASSERT_TRUE(later.open());
    // The first store is still in use and holds a file, yet a second store on the same root must
    // not claim its folder as a leftover.
    EXPECT_TRUE(later.claimLeftovers().empty());

    // Saving writes the original's file and ends the recovery file.
    ASSERT_TRUE(shell.controller.save(session));
    EXPECT_EQ(openFile(qpath(dir / "run.qnf"))->project().geometry().zPlanePosition, 7.0f);
    EXPECT_FALSE(store->holds(session.document()->id()));
}

TEST(Recovery, ALeftoverThatCannotBeReadIsReportedAndDeleted) {
    testsupport::TempDir dir;
    const QString root = qpath(dir / "recovery");
    QString leftover;
    {
        RecoveryStore store(root);
        ASSERT_TRUE(store.open());
        const QUuid document = QUuid::createUuid();
        const std::string bytes = "not a project";
        store.write(document, store.ticket(document), {"broken", {}},
                    {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
        // Noted while the store exists, so that the folder can be looked for after the store has
        // gone.
        leftover = store.folder();
    }
    shelltest::Shell shell;
    AlertLog log(shell.appModel);
    auto store = std::make_shared<RecoveryStore>(root);
    ASSERT_TRUE(store->open());
    DocumentRecovery recovery(shell.controller, shell.dialogs, store);
    shell.dialogs.recoveryAnswers = {RecoveryAnswer::recover};
    recovery.offerLeftovers(nullptr);

    // The question comes before the file is read as a project, so the failure shows only after the
    // answer, as an alert and without a session.
    EXPECT_EQ(shell.dialogs.recoveryQuestions, std::vector<QString>{"broken"});
    EXPECT_TRUE(shell.controller.sessions().empty());
    ASSERT_EQ(log.alerts.size(), 1u);
    EXPECT_EQ(log.alerts[0].title, QStringLiteral("The unsaved changes of \u201Cbroken\u201D could not be recovered."));
    // Deleted in spite of the failure, or the same unreadable file would be offered at every
    // start.
    EXPECT_FALSE(QFileInfo::exists(leftover));
}
