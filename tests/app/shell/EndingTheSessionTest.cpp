// A logout or a shutdown ends the application with SIGTERM or SIGHUP, when no
// one is left to answer the question to save: the unsaved changes are kept as
// recovery files, offered back at the next start.
#include "ShellUiSupport.h"

#include "app/common/TerminationSignals.h"
#include "app/documents/RecoveryStore.h"
#include "app/views/editing/SimulationListView.h"
#include "support/ContextMenuGesture.h"

#include <gtest/gtest.h>
#include <csignal>

#include <QListView>
#include <QSignalSpy>

using namespace corvelian;

using shellui::qpath;

TEST(SessionEnd, SigtermAndSighupKeepTheUnsavedChangesForTheNextStartWithoutAsking) {
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        testsupport::TempDir dir;
        const QString root = qpath(dir / "recovery");
        int simulationsBefore = 0;
        {
            shellui::Shell lost;
            auto store = std::make_shared<RecoveryStore>(root);
            ASSERT_TRUE(store->open());
            // The copy's own delay is far away: only the signal writes it.
            lost.shell->keepRecoveryFiles(store);
            TerminationSignals terminations;
            ASSERT_TRUE(terminations.isWatching());
            QObject::connect(&terminations, &TerminationSignals::received, lost.shell.get(),
                             &ShellApplication::endSession);
            DocumentWindow* window = shellui::startOnAnalysisCopy(lost, dir.path());
            ASSERT_NE(window, nullptr);
            DocumentSession& session = window->session();
            simulationsBefore = static_cast<int>(session.project().simulations().size());
            ASSERT_GT(simulationsBefore, 0);
            QListView* list = window->simulationList()->list();
            const QPoint at = list->visualRect(list->model()->index(0, 0)).center();
            ASSERT_TRUE(testsupport::chooseFromMenuOpenedBy([&] { testsupport::rightClick(*list->viewport(), at); },
                                                            {"Delete"}));
            ASSERT_TRUE(session.isModified());
            ASSERT_FALSE(store->holds(session.document()->id()));

            ASSERT_EQ(::raise(signalNumber), 0);
            ASSERT_TRUE(testsupport::waitUntil([&] { return lost.shell->isEndingSession(); }));
            EXPECT_TRUE(store->holds(session.document()->id()));
            // Nothing asked, nothing closed: the window goes with the process.
            EXPECT_TRUE(lost.dialogs.saveChangesQuestions.empty());
            EXPECT_TRUE(lost.dialogs.alerts.empty());
            EXPECT_EQ(lost.shell->documentWindows().size(), 1u);
            EXPECT_TRUE(session.isModified());
            // As the process's end leaves it.
            store->close();
        }

        shellui::Shell next;
        auto store = std::make_shared<RecoveryStore>(root);
        ASSERT_TRUE(store->open());
        next.shell->keepRecoveryFiles(store);
        next.dialogs.recoveryAnswers = {RecoveryAnswer::recover};
        next.shell->start({});
        EXPECT_EQ(next.dialogs.recoveryQuestions, std::vector<QString>{"analysis"});
        DocumentWindow* recovered = next.currentWindow();
        ASSERT_NE(recovered, nullptr);
        EXPECT_EQ(recovered->session().displayName(), "analysis");
        EXPECT_TRUE(recovered->session().isModified());
        EXPECT_EQ(static_cast<int>(recovered->session().project().simulations().size()), simulationsBefore - 1);
        EXPECT_TRUE(next.dialogs.alerts.empty());
    }
}

// The watcher hands each signal over once, as it came, and with it gone the
// signals have their default action again.
TEST(SessionEnd, TheWatcherReportsEachSignalAndGivesTheDefaultsBack) {
    {
        TerminationSignals terminations;
        ASSERT_TRUE(terminations.isWatching());
        // A second watcher would take the first one's pipe: it is not made.
        TerminationSignals second;
        EXPECT_FALSE(second.isWatching());
        QSignalSpy received(&terminations, &TerminationSignals::received);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(testsupport::waitUntil([&] { return received.size() >= 2; }));
        QCoreApplication::processEvents();
        ASSERT_EQ(received.size(), 2);
        EXPECT_EQ(received.at(0).at(0).toInt(), SIGHUP);
        EXPECT_EQ(received.at(1).at(0).toInt(), SIGTERM);
    }
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        struct sigaction now {};
        ASSERT_EQ(::sigaction(signalNumber, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL);
    }
    // A new watcher after the first works as the first did.
    TerminationSignals again;
    EXPECT_TRUE(again.isWatching());
}
