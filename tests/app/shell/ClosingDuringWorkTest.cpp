#include "ShellUiSupport.h"

#include "Paneware/PrimaryButton.h"
#include "app/common/BackgroundWork.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "support/MenuItem.h"

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QSignalSpy>
#include <QToolButton>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

using namespace corvelian;

using testsupport::menuItem;

namespace {

// A computation in a document's queue that runs until the test lets it go
// (never longer than a deadline, so a window that waited for it fails the
// test instead of hanging it), and tells what happened to it.
struct HeldWork {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool released = false;
    bool ended = false;
    bool sawStop = false;
    bool finished = false;  // its last step ran on the GUI thread

    void queueOn(DataModel& model) {
        model.enqueue(DataModel::Request{
            {},
            [this](const std::shared_ptr<Project>&, const std::stop_token& stop) {
                std::unique_lock hold(lock);
                started = true;
                changed.notify_all();
                changed.wait_for(hold, std::chrono::seconds(20), [&] { return released; });
                sawStop = stop.stop_requested();
                ended = true;
                changed.notify_all();
            },
            [this] { finished = true; },
            false,
            "held"});
    }
    bool waitStarted() {
        return testsupport::waitUntil([&] {
            const std::lock_guard hold(lock);
            return started;
        });
    }
    bool hasEnded() {
        const std::lock_guard hold(lock);
        return ended;
    }
    void release() {
        {
            const std::lock_guard hold(lock);
            released = true;
        }
        changed.notify_all();
        waitForLeftWork();
        QCoreApplication::sendPostedEvents();
    }
};

}  // namespace

// File › Close and File › Quit during a long computation of the document: the
// window goes at once, the computation is told to stop, and its result
// reaches no one.
TEST(ClosingDuringWork, CloseAndQuitDoNotWaitForTheDocumentsComputation) {
    for (const char* item : {"Close", "Quit"}) {
        SCOPED_TRACE(item);
        HeldWork work;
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
        EXPECT_TRUE(work.sawStop);
        EXPECT_FALSE(work.finished);
        EXPECT_TRUE(s.dialogs.alerts.empty());
    }
}

// An import held half way when its document is closed: the window goes at
// once, and the recording's simulation never turns up in the document opened
// next.
TEST(ClosingDuringWork, AnImportOfAClosedDocumentReachesNoLaterDocument) {
    const testsupport::TempDir dir;
    const auto recording = dir / "flights.dat";
    std::string text = "\"Number of Ions to Fly = 400\"\n";
    for (int id = 1; id <= 400; ++id) {
        const std::string i = std::to_string(id);
        text += i + ",1,0,100,1,0,0,0,0,90,1,0,0,1\n" + i + ",4,8,100,1,300,0,0,0,90,8,0,0,2500\n";
    }
    testsupport::writeFile(recording, text);

    shellui::Shell s;
    s.shell->start({});
    DocumentWindow* window = s.currentWindow();
    ASSERT_NE(window, nullptr);
    QMenuBar* bar = s.onlyContainer()->menuBar();
    menuItem(bar, "Import", "SimIon Fly2 Data")->trigger();
    auto* sheet = qobject_cast<Fly2ImportSheet*>(window->sheets().currentSheet());
    ASSERT_NE(sheet, nullptr);
    s.dialogs.openAnswers.push_back(shellui::qpath(recording));
    QTest::mouseClick(sheet->folderButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->importButton()->isEnabled());
    sheet->model().holdImportAt(0.5);
    QSignalSpy held(&sheet->model(), &Fly2ImportModel::importHeld);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    ASSERT_TRUE(held.wait(testsupport::kPatienceMilliseconds));

    menuItem(bar, "File", "Close")->trigger();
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
