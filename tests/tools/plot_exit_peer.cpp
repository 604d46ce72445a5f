// A process of the plot computation tests: starts a computation on the plots'
// pool that outlasts its application object, and prints "ended" if it had
// ended by the time the application object was gone, "running" if not.
#include "app/viewmodels/analysis/AnalysisViewModel.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {
std::atomic<bool> started{false};
std::atomic<bool> ended{false};
}  // namespace

int main(int argc, char** argv) {
    {
        QCoreApplication app(argc, argv);
        corvelian::plotComputationPool().start([] {
            started = true;
            // A computation of a fit's length, still at work when the user quits.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ended = true;
        });
        while (!started) std::this_thread::yield();
    }
    std::puts(ended ? "ended" : "running");
    return ended ? 0 : 1;
}
