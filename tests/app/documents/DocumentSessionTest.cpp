/*
 * Drives a DocumentSession through its calls and checks what its project, request queue,
 * navigation model and application model hold afterwards. A test either builds a MemorySession,
 * whose set-up is over before the test body starts, or opens a temporary file through the shell's
 * controller when loading itself matters. Recorders are connected to signals before the gesture
 * under test, because a signal sent earlier is lost to them. Sessions work asynchronously, so
 * results are read only after a future has finished, the queue is idle or a polled condition
 * holds. Where timing decides the outcome, a helper holds the ions or the queue so that the
 * interesting moment lasts until the test lets go.
 */
#include "ShellTestSupport.h"

#include "app/analysis/SimulationAnalysis.h"
#include "app/documents/NavigationModel.h"
#include "app/documents/QuorsetImportCommand.h"
#include "support/AppLogCapture.h"
#include "support/HeldRequest.h"

#include <QSignalSpy>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

using namespace corvelian;
using shelltest::qpath;

namespace {

// What the document's queue did, in order: "+name" started, "-name" finished, "xname" dropped.
struct QueueLog {
    // The lambdas write through this, so the log has to stay at its address while the model sends
    // signals. A log made after set-up starts empty and shows only what the test itself causes.
    explicit QueueLog(DataModel& model) {
        QObject::connect(&model, &DataModel::requestStarted, [this](const char* n) { events.push_back(std::string("+") + n); });
        QObject::connect(&model, &DataModel::requestFinished, [this](const char* n) { events.push_back(std::string("-") + n); });
        QObject::connect(&model, &DataModel::requestDropped, [this](const char* n) { events.push_back(std::string("x") + n); });
    }
    std::vector<std::string> events;
};

// A session of a document that exists only in memory, its set-up done.
struct MemorySession {
    // Geometry and simulations go into the project before the session exists, so appear() sets up
    // with the final content. The constructor returns only after waiting for the set-up and then
    // for the queue, which lets a test take its "before" values straight away without catching
    // set-up work in them.
    explicit MemorySession(std::vector<std::shared_ptr<Simulation>> simulations) {
        const auto set = shelltest::flights();
        document->project().modifyGeometry([&](InstrumentGeometry& g) {
            g.target = set.target;
            g.ionSensor = set.sensor;
        });
        document->project().setSimulations(simulations);
        session = std::make_unique<DocumentSession>(document, shell.appModel, QString(), QStringLiteral("Untitled"));
        session->appear();
        shelltest::waitFor(session->setUpFinished());
        shelltest::waitIdle(*session);
    }
    // The order of the members matters: the document is built from the shell's preferences and the
    // session from both, so the shell comes first. Destruction runs the other way, session before
    // document before shell.
    shelltest::Shell shell;
    std::shared_ptr<CorvelianDocument> document = std::make_shared<CorvelianDocument>(shell.preferences);
    std::unique_ptr<DocumentSession> session;
};

}  // namespace

// The window and its tab name the document; the tab marks a change with "*",
// the window leaves its mark to the place "[*]" holds for it; the status
// line names the document while it is written.
TEST(DocumentSession, TheWindowAndTabTitlesNameTheDocumentAndTheTabMarksAChange) {
    // The modified flag shows in the tab column only: "Untitled 2" becomes "Untitled 2*" there,
    // while the window text carries the same literal "[*]" for a changed and an unchanged
    // document. Qt swaps that placeholder for the platform's mark when the title is set on a
    // window.
    const struct {
        const char* name;
        bool modified;
        const char* tab;
        const char* window;
        const char* saving;
    } cases[] = {
        {"Untitled", false, "Untitled", "Untitled[*] \u2014 Corvelian", "Saving \u201CUntitled\u201D\u2026"},
        {"Untitled 2", true, "Untitled 2*", "Untitled 2[*] \u2014 Corvelian", "Saving \u201CUntitled 2\u201D\u2026"},
        {"run 7", true, "run 7*", "run 7[*] \u2014 Corvelian", "Saving \u201Crun 7\u201D\u2026"}};
    for (const auto& c : cases) {
        shelltest::Shell shell;
        // The titles need only the name and the modified mark, so the session is never made to
        // appear and no set-up has to be awaited.
        DocumentSession session(std::make_shared<CorvelianDocument>(shell.preferences), shell.appModel, QString(),
                                QString::fromUtf8(c.name));
        if (c.modified) session.markModified();
        EXPECT_EQ(session.tabTitle(), QString::fromUtf8(c.tab)) << c.name;
        EXPECT_EQ(session.windowTitle(), QString::fromUtf8(c.window)) << c.name;
        EXPECT_EQ(session.savingMessage(), QString::fromUtf8(c.saving)) << c.name;
    }
}

TEST(DocumentSession, AppearingRegistersSelectsTheFirstSimulationAndSetsUp) {
    // The capture has to start before the session is made, because the first message checked below
    // is written while the session appears.
    testsupport::AppLogCapture log(ReportingLevel::debug);
    const auto first = shelltest::flightSimulation("first");
    MemorySession m({first, shelltest::flightSimulation("second")});
    EXPECT_EQ(m.shell.appModel.currentDocument(), m.document);
    EXPECT_EQ(m.shell.appModel.documents().count(m.document->id()), 1u);
    // Nothing has been chosen by hand, so this plot comes from the set-up alone: the first
    // simulation, in the mass line category.
    EXPECT_EQ(m.session->navigationModel().plot(), PlotFactory::massLine(first->id));
    const IonArray ions = first->ions();
    bool weighted = false;  // the fixture's weights are all 1
    // One weight other than 1 is enough to show that the set-up has weighted the ions, since the
    // fixture delivers them all with 1. The exact values are not this test's concern.
    for (std::size_t i = 0; i < ions.size(); ++i) weighted = weighted || ions[i].weight() != 1.0f;
    EXPECT_TRUE(weighted);
    // Weighting the ions during set-up must not count as a change by the user.
    EXPECT_FALSE(m.session->isModified());
    const std::string id = uuidText(m.document->id());
    // at(0) asks for the first message of the channel, so anything logged there earlier during
    // set-up would fail the test.
    EXPECT_EQ(log.texts(LogChannel::ContentView).at(0), "body:46 current document: (" + id + ") Untitled");

    m.session->becameKey();
    EXPECT_EQ(log.texts(LogChannel::ContentView).back(), "body:66 Untitled became key");
}

TEST(DocumentSession, AProjectWithoutSimulationsSelectsNothingAndFinishes) {
    // With no ions to work on, the set-up future must still finish; otherwise everything that
    // waits for it would hang on an empty project.
    MemorySession m({});
    EXPECT_EQ(m.session->navigationModel().plot(), PlotFactory::empty());
    EXPECT_TRUE(m.session->setUpFinished().isFinished());
}

TEST(DocumentSession, AnEditsReactionsRunOneAfterTheOtherTargetSensorReload) {
    MemorySession m({shelltest::flightSimulation("a"), shelltest::flightSimulation("b")});
    // Made after the set-up, so the requests of the set-up are not in the expected list.
    QueueLog queue(m.session->dataModel());
    int plots = 0;
    QObject::connect(&m.session->navigationModel(), &NavigationModel::updatePlot, [&] { ++plots; });

    // The edits are made on a copy and taken over with one reinit, so target, sensor and energy
    // distribution change together. That is what makes their reactions meet in the queue, where
    // their order can be checked.
    auto edited = m.session->project().copy();
    edited->modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0.1f, 0}, 15);
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 2, 0}, {-1, 0, 0}, 15);
    });
    edited->setEnergyDistribution(EnergyDistribution::beam(1));
    m.session->project().reinit(*edited);
    // The save serves as an end marker: it is queued behind the reactions, so "-save" shows that
    // they are through. The directory "gone" does not exist, so nothing is written and the
    // document stays modified.
    m.session->save(qpath(testsupport::TempDir().path() / "gone" / "x.qnf"));  // queued last, fails harmlessly
    // Idle alone could be seen before the first reaction has started, so the wait also asks for a
    // minimum of events.
    ASSERT_TRUE(shelltest::waitUntil([&] { return queue.events.size() >= 8 && m.session->dataModel().isIdle(); }));
    // The dropped reweigh has neither a "+" nor a "-" entry, which means it never started. After
    // it each "+" is followed directly by its own "-", so no two requests overlap: target first,
    // then sensor, then the reload, then the save.
    EXPECT_EQ(queue.events, (std::vector<std::string>{"xreweigh", "+prepare", "-prepare", "+reanalyze", "-reanalyze",
                                                      "+setProject", "-setProject", "+save", "-save"}));
    EXPECT_EQ(m.session->dataModel().fittedTarget(), edited->geometry().target);
    // A lower bound, because the test fixes the order of the requests and not the exact number of
    // plots they cause.
    EXPECT_GE(plots, 3);
    EXPECT_TRUE(m.session->isModified());
}

TEST(DocumentSession, ATargetThatFailsForTheSecondOfThreeChangesNoSimulation) {
    auto broken = shelltest::flights().ions;
    std::int64_t brokenID = 0;
    // The first ion with a positive launch energy gets an infinite velocity component, which makes
    // the new target's calculation fail for it. Its ID is kept because the alert has to name
    // exactly this ion.
    for (std::size_t i = 0; i < broken.size(); ++i) {
        if (broken.columns().launchEnergy[i] > 0) {
            broken.mutableColumns().launchVelocity.component[1][i] = std::numeric_limits<float>::infinity();
            brokenID = broken.columns().id[i];
            break;
        }
    }
    // The broken simulation stands in the middle on purpose: "a" comes before the failure and "c"
    // after it, so the test covers both a simulation that could already have been changed and one
    // not yet reached.
    const std::vector<std::shared_ptr<Simulation>> simulations = {
        shelltest::flightSimulation("a"), analysistest::simulationOf(broken, 1, 5, 5), shelltest::flightSimulation("c")};
    MemorySession m(simulations);
    std::vector<std::vector<std::uint8_t>> before;
    // The bytes are taken after the set-up, because the set-up changes the weights and earlier
    // bytes would differ for that reason alone.
    for (const auto& s : simulations) before.push_back(shelltest::ionBytes(*s));
    const DiskElectrode original = m.session->project().geometry().target;
    int plots = 0;
    QObject::connect(&m.session->navigationModel(), &NavigationModel::updatePlot, [&] { ++plots; });

    m.session->project().modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {0, 0, 1}, 15);
    });
    // The signal is sent by hand, after the geometry already holds the new target.
    emit m.session->project().targetDefinitionDidChange();
    // The alert is awaited first and the idle queue second, so that no work is still under way
    // when the ions are compared.
    ASSERT_TRUE(shelltest::waitUntil([&] { return m.shell.appModel.alert().has_value(); }));
    ASSERT_TRUE(shelltest::waitIdle(*m.session));

    EXPECT_EQ(m.shell.appModel.alert()->title, "Failed to update ions' launch parameters");
    EXPECT_TRUE(m.shell.appModel.alert()->message->endsWith("Ion ID " + QString::number(brokenID)))
        << m.shell.appModel.alert()->message->toStdString();
    // All or nothing: byte for byte, even the simulations whose own ions are fine must be as they
    // were before the attempt.
    for (std::size_t i = 0; i < simulations.size(); ++i)
        EXPECT_EQ(shelltest::ionBytes(*simulations[i]), before[i]) << "simulation " << i;
    // The target goes back to the one the ions still fit, so geometry and launch parameters stay
    // consistent. No plot is sent either, since nothing it would show has changed.
    EXPECT_EQ(m.session->project().geometry().target, original);
    EXPECT_EQ(plots, 0);
}

TEST(DocumentSession, UnpackingLastsUntilTheLastSimulationIsUnpacked) {
    testsupport::TempDir dir;
    shelltest::writeDocument(dir / "three.qnf", {shelltest::flightSimulation("a"), shelltest::flightSimulation("b"),
                                                 shelltest::flightSimulation("c")});
    shelltest::Shell shell;
    std::mutex lock;
    std::vector<std::pair<bool, int>> seen;  // each value sent, with the simulations unpacked by then
    // The listener is attached inside sessionOpened because open() returns too late for it: the
    // first value sent, true, could be gone by then.
    QObject::connect(&shell.controller, &DocumentController::sessionOpened, [&](DocumentSession* session) {
        Project* project = &session->project();
        // With a direct connection the lambda runs in the thread that sends the signal, at the
        // moment of sending. A queued one would count the simulations later, when more of them
        // might be unpacked, and the check on the last value would prove nothing. It is also why
        // the list needs a lock.
        QObject::connect(
            project, &Project::isUnpackingChanged, project,
            [&, project](bool value) {
                int unpacked = 0;
                // A simulation counts as unpacked once it reports ions; the three written to the
                // file all have some.
                for (const auto& s : project->simulations()) unpacked += s->numberOfIons() > 0 ? 1 : 0;
                std::lock_guard guard(lock);
                seen.emplace_back(value, unpacked);
            },
            Qt::DirectConnection);
    });
    DocumentSession* session = shell.controller.open(qpath(dir / "three.qnf"));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(shelltest::waitFor(session->setUpFinished()));
    std::lock_guard guard(lock);
    // Exactly two values for three simulations: one true at the start and one false at the end. A
    // flag that was set and cleared for each simulation would give six.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].first);
    EXPECT_FALSE(seen[1].first);
    // At the moment false was sent, all three already had their ions, so a listener may read them
    // as soon as it hears the signal.
    EXPECT_EQ(seen[1].second, 3);
    EXPECT_FALSE(session->project().isUnpacking());
}

TEST(DocumentSession, SimulationsThatCannotBeReadAreNamedInOneAlertAndKeepTheirBytes) {
    testsupport::TempDir dir;
    // Five bytes that are a valid stream for neither zlib nor LZMA, so unpacking fails with either
    // method.
    const std::vector<std::uint8_t> garbage{1, 2, 3, 4, 5};
    // Builds a simulation with no ions whose packed data is the garbage, labelled with the given
    // method. The method decides which unpacker meets the bytes and so which cause the alert
    // reports.
    const auto damaged = [&](const char* title, platform::Compression method) {
        SimulationParameters p;
        p.title = title;
        return std::make_shared<Simulation>(p, IonArray(), method, SharedBytes(garbage));
    };
    // The intact simulation stands between the damaged ones, so a reader that gave up at the first
    // failure would leave it without ions.
    shelltest::writeDocument(dir / "damaged.qnf", {damaged("first damaged", platform::Compression::zlib),
                                                   shelltest::flightSimulation("intact"),
                                                   damaged("second damaged", platform::Compression::lzma)});
    shelltest::Shell shell;
    int alerts = 0;
    // The signal may also announce that an alert has gone, so only changes that leave one standing
    // are counted.
    QObject::connect(&shell.appModel, &CorvelianAppModel::alertChanged,
                     [&] { alerts += shell.appModel.alert() ? 1 : 0; });
    DocumentSession* session = shell.controller.open(qpath(dir / "damaged.qnf"));
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(shelltest::waitFor(session->setUpFinished()));

    // Two failures, one alert: the causes are gathered and shown together instead of one message
    // replacing the other.
    EXPECT_EQ(alerts, 1);
    ASSERT_TRUE(shell.appModel.alert());
    EXPECT_EQ(shell.appModel.alert()->title, "Failed to read simulations' ions");
    const QString message = shell.appModel.alert()->message.value_or(QString());
    // The count covers the two that failed, not the three in the file, and the document is named
    // by its file name without the extension.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("The ions of 2 simulations of \u201cdamaged\u201d could not be read.")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\u201cfirst damaged\u201d: zlib stream is damaged")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("\u201csecond damaged\u201d: LZMA stream is damaged")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("intact")));
    // Damage next to it costs the intact simulation nothing: it has all the ions of the fixture.
    EXPECT_EQ(session->project().simulations()[1]->numberOfIons(), shelltest::flights().ions.size());

    // A save keeps the bytes of the simulations that could not be read.
    const QString saved = qpath(dir / "saved.qnf");
    ASSERT_TRUE(shelltest::waitFor(session->save(saved)));
    const auto reread = CorvelianDocument::open(saved, PreferenceManager::shared());
    // Compared in a freshly opened document, so the bytes have really gone through the file.
    // Writing the empty ion list instead would have destroyed data that another program might
    // still recover.
    EXPECT_TRUE(reread->project().simulations()[0]->compressedData() == garbage);
    EXPECT_TRUE(reread->project().simulations()[2]->compressedData() == garbage);
}

TEST(DocumentSession, AClosedDocumentIsLetGo) {
    testsupport::TempDir dir;
    shelltest::writeDocument(dir / "one.qnf", {shelltest::flightSimulation("a")});
    shelltest::Shell shell;
    DocumentSession* session = shell.controller.open(qpath(dir / "one.qnf"));
    ASSERT_NE(session, nullptr);
    // Weak pointers, since a shared one held by the test would itself keep the objects alive and
    // hide a leak.
    std::weak_ptr<CorvelianDocument> document = session->document();
    std::weak_ptr<Project> project = session->document()->sharedProject();
    std::weak_ptr<Simulation> simulation = session->project().simulations()[0];
    // Closed while its set-up may still run.
    ASSERT_TRUE(shell.controller.close(*session));
    // Gives events already posted to this thread a chance to run, since one of them may still hold
    // a reference to the document.
    QCoreApplication::processEvents();
    EXPECT_TRUE(document.expired());
    EXPECT_TRUE(project.expired());
    EXPECT_TRUE(simulation.expired());
    // The application model has to let go too: both the current and the last added document are
    // empty after the only one is closed.
    EXPECT_EQ(shell.appModel.currentDocument(), nullptr);
    EXPECT_EQ(shell.appModel.lastAddedDocument(), nullptr);
}

TEST(DocumentSession, AQuorsetProjectGoesIntoASecondDocumentWithItsOwnId) {
    testsupport::TempDir dir;
    // A description item (tag 105) and nothing else.
    testsupport::writeFile(dir / "good.dat", std::vector<std::uint8_t>{0x00, 0x69, 0x00, 0x03, 'a', 'b', 'c'});
    // A tag the import does not know.
    testsupport::writeFile(dir / "bad.dat", std::vector<std::uint8_t>{0x27, 0x0F});
    shelltest::Shell shell;
    DocumentSession& first = shell.controller.newDocument();
    // The id is noted when the session opens and compared after the import, which shows that the
    // import fills the new document without giving its project another id.
    std::map<DocumentSession*, QUuid> madeWith;  // each new document's project id
    QObject::connect(&shell.controller, &DocumentController::sessionOpened,
                     [&](DocumentSession* s) { madeWith[s] = s->project().id; });

    // No answer has been given to the dialogs yet, so the file panel returns nothing and the
    // command ends without a new document.
    importQuorsetCommand(shell.appModel, shell.preferences, shell.dialogs, nullptr);  // cancelled
    shell.dialogs.openAnswers = {qpath(dir / "bad.dat")};
    importQuorsetCommand(shell.appModel, shell.preferences, shell.dialogs, nullptr);
    ASSERT_TRUE(shell.appModel.alert());
    EXPECT_EQ(shell.appModel.alert()->title, "Failed to import Quorset project");
    // The failed import leaves no empty second document behind; the count is still the one made
    // above.
    EXPECT_EQ(shell.controller.sessions().size(), 1u);
    // A pipe chosen in the panel is refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
    shell.dialogs.openAnswers = {qpath(dir / "pipe.dat")};
    importQuorsetCommand(shell.appModel, shell.preferences, shell.dialogs, nullptr);
    ASSERT_TRUE(shell.appModel.alert());
    EXPECT_EQ(shell.appModel.alert()->message.value_or(""),
              "The file \"pipe.dat\" couldn't be opened: it is no regular file");
    EXPECT_EQ(shell.controller.sessions().size(), 1u);

    shell.dialogs.openAnswers = {qpath(dir / "good.dat")};
    importQuorsetCommand(shell.appModel, shell.preferences, shell.dialogs, nullptr);
    ASSERT_EQ(shell.controller.sessions().size(), 2u);
    DocumentSession* second = shell.controller.sessions()[1];
    EXPECT_EQ(second->displayName(), "Untitled 2");
    // "abc" is the text stored in good.dat, so the content has arrived in the second document. The
    // checks on the first one below show that it was neither filled nor marked.
    EXPECT_EQ(second->project().projectDescription, "abc");
    EXPECT_EQ(second->project().id, madeWith.at(second));
    EXPECT_TRUE(second->isModified());
    EXPECT_EQ(first.project().projectDescription, "");
    EXPECT_FALSE(first.isModified());
    // The new document may still have work in its queue; it is finished before the shell and the
    // temporary files go.
    ASSERT_TRUE(shelltest::waitIdle(*second));
}

namespace {

// Copies the values out, so that a list taken before a change can be compared with one taken after
// it. The ions are fetched once, so all values come from the same state.
std::vector<float> jacobiansOf(const Simulation& simulation) {
    const IonArray ions = simulation.ions();
    std::vector<float> values;
    for (std::size_t i = 0; i < ions.size(); ++i) values.push_back(ions[i].jacobian());
    return values;
}

// Works like jacobiansOf, for the weights.
std::vector<float> weightsOf(const Simulation& simulation) {
    const IonArray ions = simulation.ions();
    std::vector<float> values;
    for (std::size_t i = 0; i < ions.size(); ++i) values.push_back(ions[i].weight());
    return values;
}

// Keeps the simulation's ions locked (as a change of them does) until
// released, so work that changes them waits there.
class IonsHeld {
public:
    // Starts a thread that enters modifyIons and stays in its callback, then waits until that
    // callback has been reached. When the constructor returns the ions are certainly locked;
    // without the wait, work started next could get to them first.
    explicit IonsHeld(Simulation& simulation)
        : thread_([this, &simulation] {
              simulation.modifyIons([this](IonArray&) {
                  std::unique_lock hold(lock_);
                  entered_ = true;
                  changed_.notify_all();
                  // Waiting gives lock_ back, so the constructor and release() can take it while
                  // this thread sleeps with the ions still held. The predicate keeps a spurious
                  // wake-up from ending the hold early.
                  changed_.wait(hold, [this] { return released_; });
              });
          }) {
        std::unique_lock hold(lock_);
        // The thread may have entered before this line is reached; the predicate is checked first,
        // so a notification already sent is not missed.
        changed_.wait(hold, [this] { return entered_; });
    }
    // A failed assertion leaves the test early, and the destructor then still frees the ions and
    // joins the thread. Destroying a thread that is still joinable would end the program.
    ~IonsHeld() { release(); }
    // May be called more than once: the flag simply stays set and joinable() is false after the
    // first join. When it returns, the thread has left modifyIons and the ions are free.
    void release() {
        {
            // The flag is set under the lock so that the thread cannot check it, find it false and
            // fall asleep between the change and the notification.
            const std::lock_guard hold(lock_);
            released_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    // Declared last because the thread starts in the initializer list and uses the mutex, the
    // condition and both flags at once. Members are built in the order of declaration, so these
    // have to come before it.
    std::thread thread_;
};

}  // namespace

// Remove Duplicates and new grid steps of a simulation whose ions are held
// while the work runs: left to run, the ions (or their weights) change; with
// the document closed meanwhile, the close returns at once, the work stops at
// its next look at the stop and leaves the simulation as it was.
TEST(DocumentSession, ClosingDuringRemoveDuplicatesOrNewGridStepsReturnsAtOnceAndTheWorkStops) {
    // The request name is the one the data model reports when the work runs; the gesture is the
    // session call that queues it.
    struct Case {
        const char* name;
        const char* request;
        std::function<void(DocumentSession&, Simulation&)> gesture;
    };
    const Case cases[] = {
        {"Remove Duplicates", "removeDuplicates",
         [](DocumentSession& session, Simulation& s) { session.removeDuplicates(s.id); }},
        {"new grid steps", "updateGridSteps",
         [](DocumentSession& session, Simulation& s) {
             const std::unique_ptr<Simulation> edited = s.editCopy();
             edited->setTitle(s.title());
             // The azimuth step is what makes this edit recompute; the title is set to the stored
             // one so that applying the edit does not change it.
             edited->setAzimuthStep(45);
             session.applySimulationEdit(*edited);
         }},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        for (const bool closed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closed ? ", closed" : ", left to run"));
            waitForLeftWork();  // nothing of an earlier test still running
            const auto stored = shelltest::importedFlights(dir / "flights.dat", QStringLiteral("Flights"));
            MemorySession m({stored});
            const std::int64_t ions = stored->numberOfIons();
            const std::vector<float> weights = weightsOf(*stored);
            // Set by the direct connection below in whichever thread sends the signal and read by
            // this one, hence atomic. Once true it stays true, so a later request with another
            // name cannot clear it.
            std::atomic<bool> working = false;
            QObject::connect(
                &m.session->dataModel(), &DataModel::requestWorking, &m.session->dataModel(),
                [&](const char* name) { working = working || std::string(name) == c.request; },
                Qt::DirectConnection);
            {
                // The ions are held before the gesture, so the work cannot finish before the
                // document is closed. The end of this block lets them go, in both variants.
                IonsHeld held(*stored);
                c.gesture(*m.session, *stored);
                // Closing must hit work that is already running. Without this wait the request
                // might still be queued, and the test would only show that a waiting request is
                // discarded.
                ASSERT_TRUE(testsupport::waitUntil([&] { return working.load(); }));
                if (closed) {
                    // The ions are freed only after this line, so a close that waited for the work
                    // would never return.
                    m.session.reset();
                    // The close did not wait for the work, which waits for the ions.
                    EXPECT_EQ(leftWorkCount(), 1);
                }
            }
            if (closed) {
                // The ions are free again, so the work left behind can go on, notice the stop and
                // end. Comparing before that would prove nothing.
                waitForLeftWork();
                // Delivers whatever the work has posted to this thread, so that a late result
                // would show up in the comparison below.
                QCoreApplication::sendPostedEvents();
                EXPECT_EQ(stored->numberOfIons(), ions);
                EXPECT_EQ(weightsOf(*stored), weights);
            } else {
                ASSERT_TRUE(shelltest::waitIdle(*m.session));
                // Either difference will do, since the two gestures act on different things: one
                // takes ions away, the other changes weights. This variant shows that the gesture
                // has an effect at all, without which the unchanged result after a close would
                // mean little.
                EXPECT_TRUE(stored->numberOfIons() != ions || weightsOf(*stored) != weights);
            }
        }
    }
}

// The simulation dialog's edit: the fields copied, the document marked, the
// plot reloaded once; new grid steps recompute the Jacobians (and weights) in
// queue order before that reload.
TEST(DocumentSession, ASimulationEditReloadsThePlotAndNewStepsRecomputeTheJacobiansFirst) {
    // newSteps tells the two kinds of edit apart: those that only copy a field and those that also
    // make the Jacobians out of date.
    struct Case {
        const char* name;
        std::function<void(Simulation&)> edit;
        bool newSteps;
    };
    const Case cases[] = {
        {"title", [](Simulation& s) { s.setTitle(QStringLiteral("Edited")); }, false},
        {"voltage", [](Simulation& s) { s.setAccelerationVoltage(3000); }, false},
        {"azimuth step", [](Simulation& s) { s.setAzimuthStep(10); }, true},
        {"energy step", [](Simulation& s) { s.setEnergyStep(2); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto stored = shelltest::flightSimulation("Flights");
        MemorySession m({stored});
        QueueLog queue(m.session->dataModel());
        const std::vector<float> before = jacobiansOf(*stored);
        std::vector<std::vector<float>> atReload;
        // Takes the Jacobians at the moment the plot is told to reload. If the reload came before
        // the recomputation, this snapshot would hold the old values and differ from the final
        // ones.
        QObject::connect(&m.session->navigationModel(), &NavigationModel::reloadPlot,
                         [&] { atReload.push_back(jacobiansOf(*stored)); });
        // The edit is prepared on a copy, as the dialog does it, so the stored simulation keeps
        // its old values until applySimulationEdit.
        const std::unique_ptr<Simulation> edited = stored->editCopy();
        edited->setTitle(stored->title());
        c.edit(*edited);

        m.session->applySimulationEdit(*edited);
        ASSERT_TRUE(shelltest::waitIdle(*m.session));
        // The queue may be idle while signals to this thread are still waiting; they run here,
        // before the reloads are counted.
        QCoreApplication::processEvents();
        EXPECT_EQ(stored->title(), edited->title());
        EXPECT_EQ(stored->accelerationVoltage(), edited->accelerationVoltage());
        EXPECT_EQ(stored->azimuthStep(), edited->azimuthStep());
        EXPECT_EQ(stored->energyStep(), edited->energyStep());
        EXPECT_TRUE(m.session->isModified());
        // One reload for each edit, with or without recomputation. Two would draw the plot twice,
        // the first time perhaps with old Jacobians.
        ASSERT_EQ(atReload.size(), 1u);
        EXPECT_EQ(atReload[0], jacobiansOf(*stored));  // what the reload finds is final
        // An equality of two conditions: the Jacobians must change for new steps and must not
        // change for the title or the voltage.
        EXPECT_EQ(jacobiansOf(*stored) != before, c.newSteps);
        // Edits of the title or voltage put nothing in the queue; they take effect without a
        // request.
        const std::vector<std::string> queued =
            c.newSteps ? std::vector<std::string>{"+updateGridSteps", "-updateGridSteps"} : std::vector<std::string>{};
        EXPECT_EQ(queue.events, queued);
    }
}

TEST(DocumentSession, DeletingMovesTheSelectionOnlyWhenTheDeletedOneWasSelected) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    const auto third = shelltest::flightSimulation("third");
    MemorySession m({first, second, third});
    NavigationModel& navigation = m.session->navigationModel();
    // The last of three is selected, so deleting the one before it shifts its position in the
    // list. The selection goes by id and must not move with it.
    navigation.setSelectedSimulationID(third->id);

    m.session->deleteSimulation(second->id);
    EXPECT_EQ(m.session->dataModel().simulations().size(), 2u);
    EXPECT_EQ(navigation.selectedSimulationID(), third->id);
    EXPECT_EQ(m.session->selectedSimulation(), third);
    // The navigation model accepts any id; it is the session that looks it up in the list and
    // answers with null when it is not there.
    navigation.setSelectedSimulationID(second->id);  // gone from the list: nothing to edit
    EXPECT_EQ(m.session->selectedSimulation(), nullptr);
    navigation.setSelectedSimulationID(third->id);
    m.session->deleteSimulation(third->id);
    // With second and third gone, only first is left to take over the selection.
    EXPECT_EQ(navigation.selectedSimulationID(), first->id);
    EXPECT_EQ(m.session->selectedSimulation(), first);
    EXPECT_EQ(m.document->project().simulations().size(), 1u);
    EXPECT_TRUE(m.session->isModified());

    m.session->removeSelectedSimulation();
    EXPECT_TRUE(m.session->dataModel().simulations().empty());
    // After the last simulation has gone the selection is empty, not an id that leads nowhere.
    EXPECT_FALSE(navigation.selectedSimulationID().has_value());
    EXPECT_EQ(m.session->selectedSimulation(), nullptr);
    m.session->removeSelectedSimulation();  // nothing selected: nothing happens
    EXPECT_TRUE(m.document->project().simulations().empty());
}

// A recorded deletion is one step: undo puts the simulation back at its place
// and selects it, redo deletes it again without a second step; the steps
// work after a save too, and mark the document modified again.
TEST(DocumentSession, ARecordedDeletionIsUndoneAtItsPlaceAndRedoneWithoutANewStep) {
    struct Case {
        const char* name;
        bool deleteSelected;
        bool saveBeforeUndo;
    };
    // The three cases vary what was selected at the deletion and whether a save lies between
    // deletion and undo; the steps and the lists expected are the same for all.
    for (const Case c : {Case{"selected", true, false}, Case{"not selected", false, false},
                         Case{"after a save", false, true}}) {
        SCOPED_TRACE(c.name);
        const auto first = shelltest::flightSimulation("first");
        const auto second = shelltest::flightSimulation("second");
        const auto third = shelltest::flightSimulation("third");
        MemorySession m({first, second, third});
        QUndoStack stack;
        m.session->recordDeletionsOn(&stack);
        NavigationModel& navigation = m.session->navigationModel();
        navigation.setSelectedSimulationID(c.deleteSelected ? second->id : third->id);
        // Gives the ids in list order, so comparing them checks the place of each simulation as
        // well as its presence.
        const auto ids = [&] {
            std::vector<QUuid> out;
            for (const auto& s : m.session->dataModel().simulations()) out.push_back(s->id);
            return out;
        };

        m.session->deleteSimulation(second->id);
        EXPECT_EQ(ids(), (std::vector<QUuid>{first->id, third->id}));
        // When the selected second is deleted, the selection goes to first; otherwise it stays on
        // third.
        EXPECT_EQ(navigation.selectedSimulationID(), c.deleteSelected ? first->id : third->id);
        ASSERT_EQ(stack.count(), 1);
        EXPECT_EQ(stack.undoText(), "Delete Simulation");
        testsupport::TempDir dir;
        if (c.saveBeforeUndo) {
            // The save clears the modified mark, and the next line makes sure of it. In this case
            // the mark found after the undo can therefore come only from the undo.
            ASSERT_TRUE(shelltest::waitFor(m.session->save(qpath(dir / "saved.qnf"))));
            ASSERT_FALSE(m.session->isModified());
        }

        stack.undo();
        // The selection is awaited, not read at once, because undo() may return before the
        // simulation is back and selected.
        ASSERT_TRUE(shelltest::waitUntil([&] { return navigation.selectedSimulationID() == second->id; }));
        // second is back between first and third; putting it at the end would give first, third,
        // second.
        EXPECT_EQ(ids(), (std::vector<QUuid>{first->id, second->id, third->id}));
        EXPECT_EQ(m.session->selectedSimulation(), second);
        EXPECT_TRUE(m.session->isModified());

        stack.redo();
        ASSERT_TRUE(shelltest::waitUntil([&] { return !m.session->dataModel().simulation(second->id); }));
        EXPECT_EQ(ids(), (std::vector<QUuid>{first->id, third->id}));
        // The undo has selected second whatever was selected before, so redo deletes the selected
        // one and the selection goes to first. This holds even in the cases that began with third.
        EXPECT_EQ(navigation.selectedSimulationID(), first->id);
        // Had redo gone through the normal recording, it would have pushed a new step onto the
        // stack it was called from.
        EXPECT_EQ(stack.count(), 1);
        EXPECT_EQ(stack.undoText(), "Delete Simulation");
    }
}

// Without a stack a deletion records nothing, and one the stack went away from
// is no longer recorded.
TEST(DocumentSession, DeletionsAreRecordedOnlyWhileAStackIsGiven) {
    const auto first = shelltest::flightSimulation("first");
    const auto second = shelltest::flightSimulation("second");
    MemorySession m({first, second});
    m.session->deleteSimulation(first->id);  // no stack given: nothing to record
    {
        // The stack lives only in this block, while the session lives on with what it was given,
        // so the deletion after it has to notice that the stack no longer exists.
        QUndoStack stack;
        m.session->recordDeletionsOn(&stack);
    }
    m.session->deleteSimulation(second->id);  // the stack is gone: no crash, nothing recorded
    EXPECT_TRUE(m.session->dataModel().simulations().empty());
}

TEST(DocumentSession, AnImportedSimulationIsSelectedOnceItIsInTheList) {
    const auto first = shelltest::flightSimulation("first");
    MemorySession m({first});
    const auto imported = shelltest::flightSimulation("imported");
    // One entry for each change of the selection, telling whether the imported simulation was in
    // the list by then. Selecting it too early would record false, as views would look up an id
    // that is not there yet.
    std::vector<bool> listedWhenSelected;
    QObject::connect(&m.session->navigationModel(), &NavigationModel::selectedSimulationIDChanged, [&] {
        listedWhenSelected.push_back(m.session->dataModel().simulation(imported->id) != nullptr);
    });
    const QFuture<void> done = m.session->importSimulation(imported);
    // Right after the call the old selection still stands; it moves only when the import has gone
    // through.
    EXPECT_EQ(m.session->navigationModel().selectedSimulationID(), first->id);
    ASSERT_TRUE(shelltest::waitFor(done));
    EXPECT_EQ(m.session->navigationModel().selectedSimulationID(), imported->id);
    // A single true: the selection changed once, and the simulation was already in the list.
    EXPECT_EQ(listedWhenSelected, std::vector<bool>{true});
    EXPECT_TRUE(m.session->isModified());
}

TEST(DocumentSession, VerifyingAlertsOnlyWhenTheStepsDoNotMatch) {
    testsupport::TempDir dir;
    const auto good = shelltest::importedFlights(dir / "good.dat", QStringLiteral("good"));
    const auto bad = shelltest::importedFlights(dir / "bad.dat", QStringLiteral("bad"));
    MemorySession m({good, bad});
    // The step is set on the simulation directly and not through a session edit, so nothing
    // recomputes its ions and they no longer match the step it states.
    bad->setEnergyStep(3);
    m.session->verifySimulation(good->id);
    ASSERT_TRUE(shelltest::waitIdle(*m.session));
    // Showing that no alert comes needs everything to have run: first the queue, then the events
    // posted to this thread.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m.shell.appModel.alert().has_value());
    m.session->verifySimulation(bad->id);
    ASSERT_TRUE(shelltest::waitUntil([&] { return m.shell.appModel.alert().has_value(); }));
    EXPECT_EQ(m.shell.appModel.alert()->title, QStringLiteral("Simulation did not pass verification!"));
    EXPECT_TRUE(m.shell.appModel.alert()->message.value_or("").startsWith(QStringLiteral("Wrong energy step: ")));
}

// A save is reported from the moment it is asked for, while it waits for the
// queue and while it writes, until it has ended, written or failed (a
// failed one still says so).
TEST(DocumentSession, IsSavingFromTheRequestUntilTheSaveEnds) {
    const testsupport::TempDir dir;
    // The second path lies in a directory that does not exist, so that save fails. Both cases must
    // send the same signals and differ only in the result reported.
    const struct {
        const char* name;
        std::filesystem::path path;
        bool written;
    } cases[] = {{"written", dir / "saved.qnf", true}, {"failed", dir / "gone" / "x.qnf", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySession m({shelltest::flightSimulation("a")});
        QSignalSpy saving(m.session.get(), &DocumentSession::isSavingChanged);
        QSignalSpy saved(m.session.get(), &DocumentSession::saved);
        // Occupies the queue with a request that ends only when released, so the save has to wait
        // behind it. Its start is awaited, because otherwise the save might not find the queue
        // busy.
        testsupport::HeldRequest held;
        held.queueOn(m.session->dataModel());
        ASSERT_TRUE(held.waitStarted());
        const QFuture<void> save = m.session->save(qpath(c.path));
        // Nothing has been written yet, as the held request still runs, but the save already
        // counts as under way.
        EXPECT_TRUE(m.session->isSaving());
        ASSERT_EQ(saving.count(), 1);
        EXPECT_EQ(saving.at(0).at(0).toBool(), true);
        held.release();
        // The future finishes for the failed save too; the outcome is carried by the saved signal
        // and not by this wait.
        ASSERT_TRUE(shelltest::waitFor(save));
        EXPECT_FALSE(m.session->isSaving());
        // Just two changes, true and then false; no further one marks the step from waiting to
        // writing.
        ASSERT_EQ(saving.count(), 2);
        EXPECT_EQ(saving.at(1).at(0).toBool(), false);
        ASSERT_EQ(saved.count(), 1);
        // The signal's argument is checked against the disk on the next line, so a failed save can
        // neither claim success nor leave a file behind.
        EXPECT_EQ(saved.at(0).at(0).toBool(), c.written);
        EXPECT_EQ(std::filesystem::exists(c.path), c.written);
    }
}
