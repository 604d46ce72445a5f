#pragma once

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "app/common/PreferenceManager.h"
#include "app/common/ReportingLevel.h"

namespace benchsupport {

// The main of a benchmark of the application's code: a core application (or
// the Application given, e.g. QApplication for widgets, on the offscreen
// platform unless one is set), in-memory preferences (at `level` when given),
// then `prepare` and the registered benchmarks; `cleanUp` runs after them.
template <class Application = QCoreApplication>
int runAppBenchmarks(int argc, char** argv, std::optional<corvelian::ReportingLevel> level = std::nullopt,
                     const std::function<void()>& prepare = {}, const std::function<void()>& cleanUp = {}) {
    if (!std::is_same_v<Application, QCoreApplication> && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    if (level) corvelian::PreferenceManager::shared().setReportingLevel(*level);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (prepare) prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (cleanUp) cleanUp();
    return 0;
}

}  // namespace benchsupport
