/*
 * Checks the project view model, which edits a copy of a document's project in groups of values
 * (details, plasma, ranges, geometry) and writes them back when apply is called. Tests read a
 * group, change a member, set the whole group again and then look at the model's copy, at the
 * document's project or at the signals that apply sends. They also cover out-of-range and missing
 * values, electrodes rebuilt from single numbers or from a recorded simulation, and the confirm
 * step that refuses an electrode without a direction.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <optional>
#include <vector>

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
    // Must stay before project_, which is built from it; the memory store keeps tests apart from
    // each other and from real settings.
    PreferenceManager preferences_{std::make_shared<MemoryPreferenceStore>()};
    Project project_{preferences_};
};

TEST_F(ProjectViewModelTest, OpensTheDistributionAsIndexTemperatureAndKappa) {
    // Each case lists the code, temperature and kappa the model shows; a value the distribution
    // does not have shows as 1, so beam(3) gives temperature 3 and kappa 1.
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
        // Opening must not alter the copy: it still holds a distribution equal to the document's.
        EXPECT_EQ(model.project().energyDistribution(), c.distribution);
    }
}

TEST_F(ProjectViewModelTest, TheCopysDistributionIsBuiltFromAllThreeValues) {
    project_.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(2.5f));
    ProjectViewModel model(&project_, preferences_);
    // Sends the whole group back with one member changed, so values the current distribution
    // ignores are carried along. Temperature 7, set while uniform, turns up in maxwellBoltzman(7),
    // and kappa 4, set under Maxwell-Boltzman, in kappa(7, 4).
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
    // Code 9 is turned down, and the 3 set before it stays.
    EXPECT_EQ(model.plasma().energyDistribution, 3);
    // The document's project is not touched before "OK".
    EXPECT_EQ(project_.energyDistribution(), EnergyDistribution::maxwellBoltzman(2.5f));
}

TEST_F(ProjectViewModelTest, WithoutAProjectItEditsANewUntitledOne) {
    // A null project is allowed: the model then makes its own with the default values.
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
    // Fails if the copy shared its analysis settings with the document's project, for then the -5
    // would show here too.
    EXPECT_NE(project_.analysisSettings().yCrossingRange.x0, -5.0f);
}

TEST_F(ProjectViewModelTest, ConfirmingWithoutAChangeSendsOnlyReload) {
    // This distribution uses both temperature and kappa, so both must come back through the model
    // unchanged, or apply would find a difference and send the plasma subject.
    project_.setEnergyDistribution(EnergyDistribution::kappa(2, 5));
    ProjectViewModel model(&project_, preferences_);
    // Made after the set-up, so the spies count only what apply sends.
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
    // The project is kept from row to row, so the models open at 120, 80, 2 and 2 bins. After
    // apply it holds the edited number within 2 to 500: 1 and -7 become 2, and 100000 becomes 500.
    for (const auto& c : cases) {
        ProjectViewModel model(&project_, preferences_);
        EXPECT_EQ(model.ranges().mapBins, project_.mapBins());
        ProjectViewModel::Ranges ranges = model.ranges();
        ranges.mapBins = c.edited;
        model.setRanges(ranges);
        // Set before the re-initialisation, so its reload draws the maps anew.
        std::int64_t binsAtReload = -1;
        // The lambda keeps a reference to binsAtReload, which lives for one pass while project_
        // lives on, so it has to be disconnected before the pass ends. A reload that never comes
        // leaves -1, which no row stores.
        const auto connection =
            QObject::connect(&project_, &Project::reload, [&] { binsAtReload = project_.mapBins(); });
        model.apply(project_);
        QObject::disconnect(connection);
        EXPECT_EQ(project_.mapBins(), c.stored) << c.edited;
        EXPECT_EQ(binsAtReload, c.stored);
    }
}

// Typed bins per dimension: the whole part, held within ±10¹²; a number that
// is not finite leaves the bins as they were.
TEST_F(ProjectViewModelTest, TypedBinsAreTakenAsAWholeNumberWithinBounds) {
    // The fraction is dropped towards zero, so -3.5 gives -3 and not -4, and 1e15 is cut to 10¹².
    // The NaN and infinity rows keep the 50 of a new project, which is why each row gets its own
    // model.
    const struct {
        double typed;
        std::int64_t held;
    } cases[] = {{60, 60}, {2.7, 2}, {-3.5, -3}, {1e15, 1'000'000'000'000}, {-1e300, -1'000'000'000'000},
                 {std::nan(""), 50}, {HUGE_VAL, 50}};
    for (const auto& c : cases) {
        ProjectViewModel model(&project_, preferences_);
        ASSERT_EQ(model.ranges().mapBins, 50);
        model.setMapBins(c.typed);
        EXPECT_EQ(model.ranges().mapBins, c.held) << c.typed;
        // The copy holds the number as typed, up to 10¹²; the narrowing to 2 to 500 seen above
        // comes with apply.
        EXPECT_EQ(model.project().mapBins(), c.held) << c.typed;
    }
}

TEST_F(ProjectViewModelTest, AShortTauRangeIsShownWithTheDefaultsAndWrittenAsTwoValues) {
    // Missing values are filled by position: {0.8} gives start 0.8 and the default end 1.1.
    // Applying writes both values back even without an edit, so an empty stored range becomes
    // {0.9, 1.1}.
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

// Compares the transform number by number, so an electrode whose direction changed but whose
// rotation did not is caught. The equality is exact: both sides must come from the same
// calculation on the same numbers.
void expectSameRotation(const DiskElectrode& a, const DiskElectrode& b) {
    EXPECT_EQ(a.transform().q0, b.transform().q0);
    EXPECT_EQ(a.transform().q1, b.transform().q1);
    EXPECT_EQ(a.transform().q2, b.transform().q2);
    EXPECT_EQ(a.transform().q3, b.transform().q3);
    EXPECT_EQ(a.locationInDiscCoordinates(), b.locationInDiscCoordinates());
}

// One number of an electrode, written: it reads back, the electrode is
// stored rebuilt (its rotation follows a written direction), a short
// location or direction gains its missing components as 0, and the other
// electrode stays. An axis beyond z writes nothing.
TEST_F(ProjectViewModelTest, AnElectrodeNumberIsWrittenIntoTheElectrodeRebuilt) {
    using Electrode = ProjectViewModel::Electrode;
    using Part = ProjectViewModel::ElectrodePart;
    // Each of the two short electrodes has one vector of a single component, to be filled up by
    // the write: z = 5 written into location {4} gives {4, 0, 5}.
    const DiskElectrode facingX(ElectrodeType::solid, {1, 2, 3}, {1, 0, 0}, 15);
    const DiskElectrode shortLocation(ElectrodeType::solid, {4}, {1, 0, 0}, 15);
    const DiskElectrode shortDirection(ElectrodeType::solid, {1, 2, 3}, {0}, 15);
    const struct {
        const char* name;
        Electrode electrode;
        Part part;
        int axis;
        double value;
        DiskElectrode start;
        DiskElectrode expected;
    } cases[] = {
        {"radius", Electrode::target, Part::radius, 0, 22, facingX, {ElectrodeType::solid, {1, 2, 3}, {1, 0, 0}, 22}},
        {"location y", Electrode::ionSensor, Part::location, 1, -300, facingX,
         {ElectrodeType::solid, {1, -300, 3}, {1, 0, 0}, 15}},
        {"direction y", Electrode::target, Part::direction, 1, 1, facingX,
         {ElectrodeType::solid, {1, 2, 3}, {1, 1, 0}, 15}},
        {"short location", Electrode::target, Part::location, 2, 5, shortLocation,
         {ElectrodeType::solid, {4, 0, 5}, {1, 0, 0}, 15}},
        {"short direction", Electrode::ionSensor, Part::direction, 0, 1, shortDirection,
         {ElectrodeType::solid, {1, 2, 3}, {1, 0, 0}, 15}},
        {"axis beyond z", Electrode::target, Part::location, 3, 9, facingX, facingX},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectViewModel model(&project_, preferences_);
        InstrumentGeometry geometry = model.geometry();
        // Both electrodes start out equal, so a write that reached the wrong one, or both, shows.
        geometry.target = c.start;
        geometry.ionSensor = c.start;
        model.setGeometry(geometry);
        // Copied before the write, to compare with afterwards.
        const DiskElectrode other =
            c.electrode == Electrode::target ? model.geometry().ionSensor : model.geometry().target;

        model.setElectrodeNumber(c.electrode, c.part, c.axis, c.value);
        const DiskElectrode& written =
            c.electrode == Electrode::target ? model.geometry().target : model.geometry().ionSensor;
        EXPECT_EQ(written, c.expected);
        expectSameRotation(written, c.expected);
        EXPECT_EQ(c.electrode == Electrode::target ? model.geometry().ionSensor : model.geometry().target, other);
        // Axis 3 has no number to read back.
        if (c.axis < 3) {
            EXPECT_EQ(model.electrodeNumber(c.electrode, c.part, c.axis), c.value);
        }
    }
}

// An orientation of (0, 0, 0), or one missing its components, has no
// direction: "OK" refuses the first such electrode, the target before the ion
// sensor, and says which.
TEST_F(ProjectViewModelTest, OkRefusesTheFirstElectrodeWhoseOrientationHasNoDirection) {
    using Electrode = ProjectViewModel::Electrode;
    // With both at zero the target is named, as it comes first. 1e-30 counts as a direction, so
    // what matters is any component other than 0 and not a minimum length.
    const struct {
        const char* name;
        std::vector<float> target;
        std::vector<float> sensor;
        std::optional<Electrode> refused;
    } cases[] = {
        {"both have one", {0, 0, 1}, {0, -0.5f, 0}, std::nullopt},
        {"sensor at zero", {1, 0, 0}, {0, 0, 0}, Electrode::ionSensor},
        {"target at zero", {0, 0, 0}, {1, 0, 0}, Electrode::target},
        {"both at zero", {0, 0, 0}, {0, 0, 0}, Electrode::target},
        {"target with one component", {0}, {0, 0, 1}, Electrode::target},
        {"a tiny component", {0, 1e-30f, 0}, {0, 0, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectViewModel model(&project_, preferences_);
        InstrumentGeometry geometry = model.geometry();
        geometry.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, c.target, 15);
        geometry.ionSensor = DiskElectrode(ElectrodeType::solid, {0, 0, 100}, c.sensor, 15);
        model.setGeometry(geometry);
        EXPECT_EQ(model.electrodeWithoutDirection(), c.refused);
        // The target comes first, so it lacks a direction in exactly the rows where it is the one
        // refused; a refused sensor says nothing against it.
        EXPECT_EQ(model.hasDirection(Electrode::target), c.refused != Electrode::target);
    }
    EXPECT_EQ(ProjectViewModel::orientationRefusal(Electrode::target),
              QStringLiteral("Target Orientation: (0, 0, 0) is refused. Takes an orientation with a component other "
                             "than 0."));
    EXPECT_EQ(ProjectViewModel::orientationRefusal(Electrode::ionSensor),
              QStringLiteral("Ion Sensor Orientation: (0, 0, 0) is refused. Takes an orientation with a component "
                             "other than 0."));
}

// "OK"'s refusal of an orientation stands through other edits, even one that
// gives the other electrode its direction back, and goes once the refused
// electrode has a direction again; each refused "OK" announces it anew.
TEST_F(ProjectViewModelTest, OkRefusalStandsUntilTheRefusedElectrodeHasADirection) {
    using Electrode = ProjectViewModel::Electrode;
    using Part = ProjectViewModel::ElectrodePart;
    ProjectViewModel model(&project_, preferences_);
    QSignalSpy announced(&model, &ProjectViewModel::confirmRefusalChanged);
    // A project with usable electrodes confirms silently: no text and no announcement, so the
    // counts below start at 0.
    ASSERT_TRUE(model.confirm());
    EXPECT_EQ(model.confirmRefusal(), QString());
    EXPECT_EQ(announced.count(), 0);

    // Zeroes the directions one component at a time through the setter; after its third write an
    // electrode has no direction, and both are left without one.
    for (const Electrode electrode : {Electrode::target, Electrode::ionSensor})
        for (int axis = 0; axis < 3; ++axis)
            model.setElectrodeNumber(electrode, Part::direction, axis, 0);
    EXPECT_FALSE(model.confirm());
    EXPECT_EQ(model.confirmRefusal(), ProjectViewModel::orientationRefusal(Electrode::target));
    EXPECT_FALSE(model.confirm());
    // Two refusals with the same text still count as two announcements, so a listener hears a
    // repeated press too.
    EXPECT_EQ(announced.count(), 2);

    // Neither edit helps the target: one changes its radius, the other gives the sensor its
    // direction back. The text stays as it is and nothing is announced.
    model.setElectrodeNumber(Electrode::target, Part::radius, 0, 20);
    model.setElectrodeNumber(Electrode::ionSensor, Part::direction, 2, 1);
    EXPECT_EQ(model.confirmRefusal(), ProjectViewModel::orientationRefusal(Electrode::target));
    EXPECT_EQ(announced.count(), 2);

    // One component other than 0 is enough; clearing the text is announced too, as the third
    // announcement.
    model.setElectrodeNumber(Electrode::target, Part::direction, 0, 1);
    EXPECT_EQ(model.confirmRefusal(), QString());
    EXPECT_EQ(announced.count(), 3);
    EXPECT_TRUE(model.confirm());
    EXPECT_EQ(announced.count(), 3);
}

// The distribution decides which plasma values it uses; the picker names
// each distribution at the row of its code.
TEST_F(ProjectViewModelTest, TheDistributionUsesTheTemperatureAndTheKappaValue) {
    const struct {
        int index;
        const char* title;
        bool temperature;
        bool kappa;
    } cases[] = {{0, "Uniform", false, false},
                 {1, "Beam", true, false},
                 {2, "Maxwell-Boltzman", true, false},
                 {3, "Kappa", true, true}};
    const QStringList titles = ProjectViewModel::energyDistributionTitles();
    // Fatal because the titles are indexed by code below; it also makes a new distribution need a
    // row in this table.
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(std::size(cases)));
    ProjectViewModel model(&project_, preferences_);
    for (const auto& c : cases) {
        EXPECT_EQ(titles[c.index], QString::fromLatin1(c.title)) << c.index;
        ProjectViewModel::Plasma plasma = model.plasma();
        plasma.energyDistribution = c.index;
        model.setPlasma(plasma);
        EXPECT_EQ(model.usesTemperature(), c.temperature) << c.index;
        EXPECT_EQ(model.usesKappa(), c.kappa) << c.index;
    }
}

// The type picker names each spectrometer type at the row of its code, and
// the row chosen is the type the project takes.
TEST_F(ProjectViewModelTest, TheTypePickerNamesEachTypeAtItsCode) {
    const struct {
        SpectrometerType type;
        const char* title;
    } cases[] = {{SpectrometerType::linear, "Linear"},
                 {SpectrometerType::reflectron, "Reflectron"},
                 {SpectrometerType::largeAreaReflectron, "Large Area Reflectron"}};
    const QStringList titles = ProjectViewModel::spectrometerTypeTitles();
    ASSERT_EQ(titles.size(), static_cast<qsizetype>(std::size(cases)));
    ProjectViewModel model(&project_, preferences_);
    for (const auto& c : cases) {
        // The enum value serves as the row in both directions, so the order of the titles and the
        // enum values must change together.
        const int row = static_cast<int>(c.type);
        EXPECT_EQ(titles[row], QString::fromLatin1(c.title)) << row;
        ProjectViewModel::Details details = model.details();
        details.spectrometerType = static_cast<SpectrometerType>(row);
        model.setDetails(details);
        EXPECT_EQ(model.project().spectrometerType, c.type) << row;
    }
}

TEST_F(ProjectViewModelTest, FillsTheElectrodesFromTheFirstSimulationKeepingTheRadius) {
    ProjectViewModel empty(&project_, preferences_);
    // With no simulation both fills return false and the target stays as it was.
    EXPECT_FALSE(empty.fillTargetFromFirstSimulation());
    EXPECT_FALSE(empty.fillSensorFromFirstSimulation());
    EXPECT_EQ(empty.geometry().target, project_.geometry().target);

    SimulationParameters recorded;
    recorded.normalLaunchDirection = {0, 0, 1};
    recorded.launchPosition = {5, 6, 7};
    recorded.normalSensorDirection = {0, 1, 0};
    recorded.normalSensorPosition = {1, 2, 3};
    SimulationParameters other = recorded;
    // Only the launch direction differs, so {1, 0, 0} in the target would show that the second
    // simulation was used.
    other.normalLaunchDirection = {1, 0, 0};
    project_.setSimulations({std::make_shared<Simulation>(recorded), std::make_shared<Simulation>(other)});

    ProjectViewModel model(&project_, preferences_);
    InstrumentGeometry geometry = model.geometry();
    geometry.target.radius = 22;
    // Assigning the radius recomputes nothing else in the electrode, hence the rebuild before it
    // is handed to the model.
    geometry.target = rebuiltElectrode(geometry.target);
    model.setGeometry(geometry);
    QSignalSpy changes(&model, &ProjectViewModel::geometryChanged);
    // The second press finds the values already in place: the result is the same and both changes
    // are announced again.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(model.fillTargetFromFirstSimulation());
        EXPECT_EQ(model.geometry().target.location, (std::vector<float>{5, 6, 7}));
        EXPECT_EQ(model.geometry().target.direction, (std::vector<float>{0, 0, 1}));
        EXPECT_EQ(model.geometry().target.radius, 22.0f);
    }
    EXPECT_EQ(changes.count(), 4);  // location, then direction, each press
    // Built in one go from the final numbers, to show that filling location and direction in two
    // steps leaves the same rotation.
    const DiskElectrode fresh(model.geometry().target.type, {5, 6, 7}, {0, 0, 1}, 22);
    expectSameRotation(model.geometry().target, fresh);

    ASSERT_TRUE(model.fillSensorFromFirstSimulation());
    EXPECT_EQ(model.geometry().ionSensor.location, (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(model.geometry().ionSensor.direction, (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(model.geometry().ionSensor.radius, project_.geometry().ionSensor.radius);

    QSignalSpy targetSubject(&project_, &Project::targetDefinitionDidChange);
    model.apply(project_);
    // Location, direction and radius were all set, yet the subject is sent once.
    EXPECT_EQ(targetSubject.count(), 1);
    expectSameRotation(project_.geometry().target, fresh);
}

}  // namespace
}  // namespace corvelian
