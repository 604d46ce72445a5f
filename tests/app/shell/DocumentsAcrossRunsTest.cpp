// What the shell keeps between runs, as a user meets it: File › "Open Recent",
// the documents reopened at start, the window's size and the list's width,
// the recovery question after a crash, and the keys of the Settings and tab
// commands.
#include "ShellUiSupport.h"

#include "app/documents/RecentDocuments.h"
#include "app/documents/RecoveryStore.h"
#include "platform/WriteFaults.h"
#include "app/shell/SettingsWindow.h"
#include "support/MenuItem.h"
#include "support/ContextMenuGesture.h"
#include "app/views/editing/SimulationListView.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <fstream>
#include <optional>
#include <sys/resource.h>

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QMenuBar>
#include <QListView>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>

using namespace corvelian;

using shellui::qpath;
using testsupport::menuItem;

namespace {

QMenu* openRecentMenu(TabContainer* container) {
    QAction* item = container ? menuItem(container->menuBar(), "File", "Open Recent") : nullptr;
    return item ? item->menu() : nullptr;
}

// The texts a user reads in a menu (separators as "---").
QStringList shownItems(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions()) items.append(action->isSeparator() ? "---" : action->iconText());
    return items;
}

// Pops the menu up and clicks the item shown with the text.
void clickItem(QMenu& menu, const QString& text) {
    menu.popup(QPoint(40, 40));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->iconText() != text) continue;
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(action).center());
        QCoreApplication::processEvents();
        return;
    }
    menu.hide();
    FAIL() << "no item " << text.toStdString();
}

QStringList tabTexts(const TabContainer& container) {
    QStringList texts;
    for (int i = 0; i < container.tabs()->count(); ++i) texts.append(container.tabs()->tabText(i));
    return texts;
}

// A recovery folder as a process leaves it when it is killed with the
// document unsaved: a copy of the project with the ion sensor moved to z.
void leaveRecoveryFile(const QString& root, const QString& documentFile, float z) {
    auto document = CorvelianDocument::open(documentFile, PreferenceManager::shared());
    document->project().modifyGeometry([z](InstrumentGeometry& g) { g.zPlanePosition = z; });
    RecoveryStore store(root);
    ASSERT_TRUE(store.open());
    const QUuid id = QUuid::createUuid();
    ASSERT_TRUE(store.write(id, store.ticket(id), {QFileInfo(documentFile).completeBaseName(), documentFile},
                            CorvelianDocument::writeProject(*document->project().copy())));
}

}  // namespace

TEST(OpenRecent, TheMenuListsTheRecentDocumentsOpensTheOneClickedAndClears) {
    testsupport::TempDir dir;
    shellui::writePlaneDocument(dir / "alpha.qnf", {});
    // A name with an ampersand is shown as it is, not as a shortcut mark.
    shellui::writePlaneDocument(dir / "salt & pepper.qnf", {});
    const QString alpha = qpath(dir / "alpha.qnf");
    const QString pepper = qpath(dir / "salt & pepper.qnf");
    const QString gone = qpath(dir / "gone.qnf");
    shellui::Shell s([&](PreferenceManager& p) { p.setRecentDocuments({pepper, gone, alpha}); });
    s.shell->start({});
    QMenu* menu = openRecentMenu(s.onlyContainer());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shownItems(*menu), (QStringList{"salt & pepper.qnf", "gone.qnf", "alpha.qnf", "---", "Clear Menu"}));
    EXPECT_EQ(menu->actions()[0]->toolTip(), QDir::toNativeSeparators(qpath(dir.path())));

    clickItem(*menu, "alpha.qnf");
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(tabTexts(*container), (QStringList{"Untitled", "alpha"}));
    EXPECT_EQ(shownItems(*menu), (QStringList{"alpha.qnf", "salt & pepper.qnf", "gone.qnf", "---", "Clear Menu"}));

    // A file that has gone: an alert, and out of the menu.
    clickItem(*menu, "gone.qnf");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    EXPECT_EQ(s.dialogs.alerts[0].title, QStringLiteral("The document \u201Cgone.qnf\u201D could not be found."));
    EXPECT_EQ(shownItems(*menu), (QStringList{"alpha.qnf", "salt & pepper.qnf", "---", "Clear Menu"}));
    EXPECT_EQ(container->tabs()->count(), 2);
    // A document whose name a folder took: out of the menu too, saying so.
    ASSERT_TRUE(QFile::remove(pepper));
    ASSERT_TRUE(QDir().mkdir(pepper));
    s.dialogs.alerts.clear();
    clickItem(*menu, "salt & pepper.qnf");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    EXPECT_EQ(s.dialogs.alerts[0].title, QStringLiteral("The document \u201Csalt & pepper.qnf\u201D could not be found."));
    EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
              QStringLiteral("In %1 a folder has its name now, so it was taken out of the Open Recent menu.")
                  .arg(QDir::toNativeSeparators(qpath(dir.path()))));
    EXPECT_EQ(shownItems(*menu), (QStringList{"alpha.qnf", "---", "Clear Menu"}));
    EXPECT_EQ(container->tabs()->count(), 2);

    clickItem(*menu, "Clear Menu");
    EXPECT_EQ(shownItems(*menu), QStringList{"Clear Menu"});
    EXPECT_TRUE(s.preferences.recentDocuments().isEmpty());
    // Choosing it again with nothing to clear does nothing.
    clickItem(*menu, "Clear Menu");
    EXPECT_EQ(shownItems(*menu), QStringList{"Clear Menu"});
}

TEST(ReopenAtStart, TheDocumentsOpenAtQuitComeBackInTabOrderWithTheCurrentOneTheWindowAndTheListWidth) {
    testsupport::TempDir dir;
    for (const char* name : {"one.qnf", "two.qnf", "three.qnf"}) shellui::writePlaneDocument(dir / name, {});
    auto kept = std::make_shared<MemoryPreferenceStore>();
    int dragged = 0;
    {
        shellui::Shell first(kept);
        first.shell->start({qpath(dir / "one.qnf"), qpath(dir / "two.qnf"), qpath(dir / "three.qnf")});
        TabContainer* container = first.onlyContainer();
        ASSERT_NE(container, nullptr);
        container->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(container));
        container->resize(900, 640);
        // The user picks the second tab and drags the list wider.
        QTabBar* bar = container->tabs()->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        ASSERT_EQ(first.shell->documents().currentSession()->displayName(), "two");
        auto* splitter = first.currentWindow()->findChild<QSplitter*>();
        ASSERT_NE(splitter, nullptr);
        QWidget* handle = splitter->handle(1);
        const auto drag = [handle](int by) {
            const QPoint grip = handle->rect().center();
            QTest::mousePress(handle, Qt::LeftButton, {}, grip);
            QTest::mouseMove(handle, grip + QPoint(by, 0));
            QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(by, 0));
        };
        drag(100);
        ASSERT_EQ(splitter->sizes().front(), DocumentWindow::kListMaximumWidth);
        drag(-12);
        dragged = splitter->sizes().front();
        ASSERT_GT(dragged, DocumentWindow::kListIdealWidth);
        ASSERT_LT(dragged, DocumentWindow::kListMaximumWidth);
        // File › Quit by its key.
        QTest::keyClick(container, Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(first.shell->documents().sessions().empty());
    }

    shellui::Shell second(kept);
    second.shell->start({});
    TabContainer* container = second.onlyContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(tabTexts(*container), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(container->tabs()->currentIndex(), 1);
    EXPECT_EQ(container->windowTitle(), "two[*] \u2014 Corvelian");
    EXPECT_EQ(container->size(), QSize(900, 640));
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    EXPECT_EQ(second.shell->documents().currentSession()->displayName(), "two");
    for (DocumentWindow* window : container->documentWindows())
        EXPECT_EQ(window->findChild<QSplitter*>()->sizes().front(), dragged);

    // Started on a file, only that file opens.
    shellui::Shell third(kept);
    third.shell->start({qpath(dir / "three.qnf")});
    ASSERT_NE(third.onlyContainer(), nullptr);
    EXPECT_EQ(tabTexts(*third.onlyContainer()), QStringList{"three"});
}

TEST(ReopenAtStart, TurnedOffInSettingsTheNextStartOpensOneUntitledDocument) {
    testsupport::TempDir dir;
    shellui::writePlaneDocument(dir / "one.qnf", {});
    auto kept = std::make_shared<MemoryPreferenceStore>();
    {
        shellui::Shell first(kept);
        first.shell->start({qpath(dir / "one.qnf")});
        first.shell->showSettings();
        QCheckBox* box = first.shell->settingsWindow()->reopensDocumentsBox();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.shell->settingsWindow()));
        ASSERT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
        EXPECT_FALSE(first.preferences.reopensDocumentsAtStart());
        ASSERT_TRUE(first.shell->quit());
    }
    shellui::Shell second(kept);
    second.shell->start({});
    ASSERT_NE(second.onlyContainer(), nullptr);
    EXPECT_EQ(tabTexts(*second.onlyContainer()), QStringList{"Untitled"});
}

// Closing the last window ends the application as Quit does: its documents
// come back at the next start.
TEST(ReopenAtStart, ClosingTheLastWindowKeepsItsDocumentsForTheNextStart) {
    testsupport::TempDir dir;
    shellui::writePlaneDocument(dir / "one.qnf", {});
    shellui::writePlaneDocument(dir / "two.qnf", {});
    auto kept = std::make_shared<MemoryPreferenceStore>();
    {
        shellui::Shell first(kept);
        first.shell->start({qpath(dir / "one.qnf"), qpath(dir / "two.qnf")});
        ASSERT_NE(first.onlyContainer(), nullptr);
        ASSERT_TRUE(first.onlyContainer()->close());
        ASSERT_TRUE(first.shell->documents().sessions().empty());
    }
    shellui::Shell second(kept);
    second.shell->start({});
    ASSERT_NE(second.onlyContainer(), nullptr);
    EXPECT_EQ(tabTexts(*second.onlyContainer()), (QStringList{"one", "two"}));
    EXPECT_EQ(second.onlyContainer()->tabs()->currentIndex(), 1);
}

// After a crash the start asks about each leftover before anything opens; a
// recovered document takes the place of its file among those reopened.
TEST(RecoveryAtStart, TheQuestionComesFirstAndARecoveredDocumentIsItsFilesOnlyTab) {
    testsupport::TempDir dir;
    shellui::writePlaneDocument(dir / "run.qnf", {});
    shellui::writePlaneDocument(dir / "other.qnf", {});
    const QString root = qpath(dir / "recovery");
    leaveRecoveryFile(root, qpath(dir / "run.qnf"), 7);

    shellui::Shell s([&](PreferenceManager& p) {
        p.setOpenDocuments({qpath(dir / "run.qnf"), qpath(dir / "other.qnf")});
        p.setCurrentOpenDocument(qpath(dir / "other.qnf"));
    });
    auto store = std::make_shared<RecoveryStore>(root);
    ASSERT_TRUE(store->open());
    s.shell->keepRecoveryFiles(store);
    s.dialogs.recoveryAnswers = {RecoveryAnswer::recover};
    s.shell->start({});

    EXPECT_EQ(s.dialogs.recoveryQuestions, std::vector<QString>{"run"});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(tabTexts(*container), (QStringList{"run*", "other"}));
    EXPECT_EQ(container->tabs()->currentIndex(), 1);
    DocumentSession& recovered = container->documentWindows().front()->session();
    EXPECT_TRUE(recovered.isModified());
    EXPECT_EQ(recovered.filePath(), qpath(dir / "run.qnf"));
    EXPECT_EQ(recovered.project().geometry().zPlanePosition, 7.0f);
    QTest::mouseClick(container->tabs()->tabBar(), Qt::LeftButton, {},
                      container->tabs()->tabBar()->tabRect(0).center());
    EXPECT_EQ(container->windowTitle(), "run[*] \u2014 Corvelian");
    EXPECT_TRUE(container->isWindowModified());
}

// A document recovered after a crash remembers its file as it was before:
// Ctrl+S asks before writing over a file another program changed between the
// crash and the recovery (and Cancel leaves their file), and saves an
// untouched file without a question.
TEST(RecoveryAtStart, SavingARecoveredDocumentAsksWhenItsFileChangedSinceTheCrash) {
    const std::string theirs = "written by another program";
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed meanwhile" : "untouched");
        testsupport::TempDir dir;
        const auto file = dir / "run.qnf";
        shellui::writePlaneDocument(file, {});
        const QString root = qpath(dir / "recovery");
        {
            // The run that is lost: the document changed, its copy kept, then the process gone.
            shellui::Shell lost([&](PreferenceManager& p) {
                p.setOpenDocuments({qpath(file)});
                p.setCurrentOpenDocument(qpath(file));
            });
            auto store = std::make_shared<RecoveryStore>(root);
            ASSERT_TRUE(store->open());
            lost.shell->keepRecoveryFiles(store, 0);
            lost.shell->start({});
            TabContainer* container = lost.onlyContainer();
            ASSERT_NE(container, nullptr);
            DocumentSession& session = container->documentWindows().front()->session();
            QSignalSpy ended(lost.shell->recovery(), &DocumentRecovery::writeEnded);
            session.project().modifyGeometry([](InstrumentGeometry& g) { g.zPlanePosition = 7; });
            ASSERT_TRUE(testsupport::waitUntil([&] { return !ended.isEmpty(); }));
            ASSERT_TRUE(ended.front().at(1).toBool());
            // What a killed process leaves: its copies stay, its lock goes.
            store->close();
        }
        if (changed) testsupport::writeFile(file, theirs);

        shellui::Shell s;
        auto store = std::make_shared<RecoveryStore>(root);
        ASSERT_TRUE(store->open());
        s.shell->keepRecoveryFiles(store);
        s.dialogs.recoveryAnswers = {RecoveryAnswer::recover};
        s.shell->start({});
        ASSERT_EQ(s.dialogs.recoveryQuestions, std::vector<QString>{"run"});
        TabContainer* container = s.onlyContainer();
        ASSERT_NE(container, nullptr);
        container->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(container));
        DocumentSession* recovered = nullptr;
        for (DocumentWindow* window : container->documentWindows())
            if (window->session().filePath() == qpath(file)) recovered = &window->session();
        ASSERT_NE(recovered, nullptr);
        container->showDocumentWindow(s.shell->windowOfSession(*recovered));
        if (changed) s.dialogs.changedFileAnswers.push_back(ChangedFileAnswer::cancel);

        QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
        if (changed) {
            EXPECT_EQ(s.dialogs.changedFileQuestions, std::vector<QString>{"run"});
            EXPECT_TRUE(recovered->isModified());
            const auto bytes = testsupport::readFile(file);
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), theirs) << "written over";
        } else {
            ASSERT_TRUE(testsupport::waitUntil([&] { return !recovered->isModified(); }));
            EXPECT_TRUE(s.dialogs.changedFileQuestions.empty());
            EXPECT_EQ(CorvelianDocument::open(qpath(file), PreferenceManager::shared())->project().geometry().zPlanePosition,
                      7.0f);
        }
        EXPECT_TRUE(s.dialogs.alerts.empty());
    }
}

// While the user works, each change is kept in a recovery file. On a full
// disc the first copy that fails raises the application's alert, with the
// system's reason; the next ones while the disc stays full say nothing more.
// Once a copy is written again, the next failure is told again.
TEST(RecoveryWhileWorking, ACopyThatCannotBeWrittenIsToldOnceUntilOneIsWrittenAgain) {
    testsupport::TempDir dir;
    shellui::Shell s;
    auto store = std::make_shared<RecoveryStore>(qpath(dir / "recovery"));
    ASSERT_TRUE(store->open());
    s.shell->keepRecoveryFiles(store, 0);
    DocumentWindow* window = shellui::startOnAnalysisCopy(s, dir.path());
    ASSERT_NE(window, nullptr);
    DocumentSession& session = window->session();
    QSignalSpy ended(s.shell->recovery(), &DocumentRecovery::writeEnded);
    // "Delete" from the context menu of the list's first row.
    const auto deleteFirst = [&] {
        QListView* list = window->simulationList()->list();
        const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
        EXPECT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*list->viewport(), at); },
                                                        {"Delete"}));
    };
    QAction* undo = menuItem(s.onlyContainer()->menuBar(), "Edit", "Undo");
    QAction* redo = menuItem(s.onlyContainer()->menuBar(), "Edit", "Redo");
    ASSERT_TRUE(undo && redo);
    const QString title = QStringLiteral("The unsaved changes of \u201Canalysis\u201D cannot be kept for recovery.");

    struct Step {
        const char* name;
        std::function<void()> gesture;
        bool discFull;
        bool written;
        QStringList alerts;  // the titles told after the step
    };
    const Step steps[] = {
        {"a delete on a full disc", deleteFirst, true, false, {title}},
        {"its undo on the full disc", [&] { undo->trigger(); }, true, false, {}},
        {"a redo with room again", [&] { redo->trigger(); }, false, true, {}},
        {"an undo on a full disc again", [&] { undo->trigger(); }, true, false, {title}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        s.dialogs.alerts.clear();
        ended.clear();
        {
            std::optional<platform::testing::ScopedWriteFault> full;
            if (step.discFull) full.emplace(ENOSPC, 0);
            step.gesture();
            ASSERT_TRUE(testsupport::waitUntil([&] { return !ended.isEmpty(); }));
        }
        EXPECT_EQ(ended.takeFirst().at(1).toBool(), step.written);
        QCoreApplication::processEvents();
        QStringList titles;
        for (const AppAlert& alert : s.dialogs.alerts) titles << alert.title;
        EXPECT_EQ(titles, step.alerts);
        if (!step.alerts.empty()) {
            EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()).section(QLatin1Char('\n'), -1),
                      "Save the document to keep them.");
            EXPECT_TRUE(s.dialogs.alerts[0].message.value_or(QString()).contains("No space left on device"));
        }
        EXPECT_TRUE(session.isModified());
    }
}

// A recovery folder that cannot be made: the first change of a document says
// that its unsaved changes are not kept, where they would have been and the
// system's reason.
TEST(RecoveryWhileWorking, AFolderThatCannotBeMadeIsToldAtTheFirstChange) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "taken", std::string("a file where the folder would go"));
    const QString root = qpath(dir / "taken" / "recovery");
    shellui::Shell s;
    auto store = std::make_shared<RecoveryStore>(root);
    ASSERT_FALSE(store->open());
    s.shell->keepRecoveryFiles(store, 0);
    DocumentWindow* window = shellui::startOnAnalysisCopy(s, dir.path());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(s.dialogs.alerts.empty());
    QListView* list = window->simulationList()->list();
    const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
    ASSERT_TRUE(
        testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*list->viewport(), at); }, {"Delete"}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    EXPECT_EQ(s.dialogs.alerts[0].title,
              QStringLiteral("The unsaved changes of \u201Canalysis\u201D cannot be kept for recovery."));
    EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
              "The recovery folder \"" + root + "\" cannot be used: Not a directory\nSave the document to keep them.");
    menuItem(s.onlyContainer()->menuBar(), "Edit", "Undo")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(s.dialogs.alerts.size(), 1u);
}

// Settings whose file cannot be written (here its folder cannot be made): the
// first write raises the application's alert naming the file and the system's
// reason, as a failed save does, once however many follow; the choices hold
// for the run.
TEST(SettingsNotWritten, TheFirstFailedWriteIsToldOnceAndTheChoiceHoldsForTheRun) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "taken", std::string("a file where the folder would go"));
    const QString file = qpath(dir / "taken" / "settings.ini");
    shellui::Shell s(std::make_shared<SettingsPreferenceStore>(file));
    s.shell->start({});
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    QTest::keyClick(container, Qt::Key_Comma, Qt::ControlModifier);
    SettingsWindow* settings = s.shell->settingsWindow();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(settings));
    const bool kept = s.preferences.keepCompressedData();
    for (int click = 0; click < 3; ++click) QTest::mouseClick(settings->keepCompressedBox(), Qt::LeftButton);
    EXPECT_EQ(s.preferences.keepCompressedData(), !kept);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(s.dialogs.alerts.size(), 1u);
    EXPECT_EQ(s.dialogs.alerts[0].title, "Your settings cannot be saved.");
    EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
              "The settings file \"" + file +
                  "\" cannot be written: Not a directory\nChanges to them last until Corvelian quits.");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "taken"));
}

namespace {

// The peak memory of this process so far, in bytes.
long peakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss * 1024L;
}

// A settings file that sets a value unlike its default, then `padding` bytes:
// written (a line of them) or left as a hole of the file (sparse).
void writeBloatedSettings(const std::filesystem::path& path, std::uintmax_t padding, bool sparse) {
    const std::string head = "[General]\nkeepCompressedData=false\nimportMass=42\nfiller=";
    if (sparse) {
        testsupport::writeFile(path, head);
        std::filesystem::resize_file(path, head.size() + padding);
    } else {
        testsupport::writeFile(path, head + std::string(padding, 'x') + "\n");
    }
}

std::string firstBytes(const std::filesystem::path& path, std::size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

}  // namespace

// A settings file far larger than settings take (a sparse 1 GiB file, a line of
// 5 MiB) is not read at start: it is kept whole beside itself, the run starts on
// the defaults, and one alert says where the file went.
TEST(SettingsTooLarge, TheFileIsKeptAsideUnreadAndTheUserIsToldWhere) {
    struct Case {
        const char* name;
        std::uintmax_t padding;
        bool sparse;
    };
    for (const Case& c : {Case{"sparse 1 GiB", std::uintmax_t{1} << 30, true},
                          Case{"a line of 5 MiB", std::uintmax_t{5} << 20, false}}) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const auto path = dir / "settings.ini";
        writeBloatedSettings(path, c.padding, c.sparse);
        const std::uintmax_t size = std::filesystem::file_size(path);
        const std::string head = firstBytes(path, 64);
        const long before = peakMemory();
        {
            shellui::Shell s(std::make_shared<SettingsPreferenceStore>(qpath(path)));
            s.shell->start({});
            EXPECT_LT(peakMemory() - before, 100L << 20);
            EXPECT_TRUE(s.preferences.keepCompressedData());
            EXPECT_EQ(s.preferences.importMass(), 100.0f);
            ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
            QCoreApplication::processEvents();
            ASSERT_EQ(s.dialogs.alerts.size(), 1u);
            EXPECT_EQ(s.dialogs.alerts[0].title, "Your settings were not read.");
            const QString megabytes = QString::number(static_cast<double>(size) / 1e6, 'f', 1);
            EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                      "The settings file \"" + qpath(path) + "\" holds " + megabytes +
                          " MB, far more than settings take, so it was not read. It is kept as it was under the name \"" +
                          qpath(path) + ".too-large\". Corvelian starts with its default settings.");
            // The run's own settings go to a new file of the old name.
            s.preferences.setImportMass(7);
        }
        const auto aside = dir / "settings.ini.too-large";
        ASSERT_TRUE(std::filesystem::is_regular_file(aside));
        EXPECT_EQ(std::filesystem::file_size(aside), size);
        EXPECT_EQ(firstBytes(aside, 64), head);
        EXPECT_LT(std::filesystem::file_size(path), 4096u);
        EXPECT_EQ(PreferenceManager(std::make_shared<SettingsPreferenceStore>(qpath(path))).importMass(), 7.0f);
    }
}

// The user's own settings file (under XDG_CONFIG_HOME) is checked before it is
// read; a file set aside by an earlier run stays as it is, and the new one gets
// a name of its own.
TEST(SettingsTooLarge, TheUsersOwnFileIsSetAsideBesideAnEarlierOne) {
    testsupport::TempDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(qpath(home / "config")));
    const auto folder = home / "config" / "corvelian.org";
    std::filesystem::create_directories(folder);
    writeBloatedSettings(folder / "Corvelian.conf", std::uintmax_t{8} << 20, true);
    testsupport::writeFile(folder / "Corvelian.conf.too-large", std::string("set aside before"));
    const std::uintmax_t size = std::filesystem::file_size(folder / "Corvelian.conf");
    // The organisation's settings file, which QSettings reads as well.
    writeBloatedSettings(home / "config" / "corvelian.org.conf", std::uintmax_t{1} << 30, true);
    auto store = std::make_shared<SettingsPreferenceStore>();
    EXPECT_EQ(store->fileName(), qpath(folder / "Corvelian.conf"));
    shellui::Shell s(store);
    s.shell->start({});
    EXPECT_TRUE(s.preferences.keepCompressedData());
    ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    const QStringList lines = s.dialogs.alerts[0].message.value_or(QString()).split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("under the name \"" + qpath(folder / "Corvelian.conf.too-large-2") + "\""));
    EXPECT_EQ(lines[1], "The shared settings file \"" + qpath(home / "config" / "corvelian.org.conf") +
                            "\" holds 1073.7 MB, far more than settings take, so it was not read. It is kept as it was "
                            "under the name \"" + qpath(home / "config" / "corvelian.org.conf.too-large") + "\".");
    EXPECT_EQ(std::filesystem::file_size(folder / "Corvelian.conf.too-large-2"), size);
    EXPECT_EQ(firstBytes(folder / "Corvelian.conf.too-large", 64), "set aside before");
    qunsetenv("XDG_CONFIG_HOME");
}

// A lock file beside the settings far larger than a lock (QSettings would read
// it at the first write) is set aside; the settings themselves are read.
TEST(SettingsTooLarge, ALockFileTooLargeIsSetAsideAndTheSettingsAreRead) {
    testsupport::TempDir dir;
    const auto path = dir / "settings.ini";
    writeBloatedSettings(path, 10, false);
    testsupport::writeFile(dir / "settings.ini.lock", std::string("12\n"));
    std::filesystem::resize_file(dir / "settings.ini.lock", std::uintmax_t{1} << 30);
    const long before = peakMemory();
    {
        shellui::Shell s(std::make_shared<SettingsPreferenceStore>(qpath(path)));
        s.shell->start({});
        EXPECT_FALSE(s.preferences.keepCompressedData());
        s.preferences.setImportMass(7);
        EXPECT_LT(peakMemory() - before, 100L << 20);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        EXPECT_EQ(s.dialogs.alerts[0].message.value_or(QString()),
                  "The settings lock file \"" + qpath(path) + ".lock\" holds 1073.7 MB, far more than a lock takes, so "
                  "it was not read. It is kept as it was under the name \"" + qpath(path) + ".lock.too-large\".");
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "settings.ini.lock.too-large"), std::uintmax_t{1} << 30);
    EXPECT_EQ(PreferenceManager(std::make_shared<SettingsPreferenceStore>(qpath(path))).importMass(), 7.0f);
}

// A settings file of its usual size is read as it is, without a word.
TEST(SettingsTooLarge, AnOrdinarySettingsFileIsReadAsBefore) {
    testsupport::TempDir dir;
    const auto path = dir / "settings.ini";
    writeBloatedSettings(path, 100000, false);
    shellui::Shell s(std::make_shared<SettingsPreferenceStore>(qpath(path)));
    s.shell->start({});
    EXPECT_FALSE(s.preferences.keepCompressedData());
    EXPECT_EQ(s.preferences.importMass(), 42.0f);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(s.dialogs.alerts.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "settings.ini.too-large"));
}

TEST(ShellKeys, SettingsAndTheTabKeysActFromTheWindow) {
    shellui::Shell s;
    s.shell->start({});
    s.shell->documents().newDocument();
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    container->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(container));
    ASSERT_EQ(container->tabs()->currentIndex(), 1);

    // Shift+Tab arrives as Backtab.
    QTest::keyClick(container, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(container->tabs()->currentIndex(), 0);
    QTest::keyClick(container, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(container->tabs()->currentIndex(), 1);
    QTest::keyClick(container, Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_NE(s.shell->settingsWindow(), nullptr);
    EXPECT_TRUE(s.shell->settingsWindow()->isVisible());
}
