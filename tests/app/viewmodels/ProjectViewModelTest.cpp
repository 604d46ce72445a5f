#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>

#include "app/model/EnergyDistribution.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/viewmodels/ProjectViewModel.h"

namespace corvelian {
namespace {

class ProjectViewModelTest : public ::testing::Test {
protected:
    PreferenceManager preferences_{std::make_shared<MemoryPreferenceStore>()};
    Project project_{preferences_};
};

TEST_F(ProjectViewModelTest, OpensTheDistributionAsIndexTemperatureAndKappa) {
    const struct {
        EnergyDistribution distribution;
        int index;
        double temperature;
        double kappa;
    } cases[] = {
        {EnergyDistribution::kappa(2, 5), 3, 2, 5},
        {EnergyDistribution::beam(3), 1, 3, 1},
        {EnergyDistribution::uniform(), 0, 1, 1},
        {EnergyDistribution::maxwellBoltzman(0.5f), 2, 0.5, 1},
    };
    for (const auto& c : cases) {
        project_.setEnergyDistribution(c.distribution);
        ProjectViewModel model(&project_, preferences_);
        EXPECT_EQ(model.plasma().energyDistribution, c.index) << c.distribution.description().toStdString();
        EXPECT_EQ(model.plasma().plasmaTemperature, c.temperature);
        EXPECT_EQ(model.plasma().plasmaKappa, c.kappa);
        EXPECT_EQ(model.project().energyDistribution(), c.distribution);
    }
}

TEST_F(ProjectViewModelTest, TheCopysDistributionIsBuiltFromAllThreeValues) {
    project_.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(2.5f));
    ProjectViewModel model(&project_, preferences_);
    const auto edit = [&model](const std::function<void(ProjectViewModel::Plasma&)>& change) {
        ProjectViewModel::Plasma plasma = model.plasma();
        change(plasma);
        model.setPlasma(plasma);
    };
    edit([](auto& p) { p.energyDistribution = 0; });
    EXPECT_EQ(model.project().energyDistribution(), EnergyDistribution::uniform());
    edit([](auto& p) { p.plasmaTemperature = 7; });  // edited while uniform: the copy stays uniform
    EXPECT_EQ(model.project().energyDistribution(), EnergyDistribution::uniform());
    edit([](auto& p) { p.energyDistribution = 2; });
    EXPECT_EQ(model.project().energyDistribution(), EnergyDistribution::maxwellBoltzman(7));
    edit([](auto& p) { p.plasmaKappa = 4; });
    edit([](auto& p) { p.energyDistribution = 3; });
    EXPECT_EQ(model.project().energyDistribution(), EnergyDistribution::kappa(7, 4));
    edit([](auto& p) { p.energyDistribution = 9; });  // no such distribution
    EXPECT_EQ(model.plasma().energyDistribution, 3);
    // The document's project is not touched before "OK".
    EXPECT_EQ(project_.energyDistribution(), EnergyDistribution::maxwellBoltzman(2.5f));
}

TEST_F(ProjectViewModelTest, WithoutAProjectItEditsANewUntitledOne) {
    ProjectViewModel model(nullptr, preferences_);
    EXPECT_EQ(model.details().projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(model.project().projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(model.ranges().mapBins, 50);
    EXPECT_EQ(model.ranges().tauRangeStart, 0.9f);
    EXPECT_EQ(model.ranges().tauRangeEnd, 1.1f);
}

TEST_F(ProjectViewModelTest, TheCopyHasTheDocumentsIdButValuesOfItsOwn) {
    project_.projectName = QStringLiteral("Run A");
    ProjectViewModel model(&project_, preferences_);
    EXPECT_EQ(model.project().id, project_.id);
    ProjectViewModel::Details details = model.details();
    details.projectName = QStringLiteral("Run B");
    details.changed = QDateTime::fromSecsSinceEpoch(1000);
    model.setDetails(details);
    ProjectViewModel::Ranges ranges = model.ranges();
    ranges.yCrossingRange = Boundary();
    ranges.yCrossingRange.x0 = -5;
    model.setRanges(ranges);
    EXPECT_EQ(model.project().projectName, QStringLiteral("Run B"));
    EXPECT_EQ(model.project().projectLastChanged, QDateTime::fromSecsSinceEpoch(1000));
    EXPECT_EQ(model.project().analysisSettings().yCrossingRange.x0, -5.0f);
    EXPECT_EQ(project_.projectName, QStringLiteral("Run A"));
    EXPECT_NE(project_.analysisSettings().yCrossingRange.x0, -5.0f);
}

TEST_F(ProjectViewModelTest, ConfirmingWithoutAChangeSendsOnlyReload) {
    project_.setEnergyDistribution(EnergyDistribution::kappa(2, 5));
    ProjectViewModel model(&project_, preferences_);
    QSignalSpy plasma(&project_, &Project::plasmaParametersDidChange);
    QSignalSpy target(&project_, &Project::targetDefinitionDidChange);
    QSignalSpy sensor(&project_, &Project::sensorDefinitionDidChange);
    QSignalSpy reload(&project_, &Project::reload);
    model.apply(project_);
    EXPECT_EQ(plasma.count(), 0);
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(sensor.count(), 0);
    EXPECT_EQ(reload.count(), 1);
}

TEST_F(ProjectViewModelTest, ATypeOnlyChangeSendsNoElectrodeSubject) {
    ProjectViewModel model(&project_, preferences_);
    ProjectViewModel::Details details = model.details();
    details.spectrometerType = SpectrometerType::reflectron;
    model.setDetails(details);
    QSignalSpy target(&project_, &Project::targetDefinitionDidChange);
    QSignalSpy sensor(&project_, &Project::sensorDefinitionDidChange);
    model.apply(project_);
    EXPECT_EQ(project_.spectrometerType, SpectrometerType::reflectron);
    EXPECT_EQ(target.count(), 0);
    EXPECT_EQ(sensor.count(), 0);
}

TEST_F(ProjectViewModelTest, BinsPerDimensionShowTheDocumentsAndAreCarriedOverClamped) {
    project_.setMapBins(120);
    const struct {
        std::int64_t edited;
        std::int64_t stored;
    } cases[] = {{80, 80}, {1, 2}, {-7, 2}, {100000, 500}};
    for (const auto& c : cases) {
        ProjectViewModel model(&project_, preferences_);
        EXPECT_EQ(model.ranges().mapBins, project_.mapBins());
        ProjectViewModel::Ranges ranges = model.ranges();
        ranges.mapBins = c.edited;
        model.setRanges(ranges);
        // Set before the re-initialisation, so its reload draws the maps anew.
        std::int64_t binsAtReload = -1;
        const auto connection =
            QObject::connect(&project_, &Project::reload, [&] { binsAtReload = project_.mapBins(); });
        model.apply(project_);
        QObject::disconnect(connection);
        EXPECT_EQ(project_.mapBins(), c.stored) << c.edited;
        EXPECT_EQ(binsAtReload, c.stored);
    }
}

TEST_F(ProjectViewModelTest, AShortTauRangeIsShownWithTheDefaultsAndWrittenAsTwoValues) {
    const struct {
        std::vector<float> stored;
        float start;
        float end;
    } cases[] = {{{}, 0.9f, 1.1f}, {{0.8f}, 0.8f, 1.1f}, {{0.7f, 1.3f}, 0.7f, 1.3f}};
    for (const auto& c : cases) {
        project_.modifyAnalysisSettings([&](AnalysisSettings& s) { s.tauRange = c.stored; });
        ProjectViewModel model(&project_, preferences_);
        EXPECT_EQ(model.ranges().tauRangeStart, c.start);
        EXPECT_EQ(model.ranges().tauRangeEnd, c.end);
        model.apply(project_);
        EXPECT_EQ(project_.analysisSettings().tauRange, (std::vector<float>{c.start, c.end}));
    }
}

void expectSameRotation(const DiskElectrode& a, const DiskElectrode& b) {
    EXPECT_EQ(a.transform().q0, b.transform().q0);
    EXPECT_EQ(a.transform().q1, b.transform().q1);
    EXPECT_EQ(a.transform().q2, b.transform().q2);
    EXPECT_EQ(a.transform().q3, b.transform().q3);
    EXPECT_EQ(a.locationInDiscCoordinates(), b.locationInDiscCoordinates());
}

TEST_F(ProjectViewModelTest, FillsTheElectrodesFromTheFirstSimulationKeepingTheRadius) {
    ProjectViewModel empty(&project_, preferences_);
    EXPECT_FALSE(empty.fillTargetFromFirstSimulation());
    EXPECT_FALSE(empty.fillSensorFromFirstSimulation());
    EXPECT_EQ(empty.geometry().target, project_.geometry().target);

    SimulationParameters recorded;
    recorded.normalLaunchDirection = {0, 0, 1};
    recorded.launchPosition = {5, 6, 7};
    recorded.normalSensorDirection = {0, 1, 0};
    recorded.normalSensorPosition = {1, 2, 3};
    SimulationParameters other = recorded;
    other.normalLaunchDirection = {1, 0, 0};
    project_.setSimulations({std::make_shared<Simulation>(recorded), std::make_shared<Simulation>(other)});

    ProjectViewModel model(&project_, preferences_);
    InstrumentGeometry geometry = model.geometry();
    geometry.target.radius = 22;
    geometry.target = rebuiltElectrode(geometry.target);
    model.setGeometry(geometry);
    QSignalSpy changes(&model, &ProjectViewModel::geometryChanged);
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(model.fillTargetFromFirstSimulation());
        EXPECT_EQ(model.geometry().target.location, (std::vector<float>{5, 6, 7}));
        EXPECT_EQ(model.geometry().target.direction, (std::vector<float>{0, 0, 1}));
        EXPECT_EQ(model.geometry().target.radius, 22.0f);
    }
    EXPECT_EQ(changes.count(), 4);  // location, then direction, each press
    const DiskElectrode fresh(model.geometry().target.type, {5, 6, 7}, {0, 0, 1}, 22);
    expectSameRotation(model.geometry().target, fresh);

    ASSERT_TRUE(model.fillSensorFromFirstSimulation());
    EXPECT_EQ(model.geometry().ionSensor.location, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(model.geometry().ionSensor.direction, (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(model.geometry().ionSensor.radius, project_.geometry().ionSensor.radius);

    QSignalSpy targetSubject(&project_, &Project::targetDefinitionDidChange);
    model.apply(project_);
    EXPECT_EQ(targetSubject.count(), 1);
    expectSameRotation(project_.geometry().target, fresh);
}

}  // namespace
}  // namespace corvelian
