/*
 * Tests the import of Fly2 recordings at two entry points: the view models inside the test
 * process, and the command-line tool as a child process. fly2gen::write puts a recording in a
 * temporary directory and returns the flights it should hold, and expectAnalytic compares an
 * imported simulation with them. The first two tests import, reopen the saved document and check
 * it. The other three run only the tool on input it must reject, and check its exit code, its
 * standard error and that no output document exists.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/analysis/Fly2Generator.h"
#include "app/analysis/SimulationAnalysis.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

// A generated recording of analytic flights through the whole import: the import
// sheet's model, the window's data model, saving and reopening.
namespace corvelian {
namespace {

using testsupport::TempDir;

// A grid with hits and misses: ions up to 4 eV, every 15° of elevation and 30°
// of azimuth, to a sensor of 15 mm at 300 mm, with an x crossing plane.
fly2gen::Grid grid() {
    // The first two tests repeat these steps, 1 eV, 15° and 30°, when they configure the import,
    // so a change here has to be made there as well.
    fly2gen::Grid g;
    g.energyStep = 1;
    g.energies = 4;
    g.elevationStep = 15;
    g.azimuthStep = 30;
    return g;
}

fly2gen::Setup setup() {
    fly2gen::Setup s;
    // The first test expects exactly this value as the project's xPlanePosition after the import.
    s.xPlane = 150;
    return s;
}

// The developer tool of this build (the test main names it).
std::string toolPath() {
    // getenv returns null when the variable is unset; the bare name is then looked up through PATH
    // when QProcess starts it.
    const char* tool = std::getenv("CORVELIAN_TOOL");
    return tool ? tool : "corvelian-tool";
}

// Checks the ions against their analytic flights: the launch speeds, the sensor
// hits (ions within a micrometre of the rim aside), the end times and the
// zero-energy time.
void expectAnalytic(const Simulation& simulation, const fly2gen::Recording& recording) {
    // Looking ions up by id keeps the comparison independent of their order in the simulation. The
    // map points into recording.ions, which therefore must not change while it is in use.
    std::map<std::int64_t, const fly2gen::ExpectedIon*> byID;
    for (const auto& ion : recording.ions)
        byID[ion.id] = &ion;
    const IonArray ions = simulation.ions();
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller carries
    // on with its next statement.
    ASSERT_EQ(ions.size(), recording.ions.size());
    int hits = 0;
    for (std::size_t i = 0; i < ions.size(); ++i) {
        const Ion ion = ions[i];
        const fly2gen::ExpectedIon& e = *byID.at(ion.id);
        SCOPED_TRACE("ion " + std::to_string(e.id));
        // 15 is the sensor radius in mm. An ion at 15.0005 mm is skipped, because rounding could
        // put it on either side of the rim, while one at 15.002 mm has to be a miss.
        if (std::abs(e.distanceFromAxis - 15) > 1e-3) {
            EXPECT_EQ(ion.isHittingSensor(), e.hitsSensor);
            EXPECT_EQ(ion.impactSite, e.hitsSensor ? ImpactSite::ionSensor : ImpactSite::ionSensorPlane);
        }
        const double speed = std::hypot(e.velocity[0], e.velocity[1], e.velocity[2]);
        EXPECT_NEAR(ion.launchSpeed(), speed, 2e-6 * speed);  // seven digits in the file
        EXPECT_NEAR(ion.timeOfFlight, e.time, 1e-5 * e.time);
        hits += ion.isHittingSensor();
    }
    // More than 10 hits and more than 10 misses are required, so the hit check above cannot pass
    // on a grid where nearly all ions end the same way. With 100 ions, 11 to 89 hits would pass.
    EXPECT_GT(hits, 10);
    EXPECT_LT(hits, static_cast<int>(ions.size()) - 10);
    EXPECT_NEAR(simulation.timeOfFlightOf0eV, recording.zeroEnergyTime, 1e-5 * recording.zeroEnergyTime);
}

std::map<std::int64_t, float> weightsByID(const Simulation& simulation) {
    std::map<std::int64_t, float> weights;
    const IonArray ions = simulation.ions();
    for (std::size_t i = 0; i < ions.size(); ++i)
        weights[ions[i].id] = ions[i].weight();
    return weights;
}

TEST(Fly2ImportPipelineTest, TheSameWeightsBeforeSavingAndAfterReopening) {
    TempDir dir;
    const auto recording = fly2gen::write(dir / "flights.dat", grid(), setup());
    CorvelianDocument document{PreferenceManager::shared()};
    const auto project = document.sharedProject();
    // Position and radius have to agree with the flights of the recording: expectAnalytic relies
    // on the same 15 mm rim. The crossing plane is not set here, so the later check on it looks at
    // what the project holds without the test's help.
    project->modifyGeometry([&](InstrumentGeometry& g) {
        g.ionSensor = DiskElectrode(ElectrodeType::solid, {300, 0, 0}, {-1, 0, 0}, 15);
        g.target = DiskElectrode(ElectrodeType::solid, {0, 0, 0}, {1, 0, 0}, 15);
    });
    project->setEnergyDistribution(EnergyDistribution::maxwellBoltzman(1.5f));
    DataModel dataModel(project, {});
    Fly2ImportModel importer(PreferenceManager::shared());
    importer.setProject(project);
    importer.setEnergyStep(1);
    importer.setAzimuthStep(30);
    importer.setElevationStep(15);
    importer.setDataSource(QUrl::fromLocalFile(QString::fromStdString((dir / "flights.dat").string())));
    // A default-constructed QFuture already counts as finished, so the wait below also asks for
    // isImporting() to be false; otherwise it could end before the callback has assigned the real
    // future. The callback captures this variable by reference, so it has to be declared before
    // the import starts.
    QFuture<void> analysis;
    importer.startImport([&](const std::shared_ptr<Simulation>& s) { analysis = dataModel.importSimulation(s); });
    ASSERT_TRUE(testsupport::waitUntil([&] { return !importer.isImporting() && analysis.isFinished(); }));
    ASSERT_EQ(project->simulations().size(), 1u);
    const Simulation& imported = *project->simulations().front();
    expectAnalytic(imported, recording);
    EXPECT_EQ(project->geometry().xPlanePosition, 150.0f);
    // Taken before saving, as the reference for the weights of the reopened document.
    const auto before = weightsByID(imported);

    document.save(QString::fromStdString((dir / "flights.qnf").string()));
    const auto reopened =
        CorvelianDocument::open(QString::fromStdString((dir / "flights.qnf").string()), PreferenceManager::shared());
    ASSERT_TRUE(reopened->project().setupProject(false, updateWeights).empty());
    const Simulation& loaded = *reopened->project().simulations().front();
    expectAnalytic(loaded, recording);
    const auto after = weightsByID(loaded);
    // Equal sizes, together with finding each earlier id in the loop below, prove that both maps
    // hold the same ids. The weights are compared exactly, without a tolerance.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [id, weight] : before)
        EXPECT_EQ(after.at(id), weight) << "ion " << id;
}

TEST(Fly2ImportPipelineTest, TheToolImportsSavesAndFillsTheDiscsFromTheSimulation) {
    TempDir dir;
    const auto recording = fly2gen::write(dir / "flights.dat", grid(), setup());
    QProcess tool;
    tool.start(QString::fromStdString(toolPath()),
               {"import-fly2", QString::fromStdString((dir / "flights.dat").string()),
                QString::fromStdString((dir / "flights.qnf").string()), "--energy-step", "1", "--azimuth-step", "30",
                "--elevation-step", "15", "--mass", "56", "--sensor-from-simulation", "--target-from-simulation"});
    // waitForFinished also returns false when the process could not be started, so a missing tool
    // fails here and not at the exit code.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The grid check lists the polar ions first; the summary is the last line.
    const QList<QByteArray> lines = tool.readAllStandardOutput().trimmed().split('\n');
    // The output was trimmed before splitting; with its final newline left in place, the last
    // element would be empty instead of the summary.
    const QJsonObject summary = QJsonDocument::fromJson(lines.back()).object();
    const QJsonObject printed = summary["simulations"].toArray().first().toObject();

    const auto document =
        CorvelianDocument::open(QString::fromStdString((dir / "flights.qnf").string()), PreferenceManager::shared());
    Project& project = document->project();
    // The sign of the zeros does not matter here, since -0.0f equals 0.0f in a float comparison.
    EXPECT_EQ(project.geometry().ionSensor.direction, (std::vector<float>{-1, -0.0f, -0.0f}));
    EXPECT_EQ(project.geometry().ionSensor.location, (std::vector<float>{300, 0, 0}));
    EXPECT_EQ(project.geometry().target.direction, (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(project.geometry().target.location, (std::vector<float>{0, 0, 0}));
    ASSERT_EQ(project.simulations().size(), 1u);
    const Simulation& simulation = *project.simulations().front();
    EXPECT_EQ(simulation.title(), "flights");
    EXPECT_EQ(simulation.mass, 100.0f);  // the recording's, not the option's
    EXPECT_EQ(simulation.energyStep(), 1.0f);
    EXPECT_EQ(simulation.accelerationVoltage(), 2500.0f);  // the preference's default
    ASSERT_TRUE(project.setupProject(false, updateWeights).empty());
    expectAnalytic(simulation, recording);
    // The sum is compared exactly with the printed one, so it is accumulated in double and in
    // column order; summing in float or in another order could round differently.
    double weightSum = 0;
    for (float w : simulation.ions().results().column(IonResults::Column::weight))
        weightSum += w;
    EXPECT_EQ(printed["ions"].toInteger(), static_cast<qint64>(recording.ions.size()));
    EXPECT_EQ(printed["weightSum"].toDouble(), weightSum);
    // The printed number is narrowed to float first, because a float's short decimal form read
    // back as a double need not equal the widened float.
    EXPECT_EQ(static_cast<float>(printed["timeOfFlightOf0eV"].toDouble()), simulation.timeOfFlightOf0eV);
}

TEST(Fly2ImportPipelineTest, TheToolPrintsTheImportsErrorAndFails) {
    TempDir dir;
    // The second record has 8 in its second field, where the first has 1; that is the code the
    // expected error names.
    testsupport::writeFile(dir / "bad.dat", std::string("Number of Ions to Fly = 1\n1,1,0,100,1,0,0,0,0,90,1,0,0,1\n"
                                                        "1,8,0,100,1,0,0,0,0,90,1,0,0,1\n"));
    struct Case {
        std::string file;
        std::string error;
    };
    // missing.dat is never written, so this case covers a file that cannot be opened. Only the
    // beginning of each message is compared.
    const Case cases[] = {
        {"bad.dat", "Failed to import Fly2 simulation: Found unsupported message code: 8"},
        {"missing.dat", "Failed to access Fly2 simulation file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QProcess tool;
        tool.start(QString::fromStdString(toolPath()), {"import-fly2", QString::fromStdString((dir / c.file).string()),
                                                        QString::fromStdString((dir / "out.qnf").string())});
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_NE(tool.exitCode(), 0);
        EXPECT_TRUE(tool.readAllStandardError().toStdString().starts_with(c.error));
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qnf"));
    }
}

TEST(Fly2ImportPipelineTest, TheToolRefusesAValueTheSimulationCannotTake) {
    TempDir dir;
    fly2gen::write(dir / "flights.dat", grid(), setup());
    const char* options[] = {"--mass",        "--acceleration-voltage", "--reflectron-voltage",
                             "--energy-step", "--azimuth-step",         "--elevation-step"};
    for (const char* option : options) {
        const bool voltage = std::string(option).ends_with("voltage");
        // 1e308 is finite as a double but far above the largest float, about 3.4e38, so it has to
        // be refused just like inf.
        for (const char* value : {"0", "-1", "nan", "inf", "1e308"}) {
            // Zero and negative voltages are valid, so those pairs are skipped: four options with
            // five values and two voltages with three make 26 runs of the tool.
            const bool fits = voltage && (std::string(value) == "0" || std::string(value) == "-1");
            if (fits) continue;
            SCOPED_TRACE(std::string(option) + " " + value);
            QProcess tool;
            tool.start(QString::fromStdString(toolPath()),
                       {"import-fly2", QString::fromStdString((dir / "flights.dat").string()),
                        QString::fromStdString((dir / "out.qnf").string()), option, value});
            ASSERT_TRUE(tool.waitForFinished(60000));
            EXPECT_EQ(tool.exitCode(), 2);
            const std::string rule = voltage ? " must be a finite number" : " must be a positive number";
            const std::string error = tool.readAllStandardError().toStdString();
            // Only the first line is compared, so more text may follow it; without a newline,
            // substr takes the whole text. For --mass the line is "corvelian-tool import-fly2:
            // --mass must be a positive number".
            EXPECT_EQ(error.substr(0, error.find('\n')), "corvelian-tool import-fly2: " + (option + rule));
            EXPECT_FALSE(std::filesystem::exists(dir / "out.qnf"));
        }
    }
}

// Recordings in other layouts (the small fixtures, and the real recordings beside
// the project when they are there): the tool names what to change and writes no
// document.
TEST(Fly2ImportPipelineTest, RecordingsOfOtherLayoutsWriteNoDocument) {
    struct Case {
        std::filesystem::path file;
        std::string error;
    };
    const std::string failed = "Failed to import Fly2 simulation: ";
    const std::string columns = failed + "The recording's columns (Ion N, Events, TOF, Mass, Charge, X, Y, Z, Vt, ";
    const std::string timeSteps = failed + "Found unsupported message code: 3 (line 13). The recording holds time-step";
    const std::string noCount = failed + "Found no ion count";
    const auto fixtures = testsupport::fixturesDir() / "fly2-layouts";
    std::vector<Case> cases = {
        {fixtures / "appended-runs-other-columns.dat", columns},
        {fixtures / "time-steps.dat", timeSteps},
        {fixtures / "final-positions.csv", noCount},
        {fixtures / "tab-separated.dat", failed + "The recording holds no comma-separated records"},
    };
    std::optional<std::filesystem::path> real;
    // Walks from the source directory up towards the root. There is no break, so if several levels
    // have the folder, the outermost one wins.
    for (auto dir = std::filesystem::path(CORVELIAN_SOURCE_DIR); dir.has_relative_path(); dir = dir.parent_path())
        if (std::filesystem::exists(dir / "shared" / "data" / "fly2-real" / "README.md"))
            real = dir / "shared" / "data" / "fly2-real";
    // With the recordings present seven cases run, without them four; their absence is printed and
    // does not fail the test.
    if (real) {
        cases.push_back({*real / "VitalyRS-ion_optics--etof_small--test.txt", columns});
        cases.push_back({*real / "cdbaird-pysimion--files--test_df.txt", timeSteps});
        cases.push_back({*real / "c1-94-MPA--SIMION-Matlab--maxwellian_400e3_5_5e6_8e4.csv", noCount});
    } else {
        std::cout << "the real SIMION recordings (shared/data/fly2-real) are not here: only the fixtures run\n";
    }
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.string());
        QProcess tool;
        tool.start(QString::fromStdString(toolPath()), {"import-fly2", QString::fromStdString(c.file.string()),
                                                        QString::fromStdString((dir / "out.qnf").string())});
        ASSERT_TRUE(tool.waitForFinished(60000));
        // An import that fails ends with 1, whereas a refused option value ends with 2 in the test
        // above.
        EXPECT_EQ(tool.exitCode(), 1);
        const std::string error = tool.readAllStandardError().toStdString();
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        EXPECT_FALSE(std::filesystem::exists(dir / "out.qnf"));
    }
}

}  // namespace
}  // namespace corvelian
