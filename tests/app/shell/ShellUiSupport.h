#pragma once

#include <QApplication>
#include <QTest>
#include <functional>
#include <memory>

#include "app/viewmodels/DataModel.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/shell/DataView.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace shellui {

// The application's shell over preferences in memory and dialogs that answer at once.
struct Shell {
    explicit Shell(const std::function<void(corvelian::PreferenceManager&)>& before = {},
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
    for (auto& parameters : list) simulations.push_back(std::make_shared<corvelian::Simulation>(parameters));
    document.project().setSimulations(simulations);
    document.save(qpath(path));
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

}  // namespace shellui
