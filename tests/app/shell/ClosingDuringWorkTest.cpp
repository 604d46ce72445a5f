#include "ShellUiSupport.h"

#include "Paneware/PrimaryButton.h"
#include "app/common/BackgroundWork.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/analysis/AnalysisViewModel.h"
#include "app/views/analysis/AnalysisViews.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "support/HeldPool.h"
#include "support/HeldRequest.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>
#include <filesystem>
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
    sheet->model().holdImportAt(0.5);
    QSignalSpy held(&sheet->model(), &Fly2ImportModel::importHeld);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));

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
