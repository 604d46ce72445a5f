#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/Project.h"
#include "support/AppLogCapture.h"
#include "support/BoundaryCheck.h"

using namespace corvelian;
using testsupport::sameBoundary;

namespace {

// Records the order of the change subjects.
struct SubjectLog {
    std::vector<std::string> sent;
    explicit SubjectLog(Project& p) {
        QObject::connect(&p, &Project::targetDefinitionDidChange, [this] { sent.push_back("target"); });
        QObject::connect(&p, &Project::sensorDefinitionDidChange, [this] { sent.push_back("sensor"); });
        QObject::connect(&p, &Project::plasmaParametersDidChange, [this] { sent.push_back("plasma"); });
        QObject::connect(&p, &Project::reload, [this] { sent.push_back("reload"); });
    }
};

}  // namespace

TEST(Project, NewProjectHasTheDefaults) {
    Project p{PreferenceManager::shared()};
    Project other{PreferenceManager::shared()};
    EXPECT_NE(p.id, other.id);
    EXPECT_EQ(p.projectName, "Untitled");
    EXPECT_EQ(p.spectrometerType, SpectrometerType::linear);
    EXPECT_EQ(p.accelerationRegion, 0.01f);
    EXPECT_EQ(p.driftRegion, 0.29f);
    EXPECT_TRUE(p.target() == DiskElectrode(ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15));
    EXPECT_EQ(p.ionSensorResponseTime(), 1e-8);
    EXPECT_FALSE(p.ionGrid().has_value());
    EXPECT_TRUE(p.energyDistribution() == EnergyDistribution::maxwellBoltzman(1));
    EXPECT_EQ(p.tofRange(), (std::vector<float>{0, 6.39f}));
    EXPECT_EQ(p.tofBins(), 100);
    EXPECT_EQ(p.energyRange(), (std::vector<float>{0.5f, 10}));
    EXPECT_EQ(p.energyBins(), 10);
    EXPECT_EQ(p.tauRange(), (std::vector<float>{0.9f, 1.1f}));
    EXPECT_TRUE(sameBoundary(p.zCrossingRange(), Boundary{100, -100, 300, 100}));
    EXPECT_EQ(p.mapBins(), 50);
    EXPECT_EQ(p.turningBins(), 50);
    EXPECT_TRUE(p.processingFilter == calcora::DenoisingFilter::none());
    EXPECT_FALSE(p.isUnpacking());
    EXPECT_FALSE(p.sensorDefinition().has_value());
    EXPECT_FALSE(p.targetDefinition().has_value());
}

TEST(Project, PublishedFieldsAnnounceBeforeTheyChange) {
    Project p{PreferenceManager::shared()};
    std::vector<float> seenBefore;
    QObject::connect(&p, &Project::objectWillChange, [&] { seenBefore = p.tauRange(); });
    int after = 0;
    QObject::connect(&p, &Project::tauRangeChanged, [&] { ++after; });
    p.setTauRange({0.5f, 2});
    EXPECT_EQ(seenBefore, (std::vector<float>{0.9f, 1.1f}));
    EXPECT_EQ(after, 1);
}

TEST(Project, ChangingTheSimulationsInPlaceAnnouncesBeforeAndAfter) {
    Project p{PreferenceManager::shared()};
    const auto first = std::make_shared<Simulation>(), second = std::make_shared<Simulation>();
    p.setSimulations({first});
    std::vector<std::size_t> seen;
    QObject::connect(&p, &Project::objectWillChange, [&] { seen.push_back(p.simulations().size()); });
    QObject::connect(&p, &Project::simulationsChanged, [&] { seen.push_back(p.simulations().size()); });
    p.modifySimulations([&](auto& all) { all.push_back(second); });
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(p.simulations(), (std::vector<std::shared_ptr<Simulation>>{first, second}));
}

TEST(Project, CopyTakesEveryStoredFieldAndSharesTheSimulations) {
    Project p{PreferenceManager::shared()};
    p.projectDescription = "lab";
    p.accelerationRegion = 0.5f;
    p.processingFilter = calcora::DenoisingFilter::lee(3);
    p.setModelSensorResponse(true);
    p.setMapBins(20);
    p.massResolution = DataContainer::empty();
    p.setSimulations({std::make_shared<Simulation>()});
    const auto copy = p.copy();
    EXPECT_EQ(copy->id, p.id);
    EXPECT_EQ(copy->projectDescription, "lab");
    EXPECT_EQ(copy->accelerationRegion, 0.5f);
    EXPECT_TRUE(copy->processingFilter == calcora::DenoisingFilter::lee(3));
    EXPECT_TRUE(copy->modelSensorResponse());
    EXPECT_EQ(copy->massResolution, p.massResolution);
    ASSERT_EQ(copy->simulations().size(), 1u);
    EXPECT_EQ(copy->simulations()[0].get(), p.simulations()[0].get());
    EXPECT_EQ(copy->mapBins(), 50);
}

TEST(Project, CopyKeepingTheIdAndCopyIntoItself) {
    Project p{PreferenceManager::shared()};
    Project other{PreferenceManager::shared()};
    other.projectName = "Other";
    const QUuid own = p.id;
    p.copy(other, true);
    EXPECT_EQ(p.id, own);
    EXPECT_EQ(p.projectName, "Other");

    int announced = 0;
    QObject::connect(&p, &Project::objectWillChange, [&] { ++announced; });
    p.copy(p, false);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(p.id, own);
}

TEST(Project, ReinitSendsOnlyTheSubjectsOfWhatChanged) {
    Project p{PreferenceManager::shared()};
    auto edited = p.copy();
    edited->setEnergyDistribution(EnergyDistribution::kappa(2, 4));
    SubjectLog log(p);
    EnergyDistribution atSignal = EnergyDistribution::uniform();
    QObject::connect(&p, &Project::plasmaParametersDidChange, [&] { atSignal = p.energyDistribution(); });
    p.reinit(*edited);
    EXPECT_EQ(log.sent, (std::vector<std::string>{"plasma", "reload"}));
    EXPECT_TRUE(atSignal == EnergyDistribution::maxwellBoltzman(1));  // sent before the new value is assigned
    EXPECT_TRUE(p.energyDistribution() == EnergyDistribution::kappa(2, 4));
}

TEST(Project, ReinitIgnoresAChangeOfTheElectrodeTypeAlone) {
    Project p{PreferenceManager::shared()};
    auto edited = p.copy();
    edited->setTarget(DiskElectrode(ElectrodeType::grid, {1, 0, 0}, {1, 0, 0}, 15));
    edited->setIonSensor(DiskElectrode(ElectrodeType::solid, {2, 0, 0}, {1, 0, 0}, 15));
    SubjectLog log(p);
    p.reinit(*edited);
    EXPECT_EQ(log.sent, (std::vector<std::string>{"sensor", "reload"}));
    EXPECT_EQ(p.target().type, ElectrodeType::solid);
    EXPECT_EQ(p.ionSensor().location, (std::vector<float>{2, 0, 0}));
}

TEST(Project, ReinitLeavesWhatTheDialogDoesNotEdit) {
    Project p{PreferenceManager::shared()};
    p.setXPlanePosition(5);
    p.massResolution = DataContainer::empty();
    auto simulation = std::make_shared<Simulation>();
    p.setSimulations({simulation});
    Project edited{PreferenceManager::shared()};
    edited.setXPlanePosition(9);
    edited.stretchParameter = DataContainer::empty();
    edited.projectName = "Edited";
    p.reinit(edited);
    EXPECT_EQ(p.projectName, "Edited");
    EXPECT_EQ(p.xPlanePosition(), 5);
    EXPECT_TRUE(p.massResolution.has_value());
    EXPECT_FALSE(p.stretchParameter.has_value());
    ASSERT_EQ(p.simulations().size(), 1u);
    EXPECT_EQ(p.simulations()[0], simulation);
    EXPECT_NE(p.id, edited.id);
}

TEST(Project, SetupOfAProjectWithoutSimulationsLogsTwoLines) {
    testsupport::AppLogCapture log;
    Project p{PreferenceManager::shared()};
    EXPECT_TRUE(p.setupProject(true).empty());
    const std::vector<std::string> lines = log.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("started ion unpacking"), std::string::npos);
    EXPECT_NE(lines[1].find("finished ion unpacking"), std::string::npos);
}
