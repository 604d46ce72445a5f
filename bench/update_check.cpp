// The check for updates that the user asks for, with the application's
// "Checking for updates…" window, against servers on this machine: how soon
// the user sees an answer, and how long the GUI thread cannot turn its event
// loop while the check runs. BM_IdleLoop is the baseline in the same run: the
// same loop and 1 ms timer for a second, with no check.
//
// BM_CheckForUpdates/N, N the server: 0 refuses the connection (as without a
// network), 1 sends a small feed in ten pieces over a second (a slow server),
// 2 never answers (an unreachable host) and the user cancels after a second,
// 3 sends a 1 MB feed of 6000 releases at once.
// Counters: "shown_ms" from the request until the window is on screen;
// "answer_ms" until the check has ended (its notice or offer given, or
// cancelled); "max_stall_ms" the longest gap between ticks of a 1 ms timer;
// "over_baseline" that gap over the baseline's.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <memory>

#include "GuiBenchSupport.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/UpdateDialogs.h"
#include "app/updates/FeedUpdater.h"
#include "bench/AppBenchMain.h"
#include "tests/app/updates/FeedText.h"
#include "tests/support/FeedServer.h"

using namespace corvelian;

namespace {

double baselineStall = 0;

// The real "Checking for updates…" window; the answers are counted, not shown.
class BenchDialogs final : public benchsupport::NoDialogs {
public:
    QElapsedTimer* clock = nullptr;
    double shownMilliseconds = -1;
    int answers = 0;
    std::function<void()> cancel;

    SaveChangesAnswer askToSaveChanges(const QString&, QWidget*) override { return SaveChangesAnswer::cancel; }
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()> cancelCheck, QWidget* parent) override {
        cancel = cancelCheck;
        auto window = qt_.showUpdateCheck(std::move(cancelCheck), parent);
        shownMilliseconds = clock->nsecsElapsed() / 1e6;
        return window;
    }
    void showUpdateOffer(UpdateOfferModel&, QWidget*) override { ++answers; }
    void showUpdateNotice(const UpdateNotice&, QWidget*) override { ++answers; }

private:
    QtDialogService qt_;
};

class NoBrowser final : public LinkOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// A feed just under a megabyte (the most the updater reads), all older releases.
QByteArray bigFeed() {
    const qsizetype each = updatestest::itemXml({.build = "100000", .versionText = "1.100000"}).size();
    std::vector<updatestest::Item> items;
    for (qsizetype i = 0; i < (1000 * 1000 - 1000) / each; ++i)
        items.push_back({.build = QString::number(i), .versionText = QStringLiteral("1.%1").arg(i)});
    return updatestest::feedXml(items);
}

void BM_IdleLoop(benchmark::State& state) {
    double stall = 0;
    for (auto _ : state) {
        benchsupport::StallWatch watch(1);
        bool done = false;
        QTimer::singleShot(1000, [&] { done = true; });
        watch.start();
        benchsupport::runUntil([&] { return done; });
        stall = std::max(stall, watch.stop());
    }
    baselineStall = stall;
    state.counters["max_stall_ms"] = stall;
}
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_CheckForUpdates(benchmark::State& state) {
    const int kind = int(state.range(0));
    testsupport::FeedServer server;
    testsupport::FeedServer::Response response;
    QUrl address = server.url("/feed.xml");
    switch (kind) {
        case 0: {
            QTcpServer closed;  // a port that was free a moment ago
            closed.listen(QHostAddress::LocalHost);
            address.setPort(closed.serverPort());
            break;
        }
        case 1:
            response.body = updatestest::feedXml({{.build = "1", .versionText = "0.1"}});
            response.dripMilliseconds = 100;
            break;
        case 2:
            response.neverAnswer = true;
            break;
        default:
            response.body = bigFeed();
            break;
    }
    server.set("/feed.xml", response);

    double shown = 0, answer = 0, stall = 0;
    for (auto _ : state) {
        PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
        preferences.setUpdateFeedURL(address.toString());
        BenchDialogs dialogs;
        QElapsedTimer clock;
        dialogs.clock = &clock;
        FeedUpdaterOptions options;
        options.currentBuild = QStringLiteral("1000000");
        options.currentVersion = QStringLiteral("2.0");
        options.systemVersion = QStringLiteral("12");
        FeedUpdater updater(preferences, dialogs, std::make_shared<NoBrowser>(), options);
        bool finished = false;
        QObject::connect(&updater, &FeedUpdater::checkFinished, [&] { finished = true; });
        benchsupport::StallWatch watch(1);
        watch.start();
        clock.start();
        updater.checkForUpdates();
        if (kind == 2) QTimer::singleShot(1000, [&] { dialogs.cancel(); });
        if (!benchsupport::runUntil([&] { return finished; })) state.SkipWithError("the check did not end");
        answer = std::max(answer, clock.nsecsElapsed() / 1e6);
        stall = std::max(stall, watch.stop());
        shown = std::max(shown, dialogs.shownMilliseconds);
        if (kind != 2 && dialogs.answers != 1) state.SkipWithError("no answer was given");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["shown_ms"] = shown;
    state.counters["answer_ms"] = answer;
    state.counters["max_stall_ms"] = stall;
    state.counters["over_baseline"] = baselineStall > 0 ? stall / baselineStall : 0;
}
BENCHMARK(BM_CheckForUpdates)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return benchsupport::runAppBenchmarks<QApplication>(argc, argv, std::nullopt);
}
