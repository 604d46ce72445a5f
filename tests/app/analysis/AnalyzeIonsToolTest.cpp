#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <cstdlib>

#include "AnalysisTestSupport.h"
#include "app/model/CorvelianDocument.h"
#include "support/TestSupport.h"

using namespace corvelian;
using namespace analysistest;

namespace {

// The developer tool of this build (the test main sets CORVELIAN_TOOL).
QString toolPath() {
    const char* tool = std::getenv("CORVELIAN_TOOL");
    return tool ? QString::fromLocal8Bit(tool) : QString();
}

}  // namespace

TEST(AnalyzeIonsTool, SummarisesAGeneratedSimulation) {
    ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << toolPath().toStdString();
    // A full-sphere grid of straight flights to a 15 mm sensor 100 mm away: the
    // ions of 0.5 and 1 eV within 8.5° of the normal (elevations 85° and 90°)
    // reach it.
    FlightGrid grid;
    grid.energies = {0, 0.5f, 1};
    grid.elevations = steps(-90, 90, 5);
    grid.azimuths = steps(-180, 175, 5);
    FlightSet set = straightFlights(grid);
    CorvelianDocument document{PreferenceManager::shared()};
    Project& project = document.project();
    project.modifyGeometry([&](InstrumentGeometry& g) {
        g.target = set.target;
        g.ionSensor = set.sensor;
    });
    project.setEnergyDistribution(EnergyDistribution::maxwellBoltzman(1));
    project.setSimulations({simulationOf(set.ions, 0.5f, 5, 5)});
    testsupport::TempDir folder;
    const QString path = QString::fromStdString((folder / "flights.qnf").string());
    document.save(path);

    QProcess process;
    process.start(toolPath(), {"analyze-ions", path});
    ASSERT_TRUE(process.waitForFinished(60000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
    const QJsonArray simulations = summary["simulations"].toArray();
    ASSERT_EQ(simulations.size(), 1);
    const QJsonObject s = simulations[0].toObject();

    const double n = 3 * 37 * 72;
    EXPECT_EQ(s["numberOfIons"].toDouble(), n);
    EXPECT_TRUE(s["directionError"].isNull());
    EXPECT_EQ(s["sensorHits"].toDouble(), 2 * 2 * 72);
    EXPECT_DOUBLE_EQ(s["sensorShare"].toDouble(), 288 / n);
    // t0: the first 0.5 eV ion on the sensor, at 85° or at 90° (the Jacobians'
    // exchange decides which comes first): 100 mm / (0.98227 mm/µs · sin e).
    const double t0 = s["tof0eV"].toDouble();
    const double speed = 0.9822694750253277;
    const double at90 = 100 / speed, at85 = 100 / (speed * std::sin(85 * M_PI / 180));
    EXPECT_TRUE(std::fabs(t0 - at90) < 1e-3 || std::fabs(t0 - at85) < 1e-3) << t0;
    const QJsonArray window = s["userTofRange"].toArray();
    EXPECT_NEAR(window[0].toDouble(), 0.9 * t0, 1e-3);
    EXPECT_NEAR(window[1].toDouble(), 1.1 * t0, 1e-3);
    // Per positive energy the Jacobians tile the sphere once, plus 71 extra polar
    // caps at each pole (sin²(1.25°) each); the weights are the Maxwell-Boltzmann
    // bin weights √0.5·e^−0.75 and e^−1.5 times them.
    const double extra = 142 * std::pow(std::sin(1.25 * M_PI / 180), 2);
    EXPECT_NEAR(s["sumOfWeights"].toDouble(), (std::sqrt(0.5) * std::exp(-0.75) + std::exp(-1.5)) * (1 + extra), 2e-5);
    const QJsonObject check = s["gridCheck"].toObject();
    EXPECT_TRUE(check["passed"].toBool()) << check["message"].toString().toStdString();
    // North: every zero-energy ion and 72 per positive energy; south: 72 per positive energy.
    EXPECT_EQ(check["polarIonsListed"].toDouble(), 37 * 72 + 2 * 72 + 2 * 72);
}

TEST(AnalyzeIonsTool, ADocumentThatCannotBeReadFails) {
    ASSERT_TRUE(QFileInfo(toolPath()).isExecutable()) << toolPath().toStdString();
    testsupport::TempDir folder;
    testsupport::writeFile(folder / "broken.qnf", std::string("not a document"));
    QProcess process;
    process.start(toolPath(), {"analyze-ions", QString::fromStdString((folder / "broken.qnf").string())});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
}
