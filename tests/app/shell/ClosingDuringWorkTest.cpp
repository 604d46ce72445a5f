#include "ShellUiSupport.h"

#include "Paneware/NumberField.h"
#include "Paneware/PrimaryButton.h"
#include "app/common/BackgroundWork.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/ProjectTabs.h"
#include "support/HeldPool.h"
#include "support/HeldRequest.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace corvelian;

using testsupport::menuItem;

// File › Close and File › Quit during a long computation of the document: the
// window goes at once, the computation is told to stop, and its result
// reaches no one.
TEST(ClosingDuringWork, CloseAndQuitDoNotWaitForTheDocumentsComputation) {
    for (const char* item : {"Close", "Quit"}) {
        SCOPED_TRACE(item);
        testsupport::HeldRequest work;
        shellui::Shell s;
        s.shell->start({});
        DocumentWindow* window = s.currentWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); }));
        work.queueOn(window->session().dataModel());
        ASSERT_TRUE(work.waitStarted());

        QAction* action = menuItem(s.onlyContainer()->menuBar(), "File", item);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(s.shell->documentWindows().empty());
        EXPECT_TRUE(s.shell->documents().sessions().empty());
        EXPECT_FALSE(work.hasEnded()) << "the window waited for the computation";

        work.release();
        EXPECT_TRUE(work.hasEnded());
        EXPECT_TRUE(work.sawStop());
        EXPECT_FALSE(work.finished());
        EXPECT_TRUE(s.dialogs.alerts.empty());
    }
}

// An import held half way when its document is closed: the window goes at
// once, and the recording's simulation never turns up in the document opened
// next.
TEST(ClosingDuringWork, AnImportOfAClosedDocumentReachesNoLaterDocument) {
    const testsupport::TempDir dir;
    const auto recording = shellui::writeRecording(dir / "flights.dat", 400);

    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    Fly2ImportSheet* sheet = shellui::openImportSheet(s, window, recording);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    ASSERT_TRUE(shellui::startImportHeldHalfWay(sheet));

    menuItem(s.onlyContainer()->menuBar(), "File", "Close")->trigger();
    EXPECT_TRUE(s.shell->documentWindows().empty());

    DocumentSession& next = s.shell->documents().newDocument();
    waitForLeftWork();
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(testsupport::waitUntil([&] { return next.dataModel().isIdle(); }));
    EXPECT_TRUE(next.dataModel().simulations().empty());
    EXPECT_TRUE(next.project().simulations().empty());
    EXPECT_FALSE(next.isModified());
    EXPECT_TRUE(s.dialogs.alerts.empty());
}

// Ctrl+Q pressed in the import sheet, an import running: the application
// quits as from the window, the import stopping with its sheet and its
// simulation turning up nowhere; a changed document is asked about first.
TEST(ClosingDuringWork, QuitFromTheImportSheetQuits) {
    const testsupport::TempDir dir;
    const auto recording = shellui::writeRecording(dir / "flights.dat", 400);
    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    window->session().markModified();  // a change the document has not saved
    Fly2ImportSheet* sheet = shellui::openImportSheet(s, window, recording);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(shellui::startImportHeldHalfWay(sheet));
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    s.dialogs.saveChangesAnswers.push_back(SaveChangesAnswer::dontSave);

    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : sheet, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(s.dialogs.saveChangesQuestions, std::vector<QString>{"Untitled"});
    EXPECT_TRUE(s.shell->documents().sessions().empty());
    EXPECT_TRUE(s.shell->documentWindows().empty());
    waitForLeftWork();
    EXPECT_TRUE(s.dialogs.alerts.empty());
}

// File › "Export to PDF..." on the mass line of a document with ions, then
// File › "Close" or "Quit" while the page is still computed (the plots' pool
// held): the window goes at once, and the export runs to its end with its
// page written whole, told to no one and alerting nothing.
TEST(ClosingDuringWork, AnExportRunningWhenItsDocumentGoesWritesItsWholePage) {
    for (const char* item : {"Close", "Quit"}) {
        SCOPED_TRACE(item);
        testsupport::TempDir dir;
        shellui::Shell s;
        DocumentWindow* window = shellui::startOnAnalysisCopy(s, dir.path());
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            AnalysisView* view = window->analysisView();
            return view && view->model().data() && !view->model().isProcessing() &&
                   !view->model().debouncer().isPending() && window->session().dataModel().isIdle();
        }));

        testsupport::HeldPool pool(plotComputationPool());
        ASSERT_TRUE(pool.holdAll());

        const auto page = dir / "line.pdf";
        s.dialogs.saveAnswers.push_back(shellui::qpath(page));
        menuItem(s.onlyContainer()->menuBar(), "File", "Export to PDF...")->trigger();
        ASSERT_EQ(s.dialogs.saveRequests.size(), 1u);
        ASSERT_EQ(AnalysisViewModel::exportsRunning(), 1);

        menuItem(s.onlyContainer()->menuBar(), "File", item)->trigger();
        EXPECT_TRUE(s.shell->documentWindows().empty());
        EXPECT_TRUE(s.shell->documents().sessions().empty());
        EXPECT_FALSE(std::filesystem::exists(page));

        pool.release();
        // As the application's end does after its windows went.
        AnalysisViewModel::finishExports();
        EXPECT_EQ(AnalysisViewModel::exportsRunning(), 0);
        const std::vector<std::uint8_t> bytes = testsupport::readFile(page);
        const std::string text(bytes.begin(), bytes.end());
        EXPECT_EQ(text.rfind("%PDF-", 0), 0u);
        EXPECT_NE(text.find("%%EOF", text.size() - std::min<std::size_t>(text.size(), 16)), std::string::npos);
        EXPECT_NE(text.find("/Type /Page"), std::string::npos);
        EXPECT_TRUE(s.dialogs.alerts.empty());
        // Nothing beside the page but the document.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    }
}

// Quit, Close, Open and Save As by their keys, and the window's close button,
// while a save waits behind a computation of the document: each says why in
// the status line and does nothing else; the save then ends with the file
// written and the window still open, and Quit afterwards quits.
TEST(ClosingDuringWork, WhileASaveRunsTheFileCommandsAndTheCloseButtonSayWhyAndTheSaveEnds) {
    const testsupport::TempDir dir;
    const auto file = dir / "flights.qnf";
    shellui::Shell s;
    DocumentWindow* window = shellui::startOnChangedDocument(s, file);
    ASSERT_NE(window, nullptr);
    TabContainer* container = s.onlyContainer();
    auto* status = container->findChild<QStatusBar*>(QStringLiteral("statusLine"));
    ASSERT_NE(status, nullptr);
    DocumentSession& session = window->session();
    testsupport::HeldRequest work;
    work.queueOn(session.dataModel());
    ASSERT_TRUE(work.waitStarted());

    const auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        return [&, k, modifiers] { QTest::keyClick(container, k, modifiers); };
    };
    const QString waits =
        QStringLiteral(" cannot act while a document is being saved: choose it again once the save has ended.");
    const struct {
        const char* name;
        std::function<void()> gesture;
        QString says;
    } cases[] = {
        {"Quit", key(Qt::Key_Q, Qt::ControlModifier), "\u201CQuit\u201D" + waits},
        {"Close", key(Qt::Key_W, Qt::ControlModifier), "\u201CClose\u201D" + waits},
        {"Open", key(Qt::Key_O, Qt::ControlModifier), "\u201COpen...\u201D" + waits},
        {"Save As", key(Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier), "\u201CSave As...\u201D" + waits},
        {"close button", [&] { container->close(); },
         "The window cannot close while a document is being saved: close it again once the save has ended."},
    };
    bool tried = false;
    QTimer::singleShot(0, container, [&] {
        EXPECT_TRUE(s.shell->documents().isBusy());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            status->clearMessage();
            c.gesture();
            EXPECT_EQ(status->currentMessage(), c.says);
            EXPECT_TRUE(container->isVisible());
            EXPECT_EQ(s.shell->documents().sessions().size(), 1u);
        }
        EXPECT_TRUE(s.dialogs.openRequests.empty());
        EXPECT_TRUE(s.dialogs.saveRequests.empty());
        EXPECT_TRUE(s.dialogs.saveChangesQuestions.empty());
        tried = true;
        work.release();
    });
    QTest::keyClick(container, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(tried);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !session.isModified(); }));
    EXPECT_EQ(
        CorvelianDocument::open(shellui::qpath(file), PreferenceManager::shared())->project().geometry().xPlanePosition,
        42);
    EXPECT_TRUE(s.dialogs.alerts.empty());

    QTest::keyClick(container, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(s.shell->documentWindows().empty());
}

// Ctrl+Q pressed in the project dialog while a number is typed into one of
// its fields and not yet taken: the field hands its entry on as the dialog
// goes with its document, and the dialog's answers to it reach a dialog still
// whole (the sanitizers' build tells a slot called on a dialog taken apart).
TEST(ClosingDuringWork, QuitWhileAProjectFieldIsInAnEditQuits) {
    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    testsupport::menuItem(s.onlyContainer()->menuBar(), "Product", "Project")->trigger();
    auto* dialog = qobject_cast<ProjectDialog*>(window->sheets().currentSheet());
    ASSERT_NE(dialog, nullptr);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // The sensor's fields are on the "Instrument" page.
    for (QAbstractButton* page : dialog->findChildren<QAbstractButton*>())
        if (page->text() == "Instrument") QTest::mouseClick(page, Qt::LeftButton);
    QLineEdit* field = dialog->instrumentTab()->sensorFields().location[1];
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(testsupport::waitUntil([&] { return field->hasFocus(); }));
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "7");
    ASSERT_TRUE(field->isModified());

    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(s.shell->documents().sessions().empty());
    EXPECT_TRUE(s.shell->documentWindows().empty());
    EXPECT_TRUE(s.dialogs.alerts.empty());
}
