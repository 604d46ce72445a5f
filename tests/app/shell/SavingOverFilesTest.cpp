#include "ShellUiSupport.h"
#include "app/views/editing/SimulationListView.h"
#include "support/HeldPipe.h"
#include "support/HeldRequest.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStatusBar>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace corvelian;

namespace {

std::string bytesOf(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Another program's bytes of the file's own size, with the file's time of last
// change set back to what it was: put in its place by a rename, or written into it.
void rewriteKeepingSizeAndTime(const std::filesystem::path& file, bool inPlace) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    std::string bytes = bytesOf(file);
    for (char& c : bytes)
        c = static_cast<char>(~c);
    const auto written = inPlace ? file : file.parent_path() / "theirs.tmp";
    {
        std::ofstream out(written, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (!inPlace) std::filesystem::rename(written, file);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

double savedPlanePosition(const std::filesystem::path& path) {
    return CorvelianDocument::open(shellui::qpath(path), PreferenceManager::shared())
        ->project()
        .geometry()
        .xPlanePosition;
}

}  // namespace

// Ctrl+S (or Save in the question Ctrl+W asks) after another program changed
// or removed the document's file: a changed file is only written over when the
// user answers "Save Anyway"; a deleted file is written anew; a folder that has
// gone gets the save alert with the reason. Whatever is not saved keeps the
// document marked and its window open.
TEST(SavingOverFiles, AFileChangedOrRemovedByAnotherProgramIsAskedAboutOrWrittenOrAlerted) {
    const std::string theirs = "written by another program";
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& file)> meanwhile;
        Qt::Key key;
        std::optional<ChangedFileAnswer> answer;  // none: no question expected
        bool saved;
        const char* alertReason;  // nullptr: no alert
    };
    const Case cases[] = {
        {"untouched", [](const auto&) {}, Qt::Key_S, std::nullopt, true, nullptr},
        {"rewritten, cancelled", [&](const auto& file) { testsupport::writeFile(file, theirs); }, Qt::Key_S,
         ChangedFileAnswer::cancel, false, nullptr},
        {"rewritten, saved anyway", [&](const auto& file) { testsupport::writeFile(file, theirs); }, Qt::Key_S,
         ChangedFileAnswer::saveAnyway, true, nullptr},
        {"replaced, same size and time", [](const auto& file) { rewriteKeepingSizeAndTime(file, false); }, Qt::Key_S,
         ChangedFileAnswer::cancel, false, nullptr},
        {"rewritten in place, same size and time", [](const auto& file) { rewriteKeepingSizeAndTime(file, true); },
         Qt::Key_S, ChangedFileAnswer::cancel, false, nullptr},
        {"rewritten, closing cancelled", [&](const auto& file) { testsupport::writeFile(file, theirs); }, Qt::Key_W,
         ChangedFileAnswer::cancel, false, nullptr},
        {"deleted", [](const auto& file) { std::filesystem::remove(file); }, Qt::Key_S, std::nullopt, true, nullptr},
        {"folder deleted", [](const auto& file) { std::filesystem::remove_all(file.parent_path()); }, Qt::Key_S,
         std::nullopt, false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir dir;
        std::filesystem::create_directory(dir / "project");
        const auto file = dir / "project" / "flights.qnf";
        shellui::Shell s;
        DocumentWindow* window = shellui::startOnChangedDocument(s, file);
        ASSERT_NE(window, nullptr);
        TabContainer* container = s.onlyContainer();
        DocumentSession& session = window->session();
        c.meanwhile(file);
        const std::string left = std::filesystem::exists(file) ? bytesOf(file) : std::string();
        if (c.answer) s.dialogs.changedFileAnswers.push_back(*c.answer);
        if (c.key == Qt::Key_W) s.dialogs.saveChangesAnswers.push_back(SaveChangesAnswer::save);

        QTest::keyClick(container, c.key, Qt::ControlModifier);
        if (c.saved) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
            EXPECT_EQ(savedPlanePosition(file), 42);
        } else if (c.alertReason) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        }
        EXPECT_EQ(s.dialogs.changedFileQuestions,
                  c.answer ? std::vector<QString>{QStringLiteral("flights")} : std::vector<QString>{});
        if (!c.saved) {
            EXPECT_TRUE(session.isModified());
            EXPECT_EQ(s.currentWindow(), window);
            if (std::filesystem::exists(file.parent_path())) {
                EXPECT_TRUE(bytesOf(file) == left) << "written over";
            }
            // The question asked stays the one question: the next Ctrl+S asks again.
            if (c.answer) {
                QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
                EXPECT_EQ(s.dialogs.changedFileQuestions.size(), 2u);
            }
        } else {
            // The file is the document's own again: the next save asks nothing.
            session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 43; });
            QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
            EXPECT_EQ(savedPlanePosition(file), 43);
        }
        if (c.alertReason) {
            ASSERT_EQ(s.dialogs.alerts.size(), 1u);
            EXPECT_EQ(s.dialogs.alerts[0].title, "The document \u201Cflights\u201D could not be saved.");
            EXPECT_TRUE(s.dialogs.alerts[0].message.value_or(QString()).contains(c.alertReason))
                << s.dialogs.alerts[0].message.value_or(QString()).toStdString();
        } else {
            EXPECT_TRUE(s.dialogs.alerts.empty());
        }
    }
}

// File › Save As (Ctrl+Shift+S) onto the file of a document open in another
// tab is refused with an alert that names the file: both documents and the
// other's file stay as they were. Onto its own file or a new one it saves, and
// Ctrl+S then writes there without asking.
TEST(SavingOverFiles, SaveAsOntoTheFileOfAnotherOpenDocumentIsRefused) {
    const testsupport::TempDir dir;
    const auto mine = dir / "mine.qnf";
    const auto other = dir / "other.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    shellui::writePlaneDocument(other, {parameters});
    shellui::writePlaneDocument(mine, {parameters});
    const std::string otherBytes = bytesOf(other);

    struct Case {
        const char* name;
        QString answer;
        bool refused;
    };
    const Case cases[] = {
        {"the other's file", shellui::qpath(other), true},
        {"the other's file without extension", shellui::qpath(dir / "other"), true},
        {"the other's file by a detour", shellui::qpath(dir / "." / "other.qnf"), true},
        {"a new file", shellui::qpath(dir / "copy.qnf"), false},
        {"its own file", shellui::qpath(mine), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shellui::Shell s;
        s.shell->start({shellui::qpath(other), shellui::qpath(mine)});
        TabContainer* container = s.onlyContainer();
        ASSERT_NE(container, nullptr);
        container->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(container));
        DocumentSession& session = s.currentWindow()->session();
        ASSERT_EQ(session.displayName(), "mine");
        ASSERT_TRUE(testsupport::waitUntil([&] { return session.dataModel().isIdle(); }));
        session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 42; });

        s.dialogs.saveAnswers.push_back(c.answer);
        QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        if (c.refused) {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
            ASSERT_EQ(s.dialogs.alerts.size(), 1u);
            EXPECT_EQ(s.dialogs.alerts[0].title, "The document \u201Cmine\u201D could not be saved.");
            EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                      "\u201Cother.qnf\u201D is open in another window. Close it there, or save under another name.");
            EXPECT_TRUE(session.isModified());
            EXPECT_EQ(session.filePath(), shellui::qpath(mine));
            EXPECT_EQ(savedPlanePosition(mine), 0);
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
            EXPECT_TRUE(s.dialogs.alerts.empty());
            EXPECT_EQ(savedPlanePosition(std::filesystem::path(c.answer.toStdString())), 42);
            session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 43; });
            QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
            EXPECT_EQ(savedPlanePosition(std::filesystem::path(c.answer.toStdString())), 43);
            EXPECT_TRUE(s.dialogs.changedFileQuestions.empty());
        }
        EXPECT_TRUE(bytesOf(other) == otherBytes) << "the other document's file was written over";
        EXPECT_EQ(s.shell->documents().sessions().size(), 2u);
    }
}

// File › Save As (Ctrl+Shift+S) onto a named pipe (or a link to one), or
// onto a name the panel could not read (a file or folder named in Latin-1 on
// an older system), is refused with an alert that says why: the save neither
// waits for a reader nor hands the document to the pipe, nor writes a new
// file of another name beside the chosen one, and calls it saved. The
// document keeps its file and its mark; the folder holds what it held.
TEST(SavingOverFiles, SaveAsOntoAPipeOrAnUnreadableNameIsRefused) {
    const testsupport::TempDir dir;
    const auto mine = dir / "mine.qnf";
    testsupport::HeldPipe pipe(dir / "pipe.qnf");
    ASSERT_TRUE(pipe.isOpen());
    std::filesystem::create_symlink(dir / "pipe.qnf", dir / "link.qnf");
    SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    const std::string latin1 =
        "Gr\xF6\xDF"
        "e";
    shellui::writePlaneDocument(dir / "plain.qnf", {parameters});
    std::filesystem::rename(dir / "plain.qnf", dir / (latin1 + ".qnf"));
    const std::string latin1Bytes = bytesOf(dir / (latin1 + ".qnf"));
    std::filesystem::create_directory(dir / latin1);
    // The panel's answer: the name as Qt reads it, U+FFFD for the bytes that are no UTF-8.
    const auto shown = [&](const std::string& name) {
        return QFile::decodeName(QFile::encodeName(shellui::qpath(dir.path())) + '/' + QByteArray::fromStdString(name));
    };

    struct Case {
        const char* name;
        QString answer;
        QString message;
    };
    const QString unreadable = QStringLiteral(
        "The name of the file \"%1\" (or of a folder on its way) is not UTF-8 "
        "text, so nothing can be written under it. Choose another name or folder.");
    const Case cases[] = {
        {"pipe", shellui::qpath(dir / "pipe.qnf"),
         QStringLiteral("\u201Cpipe.qnf\u201D is a pipe, not a file. Choose another name.")},
        {"link to the pipe", shellui::qpath(dir / "link.qnf"),
         QStringLiteral("\u201Clink.qnf\u201D is a pipe, not a file. Choose another name.")},
        {"Latin-1 file", shown(latin1 + ".qnf"), unreadable.arg(shown(latin1 + ".qnf"))},
        {"file in a Latin-1 folder", shown(latin1 + "/new.qnf"), unreadable.arg(shown(latin1 + "/new.qnf"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shellui::Shell s;
        DocumentWindow* window = shellui::startOnChangedDocument(s, mine);
        ASSERT_NE(window, nullptr);
        TabContainer* container = s.onlyContainer();
        DocumentSession& session = window->session();
        const auto entries = std::distance(std::filesystem::directory_iterator(dir.path()), {});

        s.dialogs.saveAnswers.push_back(c.answer);
        QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        ASSERT_EQ(s.dialogs.alerts.size(), 1u);
        EXPECT_EQ(s.dialogs.alerts[0].title, "The document \u201Cmine\u201D could not be saved.");
        EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()), c.message);
        EXPECT_TRUE(session.isModified());
        EXPECT_EQ(session.filePath(), shellui::qpath(mine));
        EXPECT_TRUE(pipe.take().empty()) << "the document went into the pipe";
        EXPECT_EQ(savedPlanePosition(mine), 0);
        EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.qnf"));
        EXPECT_TRUE(bytesOf(dir / (latin1 + ".qnf")) == latin1Bytes);
        EXPECT_TRUE(std::filesystem::is_empty(dir / latin1));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), entries);
    }
}

// Ctrl+S on a document whose save has to wait (behind other work of the
// document, as behind the writing of a large one): the window shows that it
// is saving, the status line naming the document and the list's spinner
// turning, until the save has ended.
TEST(SavingOverFiles, TheWindowShowsThatTheDocumentIsBeingSaved) {
    const testsupport::TempDir dir;
    const auto file = dir / "flights.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    shellui::Shell s;
    DocumentWindow* window = shellui::startOnPlaneDocument(s, file, {parameters});
    ASSERT_NE(window, nullptr);
    TabContainer* container = s.onlyContainer();
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    DocumentSession& session = window->session();
    const QWidget* spinner = window->simulationList()->spinner();
    session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 42; });
    EXPECT_TRUE(spinner->isHidden());

    testsupport::HeldRequest held;
    held.queueOn(session.dataModel());
    ASSERT_TRUE(held.waitStarted());
    QString statusWhileSaving;
    bool spinningWhileSaving = false;
    // Ctrl+S returns once the save has ended; meanwhile the window is looked at.
    QTimer::singleShot(0, container, [&] {
        if (testsupport::waitUntil([&] { return session.isSaving(); })) {
            statusWhileSaving = container->statusBar()->currentMessage();
            spinningWhileSaving = !spinner->isHidden();
        }
        held.release();
    });
    QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
    EXPECT_EQ(statusWhileSaving, QStringLiteral("Saving \u201Cflights\u201D\u2026"));
    EXPECT_TRUE(spinningWhileSaving);
    EXPECT_FALSE(session.isSaving());
    EXPECT_EQ(container->statusBar()->currentMessage(), QString());
    EXPECT_TRUE(spinner->isHidden());
    EXPECT_EQ(savedPlanePosition(file), 42);
}

// File › Save (Ctrl+S) of a document whose file another program replaced by a
// named pipe, after the user chose to save over the changed file: refused with
// the alert Save As gives, never written into the pipe (nor waited on for a
// reader) and called saved.
TEST(SavingOverFiles, SaveOntoAFileReplacedByAPipeIsRefused) {
    const testsupport::TempDir dir;
    const auto mine = dir / "mine.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    shellui::Shell s;
    DocumentWindow* window = shellui::startOnPlaneDocument(s, mine, {parameters});
    ASSERT_NE(window, nullptr);
    TabContainer* container = s.onlyContainer();
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    DocumentSession& session = window->session();
    session.project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 42; });
    std::filesystem::remove(mine);
    testsupport::HeldPipe pipe(mine);
    ASSERT_TRUE(pipe.isOpen());

    s.dialogs.changedFileAnswers.push_back(ChangedFileAnswer::saveAnyway);
    QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    EXPECT_EQ(s.dialogs.alerts[0].title, "The document \u201Cmine\u201D could not be saved.");
    EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
              QStringLiteral("\u201Cmine.qnf\u201D is a pipe, not a file. Choose another name."));
    EXPECT_TRUE(session.isModified());
    EXPECT_TRUE(pipe.take().empty()) << "the document went into the pipe";
    EXPECT_TRUE(std::filesystem::is_fifo(mine));
}
