/*
 * Checks how documents are opened, saved, closed and quit, and which changes make a document count
 * as modified. The tests drive the controller of a test shell whose dialogs hand out queued
 * answers and record the questions asked, and whose host records the windows shown and closed;
 * alerts are collected by a log made before the step that may raise them. The files are real ones
 * in temporary directories, so results can be compared byte by byte or read back. Work on an
 * opened document goes on after open returns, so tests that depend on it wait for the session
 * first.
 */
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvelian;
using shelltest::AlertLog;
using shelltest::namesOf;
using shelltest::qpath;

namespace {

// Keeps the order in which the alerts were raised, so a test can compare titles and count in one
// step.
std::vector<QString> titlesOf(const std::vector<AppAlert>& alerts) {
    std::vector<QString> titles;
    for (const auto& alert : alerts) titles.push_back(alert.title);
    return titles;
}

// A document opened from a file with two simulations, its set-up done.
struct OpenedDocument {
    OpenedDocument() {
        shelltest::writeDocument(file, {shelltest::flightSimulation("one"), shelltest::flightSimulation("two")});
        session = shell.controller.open(qpath(file));
        // Without the wait, a test could look at the session while its set-up is still running. A
        // failed open leaves session null, which the tests assert against before they use it.
        if (session) shelltest::waitIdle(*session);
    }
    // Declared first because the file path is built from it. As members are destroyed in reverse
    // order, the shell and its sessions also end before the directory object does.
    testsupport::TempDir dir;
    std::filesystem::path file = dir / "flights.qnf";
    shelltest::Shell shell;
    DocumentSession* session = nullptr;
};

}  // namespace

// An opened document is set up with the shell's own preferences, whatever the
// application-wide ones say.
TEST(Documents, OpenedDocumentsAreSetUpWithTheShellsPreferences) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "keep compressed data" : "drop compressed data");
        // The shared preferences get the opposite value, so a session that read them instead of
        // the shell's would fail: with keep true they say false, yet compressed data must remain.
        PreferenceManager::shared().setKeepCompressedData(!keep);
        testsupport::TempDir dir;
        shelltest::writeDocument(dir / "flights.qnf", {shelltest::flightSimulation("one")});
        shelltest::Shell shell;
        shell.preferences.setKeepCompressedData(keep);
        DocumentSession* session = shell.controller.open(qpath(dir / "flights.qnf"));
        ASSERT_NE(session, nullptr);
        // The ions and the compressed data are settled only when the set-up has ended, so both
        // checks below need this wait.
        ASSERT_TRUE(shelltest::waitFor(session->setUpFinished()));
        const auto& simulation = *session->project().simulations().front();
        EXPECT_GT(simulation.numberOfIons(), 0);
        EXPECT_EQ(simulation.compressedData().size() != 0, keep);
    }
    // The shared preferences outlive this test, so they are put back to keeping the data for
    // whatever runs next in the process.
    PreferenceManager::shared().setKeepCompressedData(true);
}

TEST(Documents, NewDocumentsTakeTheLowestFreeUntitledNumber) {
    shelltest::Shell shell;
    shell.controller.newDocument();
    // The reference is used after a third document has been added, so a session must stay at its
    // address when the list grows.
    DocumentSession& second = shell.controller.newDocument();
    shell.controller.newDocument();
    EXPECT_EQ(namesOf(shell.controller), (std::vector<QString>{"Untitled", "Untitled 2", "Untitled 3"}));
    ASSERT_TRUE(shell.controller.close(second));
    EXPECT_TRUE(shell.dialogs.saveChangesQuestions.empty());
    shell.controller.newDocument();
    // Closing the second document freed number 2, and the next new document takes it instead of 4.
    // It is still listed last, since the list goes by the order of opening and not by number.
    EXPECT_EQ(namesOf(shell.controller), (std::vector<QString>{"Untitled", "Untitled 3", "Untitled 2"}));
    // The host's windows and the application model's documents must stay in step with the
    // controller's sessions through opening and closing.
    EXPECT_EQ(shell.host.open.size(), 3u);
    EXPECT_EQ(shell.appModel.documents().size(), 3u);
}

TEST(Documents, AtLaunchTheNamedFilesOpenAndOneUntitledWhenNoneDoes) {
    testsupport::TempDir dir;
    shelltest::writeDocument(dir / "good.qnf", {});
    testsupport::writeFile(dir / "bad.qnf", std::string("not a project"));
    struct Case {
        const char* name;
        QStringList paths;
        std::vector<QString> names;
        std::vector<QString> alerts;
    };
    // The last path is never created, which makes it the case of a file that does not exist.
    const QString good = qpath(dir / "good.qnf"), bad = qpath(dir / "bad.qnf"), missing = qpath(dir / "missing.qnf");
    const std::vector<Case> cases = {
        {"none", {}, {"Untitled"}, {}},
        {"one good", {good}, {"good"}, {}},
        {"one corrupt", {bad}, {"Untitled"}, {"The document \u201Cbad.qnf\u201D could not be opened."}},
        {"missing and good", {missing, good}, {"good"}, {"The document \u201Cmissing.qnf\u201D could not be opened."}},
        {"the same twice", {good, good}, {"good"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shelltest::Shell shell;
        AlertLog log(shell.appModel);
        // A file that fails raises its alert without stopping those after it. The untitled
        // document comes only when no path led to a document, so a missing file followed by a good
        // one gives one document and one alert.
        shell.controller.openAtLaunch(c.paths);
        EXPECT_EQ(namesOf(shell.controller), c.names);
        EXPECT_EQ(titlesOf(log.alerts), c.alerts);
    }
}

TEST(Documents, OpeningAnOpenFileBringsItsWindowForward) {
    OpenedDocument opened;
    ASSERT_NE(opened.session, nullptr);
    // Another spelling of the same file.
    const QString again = qpath(opened.dir.path()) + "/./flights.qnf";
    // The two paths differ as text, so they match only if the controller compares the files they
    // lead to. The session already open is returned and no second one is made.
    EXPECT_EQ(opened.shell.controller.open(again), opened.session);
    EXPECT_EQ(opened.shell.controller.sessions().size(), 1u);
    // The list holds one entry, from the second open; the first open does not count as bringing a
    // window forward.
    EXPECT_EQ(opened.shell.host.shown, std::vector<DocumentSession*>{opened.session});
}

TEST(Documents, FilesThatAreNoProjectRaiseAnAlertAndOpenNothing) {
    testsupport::TempDir dir;
    // The make function puts something unreadable as a project at the path; the message is the
    // text the alert must carry.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
        QString message;  // %1: the path
    };
    // The text case starts with the signature of a binary property list, so looking at the first
    // bytes is not enough to reject it. The pipe has no writer, and opening it for reading in the
    // ordinary way would block, so it must be turned down by its file type.
    const std::vector<Case> cases = {
        {"empty", [](const auto& p) { testsupport::writeFile(p, std::string()); },
         "The data couldn\u2019t be read because it isn\u2019t in the correct format."},
        {"text", [](const auto& p) { testsupport::writeFile(p, std::string("bplist00 but not really")); },
         "The data couldn\u2019t be read because it isn\u2019t in the correct format."},
        {"folder", [](const auto& p) { std::filesystem::create_directory(p); },
         "The file \"%1\" is a folder, not a document."},
        {"pipe", [](const auto& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "The file couldn\u2019t be opened because it isn\u2019t in the correct format."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".qnf");
        c.make(path);
        // The path is filled in only where the text has a place for it, because QString::arg warns
        // when there is none.
        const QString message = c.message.contains(QStringLiteral("%1")) ? c.message.arg(qpath(path)) : c.message;
        shelltest::Shell shell;
        AlertLog log(shell.appModel);
        EXPECT_EQ(shell.controller.open(qpath(path)), nullptr);
        // A failed open must leave no half-made session behind, neither in the controller nor in
        // the application model.
        EXPECT_TRUE(shell.controller.sessions().empty());
        EXPECT_TRUE(shell.appModel.documents().empty());
        ASSERT_EQ(log.alerts.size(), 1u);
        EXPECT_EQ(log.alerts[0].title, "The document \u201C" + QString::fromStdString(path.filename().string()) +
                                           "\u201D could not be opened.");
        EXPECT_EQ(log.alerts[0].message.value_or(QString()).toStdString(), message.toStdString());
    }
}

TEST(Documents, SaveAsWritesTheFileNamesTheDocumentAfterItAndClearsTheMark) {
    testsupport::TempDir dir;
    shelltest::Shell shell;
    DocumentSession& session = shell.controller.newDocument();
    session.project().modifyGeometry([&](InstrumentGeometry& g) { g.xPlanePosition = 42; });
    ASSERT_TRUE(session.isModified());

    // Cancelled: nothing written.
    EXPECT_FALSE(shell.controller.save(session));
    ASSERT_EQ(shell.dialogs.saveRequests.size(), 1u);
    EXPECT_EQ(shell.dialogs.saveRequests[0].proposedName, "Untitled.qnf");
    EXPECT_TRUE(session.isModified());
    EXPECT_TRUE(session.isUntitled());

    shell.dialogs.saveAnswers.push_back(qpath(dir / "beam study"));  // the extension is added
    EXPECT_TRUE(shell.controller.save(session));
    EXPECT_FALSE(session.isModified());
    EXPECT_EQ(session.displayName(), "beam study");
    EXPECT_EQ(session.filePath(), qpath(dir / "beam study.qnf"));
    EXPECT_FALSE(session.project().projectVersion.isEmpty());

    // Save again: no panel.
    session.project().modifyGeometry([&](InstrumentGeometry& g) { g.xPlanePosition = 43; });
    EXPECT_TRUE(shell.controller.save(session));
    // The two requests are the cancelled one and the one answered with a path. The third save
    // knows its file and does not ask.
    EXPECT_EQ(shell.dialogs.saveRequests.size(), 2u);
    // Reads the file afresh instead of trusting the session: 43 shows that the second save reached
    // the disc, where the first had written 42.
    const auto reopened = CorvelianDocument::open(session.filePath(), PreferenceManager::shared());
    EXPECT_EQ(reopened->project().geometry().xPlanePosition, 43);
}

TEST(Documents, AFailedSaveKeepsTheFileOnDiscAndTheMark) {
    // The prevent function makes writing fail and allow undoes it. Both act on the folder or on
    // the whole process, so allow has to run on every path out of a case.
    struct Case {
        const char* name;
        std::function<bool()> prevent;  // false: cannot be arranged here
        std::function<void()> allow;
    };
    testsupport::TempDir dir;
    const auto folder = dir / "kept";
    // Filled in by one lambda and read by another through their reference captures, so it is
    // declared ahead of the table and lives as long as it.
    rlimit previousLimit{};
    const std::vector<Case> cases = {
        {"read-only folder",
         [&] {
             // Read and execute without write: files in the folder can still be reached, but no
             // entry can be added or replaced. The document file keeps its own permissions.
             std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
             return geteuid() != 0;  // the superuser writes anyway
         },
         [&] { std::filesystem::permissions(folder, std::filesystem::perms::owner_all); }},
        {"full disc",
         [&] {
             // By default this signal ends the process when a write passes the size limit.
             // Ignored, it lets the write fail with an error that the save can report.
             std::signal(SIGXFSZ, SIG_IGN);
             getrlimit(RLIMIT_FSIZE, &previousLimit);
             rlimit small = previousLimit;
             // Only the soft limit is lowered, to 2048 bytes. The hard limit stays as it was, so
             // an ordinary user can raise the soft one again in allow.
             small.rlim_cur = 2048;
             return setrlimit(RLIMIT_FSIZE, &small) == 0;
         },
         [&] { setrlimit(RLIMIT_FSIZE, &previousLimit); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(folder);
        const auto file = folder / "flights.qnf";
        shelltest::writeDocument(file, {shelltest::flightSimulation("one")});
        const auto before = testsupport::readFile(file);
        shelltest::Shell shell;
        AlertLog log(shell.appModel);
        DocumentSession* session = shell.controller.open(qpath(file));
        ASSERT_NE(session, nullptr);
        ASSERT_TRUE(shelltest::waitIdle(*session));
        session->dataModel().simulations()[0]->setTitle("renamed");  // and the ions are packed anew
        session->dataModel().simulations()[0]->dropCompressedData();
        // The folder's permissions are changed before the user is checked, so even a case that
        // cannot be arranged has something to undo. The folder is then removed so that the next
        // case starts from an empty one.
        if (!c.prevent()) {
            c.allow();
            std::cout << "[ SKIPPED  ] " << c.name << ": cannot be arranged for this user\n";
            std::filesystem::remove_all(folder);
            continue;
        }
        const bool saved = shell.controller.save(*session);
        // Undone before the first check: a failed assertion leaves the function at once, and the
        // size limit would also hold for any other file the process writes.
        c.allow();
        EXPECT_FALSE(saved);
        EXPECT_TRUE(session->isModified());
        // Compared byte by byte, so a partly written file would show up as well as a replaced one.
        EXPECT_EQ(testsupport::readFile(file), before);
        ASSERT_EQ(log.alerts.size(), 1u);
        EXPECT_EQ(log.alerts[0].title, "The document \u201Cflights\u201D could not be saved.");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);  // no leftovers
        std::filesystem::remove_all(folder);
    }
}

TEST(Documents, ClosingAModifiedDocumentAsksWhatToDo) {
    // The titled flag chooses between an opened file and a new document. In saveAs an empty
    // optional cancels the panel and any string accepts it; written tells whether the file on disc
    // must differ afterwards.
    struct Case {
        const char* name;
        bool titled;
        std::vector<SaveChangesAnswer> answers;
        std::vector<std::optional<QString>> saveAs;
        bool closed;
        bool written;
    };
    const std::vector<Case> cases = {
        {"cancel", true, {SaveChangesAnswer::cancel}, {}, false, false},
        {"don't save", true, {SaveChangesAnswer::dontSave}, {}, true, false},
        {"save", true, {SaveChangesAnswer::save}, {}, true, true},
        {"save untitled, panel cancelled", false, {SaveChangesAnswer::save}, {std::nullopt}, false, false},
        {"save untitled", false, {SaveChangesAnswer::save}, {QString()}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto file = dir / "flights.qnf";
        shelltest::writeDocument(file, {});
        const auto before = testsupport::readFile(file);
        shelltest::Shell shell;
        DocumentSession* session = c.titled ? shell.controller.open(qpath(file)) : &shell.controller.newDocument();
        ASSERT_NE(session, nullptr);
        session->project().modifyGeometry([&](InstrumentGeometry& g) { g.yPlanePosition = 7; });
        shell.dialogs.saveChangesAnswers.assign(c.answers.begin(), c.answers.end());
        // The directory is made inside the loop, so the table cannot know the path. Any present
        // answer is therefore replaced by this case's file, and an empty one is passed on as a
        // cancelled panel.
        for (const auto& answer : c.saveAs) shell.dialogs.saveAnswers.push_back(answer ? qpath(file) : answer);
        // Taken before the close, since the session must not be used once it has been closed.
        const QString name = session->displayName();
        EXPECT_EQ(shell.controller.close(*session), c.closed);
        EXPECT_EQ(shell.dialogs.saveChangesQuestions, std::vector<QString>{name});
        EXPECT_EQ(shell.controller.sessions().size(), c.closed ? 0u : 1u);
        EXPECT_EQ(shell.host.closed, c.closed ? 1 : 0);
        // The file exists beforehand in the untitled cases too, so an accepted panel overwrites it
        // and the same comparison serves all cases.
        EXPECT_EQ(testsupport::readFile(file) != before, c.written);
    }
    EXPECT_EQ(saveChangesQuestion("flights"),
              "Do you want to save the changes made to the document \u201Cflights\u201D?");
}

TEST(Documents, QuitAsksForEveryModifiedDocumentAndStopsAtCancel) {
    shelltest::Shell shell;
    DocumentSession& first = shell.controller.newDocument();
    shell.controller.newDocument();  // unmodified: closes without a question
    DocumentSession& third = shell.controller.newDocument();
    DocumentSession& fourth = shell.controller.newDocument();
    first.markModified();
    third.markModified();
    fourth.markModified();
    // The first document is closed unsaved, the second closes without a question, and cancel at
    // the third stops the round. The fourth is never asked about, and the documents already closed
    // stay closed.
    shell.dialogs.saveChangesAnswers = {SaveChangesAnswer::dontSave, SaveChangesAnswer::cancel};
    EXPECT_FALSE(shell.controller.closeAll());
    EXPECT_EQ(shell.dialogs.saveChangesQuestions, (std::vector<QString>{"Untitled", "Untitled 3"}));
    EXPECT_EQ(namesOf(shell.controller), (std::vector<QString>{"Untitled 3", "Untitled 4"}));

    // Two modified documents are left, so two answers let the quit go through.
    shell.dialogs.saveChangesAnswers = {SaveChangesAnswer::dontSave, SaveChangesAnswer::dontSave};
    EXPECT_TRUE(shell.controller.closeAll());
    EXPECT_TRUE(shell.controller.sessions().empty());
    EXPECT_TRUE(shell.appModel.documents().empty());
    EXPECT_EQ(shell.appModel.currentDocument(), nullptr);
}

TEST(Documents, OnlyChangesMarkADocumentModified) {
    {
        // Opening, unpacking, choosing categories and planes, closing: no question.
        OpenedDocument opened;
        ASSERT_NE(opened.session, nullptr);
        EXPECT_FALSE(opened.session->isModified());
        NavigationModel& navigation = opened.session->navigationModel();
        for (Category category : allCategories) navigation.setSelectedCategory(category);
        navigation.setSelectedMapID(IonBeamMap::xPlane);
        navigation.setSelectedSimulationID(opened.session->dataModel().simulations()[1]->id);
        // Dark mode belongs to the application, so flipping it must not mark the document.
        opened.shell.appModel.setDarkMode(!opened.shell.appModel.darkMode());
        // Work set off by these choices gets time to end, so a mark set late would be noticed too.
        ASSERT_TRUE(shelltest::waitIdle(*opened.session));
        EXPECT_FALSE(opened.session->isModified());
        EXPECT_TRUE(opened.shell.controller.close(*opened.session));
        EXPECT_TRUE(opened.shell.dialogs.saveChangesQuestions.empty());
    }
    struct Case {
        const char* name;
        std::function<void(DocumentSession&)> change;
    };
    // Changes a copy of the project and hands it back whole through reinit, so these cases show
    // that replacing the contents marks the document, not only a direct setter.
    const auto edited = [](DocumentSession& s, const std::function<void(Project&)>& edit) {
        auto copy = s.project().copy();
        edit(*copy);
        s.project().reinit(*copy);
    };
    const std::vector<Case> cases = {
        {"project name", [&](auto& s) { edited(s, [](Project& p) { p.projectName = "Renamed"; }); }},
        {"plasma",
         [&](auto& s) { edited(s, [](Project& p) { p.setEnergyDistribution(EnergyDistribution::uniform()); }); }},
        {"ion sensor",
         [&](auto& s) {
             edited(s, [](Project& p) {
                 p.modifyGeometry([](InstrumentGeometry& g) {
                     g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 5, 0}, {-1, 0, 0}, 15);
                 });
             });
         }},
        {"plane position",
         [](auto& s) { s.project().modifyGeometry([](InstrumentGeometry& g) { g.zPlanePosition = 3; }); }},
        {"simulation title",
         [](auto& s) {
             // The title is changed on an edit copy, which leaves the document alone until
             // applySimulationEdit takes it over.
             auto copy = s.dataModel().simulations()[0]->editCopy();
             copy->setTitle("new title");
             s.applySimulationEdit(*copy);
         }},
        {"deletion", [](auto& s) { s.dataModel().deleteSimulation(s.dataModel().simulations()[0]->id); }},
        {"import", [](auto& s) { s.dataModel().importSimulation(shelltest::flightSimulation("three")); }},
        {"Remove Duplicates", [](auto& s) { s.removeDuplicates(s.dataModel().simulations()[0]->id); }},
        {"filter choice (marked by its writer)", [](auto& s) { s.markModified(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenedDocument opened;
        ASSERT_NE(opened.session, nullptr);
        c.change(*opened.session);
        // Lets work started by the change finish before the mark is read and the document is
        // closed.
        ASSERT_TRUE(shelltest::waitIdle(*opened.session));
        EXPECT_TRUE(opened.session->isModified());
        EXPECT_FALSE(opened.shell.controller.close(*opened.session));  // asked, and cancelled
        EXPECT_EQ(opened.shell.dialogs.saveChangesQuestions, std::vector<QString>{"flights"});
    }
}
