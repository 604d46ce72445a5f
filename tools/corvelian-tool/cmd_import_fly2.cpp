// import-fly2: imports a SIMION Fly2 recording into a new project document, through
// the import sheet's model and the window's data model as the application does.

#include <QCoreApplication>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QUrl>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Command.h"
#include "FileNameArgument.h"
#include "Json.h"
#include "app/analysis/Fly2ImportValues.h"
#include "app/model/CorvelianDocument.h"
#include "app/common/AppAlert.h"
#include "app/common/PreferenceManager.h"
#include "app/viewmodels/DataModel.h"
#include "app/viewmodels/Fly2ImportModel.h"

namespace {

using namespace corvelian;

constexpr const char* kUsage =
    "REC.dat OUT.qnf [--mass M] [--acceleration-voltage U] [--reflectron-voltage U] [--energy-step E] "
    "[--azimuth-step A] [--elevation-step A] [--sensor-from-simulation] [--target-from-simulation]";

struct Options {
    std::string recording;
    std::string output;
    std::optional<float> mass, accelerationVoltage, reflectronVoltage, energyStep, azimuthStep, elevationStep;
    bool sensorFromSimulation = false;
    bool targetFromSimulation = false;
};

// An option's number: none when the text is no number at all. A number beyond
// a Float becomes infinity, one too small for it 0, for the value's check to judge.
std::optional<float> number(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    float value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || (error != std::errc() && error != std::errc::result_out_of_range)) return std::nullopt;
    if (error == std::errc()) return value;
    double wide = 0;
    const auto [wideEnd, wideError] = std::from_chars(first, last, wide);
    return wideError == std::errc() && std::abs(wide) < 1 ? 0.0f : std::numeric_limits<float>::infinity();
}

// Runs the event loop until the future is done; rethrows its failure. The loop
// sleeps until an event comes (the work's own, or the watcher's at the end).
void await(const QFuture<void>& future) {
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished()) loop.exec();
    QFuture<void>(future).waitForFinished();
}

template <IonResults::Column C>
constexpr IonResults::Column floatColumn(IonFloatResult<C>) {
    return C;
}

void printAlert(const AppAlert& alert) {
    std::cerr << alert.title.toStdString();
    if (alert.message) std::cerr << ": " << alert.message->toStdString();
    std::cerr << "\n";
}

void summary(const Project& project, std::ostream& out) {
    tool::JsonWriter json(out, false);
    json.beginObject();
    json.key("simulations").beginArray();
    for (const auto& s : project.simulations()) {
        const IonArray ions = s->ions();
        std::int64_t hits = 0;
        double weightSum = 0;
        for (std::uint8_t h : ions.results().hittingSensorColumn())
            hits += h;
        for (float w : ions.results().column(IonResults::Column::weight))
            weightSum += w;
        json.beginObject();
        json.field("title", s->title().toStdString());
        json.field("ions", s->numberOfIons());
        json.field("hittingSensor", hits);
        json.field("timeOfFlightOf0eV", s->timeOfFlightOf0eV);
        json.field("userTofRange", s->userTofRange);
        json.field("weightSum", weightSum);
        json.endObject();
    }
    json.endArray();
    json.field("target", project.geometry().target.direction);
    json.field("ionSensor", project.geometry().ionSensor.direction);
    json.endObject();
    json.finish();
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    Options o;
    struct ValueOption {
        const char* name;
        std::optional<float>* target;
        Fly2ImportValue which;
    };
    const ValueOption valueOptions[] = {
        {"--mass", &o.mass, Fly2ImportValue::mass},
        {"--acceleration-voltage", &o.accelerationVoltage, Fly2ImportValue::accelerationVoltage},
        {"--reflectron-voltage", &o.reflectronVoltage, Fly2ImportValue::reflectronVoltage},
        {"--energy-step", &o.energyStep, Fly2ImportValue::energyStep},
        {"--azimuth-step", &o.azimuthStep, Fly2ImportValue::azimuthStep},
        {"--elevation-step", &o.elevationStep, Fly2ImportValue::elevationStep},
    };
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto option = std::find_if(std::begin(valueOptions), std::end(valueOptions),
                                         [&](const ValueOption& v) { return a == v.name; });
        if (option != std::end(valueOptions)) {
            if (i + 1 == args.size()) return tool::usageError(self, a + " needs a value");
            *option->target = number(args[++i]);
            if (!*option->target) return tool::usageError(self, a + " needs a number");
            if (!fly2ImportValueFits(option->which, **option->target))
                return tool::usageError(self, a + " " + fly2ImportValueRule(option->which));
        } else if (a == "--sensor-from-simulation") {
            o.sensorFromSimulation = true;
        } else if (a == "--target-from-simulation") {
            o.targetFromSimulation = true;
        } else if (a.starts_with("--")) {
            return tool::usageError(self, "unknown option '" + a + "'");
        } else {
            files.push_back(a);
        }
    }
    if (files.size() != 2) return tool::usageError(self, "expected REC.dat and OUT.qnf");
    o.recording = files[0];
    o.output = files[1];
    const auto output = tool::fileNameArgument(o.output);
    if (!output) return tool::usageError(self, tool::notUtf8Message(o.output));
    if (tool::namesInputFile(o.output, o.recording)) return tool::usageError(self, tool::namesInputMessage(o.output));

#ifdef __GLIBC__
    // Freed memory at the top of a heap goes back to the system once it passes
    // 4 MiB. Left to glibc, that threshold rises to 64 MiB as large buffers are
    // freed, and the heaps of the save's threads keep some 50 MB they no longer
    // use at its peak on a 2,000,000-ion recording. Fixing it stops glibc from
    // raising the threshold of mapping a block for itself as well: that one is
    // set to the 32 MiB glibc raises it to.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 4 << 20);
    // The threads that parse the recording and number the archive's objects
    // share two heaps instead of one each: what one column's numbering frees
    // is then taken again by the next instead of lying in a heap of its own,
    // some 15-20 MB at the peak on a 2,000,000-ion recording.
    ::mallopt(M_ARENA_MAX, 2);
#endif
    static int argc = 1;
    static char name[] = "corvelian-tool";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The import preferences' defaults, and nothing of the user's settings.
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());

    CorvelianDocument document(PreferenceManager::shared());
    const std::shared_ptr<Project>& project = document.sharedProject();
    DataModel dataModel(project, {allCategories.begin(), allCategories.end()});

    Fly2ImportModel importer(PreferenceManager::shared());
    importer.setProject(project);
    if (o.mass) importer.setMass(*o.mass);
    if (o.accelerationVoltage) importer.setAccelerationVoltage(*o.accelerationVoltage);
    if (o.reflectronVoltage) importer.setReflectronVoltage(*o.reflectronVoltage);
    if (o.energyStep) importer.setEnergyStep(*o.energyStep);
    if (o.azimuthStep) importer.setAzimuthStep(*o.azimuthStep);
    if (o.elevationStep) importer.setElevationStep(*o.elevationStep);
    importer.setDataSource(QUrl::fromLocalFile(QString::fromStdString(o.recording)));
    if (importer.alert()) {
        printAlert(*importer.alert());
        return 1;
    }
    importer.setTitle(importer.dataSourceName());

    std::optional<QFuture<void>> analysis;
    importer.startImport(
        [&](const std::shared_ptr<Simulation>& simulation) { analysis = dataModel.importSimulation(simulation); });
    {
        QEventLoop loop;
        QObject::connect(&importer, &Fly2ImportModel::isImportingChanged, &loop, [&] {
            if (!importer.isImporting()) loop.quit();
        });
        if (importer.isImporting()) loop.exec();
    }
    if (!analysis) {
        if (importer.alert()) printAlert(*importer.alert());
        return 1;
    }
    await(*analysis);

    // The instrument tab's fill buttons, then the window's reactions to the change.
    if (o.targetFromSimulation) {
        const auto definition = project->targetDefinition();
        if (!definition) {
            std::cerr << "The simulation gives no target definition\n";
            return 1;
        }
        project->modifyGeometry([&](InstrumentGeometry& g) { g.target = *definition; });
        try {
            await(dataModel.prepareSimulations());
        } catch (const std::exception& error) {
            printAlert(AppAlert(alertTitles::failedToUpdateLaunchParameters, error));
            return 1;
        }
    }
    if (o.sensorFromSimulation) {
        const auto definition = project->sensorDefinition();
        if (!definition) {
            std::cerr << "The simulation gives no sensor definition\n";
            return 1;
        }
        project->modifyGeometry([&](InstrumentGeometry& g) { g.ionSensor = *definition; });
        await(dataModel.reanalyzeSimulations());
    }

    // The summary reads the weights, which the document does not keep: once it is
    // taken they go back to their initial values, sharing one column, so their
    // memory is free for the save.
    std::ostringstream taken;
    summary(*project, taken);
    std::vector<IonResults::Column> unstored;
    forEachIonResult([&](auto field) {
        using F = decltype(field);
        if constexpr (F::presence == IonFieldPresence::notStored) unstored.push_back(floatColumn(typename F::Kind{}));
    });
    for (const auto& simulation : project->simulations())
        simulation->ions().results().resetColumns(unstored);
    document.save(*output);
    std::cout << taken.str();
    return 0;
}

}  // namespace

static tool::Registration importFly2Reg{
    tool::Command{"import-fly2", kUsage,
                  "imports a SIMION Fly2 recording into a new project document (the application's import pipeline)",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"import-fly2", kUsage, "", {}};
                      return run(self, args);
                  }}};
