#pragma once

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <memory>

#include "Paneware/PrimaryButton.h"
#include "app/common/PreferenceManager.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "support/FakeDialogs.h"
#include "support/MenuItem.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace shellui {

// The application's shell over preferences in memory and dialogs that answer at once.
struct Shell {
    explicit Shell(
        const std::function<void(corvelian::PreferenceManager&)>& before = {},
        std::shared_ptr<corvelian::PreferenceStore> store = std::make_shared<corvelian::MemoryPreferenceStore>())
        : preferences(std::move(store)) {
        if (before) before(preferences);
        shell = std::make_unique<corvelian::ShellApplication>(preferences, dialogs);
    }
    // A run of the application over the preferences another run kept.
    explicit Shell(std::shared_ptr<corvelian::PreferenceStore> store) : Shell({}, std::move(store)) {}
    ~Shell() {
        shell.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    corvelian::TabContainer* onlyContainer() const {
        const auto all = shell->containers();
        return all.size() == 1 ? all.front() : nullptr;
    }
    corvelian::DocumentWindow* currentWindow() const {
        corvelian::TabContainer* container = onlyContainer();
        return container ? container->currentDocumentWindow() : nullptr;
    }

    corvelian::PreferenceManager preferences;
    testsupport::FakeDialogs dialogs;
    std::unique_ptr<corvelian::ShellApplication> shell;
};

inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// A document of simulations without ions, with the given crossing planes.
inline void writePlaneDocument(const std::filesystem::path& path, std::vector<corvelian::SimulationParameters> list) {
    corvelian::CorvelianDocument document{corvelian::PreferenceManager::shared()};
    std::vector<std::shared_ptr<corvelian::Simulation>> simulations;
    for (auto& parameters : list)
        simulations.push_back(std::make_shared<corvelian::Simulation>(parameters));
    document.project().setSimulations(simulations);
    document.save(qpath(path));
}

// Writes a copy of the analysis fixture whose one simulation is replaced by
// simulations of the same ions and values, one for each title: plots with data.
inline void writeAnalysisTwins(const std::filesystem::path& path, const std::vector<QString>& titles) {
    auto document = corvelian::CorvelianDocument::open(qpath(testsupport::fixturesDir() / "analysis" / "analysis.qnf"),
                                                       corvelian::PreferenceManager::shared());
    const std::shared_ptr<corvelian::Simulation> first = document->project().simulations().front();
    first->extractIons(true);
    std::vector<std::shared_ptr<corvelian::Simulation>> simulations;
    for (const QString& title : titles) {
        corvelian::SimulationParameters parameters = first->parameters();
        parameters.id.reset();
        parameters.title = title;
        simulations.push_back(std::make_shared<corvelian::Simulation>(parameters, first->ions()));
    }
    document->project().setSimulations(simulations);
    document->save(qpath(path));
}

// Starts the shell on a document of such simulations (written to path) and
// waits until its window's set-up is done; the window, or none.
inline corvelian::DocumentWindow* startOnPlaneDocument(Shell& s, const std::filesystem::path& path,
                                                       std::vector<corvelian::SimulationParameters> list) {
    writePlaneDocument(path, std::move(list));
    s.shell->start({qpath(path)});
    corvelian::DocumentWindow* window = s.currentWindow();
    if (!window || !testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); })) return nullptr;
    return window;
}

// Starts the shell on a document of one simulation titled "one" (written to
// path), makes its window the active one and changes the document's geometry
// (the x crossing plane at 42) without saving it; the window, or none.
inline corvelian::DocumentWindow* startOnChangedDocument(Shell& s, const std::filesystem::path& path) {
    corvelian::SimulationParameters parameters;
    parameters.title = QStringLiteral("one");
    corvelian::DocumentWindow* window = startOnPlaneDocument(s, path, {parameters});
    if (!window) return nullptr;
    corvelian::TabContainer* container = s.onlyContainer();
    container->activateWindow();
    if (!QTest::qWaitForWindowActive(container)) return nullptr;
    window->session().project().modifyGeometry([](corvelian::InstrumentGeometry& g) { g.xPlanePosition = 42; });
    return window;
}

// Starts the shell on a copy of the analysis fixture (written into dir) and
// waits until its window is on the display and its set-up done; the window,
// or none.
inline corvelian::DocumentWindow* startOnAnalysisCopy(Shell& s, const std::filesystem::path& dir) {
    const auto path = dir / "analysis.qnf";
    std::filesystem::copy_file(testsupport::fixturesDir() / "analysis" / "analysis.qnf", path);
    s.shell->start({qpath(path)});
    corvelian::DocumentWindow* window = s.currentWindow();
    if (!window || !QTest::qWaitForWindowExposed(window->window()) ||
        !testsupport::waitUntil([&] { return window->session().dataModel().isIdle(); }))
        return nullptr;
    return window;
}

// A Fly2 recording of n ions, each launched along x and hitting at 8 µs; its path.
inline std::filesystem::path writeRecording(const std::filesystem::path& path, int n) {
    std::string text = "\"Number of Ions to Fly = " + std::to_string(n) + "\"\n";
    for (int id = 1; id <= n; ++id) {
        const std::string i = std::to_string(id);
        text += i + ",1,0,100,1,0,0,0,0,90,1,0,0,1\n" + i + ",4,8,100,1,300,0,0,0,90,8,0,0,2500\n";
    }
    testsupport::writeFile(path, text);
    return path;
}

// Import › "SimIon Fly2 Data" on the window, the recording chosen with the
// sheet's folder button; the sheet, or none.
inline corvelian::Fly2ImportSheet* openImportSheet(Shell& s, corvelian::DocumentWindow* window,
                                                   const std::filesystem::path& recording) {
    testsupport::menuItem(s.onlyContainer()->menuBar(), "Import", "SimIon Fly2 Data")->trigger();
    auto* sheet = qobject_cast<corvelian::Fly2ImportSheet*>(window->sheets().currentSheet());
    if (!sheet) return nullptr;
    s.dialogs.openAnswers.push_back(qpath(recording));
    QTest::mouseClick(sheet->folderButton(), Qt::LeftButton);
    return sheet;
}

// The sheet's import started with its Import button and held half way; false
// when it did not reach that point.
inline bool startImportHeldHalfWay(corvelian::Fly2ImportSheet* sheet) {
    sheet->model().holdImportAt(0.5);
    QSignalSpy held(&sheet->model(), &corvelian::Fly2ImportModel::importHeld);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    return held.wait(testsupport::kPatienceMilliseconds);
}

}  // namespace shellui
