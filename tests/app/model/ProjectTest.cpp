/*
 * Checks what a Project starts with, what copy and reinit take over, and which Qt signals are sent
 * in what order. The tests connect handlers to a project, change it, then compare the recorded
 * signals and the values seen inside the handlers. copy carries over stored fields, while reinit
 * takes the edits of another project, signals the groups that differ and closes with reload. The
 * last tests read log lines through an AppLogCapture, which has to be created before the calls it
 * is to record.
 */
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
    // Holds one name per signal received, in order of arrival.
    std::vector<std::string> sent;
    // The lambdas capture this and are connected without a context object, so the connections last
    // as long as the project. A log must therefore stay where it was built, and the project must
    // send none of these signals once the log is gone.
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
    // Two projects made one after the other must still have different ids.
    EXPECT_NE(p.id, other.id);
    EXPECT_EQ(p.projectName, "Untitled");
    EXPECT_EQ(p.spectrometerType, SpectrometerType::linear);
    EXPECT_EQ(p.accelerationRegion, 0.01f);
    EXPECT_EQ(p.driftRegion, 0.29f);
    EXPECT_TRUE(p.geometry().target == DiskElectrode(ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15));
    EXPECT_EQ(p.geometry().ionSensorResponseTime, 1e-8);
    EXPECT_FALSE(p.geometry().ionGrid.has_value());
    EXPECT_TRUE(p.energyDistribution() == EnergyDistribution::maxwellBoltzman(1));
    EXPECT_EQ(p.analysisSettings().tofRange, (std::vector<float>{0, 6.39f}));
    EXPECT_EQ(p.analysisSettings().tofBins, 100);
    EXPECT_EQ(p.analysisSettings().energyRange, (std::vector<float>{0.5f, 10}));
    EXPECT_EQ(p.analysisSettings().energyBins, 10);
    EXPECT_EQ(p.analysisSettings().tauRange, (std::vector<float>{0.9f, 1.1f}));
    EXPECT_TRUE(sameBoundary(p.analysisSettings().zCrossingRange, Boundary{100, -100, 300, 100}));
    EXPECT_EQ(p.mapBins(), 50);
    EXPECT_EQ(p.analysisSettings().turningBins, 50);
    EXPECT_TRUE(p.processingFilter == calcora::DenoisingFilter::none());
    EXPECT_FALSE(p.isUnpacking());
    EXPECT_FALSE(p.sensorDefinition().has_value());
    EXPECT_FALSE(p.targetDefinition().has_value());
}

TEST(Project, PublishedFieldsAnnounceBeforeTheyChange) {
    Project p{PreferenceManager::shared()};
    std::vector<float> seenBefore;
    // The handler reads the settings while the signal is being sent, so it shows whether the old
    // or the new value is in place at that moment.
    QObject::connect(&p, &Project::objectWillChange, [&] { seenBefore = p.analysisSettings().tauRange; });
    int after = 0;
    QObject::connect(&p, &Project::analysisSettingsChanged, [&] { ++after; });
    p.modifyAnalysisSettings([&](AnalysisSettings& s) { s.tauRange = {0.5f, 2}; });
    // The handler saw the default range, not {0.5, 2}, so objectWillChange came before the write.
    EXPECT_EQ(seenBefore, (std::vector<float>{0.9f, 1.1f}));
    EXPECT_EQ(after, 1);
}

TEST(Project, ChangingTheSimulationsInPlaceAnnouncesBeforeAndAfter) {
    Project p{PreferenceManager::shared()};
    const auto first = std::make_shared<Simulation>(), second = std::make_shared<Simulation>();
    p.setSimulations({first});
    std::vector<std::size_t> seen;
    // Both handlers note the current count: 1 before the push_back and 2 after it. They are
    // connected after setSimulations, so the first assignment isn't recorded.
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
    p.modifyAnalysisSettings([&](AnalysisSettings& s) { s.modelSensorResponse = true; });
    p.setMapBins(20);
    p.massResolution = DataContainer::empty();
    p.setSimulations({std::make_shared<Simulation>()});
    const auto copy = p.copy();
    // A copy keeps the id unless told otherwise, so it stands for the same project.
    EXPECT_EQ(copy->id, p.id);
    EXPECT_EQ(copy->projectDescription, "lab");
    EXPECT_EQ(copy->accelerationRegion, 0.5f);
    EXPECT_TRUE(copy->processingFilter == calcora::DenoisingFilter::lee(3));
    EXPECT_TRUE(copy->analysisSettings().modelSensorResponse);
    EXPECT_EQ(copy->massResolution, p.massResolution);
    ASSERT_EQ(copy->simulations().size(), 1u);
    // The pointers are equal: the copy holds the same Simulation object, and a change made through
    // one project is seen through the other.
    EXPECT_EQ(copy->simulations()[0].get(), p.simulations()[0].get());
    // mapBins isn't carried over: the source has 20 and the copy has the default of 50.
    EXPECT_EQ(copy->mapBins(), 50);
}

TEST(Project, CopyKeepingTheIdAndCopyIntoItself) {
    Project p{PreferenceManager::shared()};
    Project other{PreferenceManager::shared()};
    other.projectName = "Other";
    const QUuid own = p.id;
    // With true as the second argument the target keeps its own id and takes the other fields.
    p.copy(other, true);
    EXPECT_EQ(p.id, own);
    EXPECT_EQ(p.projectName, "Other");

    int announced = 0;
    QObject::connect(&p, &Project::objectWillChange, [&] { ++announced; });
    // Copying a project into itself changes nothing and sends no objectWillChange.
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
    // A second handler on the same signal catches the distribution as it is when the signal is
    // sent. The value set beforehand is neither the old nor the new one, so a handler that didn't
    // run would be noticed.
    QObject::connect(&p, &Project::plasmaParametersDidChange, [&] { atSignal = p.energyDistribution(); });
    p.reinit(*edited);
    EXPECT_EQ(log.sent, (std::vector<std::string>{"plasma", "reload"}));
    EXPECT_TRUE(atSignal == EnergyDistribution::maxwellBoltzman(1));  // sent before the new value is assigned
    EXPECT_TRUE(p.energyDistribution() == EnergyDistribution::kappa(2, 4));
}

TEST(Project, ReinitIgnoresAChangeOfTheElectrodeTypeAlone) {
    Project p{PreferenceManager::shared()};
    auto edited = p.copy();
    // The target differs from the default in its type alone, while the sensor also moves to {2, 0,
    // 0}. That gives one electrode whose change should be passed over and one whose change should
    // count.
    edited->modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::grid, {1, 0, 0}, {1, 0, 0}, 15);
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {2, 0, 0}, {1, 0, 0}, 15);
    });
    SubjectLog log(p);
    p.reinit(*edited);
    EXPECT_EQ(log.sent, (std::vector<std::string>{"sensor", "reload"}));
    // The type isn't just left unannounced, it isn't taken over either: the target stays solid.
    EXPECT_EQ(p.geometry().target.type, ElectrodeType::solid);
    EXPECT_EQ(p.geometry().ionSensor.location, (std::vector<float>{2, 0, 0}));
}

TEST(Project, ReinitLeavesWhatTheDialogDoesNotEdit) {
    Project p{PreferenceManager::shared()};
    p.modifyGeometry([&](InstrumentGeometry& g) { g.xPlanePosition = 5; });
    p.massResolution = DataContainer::empty();
    auto simulation = std::make_shared<Simulation>();
    p.setSimulations({simulation});
    // This is an independent project, not a copy, so its id, simulations and containers differ
    // from those of p as well.
    Project edited{PreferenceManager::shared()};
    edited.modifyGeometry([&](InstrumentGeometry& g) { g.xPlanePosition = 9; });
    edited.stretchParameter = DataContainer::empty();
    edited.projectName = "Edited";
    p.reinit(edited);
    EXPECT_EQ(p.projectName, "Edited");
    // The plane position, the containers, the simulations and the id stay as p had them, in both
    // directions: massResolution isn't cleared and stretchParameter isn't brought in. The name is
    // taken over.
    EXPECT_EQ(p.geometry().xPlanePosition, 5);
    EXPECT_TRUE(p.massResolution.has_value());
    EXPECT_FALSE(p.stretchParameter.has_value());
    ASSERT_EQ(p.simulations().size(), 1u);
    EXPECT_EQ(p.simulations()[0], simulation);
    EXPECT_NE(p.id, edited.id);
}

TEST(Project, ReinitWritesAndAnnouncesOnlyTheGroupsThatChanged) {
    Project p{PreferenceManager::shared()};
    std::vector<std::string> sent;
    QObject::connect(&p, &Project::targetDefinitionDidChange, [&] { sent.push_back("target"); });
    QObject::connect(&p, &Project::sensorDefinitionDidChange, [&] { sent.push_back("sensor"); });
    QObject::connect(&p, &Project::plasmaParametersDidChange, [&] { sent.push_back("plasma"); });
    QObject::connect(&p, &Project::reload, [&] { sent.push_back("reload"); });
    // The geometry is written once for both electrodes. If it were written per electrode, the
    // first call would still find an old radius here.
    QObject::connect(&p, &Project::geometryChanged, [&] {
        // Both electrodes arrive together, after both of their subjects.
        EXPECT_EQ(p.geometry().target.radius, 7.0f);
        EXPECT_EQ(p.geometry().ionSensor.radius, 8.0f);
        sent.push_back("geometry written");
    });
    QObject::connect(&p, &Project::energyDistributionChanged, [&] { sent.push_back("distribution written"); });
    QObject::connect(&p, &Project::analysisSettingsChanged, [&] { sent.push_back("settings written"); });

    // An unchanged copy sends reload and nothing else, so listeners to reload can't take it as a
    // sign that some value differs.
    p.reinit(*p.copy());
    EXPECT_EQ(sent, (std::vector<std::string>{"reload"}));

    sent.clear();
    auto edited = p.copy();
    edited->modifyGeometry([](InstrumentGeometry& g) {
        g.target.radius = 7;
        g.ionSensor.radius = 8;
    });
    edited->setEnergyDistribution(EnergyDistribution::uniform());
    edited->modifyAnalysisSettings([](AnalysisSettings& s) { s.tofBins = 7; });
    p.reinit(*edited);
    // The order matters to listeners: a subject comes before its group is written, so its handler
    // still reads the old values. The settings have no subject of their own here and are announced
    // by analysisSettingsChanged.
    EXPECT_EQ(sent, (std::vector<std::string>{"target", "sensor", "geometry written", "plasma", "distribution written",
                                              "settings written", "reload"}));
    EXPECT_EQ(p.analysisSettings().tofBins, 7);
}

TEST(Project, ReinitTakesOverAGridWhoseTypeAloneChanged) {
    Project p{PreferenceManager::shared()};
    // The grid is set before the copy is made, so that both projects have one and the type is the
    // single difference.
    p.modifyGeometry([](InstrumentGeometry& g) {
        g.accelerationGrid = DiskElectrode(ElectrodeType::grid, {5, 0, 0}, {1, 0, 0}, defaultElectrodeRadius);
    });
    auto edited = p.copy();
    edited->modifyGeometry([](InstrumentGeometry& g) { g.accelerationGrid->type = ElectrodeType::solid; });
    SubjectLog log(p);
    p.reinit(*edited);
    ASSERT_TRUE(p.geometry().accelerationGrid.has_value());
    // Unlike the target, whose type change is ignored, the grid takes over the new type. No
    // target, sensor or plasma subject is sent for it.
    EXPECT_EQ(p.geometry().accelerationGrid->type, ElectrodeType::solid);
    EXPECT_EQ(log.sent, (std::vector<std::string>{"reload"}));
}

TEST(Project, TheLoadedLineShowsTheStartOfTextsOfAnyLength) {
    testsupport::AppLogCapture log;
    Project p{PreferenceManager::shared()};
    p.projectVersion = QStringLiteral("1.0");
    // Exactly 200 characters are shown whole. The 201 characters used further down are cut to 200
    // and followed by an ellipsis.
    p.projectBuild = QString(200, QLatin1Char('7'));
    p.logLoaded();
    // A name of a million characters must still give a short line.
    p.projectName = QString(1000000, QLatin1Char('n'));
    p.projectBuild = QString(201, QLatin1Char('7'));
    p.logLoaded();
    const std::string sevens(200, '7');
    EXPECT_EQ(log.texts(), (std::vector<std::string>{
                               " Loaded project Untitled (saved with Corvelian v1.0 Build " + sevens + ") ",
                               " Loaded project " + std::string(200, 'n') + "… (saved with Corvelian v1.0 Build " +
                                   sevens + "…) "}));
}

TEST(Project, SetupOfAProjectWithoutSimulationsLogsTwoLines) {
    testsupport::AppLogCapture log;
    Project p{PreferenceManager::shared()};
    // An empty list of failures means that setup succeeded, which also holds when there is nothing
    // to unpack. The start and finish lines are logged all the same.
    EXPECT_TRUE(p.setupProject(true).empty());
    const std::vector<std::string> lines = log.texts();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("started ion unpacking"), std::string::npos);
    EXPECT_NE(lines[1].find("finished ion unpacking"), std::string::npos);
}
