/*
 * Checks how identifyHits sorts the end points of ions into impact sites, and how
 * computeZeroEnergyTOF then derives a 0 eV flight time from the ions that reached the sensor. The
 * tests build simulations from ion specs and run identifyHits first, because the flight time is
 * taken from the ions it has marked. Expected values come from hand-made tables, from the discs'
 * own geometry tests or from straight flights with a known result. Log lines are compared by text
 * and by number, so the place where a LogCapture is created matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "AnalysisTestSupport.h"
#include "app/analysis/SimulationAnalysis.h"

using namespace corvelian;
using namespace analysistest;

namespace {

// A sensor at x = 100 facing the ions that come along +x, and the default target.
const DiskElectrode kSensor(ElectrodeType::solid, {100, 0, 0}, {-1, 0, 0}, 15);
const DiskElectrode kTarget(ElectrodeType::solid, {1, 0, 0}, {1, 0, 0}, 15);

// Works because the location prefix, such as "identifyHits(on:target:):", holds no space. A line
// without a space comes back whole, since find returns npos and npos + 1 wraps to 0.
std::string textAfterLocation(const std::string& line) {
    return line.substr(line.find(' ') + 1);
}

}  // namespace

TEST(HitIdentification, SitesOnAndBesideTheSensor) {
    struct Case {
        const char* name;
        Vec3 position, velocity;
        EndOfLife endOfLife;
        bool hit;
        ImpactSite site;
    };
    // The end of life outranks the position: an ion lying on the sensor is still "stopped" unless
    // it ended on an electrode. Along the normal, 0.1 mm from the plane is accepted and 0.2 mm is
    // not; the radius is inclusive, so y = 15 is a hit. For the target only the plane counts: {1,
    // 50, 50} lies about 71 mm from the centre of a 15 mm disc and still gets impactTarget.
    const Case cases[] = {
        {"on the sensor", {100, 3, 4}, {2, 0, 0}, EndOfLife::hitElectrode, true, ImpactSite::ionSensor},
        {"on the rim", {100, 15, 0}, {2, 0, 0}, EndOfLife::hitElectrode, true, ImpactSite::ionSensor},
        {"0.1 mm before the plane", {99.9f, 3, 4}, {2, 0, 0}, EndOfLife::hitElectrode, true, ImpactSite::ionSensor},
        {"0.2 mm before the plane", {99.8f, 3, 4}, {2, 0, 0}, EndOfLife::hitElectrode, false, ImpactSite::unidentified},
        {"beside the sensor", {100, 40, 0}, {2, 1, 0}, EndOfLife::hitElectrode, false, ImpactSite::ionSensorPlane},
        {"on the target", {1, 50, 50}, {-1, 0, 0}, EndOfLife::hitElectrode, false, ImpactSite::impactTarget},
        {"time limit on the sensor", {100, 3, 4}, {2, 0, 0}, EndOfLife::exceededTimeLimit, false, ImpactSite::stopped},
        {"unknown", {100, 3, 4}, {2, 0, 0}, EndOfLife::unknown, false, ImpactSite::stopped},
        {"killed", {100, 3, 4}, {2, 0, 0}, EndOfLife::killedByExternalProgram, false, ImpactSite::stopped},
        {"no end point", {}, {}, EndOfLife::hitElectrode, false, ImpactSite::unidentified},
    };
    for (const Case& c : cases) {
        // The second ion hits the sensor's centre in each case, so a result for the first ion that
        // spills over to its neighbour is noticed too.
        auto simulation = simulationOf(
            ionsOf({{.id = 1, .impactPosition = c.position, .impactVelocity = c.velocity, .endOfLife = c.endOfLife},
                    {.id = 2, .impactPosition = {100, 0, 0}, .impactVelocity = {1, 0, 0}}}));
        identifyHits(*simulation, kSensor, kTarget);
        const IonArray ions = simulation->ions();
        EXPECT_EQ(ions[0].isHittingSensor(), c.hit) << c.name;
        EXPECT_EQ(ions.columns().impactSite[0], c.site) << c.name;
        EXPECT_TRUE(ions[1].isHittingSensor()) << c.name;
    }
}

TEST(HitIdentification, ColumnsAgreeWithTheDiscsOwnTests) {
    // Ions ending around tilted sensor and target planes, tested ion by ion with
    // the discs' own isHit and isHittingPlane.
    std::mt19937 random(4);
    // In-plane offsets of up to 20 mm reach past the 15 mm radius, and ±0.2 mm along the normal
    // reaches past the plane tolerance, so points fall on both sides of both limits.
    std::uniform_real_distribution<float> spread(-20, 20), near(-0.2f, 0.2f), velocity(-3, 3);
    const DiskElectrode sensor(ElectrodeType::solid, {60, 10, 80}, {-0.48f, 0.6f, -0.64f}, 15);
    const DiskElectrode target(ElectrodeType::solid, {0, 0, 0}, {0, 0.6f, 0.8f}, 15);
    // Points in each disc's plane (within 20 mm of its centre), up to 0.2 mm off it.
    auto inPlane = [](const DiskElectrode& d, float a, float b, float c) {
        const auto& n = d.direction;
        // Dividing by the length below needs a normal that is not parallel to z. Both discs have a
        // y component of 0.6, which keeps the length at 0.6 or more.
        std::array<float, 3> u{n[1], -n[0], 0};  // n × z, both in-plane directions unit
        const float length = std::hypot(u[0], u[1]);
        for (float& x : u)
            x /= length;
        // w is n × u. As n and u are perpendicular unit vectors, w needs no normalising, and a and
        // b are true distances in millimetres.
        const std::array<float, 3> w{n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        Vec3 p;
        for (int k = 0; k < 3; ++k)
            p[k] = d.location[k] + a * u[k] + b * w[k] + c * n[k];
        return Vec3{p[0], p[1], p[2]};
    };
    std::vector<IonSpec> specs;
    for (int i = 0; i < 4000; ++i) {
        // Odd ions end near the sensor and even ones near the target, 2000 each.
        const DiskElectrode& on = i % 2 ? sensor : target;
        specs.push_back({.id = i,
                         .impactPosition = inPlane(on, spread(random), spread(random), near(random)),
                         .impactVelocity = Vec3{velocity(random), velocity(random), velocity(random)}});
    }
    auto simulation = simulationOf(ionsOf(specs));
    identifyHits(*simulation, sensor, target);
    const IonArray ions = simulation->ions();
    // Indexed by the raw value of the site, so the array must be longer than the largest raw value
    // counted below.
    std::size_t each[7] = {};
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const auto p = ions.columns().impactPosition.at(i).toVector();
        const auto v = ions.columns().impactVelocity.at(i).toVector();
        const bool hit = sensor.isHit(p, v);
        // The order is part of the expectation: a hit wins over the sensor plane, and the sensor
        // plane over the target plane, which decides points that lie close to both planes.
        const ImpactSite site = hit                           ? ImpactSite::ionSensor
                                : sensor.isHittingPlane(p, v) ? ImpactSite::ionSensorPlane
                                : target.isHittingPlane(p, v) ? ImpactSite::impactTarget
                                                              : ImpactSite::unidentified;
        EXPECT_EQ(ions[i].isHittingSensor(), hit) << i;
        EXPECT_EQ(ions.columns().impactSite[i], site) << i;
        ++each[rawValue(site)];
    }
    // Guards against an empty comparison: if the random points missed one of these sites, the loop
    // above would pass without having tested it.
    for (ImpactSite site :
         {ImpactSite::ionSensor, ImpactSite::ionSensorPlane, ImpactSite::impactTarget, ImpactSite::unidentified})
        EXPECT_GT(each[rawValue(site)], 20u) << description(site).toStdString();
}

// Hits are counted against the whole simulation, including ions that never reached an electrode.
// One of three is 33.3 %, but the expected text is 33.0, so the share is rounded to a whole
// percent before it is printed with one decimal.
TEST(HitIdentification, DropsTheKeptBytesAndLogsTheShare) {
    auto simulation = simulationOf(ionsOf({{.id = 1, .impactPosition = {100, 0, 0}, .impactVelocity = {1, 0, 0}},
                                           {.id = 2, .endOfLife = EndOfLife::unknown},
                                           {.id = 3, .endOfLife = EndOfLife::unknown}}));
    keepBytes(*simulation);
    LogCapture log;
    identifyHits(*simulation, kSensor, kTarget);
    EXPECT_FALSE(simulation->compressedData());
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].substr(0, 25), "identifyHits(on:target:):");
    EXPECT_EQ(textAfterLocation(log.lines()[0]), "33.0% of the ions hit sensor");

    // Without ions the share is 0 / 0, which is printed as "nan"; the line is still logged once.
    LogCapture empty;
    identifyHits(*simulationOf(IonArray()), kSensor, kTarget);
    ASSERT_EQ(empty.lines().size(), 1u);
    EXPECT_EQ(textAfterLocation(empty.lines()[0]), "nan% of the ions hit sensor");
}

// The ion ends 50 mm before the sensor plane and 49 mm past the target plane, so neither claims
// it. The elevation is given in radians and logged in degrees: 0.5235988 becomes 30.0. The end of
// life is left at the spec's default, which reads "Hit electrode".
TEST(HitIdentification, DescribesUnidentifiedIonsAtTheVerboseLevel) {
    LogCapture log(ReportingLevel::verbose);
    identifyHits(*simulationOf(ionsOf({{.id = 1,
                                        .launchEnergy = 2.5f,
                                        .elevation = 0.5235988f,
                                        .timeOfFlight = 4.25f,
                                        .impactPosition = {50, 1.5f, -2},
                                        .impactVelocity = {0, 1, 0}}})),
                 kSensor, kTarget);
    EXPECT_TRUE(
        log.contains("tof: 4.25 site: Unidentified eof: Hit electrode elevation: 30.0 energy: 2.5 hit: "
                     "[50.0, 1.5, -2.0]"));
}

// Counterpart of the test that drops the kept bytes: here identifyHits must leave them as they
// were, and computeZeroEnergyTOF must return the stored 2.5 instead of replacing it with the 0 it
// gives when no ion hit.
TEST(HitIdentification, ASimulationThatFailedToUnpackKeepsItsBytes) {
    auto simulation = unloadedSimulation();
    const auto bytes = simulation->compressedData();
    simulation->timeOfFlightOf0eV = 2.5f;
    identifyHits(*simulation, kSensor, kTarget);
    EXPECT_EQ(computeZeroEnergyTOF(*simulation), 2.5f);
    EXPECT_EQ(simulation->compressedData(), bytes);
}

TEST(ZeroEnergyTimeOfFlight, LowestEnergyOnTheSensor) {
    struct Ion {
        float energy, tof;
        bool onSensor;
    };
    struct Case {
        std::vector<Ion> ions;
        float mass;
        float t0;
        std::string line;  // the message after the source location
    };
    // The lowest energy among the ions on the sensor decides: in the second case the 0 eV ion
    // missed, so 0.2 eV gives 3.3 although 0.5 eV arrived earlier. The stretch parameter appears
    // only if that energy is 0 and equals t0 / √mass: 4.0 µs / √100 = 0.4 µs = 400 ns. Mass 0
    // therefore gives inf and a negative mass nan. Without a hit t0 is 0.
    const Case cases[] = {
        {{{0.5f, 3.0f, true}, {0.5f, 3.1f, true}}, 100, 3.0f, "0eV ion did not hit the sensor"},
        {{{0, 9, false}, {0.5f, 3.2f, true}, {0.2f, 3.3f, true}}, 100, 3.3f, "0eV ion did not hit the sensor"},
        {{{1, 4.5f, true}, {0, 4.0f, true}}, 100, 4.0f, "Stretch parameter: 400ns"},
        {{{0, 4.0f, true}}, 0, 4.0f, "Stretch parameter: infns"},
        {{{0, 4.0f, true}}, -4, 4.0f, "Stretch parameter: nanns"},
        {{{0, 4.0f, false}}, 100, 0, "no ion hit the sensor"},
        {{}, 100, 0, "no ion hit the sensor"},
    };
    for (const Case& c : cases) {
        std::vector<IonSpec> specs;
        for (std::size_t i = 0; i < c.ions.size(); ++i)
            specs.push_back({.id = std::int64_t(i),
                             .launchEnergy = c.ions[i].energy,
                             .timeOfFlight = c.ions[i].tof,
                             .impactPosition = c.ions[i].onSensor ? Vec3{100, 0, 0} : Vec3{50, 0, 0},
                             .impactVelocity = {1, 0, 0}});
        auto simulation = simulationOf(ionsOf(specs));
        simulation->mass = c.mass;
        identifyHits(*simulation, kSensor, kTarget);
        // The window holds each t0 of the table, 0 included, so no second line about a changed
        // range is logged. The capture starts after identifyHits to keep that function's own line
        // out of the count.
        simulation->userTofRange = {0, 10};
        LogCapture log;
        EXPECT_EQ(computeZeroEnergyTOF(*simulation), c.t0) << c.line;
        EXPECT_EQ(simulation->timeOfFlightOf0eV, c.t0) << c.line;
        ASSERT_EQ(log.lines().size(), 1u) << c.line;
        EXPECT_EQ(log.lines()[0].substr(0, 23), "computeZeroEnergyTOF():");
        EXPECT_EQ(textAfterLocation(log.lines()[0]), c.line);
    }
}

TEST(ZeroEnergyTimeOfFlight, ATimeOutsideTheWindowReCentresIt) {
    struct Case {
        std::vector<float> window, tau;
        float t0;
        std::vector<float> expected;
    };
    // A time outside the window replaces it with t0 times each tau factor: 6.5 · 0.9 = 5.85 and
    // 6.5 · 1.1 = 7.15.
    const Case cases[] = {
        {{0, 6.39f}, {0.9f, 1.1f}, 6.5f, {5.85f, 7.15f}},
        {{0, 6.39f}, {0.9f, 1.1f}, 6.39f, {0, 6.39f}},  // the bounds belong to the window
        {{7, 9}, {0.9f, 1.1f}, 6.5f, {5.85f, 7.15f}},
        {{7, 9}, {0.5f, 1, 2}, 2, {1, 2, 4}},       // every factor of the tau range
        {{7}, {0.9f, 1.1f}, 6.5f, {5.85f, 7.15f}},  // a window without two bounds is replaced
        {{7, 9}, {0.9f}, 6.5f, {7, 9}},             // a tau range without two factors changes nothing
    };
    for (const Case& c : cases) {
        auto simulation = simulationOf(ionsOf({{.id = 1,
                                                .launchEnergy = 0,
                                                .timeOfFlight = c.t0,
                                                .impactPosition = {100, 0, 0},
                                                .impactVelocity = {1, 0, 0}}}));
        identifyHits(*simulation, kSensor, kTarget);
        simulation->userTofRange = c.window;
        simulation->userTauRange = c.tau;
        LogCapture log;
        computeZeroEnergyTOF(*simulation);
        EXPECT_EQ(simulation->userTofRange, c.expected) << c.t0;
        // One line reports the flight time; a second one follows only when the window was changed.
        EXPECT_EQ(log.starting("computeZeroEnergyTOF()").size(), c.expected == c.window ? 1u : 2u);
    }
    // Runs with the window and tau range that simulationOf leaves in place. The capture also holds
    // the line of identifyHits, so the message is taken from the end.
    LogCapture log;
    auto simulation = simulationOf(ionsOf({{.id = 1,
                                            .launchEnergy = 0,
                                            .timeOfFlight = 6.5f,
                                            .impactPosition = {100, 0, 0},
                                            .impactVelocity = {1, 0, 0}}}));
    identifyHits(*simulation, kSensor, kTarget);
    computeZeroEnergyTOF(*simulation);
    EXPECT_EQ(textAfterLocation(log.lines().back()), "updated tof range to [5.85, 7.15]");
}

TEST(HitIdentification, StraightFlightsGiveTheAnalyticHitsAndTimes) {
    // A field-free grid toward a sensor 100 mm away: ions within 8.5° of the
    // normal reach the 15 mm disc; the lowest energy on it gives t0.
    for (const std::vector<double>& normal : {std::vector<double>{1, 0, 0}, std::vector<double>{0, 0.6, -0.8}}) {
        FlightGrid grid;
        // Ions of 0 eV have no speed and never arrive in a field-free grid, which is why three
        // energies, not four, enter the expected number of hits.
        grid.energies = {0, 0.5f, 1, 1.5f};
        grid.elevations = steps(-90, 90, 2);
        grid.azimuths = steps(-180, 175, 5);
        // Stops at 175° because 180° would repeat −180°.
        grid.normal = normal;
        FlightSet set = straightFlights(grid);
        auto simulation = simulationOf(set.ions, 0.5f, 5, 2);
        identifyHits(*simulation, set.sensor, set.target);
        const IonArray ions = simulation->ions();
        std::size_t hits = 0;
        float lowest = 0;
        for (std::size_t i = 0; i < ions.size(); ++i) {
            const Flight& flight = set.flights[i];
            EXPECT_EQ(ions[i].isHittingSensor(), flight.hitsSensor) << i;
            EXPECT_EQ(ions.columns().impactSite[i], flight.site) << i;
            if (flight.hitsSensor) {
                ++hits;
                // Keeps the first 0.5 eV hit, not the fastest: at 82° the flight takes about 102.8
                // µs, while an ion along the normal needs only about 101.8 µs. Equal energies must
                // therefore be settled by ion order.
                if (ions[i].launchEnergy == 0.5f && lowest == 0) lowest = flight.timeOfFlight;
            }
        }
        EXPECT_EQ(hits, 3u * 72 * 5);  // per energy: the pole (72 times) and four rings up to 8°
        simulation->userTofRange = {0, 1000};
        EXPECT_EQ(computeZeroEnergyTOF(*simulation), lowest);
        // The first 0.5 eV ion on the sensor (elevation 82°): 100 mm at 0.98227 mm/µs
        // (0.5 eV, 100 u) times sin 82° along the normal.
        EXPECT_NEAR(lowest, 102.80555, 1e-3);
    }
}
