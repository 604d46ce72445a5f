/*
 * Tests how a DataModel keeps its list of simulations in step with the project and runs its work
 * on them. Imports, new projects, re-weighting and re-analysis are requests that return a QFuture
 * and run one after the other, so the tests queue them, wait for the future and then read the
 * ions' hits, angles, Jacobians and weights. The expected numbers rest on the four ions of
 * flightIons() and on the fixture's geometry, a target at the origin and a sensor at x = 100. The
 * last tests cover updateAllSimulations(), stopping, and a model destroyed while its work runs.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/analysis/AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"
#include "app/common/BackgroundWork.h"
#include "support/HeldRequest.h"
#include "support/WaitUntil.h"

namespace corvelian {
namespace {

using analysistest::ionsOf;
using analysistest::keepBytes;
using analysistest::IonSpec;
using analysistest::simulationOf;

// Put into one launch velocity by PreparingIsAllOrNothing, so that the direction of that ion
// cannot be computed.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Ions of two energies and three directions, ending on a sensor at x = 100
// facing -x (radius 15): ion 1 has no energy, ions 2 and 3 hit, ion 4 misses.
IonArray flightIons() {
    // The sensor's centre is at y = 0, so y = 3 lies within its radius of 15 and y = 40 does not.
    // Tests that move the centre to y = 45 turn this round: ion 4 is then 5 away from it and the
    // others 42.
    const Vec3 onSensor{100, 3, 0}, besideSensor{100, 40, 0}, arriving{2, 0, 0};
    // The four times of flight differ, so timeOfFlightOf0eV shows which ion it was taken from: 6
    // means ion 1 and 5.2 means ion 4. The angles are in degrees and fit a target facing +x, so
    // ion 2, launched along x, has elevation 90.
    return ionsOf({
        {.id = 1,
         .launchVelocity = {0, 0, 0},
         .launchEnergy = 0,
         .azimuth = 0,
         .elevation = 90,
         .timeOfFlight = 6,
         .impactPosition = onSensor,
         .impactVelocity = arriving},
        {.id = 2,
         .launchVelocity = {1, 0, 0},
         .launchEnergy = 1,
         .azimuth = 0,
         .elevation = 90,
         .timeOfFlight = 5,
         .impactPosition = onSensor,
         .impactVelocity = arriving},
        {.id = 3,
         .launchVelocity = {0, 1, 0},
         .launchEnergy = 1,
         .azimuth = 90,
         .elevation = 0,
         .timeOfFlight = 5.5,
         .impactPosition = onSensor,
         .impactVelocity = arriving},
        {.id = 4,
         .launchVelocity = {0, 0, 1},
         .launchEnergy = 2,
         .azimuth = 0,
         .elevation = 0,
         .timeOfFlight = 5.2,
         .impactPosition = besideSensor,
         .impactVelocity = arriving},
    });
}

// Each call builds a separate simulation with its own id from the same ions, so two of them can be
// compared ion by ion.
std::shared_ptr<Simulation> flightSimulation() {
    return simulationOf(flightIons(), 1, 90, 90);
}

// The ions' values (plain columns and results) as one comparable list.
std::vector<float> valuesOf(const Simulation& s) {
    const IonArray ions = s.ions();
    // These lists are compared exactly, and a NaN is unequal even to itself. The launch velocity,
    // which one test sets to NaN, is therefore not to be added here.
    std::vector<float> values;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const Ion ion = ions[i];
        values.insert(values.end(), {static_cast<float>(ion.id), ion.azimuth, ion.elevation, ion.launchSpeed(),
                                     ion.jacobian(), ion.weight(), ion.dn()});
    }
    return values;
}

// Gives each test a fresh project whose target and sensor face each other along the x axis, the
// geometry that flightIons() is written for.
class DataModelTest : public ::testing::Test {
protected:
    DataModelTest() {
        project_->modifyGeometry([&](InstrumentGeometry& g) {
            g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 0, 0}, {-1, 0, 0}, 15);
            g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
        });
    }

    // On a timeout the ASSERT leaves only this helper, and the calling test goes on. Only
    // isFinished() is asked, so an exception stored in the future is not thrown here; a test that
    // expects one must call waitForFinished() itself.
    static void wait(const QFuture<void>& future) {
        ASSERT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }));
    }

    // The model does not keep its project alive, as the test that resets this pointer shows, so
    // the fixture has to hold it while a model works with it.
    std::shared_ptr<Project> project_ = std::make_shared<Project>(PreferenceManager::shared());
    std::vector<Category> categories_{allCategories.begin(), allCategories.end()};
};

TEST_F(DataModelTest, StartsWithTheProjectsSimulations) {
    const auto a = flightSimulation();
    project_->setSimulations({a});
    DataModel model(project_, categories_);
    EXPECT_EQ(model.simulations(), project_->simulations());
    EXPECT_EQ(model.categories(), categories_);
    EXPECT_FALSE(model.isProcessing());
    EXPECT_FALSE(model.alert().has_value());
    EXPECT_EQ(model.project(), project_);

    // A model may be made without a project; it then lists no simulations.
    DataModel withoutProject(nullptr, {});
    EXPECT_TRUE(withoutProject.simulations().empty());
}

TEST_F(DataModelTest, SetProjectTakesUpTheSimulationsAndWeightsThemWhileBusy) {
    const auto a = flightSimulation(), b = flightSimulation();
    for (const auto& s : {a, b}) {
        // Directions and Jacobians are computed beforehand, so that the weights checked below are
        // multiplied by computed Jacobians and not by the initial 1.
        computeIonDirections(*s, project_->geometry().target);
        computeJacobians(*s);
    }
    project_->setSimulations({a, b});
    project_->setEnergyDistribution(EnergyDistribution::maxwellBoltzman(1.5f));
    // The model starts on another, empty project, so that the simulations it lists later can only
    // come from setProject().
    DataModel model(std::make_shared<Project>(PreferenceManager::shared()), categories_);
    std::vector<bool> busy;
    // Connected before the call, because the flag already rises inside setProject().
    QObject::connect(&model, &DataModel::isProcessingChanged, [&] { busy.push_back(model.isProcessing()); });

    const QFuture<void> done = model.setProject(project_);
    // The list and the flag change before setProject() returns; only the weighting is left to the
    // request.
    EXPECT_EQ(model.simulations(), project_->simulations());
    EXPECT_TRUE(model.isProcessing());
    wait(done);
    EXPECT_FALSE(model.isProcessing());
    // One rise and one fall: the flag does not flicker in between.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));
    for (const auto& s : {a, b}) {
        const IonArray ions = s->ions();
        const auto& energies = ions.columns().launchEnergy;
        // The energies come from the same array as the weights, so index i means the same ion in
        // both, whatever order the Jacobians left the ions in.
        const std::vector<float> bins = project_->energyDistribution().binWeights(energies, 1);
        for (std::size_t i = 0; i < ions.size(); ++i) {
            EXPECT_EQ(ions[i].dn(), bins[i]);
            // An ion's weight is its share from the energy distribution, dn, times its Jacobian,
            // and the product must match exactly.
            EXPECT_EQ(ions[i].weight(), bins[i] * ions[i].jacobian());
        }
    }
}

TEST_F(DataModelTest, AnImportIsAnalysedWeightedAndAddedLast) {
    const auto first = flightSimulation();
    project_->setSimulations({first});
    project_->setEnergyDistribution(EnergyDistribution::maxwellBoltzman(1));
    DataModel model(project_, categories_);
    // The imported simulation is not in the project yet; importSimulation() has to add it to the
    // model's list and to the project's.
    const auto imported = flightSimulation();
    computeIonDirections(*imported, project_->geometry().target);
    updateWeights(*imported, project_->energyDistribution());  // as the import sheet left it

    const QFuture<void> done = model.importSimulation(imported);
    EXPECT_TRUE(model.isProcessing());
    wait(done);
    EXPECT_FALSE(model.isProcessing());
    EXPECT_EQ(model.simulations(), (std::vector<std::shared_ptr<Simulation>>{first, imported}));
    EXPECT_EQ(project_->simulations(), model.simulations());

    const IonArray ions = imported->ions();
    std::vector<bool> hits;
    for (std::size_t i = 0; i < ions.size(); ++i)
        hits.push_back(ions[i].isHittingSensor());
    // The Jacobians moved the ions with energy behind the one without.
    EXPECT_EQ(ions.columns().id, (std::vector<std::int64_t>{1, 2, 3, 4}));
    // Ions 1 to 3 land 3 from the sensor's centre; ion 4 lands 40 away, outside the radius of 15.
    EXPECT_EQ(hits, (std::vector<bool>{true, true, true, false}));
    // Ion 1 has no launch energy and hits the sensor, so its time of flight is taken.
    EXPECT_EQ(imported->timeOfFlightOf0eV, 6.0f);
    // Ion 2 was launched with velocity (1, 0, 0), which gives speed 1.
    EXPECT_EQ(ions[1].launchSpeed(), 1.0f);
    EXPECT_NE(ions[1].jacobian(), 1.0f);
    // Weighted with the Jacobians: weighting again (as after reopening) changes nothing.
    std::vector<float> weights;
    for (std::size_t i = 0; i < ions.size(); ++i)
        weights.push_back(ions[i].weight());
    updateWeights(*imported, project_->energyDistribution());
    for (std::size_t i = 0; i < ions.size(); ++i)
        EXPECT_EQ(ions[i].weight(), weights[i]);
    // With a Jacobian of 1 the weight would equal dn, so a difference shows that the weights were
    // taken after the Jacobians and not left as the sheet had them.
    EXPECT_NE(weights[1], ions[1].dn());
}

// Requests run one after the other; the busy flag stays up until the last
// import or re-weighting that raised it has ended, whichever order they came in.
TEST_F(DataModelTest, TheBusyFlagStaysUpUntilTheLastBusyRequestEnds) {
    struct Case {
        const char* name;
        bool importFirst;
    };
    for (const Case& c : {Case{"import, then re-weighting", true}, Case{"re-weighting, then import", false}}) {
        SCOPED_TRACE(c.name);
        const auto present = flightSimulation(), imported = flightSimulation();
        // The project is shared by both rounds and the first leaves two simulations in it, so each
        // round sets the list back to one.
        project_->setSimulations({present});
        DataModel model(project_, categories_);
        // Each change of the flag with the number of listed simulations then.
        std::vector<std::pair<bool, std::size_t>> changes;
        QObject::connect(&model, &DataModel::isProcessingChanged,
                         [&] { changes.emplace_back(model.isProcessing(), model.simulations().size()); });
        // The flag as each request's future finishes (right after its last step).
        std::vector<bool> busyAtEnd;
        const auto request = [&](bool import) {
            QFuture<void> future = import ? model.importSimulation(imported) : model.setProject(project_);
            // A Sync continuation runs as soon as the request's future finishes, before any later
            // request can lower the flag. The returned future ends after the lambda, so waiting
            // for it also guarantees that the entry in busyAtEnd is there.
            return future.then(QtFuture::Launch::Sync, [&] { busyAtEnd.push_back(model.isProcessing()); });
        };
        const QFuture<void> first = request(c.importFirst);
        // Queued without waiting for the first, so that the two requests overlap in the queue.
        const QFuture<void> second = request(!c.importFirst);
        wait(first);
        wait(second);
        // The end of the first request must leave the flag up, because the second still needs it.
        EXPECT_EQ(busyAtEnd, (std::vector<bool>{true, false}));
        // The flag rises while only the present simulation is listed and falls when the import has
        // joined it. Anyone who reacts to the fall therefore finds the complete list, in both
        // orders.
        EXPECT_EQ(changes, (std::vector<std::pair<bool, std::size_t>>{{true, 1}, {false, 2}}));
        EXPECT_EQ(model.simulations(), (std::vector<std::shared_ptr<Simulation>>{present, imported}));
    }
}

// A sensor or target that changes while an import is still being analysed
// reaches the imported simulation as well: the reaction to the change runs after
// the import's analysis and takes the simulation along, so it does not keep the
// disc of before the change.
TEST_F(DataModelTest, AChangeWhileAnImportIsAnalysedReachesTheImport) {
    // The ions' angles by id (the Jacobians reorder the ions).
    const auto anglesByID = [](const Simulation& s) {
        std::map<std::int64_t, std::pair<float, float>> angles;
        const IonArray ions = s.ions();
        for (std::size_t i = 0; i < ions.size(); ++i)
            angles[ions[i].id] = {ions[i].azimuth, ions[i].elevation};
        return angles;
    };
    struct Case {
        const char* name;
        // Changes the project's geometry and queues the request that answers the change; the
        // returned future ends with that request.
        std::function<QFuture<void>(Project&, DataModel&)> change;
        std::function<void(const Simulation& imported, const Simulation& present)> check;
    };
    const std::vector<Case> cases = {
        {"sensor",
         [](Project& project, DataModel& model) {
             // 45 mm off the axis: only ion 4 lands on it.
             project.modifyGeometry([&](InstrumentGeometry& g) {
                 // Ion 4 at y = 40 is 5 from the new centre and inside the radius of 15; the ions
                 // at y = 3 are 42 away.
                 g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 45, 0}, {-1, 0, 0}, 15);
             });
             return model.reanalyzeSimulations();
         },
         [](const Simulation& imported, const Simulation&) {
             const IonArray ions = imported.ions();
             // Ions are told apart by id, not by index, because computing the Jacobians can
             // reorder them.
             for (std::size_t i = 0; i < ions.size(); ++i)
                 EXPECT_EQ(ions[i].isHittingSensor(), ions[i].id == 4) << "ion " << ions[i].id;
             EXPECT_EQ(imported.timeOfFlightOf0eV, 5.2f);
         }},
        {"target",
         [](Project& project, DataModel& model) {
             project.modifyGeometry([&](InstrumentGeometry& g) {
                 g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {0, 0, 1}, 15);
             });
             // A new target changes the ions' directions, and with them Jacobians and weights, so
             // it needs the full preparation; the moved sensor above needs only the re-analysis.
             return model.prepareSimulations();
         },
         [&](const Simulation& imported, const Simulation& present) {
             const auto angles = anglesByID(imported);
             // Both simulations hold the same ions, so equal angles mean that the import was
             // turned to the new target just as the listed simulation was.
             EXPECT_EQ(angles, anglesByID(present));
             EXPECT_EQ(angles.at(2).second, 0.0f);  // along x: in the plane of a target facing z
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The project is shared by the cases, so the geometry that the previous case changed is
        // set back first.
        project_->modifyGeometry([&](InstrumentGeometry& g) {
            g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 0, 0}, {-1, 0, 0}, 15);
            g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
        });
        const auto present = flightSimulation(), imported = flightSimulation();
        for (const auto& s : {present, imported})
            computeIonDirections(*s, project_->geometry().target);  // as the import sheet leaves them
        project_->setSimulations({present});
        DataModel model(project_, categories_);

        const QFuture<void> import = model.importSimulation(imported);
        // Called without waiting for the import, so the imported simulation is not listed yet when
        // the reaction is queued. A request that fixed its simulations at this moment would miss
        // it.
        const QFuture<void> reaction = c.change(*project_, model);
        wait(import);
        wait(reaction);
        EXPECT_EQ(model.simulations(), (std::vector<std::shared_ptr<Simulation>>{present, imported}));
        c.check(*imported, *present);
    }
}

TEST_F(DataModelTest, WithoutTheProjectNothingIsAnalysedButTheImportIsListed) {
    const auto kept = flightSimulation();
    project_->setSimulations({kept});
    DataModel model(project_, categories_);
    // This drops the last owner of the project; the model sees it gone and does not hold on to it.
    project_.reset();
    EXPECT_EQ(model.project(), nullptr);

    // Without a project there is nothing to analyse with, yet the future still finishes, so nobody
    // who waits for it hangs.
    wait(model.reanalyzeSimulations());
    model.updateWeights(*kept);
    EXPECT_FALSE(kept->ions()[1].isHittingSensor());
    // A weight of 1 and no hit are the values the ions started with.
    EXPECT_EQ(kept->ions()[1].weight(), 1.0f);

    const auto imported = flightSimulation();
    wait(model.importSimulation(imported));
    EXPECT_EQ(model.simulations().back(), imported);
    // The busy flag falls here too, although the import had nothing to compute.
    EXPECT_FALSE(model.isProcessing());
    EXPECT_FALSE(imported->ions()[1].isHittingSensor());
    // An untouched Jacobian of 1 shows that the import was listed without being analysed.
    EXPECT_EQ(imported->ions()[1].jacobian(), 1.0f);
}

TEST_F(DataModelTest, ReanalysisFollowsTheSensor) {
    const auto a = flightSimulation();
    project_->setSimulations({a});
    DataModel model(project_, categories_);
    wait(model.reanalyzeSimulations());
    EXPECT_TRUE(a->ions()[2].isHittingSensor());
    EXPECT_EQ(a->timeOfFlightOf0eV, 6.0f);

    // A sensor 50 mm off the axis: only ion 4 lands on it.
    project_->modifyGeometry([&](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 45, 0}, {-1, 0, 0}, 15);
    });
    wait(model.reanalyzeSimulations());
    const IonArray ions = a->ions();
    EXPECT_FALSE(ions[0].isHittingSensor());
    EXPECT_TRUE(ions[3].isHittingSensor());
    // Ion 1 still reaches the plane of the sensor but lands outside its disc, and its impact site
    // is corrected to say so.
    EXPECT_EQ(ions[0].impactSite, ImpactSite::ionSensorPlane);
    // Ion 1 no longer hits, so the time comes from ion 4, the one ion left on the sensor.
    EXPECT_EQ(a->timeOfFlightOf0eV, 5.2f);
}

TEST_F(DataModelTest, PreparingIsAllOrNothing) {
    const auto a = flightSimulation(), c = flightSimulation();
    IonArray broken = flightIons();
    // Component 1 is y and index 2 is the third ion, so this breaks the launch direction of ion 3,
    // the one named in the error below.
    broken.mutableColumns().launchVelocity.component[1][2] = kNaN;
    const auto b = simulationOf(broken, 1, 90, 90);
    // Gives each simulation compressed bytes; whether they are still there later shows whether its
    // ions were changed.
    for (const auto& s : {a, b, c}) keepBytes(*s);
    project_->setSimulations({a, b, c});
    const DiskElectrode facingX = project_->geometry().target;
    project_->setEnergyDistribution(EnergyDistribution::uniform());
    DataModel model(project_, categories_);
    // The fitted target is the one the simulations' directions belong to. It starts as the
    // project's target and moves on only when a preparation succeeds.
    EXPECT_EQ(model.fittedTarget(), facingX);

    // The second of three fails: no simulation changes, each keeps its bytes.
    std::vector<std::vector<float>> before;
    // Simulation a comes before the broken one, so its entry would show a half-done preparation
    // that changed it before b failed.
    for (const auto& s : {a, b, c}) before.push_back(valuesOf(*s));
    project_->modifyGeometry([&](InstrumentGeometry& g) {
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {0, 0, 1}, 15);
    });
    const QFuture<void> failed = model.prepareSimulations();
    wait(failed);
    try {
        // The wait above does not throw; waitForFinished() does, with the exception stored in the
        // future. It is called on a copy because the future is const, and the copy shares the same
        // result.
        QFuture<void>(failed).waitForFinished();
        ADD_FAILURE() << "prepared";
    } catch (const SimulationError& error) {
        EXPECT_EQ(error.kind(), SimulationError::Kind::invalidElevation);
        EXPECT_EQ(error.text(), "Ion ID 3");
    }
    std::size_t k = 0;
    for (const auto& s : {a, b, c}) {
        EXPECT_EQ(valuesOf(*s), before[k++]);
        EXPECT_TRUE(s->compressedData());
    }
    // The project already has the new target, but the angles still belong to the old one, and the
    // model must say so.
    EXPECT_EQ(model.fittedTarget(), facingX);

    // Without the broken one, all are prepared: radians, Jacobians, weights = Jacobians.
    project_->setSimulations({a, c});
    // A new model takes its list from the project, which now holds only the two sound simulations.
    DataModel prepared(project_, categories_);
    wait(prepared.prepareSimulations());
    for (const auto& s : {a, c}) {
        const IonArray ions = s->ions();
        // Ion 2 flies along x, which lies in the plane of a target facing z, so its elevation goes
        // from 90 degrees to 0.
        EXPECT_EQ(ions[1].elevation, 0.0f);
        EXPECT_NE(ions[1].jacobian(), 1.0f);
        // Under the uniform distribution dn is 1, which leaves the Jacobian as the weight.
        EXPECT_EQ(ions[1].weight(), ions[1].jacobian());
        // The ions have changed, so the bytes kept from before no longer describe them and are
        // dropped.
        EXPECT_FALSE(s->compressedData());
    }
    EXPECT_EQ(prepared.fittedTarget(), project_->geometry().target);
}

TEST_F(DataModelTest, TheQueueRunsInOrderDropsRepeatedReweightingsAndTellsWhenIdle) {
    const auto a = flightSimulation();
    project_->setSimulations({a});
    DataModel model(project_, categories_);
    std::vector<std::string> events;
    // The prefix tells what happened to a request: + for started, - for finished and x for
    // dropped.
    QObject::connect(&model, &DataModel::requestStarted, [&](const char* n) { events.push_back(std::string("+") + n); });
    QObject::connect(&model, &DataModel::requestFinished, [&](const char* n) { events.push_back(std::string("-") + n); });
    QObject::connect(&model, &DataModel::requestDropped, [&](const char* n) { events.push_back(std::string("x") + n); });
    std::vector<std::string> idle;
    // Nothing is queued yet, so the callback runs inside this call.
    model.whenIdle(&model, [&] { idle.push_back("at once"); });
    EXPECT_EQ(idle, std::vector<std::string>{"at once"});

    // The values a request takes are those of its turn: the sensor set after
    // the request still counts.
    const QFuture<void> reweighed = model.reweighSimulations();
    model.reanalyzeSimulations();
    project_->modifyGeometry([&](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {100, 45, 0}, {-1, 0, 0}, 15);
    });
    EXPECT_FALSE(model.isIdle());
    // With requests pending, the callback is kept until the queue has run empty, and it records
    // whether the model is idle by then.
    model.whenIdle(&model, [&] { idle.push_back(model.isIdle() ? "idle" : "busy"); });
    const QFuture<void> last = model.setProject(project_);
    // A dropped request finishes its future as well, so a caller waiting for it is not left
    // hanging.
    EXPECT_TRUE(reweighed.isFinished());  // dropped: setProject weights all again
    wait(last);
    // The drop comes first because no request had started by the time setProject() was called. The
    // re-analysis is not dropped, as weighting does not replace it.
    EXPECT_EQ(events, (std::vector<std::string>{"xreweigh", "+reanalyze", "-reanalyze", "+setProject", "-setProject"}));
    EXPECT_EQ(idle, (std::vector<std::string>{"at once", "idle"}));
    EXPECT_TRUE(a->ions()[3].isHittingSensor());
}

TEST_F(DataModelTest, DeletingKeepsBothListsAlikeAndNamesTheNextSelection) {
    const auto a = flightSimulation(), b = flightSimulation(), c = flightSimulation();
    project_->setSimulations({a, b, c});
    DataModel model(project_, categories_);
    std::vector<std::optional<QUuid>> handed;
    auto handler = [&](const std::optional<QUuid>& id) { handed.push_back(id); };

    model.deleteSimulation(b->id, handler);
    EXPECT_EQ(model.simulations(), (std::vector<std::shared_ptr<Simulation>>{a, c}));
    EXPECT_EQ(project_->simulations(), model.simulations());
    model.deleteSimulation(QUuid::createUuid(), handler);  // nobody's id: nothing removed, handler called
    EXPECT_EQ(model.simulations().size(), 2u);
    model.deleteSimulation(std::nullopt, handler);  // no id: nothing at all
    model.deleteSimulation(a->id, handler);
    model.deleteSimulation(c->id, handler);
    EXPECT_TRUE(project_->simulations().empty());
    // Removing b hands over a, and so does the unknown id; removing a from {a, c} hands over c,
    // and removing c hands over no id as the list is empty. The call without an id adds nothing,
    // so five calls give four entries.
    EXPECT_EQ(handed, (std::vector<std::optional<QUuid>>{a->id, a->id, c->id, std::nullopt}));
}

TEST_F(DataModelTest, AnEditCarriesOnlyTheDialogsFields) {
    const auto a = flightSimulation();
    // Set to a value of its own, so that the check below can tell it from the edited copy's range.
    a->userTauRange = {0.9f, 1.1f};
    project_->setSimulations({a});
    DataModel model(project_, categories_);
    int changes = 0;
    QObject::connect(a.get(), &Simulation::objectWillChange, [&] { ++changes; });

    // The copy keeps the id of the original, by which updateSimulation() finds the simulation to
    // change.
    auto edited = a->editCopy();
    edited->setTitle("B");
    edited->setAccelerationVoltage(3000);
    edited->setReflectronVoltage(3100);
    edited->setEnergyStep(0.5f);
    edited->setAzimuthStep(10);
    edited->setElevationStep(15);
    edited->userTauRange = {0.5f, 1.5f};
    const float* range = a->userTofRange.data();
    model.updateSimulation(*edited);
    // One announcement each for the title, the two voltages and the three steps.
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(a->title(), "B");
    EXPECT_EQ(a->accelerationVoltage(), 3000.0f);
    EXPECT_EQ(a->reflectronVoltage(), 3100.0f);
    EXPECT_EQ(a->energyStep(), 0.5f);
    EXPECT_EQ(a->azimuthStep(), 10.0f);
    EXPECT_EQ(a->elevationStep(), 15.0f);
    EXPECT_EQ(a->userTofRange.data(), range);  // unchanged range: untouched
    EXPECT_EQ(a->userTauRange, (std::vector<float>{0.9f, 1.1f}));
    EXPECT_EQ(a->mass, 100.0f);
    EXPECT_EQ(a->numberOfIons(), 4);

    edited->userTofRange = {1, 9};
    model.updateSimulation(*edited);
    EXPECT_EQ(a->userTofRange, (std::vector<float>{1, 9}));

    // This simulation has an id the model does not list, so its edit must change nothing.
    auto stranger = flightSimulation();
    stranger->setTitle("C");
    model.updateSimulation(*stranger);
    EXPECT_EQ(a->title(), "B");
}

TEST_F(DataModelTest, FindsSimulationsAndTheirMaps) {
    const auto a = flightSimulation(), b = flightSimulation();
    b->yPlanePosition = 60;
    a->xPlanePosition = 150;
    a->zPlanePosition = 20;
    project_->setSimulations({a, b});
    DataModel model(project_, categories_);
    EXPECT_EQ(model.simulation(b->id), b);
    EXPECT_EQ(model.simulation(std::nullopt), nullptr);
    EXPECT_EQ(model.simulation(QUuid::createUuid()), nullptr);
    // The sensor's map comes first, then one map for each plane that has a position, in the order
    // x, y, z.
    EXPECT_EQ(model.availableMaps(b->id), (std::vector<IonBeamMap>{IonBeamMap::ionSensor, IonBeamMap::yPlane}));
    EXPECT_EQ(model.availableMaps(a->id),
              (std::vector<IonBeamMap>{IonBeamMap::ionSensor, IonBeamMap::xPlane, IonBeamMap::zPlane}));
    // An unknown id gives no maps at all, not even the sensor's.
    EXPECT_TRUE(model.availableMaps(QUuid::createUuid()).empty());
    EXPECT_TRUE(model.availableMaps(std::nullopt).empty());
    EXPECT_TRUE(DataModel::simulationIDMatches(*a, a->id));
    EXPECT_FALSE(DataModel::simulationIDMatches(*a, b->id));
}

TEST_F(DataModelTest, UpdatingAllSimulationsRunsEveryOneAndDropsFailures) {
    std::vector<std::shared_ptr<Simulation>> all;
    for (int i = 0; i < 6; ++i)
        all.push_back(flightSimulation());
    // Atomic, because the updates of several simulations may run on different threads.
    std::atomic<int> runs = 0;
    DataModel::updateAllSimulations(
        [&](Simulation& s) {
            ++runs;
            // Thrown before the mass is set, so this simulation keeps its 100. The failure neither
            // stops the other five nor reaches the caller.
            if (&s == all[2].get()) throw std::runtime_error("dropped");
            s.mass = 7;
        },
        all);
    // Read without any waiting: the call returns only when every update has ended.
    EXPECT_EQ(runs.load(), 6);
    EXPECT_EQ(all[2]->mass, 100.0f);
    EXPECT_EQ(all[5]->mass, 7.0f);
}

// A lone simulation (each plasma edit of a one-simulation document) is
// updated on the calling thread, without a thread started for it, and its
// failure is dropped all the same.
TEST_F(DataModelTest, UpdatingALoneSimulationRunsOnTheCallingThread) {
    const std::vector<std::shared_ptr<Simulation>> one{flightSimulation()};
    std::thread::id ranOn;
    DataModel::updateAllSimulations(
        [&](Simulation& s) {
            ranOn = std::this_thread::get_id();
            s.mass = 7;
            throw std::runtime_error("dropped");
        },
        one);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    // The throw came after the assignment, and what was written before it stays; a failed update
    // is not rolled back.
    EXPECT_EQ(one[0]->mass, 7.0f);

    std::stop_source stop;
    stop.request_stop();
    int runs = 0;
    DataModel::updateAllSimulations([&](Simulation&) { ++runs; }, one, stop.get_token());
    // The lone simulation takes the path without threads, and the stop must be heeded there too.
    EXPECT_EQ(runs, 0);
}

// Once stop is asked for, no simulation is updated any more.
TEST_F(DataModelTest, UpdatingAllSimulationsStartsNoneOnceStopIsAskedFor) {
    std::vector<std::shared_ptr<Simulation>> all;
    for (int i = 0; i < 4; ++i)
        all.push_back(flightSimulation());
    std::stop_source stop;
    stop.request_stop();
    std::atomic<int> runs = 0;
    DataModel::updateAllSimulations([&](Simulation&) { ++runs; }, all, stop.get_token());
    EXPECT_EQ(runs.load(), 0);
}

// A stopped preparation changes no simulation, all or nothing as a failure.
TEST_F(DataModelTest, AStoppedPreparationChangesNoSimulation) {
    const auto simulation = flightSimulation();
    const std::vector<float> before = valuesOf(*simulation);
    std::stop_source stop;
    stop.request_stop();
    // A stop is reported by a false result and not by an exception, which would end this test.
    EXPECT_FALSE(prepareSimulations({simulation}, project_->geometry().target, project_->energyDistribution(),
                                    stop.get_token()));
    EXPECT_EQ(valuesOf(*simulation), before);
}

// The model goes while its request runs (a document closed during a long
// computation): it goes at once, without waiting for the work; the work is
// told to stop, and neither its last step nor its future reaches anyone.
TEST_F(DataModelTest, GoingAwayDuringARequestReturnsAtOnceAndTheWorkStops) {
    testsupport::HeldRequest work;
    auto model = std::make_unique<DataModel>(project_, std::vector<Category>{});
    const QFuture<void> future = work.queueOn(*model);
    // The work must be running before the model goes; otherwise only the removal of a waiting
    // request would be tested.
    ASSERT_TRUE(work.waitStarted());
    model.reset();
    // The work is still held at this point, so it can have ended only if something let it go on
    // early.
    EXPECT_FALSE(work.hasEnded()) << "the model waited for its work";
    work.release();
    EXPECT_TRUE(work.hasEnded());
    EXPECT_TRUE(work.sawStop());
    // The last step would act for a model that is gone, so it must not run even though the work
    // itself came to its end.
    EXPECT_FALSE(work.finished());
    EXPECT_TRUE(future.isCanceled());
    // Work that outlives its model is counted until it ends, so the count must be back at zero.
    EXPECT_EQ(leftWorkCount(), 0);
}

}  // namespace
}  // namespace corvelian
