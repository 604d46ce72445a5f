#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AnalysisTestSupport.h"
#include "Fly2Generator.h"
#include "app/analysis/ImportPipeline.h"
#include "app/model/EnergyDistribution.h"
#include "app/viewmodels/DataModel.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "support/FakeDialogs.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

namespace shelltest {

// Stands in for the application's windows: remembers which sessions have one.
class FakeWindowHost final : public corvelian::DocumentController::WindowHost {
public:
    void openWindow(corvelian::DocumentSession& session) override { open.push_back(&session); }
    void showWindow(corvelian::DocumentSession& session) override { shown.push_back(&session); }
    void closeWindow(corvelian::DocumentSession& session) override {
        std::erase(open, &session);
        ++closed;
    }
    QWidget* windowOf(corvelian::DocumentSession&) override { return nullptr; }

    std::vector<corvelian::DocumentSession*> open;
    std::vector<corvelian::DocumentSession*> shown;
    int closed = 0;
};

// The application's document side without windows.
struct Shell {
    Shell() : appModel(preferences), controller(appModel, preferences, dialogs, host) {}

    corvelian::PreferenceManager preferences{std::make_shared<corvelian::MemoryPreferenceStore>()};
    testsupport::FakeDialogs dialogs;
    FakeWindowHost host;
    corvelian::CorvelianAppModel appModel;
    corvelian::DocumentController controller;
};

// The names of the controller's documents, in the order they were opened.
inline std::vector<QString> namesOf(const corvelian::DocumentController& controller) {
    std::vector<QString> names;
    for (const auto* session : controller.sessions()) names.push_back(session->displayName());
    return names;
}

// The alerts the application model raised, in order.
struct AlertLog {
    explicit AlertLog(corvelian::CorvelianAppModel& model) {
        QObject::connect(&model, &corvelian::CorvelianAppModel::alertChanged, [this, &model] {
            if (model.alert()) alerts.push_back(*model.alert());
        });
    }
    std::vector<corvelian::AppAlert> alerts;
};

using testsupport::waitUntil;
inline bool waitFor(const QFuture<void>& future) {
    return waitUntil([&] { return future.isFinished(); });
}
inline bool waitIdle(corvelian::DocumentSession& session) {
    return waitUntil([&] { return session.dataModel().isIdle(); });
}

// Simulations of straight flights from a target disc at the origin facing +x
// to a sensor 100 mm away: three energies, elevations 0…90 and azimuths
// 0…355 in 5° steps; the project's target and sensor are those discs.
inline analysistest::FlightSet flights() {
    analysistest::FlightGrid grid;
    grid.energies = {0, 1, 2};
    grid.elevations = analysistest::steps(0, 90, 5);
    grid.azimuths = analysistest::steps(0, 355, 5);
    return analysistest::straightFlights(grid);
}

inline std::shared_ptr<corvelian::Simulation> flightSimulation(const QString& title) {
    auto simulation = analysistest::simulationOf(flights().ions, 1, 5, 5);
    simulation->setTitle(title);
    return simulation;
}

// A simulation imported from a recording of analytic flights (launch energies
// 1…4 eV, elevations 90…0 in 30° steps, azimuths in 90° steps, four ions at
// each pole), with its steps, launch directions, hits and weights.
inline std::shared_ptr<corvelian::Simulation> importedFlights(const std::filesystem::path& path, const QString& title) {
    fly2gen::write(path, fly2gen::Grid(), fly2gen::Setup());
    corvelian::SimulationParameters parameters;
    parameters.title = title;
    parameters.energyStep = 1;
    parameters.elevationStep = 30;
    parameters.azimuthStep = 90;
    parameters.userTofRange = {0, 10};
    parameters.userTauRange = {0.9f, 1.1f};
    auto simulation = std::make_shared<corvelian::Simulation>(parameters);
    const corvelian::DiskElectrode target(corvelian::ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    const corvelian::DiskElectrode sensor(corvelian::ElectrodeType::solid, {300, 0, 0}, {-1, 0, 0}, 15);
    corvelian::importFly2Simulation(*simulation, path, corvelian::ImportContext{nullptr, target});
    corvelian::analyzeImportedSimulation(*simulation, sensor, target, corvelian::EnergyDistribution::maxwellBoltzman(1));
    return simulation;
}

// A project document file with the given simulations (their ions packed in
// the file), written to path.
inline void writeDocument(const std::filesystem::path& path,
                          const std::vector<std::shared_ptr<corvelian::Simulation>>& simulations,
                          const QString& name = QStringLiteral("Flights")) {
    corvelian::CorvelianDocument document{corvelian::PreferenceManager::shared()};
    const auto set = flights();
    document.project().projectName = name;
    document.project().modifyGeometry([&](corvelian::InstrumentGeometry& g) {
        g.target = set.target;
        g.ionSensor = set.sensor;
    });
    document.project().setSimulations(simulations);
    document.save(QString::fromStdString(path.string()));
}

// The simulation's ions and results as packed bytes (equal bytes: equal ions).
inline std::vector<std::uint8_t> ionBytes(const corvelian::Simulation& simulation) {
    const corvelian::SharedBytes bytes = corvelian::Simulation(simulation.parameters(), simulation.ions()).compressIons();
    return std::vector<std::uint8_t>(bytes.span().begin(), bytes.span().end());
}

inline QString qpath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

}  // namespace shelltest
