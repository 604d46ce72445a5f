#include "ShellUiSupport.h"

#include "Paneware/PrimaryButton.h"
#include "app/common/BackgroundWork.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

#include <filesystem>
#include <limits>

using namespace corvelian;

using testsupport::menuItem;

namespace {

std::string bytesOf(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = testsupport::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// File › "Open..." on a file that is no intact project (a document cut short,
// a recording, a picture, a project whose target points along NaN): one alert
// that names the file, no new window, and the document already open stays as
// it was.
TEST(HostileEdges, OpeningADamagedOrForeignFileFromThePanelAlertsAndKeepsTheOpenDocument) {
    const testsupport::TempDir dir;
    const auto intact = dir / "intact.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("A");
    shellui::writePlaneDocument(intact, {parameters});
    const std::string whole = bytesOf(intact);
    const auto turned = dir / "turned.qnf";
    {
        CorvelianDocument document{PreferenceManager::shared()};
        document.project().modifyGeometry([](InstrumentGeometry& g) {
            g.target = DiskElectrode(g.target.type, g.target.location, {std::numeric_limits<float>::quiet_NaN(), 0, 0},
                                     g.target.radius);
        });
        document.project().setSimulations({std::make_shared<Simulation>(parameters)});
        document.save(shellui::qpath(turned));
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"cut.qnf", whole.substr(0, whole.size() / 2)},
        {"flights.qnf", "\"Number of Ions to Fly = 1\"\n1,1,0,100,1,0,0,0,0,90,1,0,0,1\n"},
        {"picture.qnf", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"nan-direction.qnf", bytesOf(turned)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        testsupport::writeFile(path, c.bytes);
        shellui::Shell s;
        s.shell->start({});
        DocumentWindow* window = s.currentWindow();
        ASSERT_NE(window, nullptr);
        DocumentSession* before = &window->session();

        s.dialogs.openAnswers.push_back(shellui::qpath(path));
        menuItem(s.onlyContainer()->menuBar(), "File", "Open...")->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        EXPECT_EQ(s.dialogs.alerts.front().title,
                  QStringLiteral("The document \u201C%1\u201D could not be opened.").arg(QString::fromLatin1(c.name)));
        EXPECT_FALSE(s.dialogs.alerts.front().message.value_or(QString()).isEmpty());
        EXPECT_EQ(s.shell->documentWindows(), std::vector<DocumentWindow*>{window});
        EXPECT_EQ(s.shell->documents().currentSession(), before);
        EXPECT_FALSE(before->isModified());
        EXPECT_EQ(bytesOf(path), c.bytes);
    }
}

// File › "Open..." on a document that another program cuts short while it is
// read: the alert says the file changed and to try again, and a second
// "Open..." once the file is whole opens it.
TEST(HostileEdges, OpeningADocumentCutShortWhileItIsReadAlertsThatItChanged) {
    const testsupport::TempDir dir;
    const auto file = dir / "changing.qnf";
    SimulationParameters parameters;
    parameters.title = QStringLiteral("A");
    shellui::writePlaneDocument(file, {parameters});
    const std::string whole = bytesOf(file);
    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);

    {
        ScopedBeforeDocumentRead cut([&](const QString&) { std::filesystem::resize_file(file, whole.size() / 3); });
        s.dialogs.openAnswers.push_back(shellui::qpath(file));
        menuItem(s.onlyContainer()->menuBar(), "File", "Open...")->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
    }
    EXPECT_EQ(s.dialogs.alerts.front().title,
              QStringLiteral("The document \u201Cchanging.qnf\u201D could not be opened."));
    EXPECT_EQ(s.dialogs.alerts.front().message.value_or(QString()).toStdString(),
              "The file \"" + file.string() +
                  "\" cannot be read: it changed while it was being read. Try again once the program that writes "
                  "it is done.");
    EXPECT_EQ(s.shell->documentWindows(), std::vector<DocumentWindow*>{window});

    testsupport::writeFile(file, whole);
    s.dialogs.openAnswers.push_back(shellui::qpath(file));
    menuItem(s.onlyContainer()->menuBar(), "File", "Open...")->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shell->documentWindows().size() == 2; }));
    EXPECT_EQ(s.dialogs.alerts.size(), 1u);
}

// An import cancelled half way, then the sheet opened again and the import
// run to its end: the simulation arrives once, without an alert.
TEST(HostileEdges, AnImportCancelledHalfWayThenRunAgainAddsTheSimulationOnce) {
    const testsupport::TempDir dir;
    const auto recording = shellui::writeRecording(dir / "flights.dat", 400);

    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    DocumentSession& session = window->session();
    const auto openSheet = [&] { return shellui::openImportSheet(s, window, recording); };

    Fly2ImportSheet* first = openSheet();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(shellui::startImportHeldHalfWay(first));
    QTest::mouseClick(first->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return window->sheets().currentSheet() == nullptr; }));

    Fly2ImportSheet* second = openSheet();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->importButton()->isEnabled());
    QTest::mouseClick(second->importButton(), Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.dataModel().simulations().size() == 1; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return session.dataModel().isIdle(); }));
    waitForLeftWork();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(session.dataModel().simulations().size(), 1u);
    EXPECT_EQ(session.project().simulations().size(), 1u);
    EXPECT_EQ(session.dataModel().simulations().front()->numberOfIons(), 400);
    EXPECT_TRUE(s.dialogs.alerts.empty());
}

// Import › "Quorset Data..." on a file that gives a project nothing, empty or
// all zero bytes (items 0, each a tag and a 4-byte value): the alert says why,
// and no blank document opens as if something had been imported.
TEST(HostileEdges, ImportingAQuorsetFileThatHoldsNothingAlertsWhy) {
    struct Case {
        const char* name;
        std::size_t zeros;
        const char* says;
    };
    const Case cases[] = {
        {"empty", 0, "The file is empty: it holds no Quorset project."},
        {"zero bytes", 6 * 700, "The file holds no Quorset project: none of its items gives a project a value."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const testsupport::TempDir dir;
        testsupport::writeFile(dir / "project.dat", std::vector<std::uint8_t>(c.zeros, 0));
        shellui::Shell s;
        s.shell->start({});
        DocumentWindow* window = s.currentWindow();
        ASSERT_NE(window, nullptr);

        s.dialogs.openAnswers.push_back(shellui::qpath(dir / "project.dat"));
        menuItem(s.onlyContainer()->menuBar(), "Import", "Quorset Data...")->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        EXPECT_EQ(s.dialogs.alerts.front().title, "Failed to import Quorset project");
        EXPECT_EQ(s.dialogs.alerts.front().message.value_or(QString()), QString::fromUtf8(c.says));
        EXPECT_EQ(s.shell->documentWindows(), std::vector<DocumentWindow*>{window});
    }
}

// File › "Open..." on a document, or Import › "Quorset Data..." on a file,
// named on an older system, its name not UTF-8 text (Latin-1 "Größe"): the
// panel hands over the name with U+FFFD in place of the bytes it cannot read,
// and the alert says so instead of calling the file missing.
TEST(HostileEdges, OpeningAFileWhoseNameIsNotUtf8AlertsWhyItCannotBeOpened) {
    struct Case {
        const char* menu;
        const char* item;
        const char* name;
    };
    const Case cases[] = {
        {"File", "Open...",
         "Gr\xF6\xDF"
         "e.qnf"},
        {"Import", "Quorset Data...",
         "Gr\xF6\xDF"
         "e.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const testsupport::TempDir dir;
        SimulationParameters parameters;
        parameters.title = QStringLiteral("A");
        shellui::writePlaneDocument(dir / "plain.qnf", {parameters});
        std::filesystem::rename(dir / "plain.qnf", dir / c.name);
        const QString shown = QFile::decodeName(QFile::encodeName(shellui::qpath(dir.path())) + '/' + c.name);
        ASSERT_TRUE(shown.contains(QChar::ReplacementCharacter));
        shellui::Shell s;
        s.shell->start({});
        DocumentWindow* window = s.currentWindow();
        ASSERT_NE(window, nullptr);

        s.dialogs.openAnswers.push_back(shown);
        menuItem(s.onlyContainer()->menuBar(), c.menu, c.item)->trigger();
        ASSERT_TRUE(testsupport::waitUntil([&] { return !s.dialogs.alerts.empty(); }));
        const QString message = s.dialogs.alerts.front().message.value_or(QString());
        EXPECT_TRUE(message.contains(QStringLiteral("is not UTF-8 text"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("does not exist"))) << message.toStdString();
        EXPECT_EQ(s.shell->documentWindows(), std::vector<DocumentWindow*>{window});
    }
}

// A document whose name holds an "&" or a "[*]" ("R&D [*].qnf", opened with
// File › "Open..."): its tab and its window's title show the name as it is,
// neither taking the "&" for a shortcut's mark nor the "[*]" for the place of
// the changed mark; a change adds the mark after the name.
TEST(HostileEdges, ADocumentNamedWithAnAmpersandOrAChangeMarkShowsItsNameAsItIs) {
    const testsupport::TempDir dir;
    SimulationParameters parameters;
    parameters.title = QStringLiteral("A");
    shellui::writePlaneDocument(dir / "R&D [*].qnf", {parameters});
    shellui::Shell s;
    s.shell->start({});

    s.dialogs.openAnswers.push_back(shellui::qpath(dir / "R&D [*].qnf"));
    menuItem(s.onlyContainer()->menuBar(), "File", "Open...")->trigger();
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.shell->documentWindows().size() == 2; }));
    TabContainer* container = s.onlyContainer();
    ASSERT_NE(container, nullptr);
    auto* tabBar = container->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    // What the tab shows, as a screen reader reads it: the text less its shortcut marks.
    const auto shownTab = [&] {
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabBar);
        QAccessibleInterface* tab = bar ? bar->child(tabBar->currentIndex()) : nullptr;
        return tab ? tab->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(shownTab(), "R&D [*]");
    EXPECT_EQ(container->windowHandle()->title(), "R&D [*] \u2014 Corvelian");
    EXPECT_TRUE(s.dialogs.alerts.empty());

    s.currentWindow()->session().project().modifyGeometry([](InstrumentGeometry& g) { g.xPlanePosition = 42; });
    ASSERT_TRUE(testsupport::waitUntil([&] { return s.currentWindow()->session().isModified(); }));
    EXPECT_EQ(shownTab(), "R&D [*]*");
    EXPECT_EQ(container->windowHandle()->title(), "R&D [*]* \u2014 Corvelian");
}
