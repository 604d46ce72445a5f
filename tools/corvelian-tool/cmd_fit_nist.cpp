// corvelian-tool fit-nist FILE.dat [--start 1|2] [--max-iterations N]
// Fits a NIST StRD nonlinear-regression data set with MPFit, using the data
// set's model and one of its two starts, and prints the fit beside the
// certified values as JSON.

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <variant>

#include "Calcora/Fit/MPFit.h"
#include "Calcora/Log.h"
#include "Command.h"
#include "FileText.h"
#include "Json.h"
#include "NistStrd.h"

namespace {

// Carries a data set from file to JSON: the arguments are parsed, the file is read, its text
// becomes a problem, and the model is looked up by the problem's name and compared with it in size
// before the fit begins. A bad argument, an unreadable file or a model that does not match ends
// the command before any JSON is written. The fit's iteration count is picked out of its log
// messages, so the log sink is replaced while the fit runs and put back afterwards.
constexpr std::size_t kLargestFile = 16u << 20;  // NIST's files are a few kilobytes

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new one.
std::string statusName(calcora::MPFitStatus status) {
    using S = calcora::MPFitStatus;
    switch (status) {
        case S::unknown:
            return "unknown";
        case S::successFTOL:
            return "successFTOL";
        case S::successXTOL:
            return "successXTOL";
        case S::successFTOLandXTOL:
            return "successFTOLandXTOL";
        case S::successGTOL:
            return "successGTOL";
        case S::successMaxIterations:
            return "successMaxIterations";
        case S::successFTOLtooSmall:
            return "successFTOLtooSmall";
        case S::successXTOLtooSmall:
            return "successXTOLtooSmall";
        case S::successGTOLtooSmall:
            return "successGTOLtooSmall";
    }
    // Reached only by a value that is none of the enumerators above.
    return "unknown";
}

// Built like statusName, but a value outside the enumerators counts as "fatal".
std::string errorName(calcora::MPFitErrorCase errorCase) {
    using C = calcora::MPFitErrorCase;
    switch (errorCase) {
        case C::fatal:
            return "fatal";
        case C::failedInfiniteParameter:
            return "failedInfiniteParameter";
        case C::failedError:
            return "failedError";
        case C::failedImproperInputParameters:
            return "failedImproperInputParameters";
        case C::canceled:
            return "canceled";
    }
    return "fatal";
}

struct Options {
    // Empty means that no file has been given yet; parseOptions relies on this to refuse a second
    // one.
    std::string path;
    int start = 1;
    std::int64_t maxIterations = 200;
};

// The options, or the exit code of a usage error (reported already).
std::variant<Options, int> parseOptions(const tool::Command& command, const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--start" || arg == "--max-iterations") {
            if (i + 1 >= args.size()) return tool::usageError(command, arg + " needs a value");
            // Stepping i here keeps the loop from reading the value as an argument of its own: in
            // "--max-iterations -5" the -5 reaches the check for negative numbers and not the one
            // for unknown options.
            const std::string& value = args[++i];
            char* end = nullptr;
            const long long parsed = std::strtoll(value.c_str(), &end, 10);
            // strtoll leaves end at the first character it did not use, so "12x" stops at the x
            // and is refused. An empty value leaves end at the terminator, as a good number does,
            // and needs its own test.
            if (value.empty() || *end != '\0') return tool::usageError(command, arg + " needs a whole number");
            if (arg == "--start") {
                if (parsed != 1 && parsed != 2) return tool::usageError(command, "--start is 1 or 2");
                o.start = static_cast<int>(parsed);
            } else {
                // Zero passes; only numbers below it are refused.
                if (parsed < 0) return tool::usageError(command, "--max-iterations must not be negative");
                o.maxIterations = parsed;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return tool::usageError(command, "unknown option " + arg);
        } else if (o.path.empty()) {
            o.path = arg;
        } else {
            return tool::usageError(command, "one file only");
        }
    }
    if (o.path.empty()) return tool::usageError(command, "no file given");
    return o;
}

// The data set's text, or nothing after an error on standard error.
std::optional<std::string> readDataSet(const std::string& path) {
    std::string reason;
    auto read = tool::readFileUpTo(path, kLargestFile, &reason);
    if (!read) {
        std::cerr << "corvelian-tool fit-nist: cannot read " << path << ": " << reason << "\n";
        return std::nullopt;
    }
    return read;
}

// Fits the problem from the chosen start and writes the fit beside the
// certified values; the exit code.
int fitAndPrint(const tool::nist::Problem& problem, const tool::nist::Model& model, const Options& o) {
    // A copy, since the problem is const and the responses may be replaced by their logarithms.
    // Such a model describes log(y), so the residuals and chi2 are in logarithmic units too.
    std::vector<double> y = problem.response;
    if (model.logResponse) {
        for (auto& v : y)
            v = std::log(v);
    }
    std::optional<std::vector<double>> external;
    // The first predictor is passed to the fit as its x values, a second one through this separate
    // argument; with a single predictor it stays empty.
    if (problem.predictors.size() > 1) external = problem.predictors[1];
    // Any start other than 1 selects the second set; parseOptions lets only 1 and 2 through.
    const auto& starts = o.start == 1 ? problem.start1 : problem.start2;
    std::vector<calcora::ParameterInfoRef> infos;
    // Values and names are matched by index, so each starting value needs a name at the same
    // position.
    for (std::size_t k = 0; k < starts.size(); ++k) {
        auto info = calcora::ParameterInfo::make(starts[k]);
        info->setName(problem.parameterNames[k]);
        infos.push_back(info);
    }

    // The iteration count comes from the fit's per-iteration reports; errors
    // of the fitter go to standard error.
    std::int64_t iterations = 0;
    const std::string_view header = "MPFit Iteration: ";
    // The sink holds references to iterations and header, so it must not stay installed after this
    // function returns.
    auto previous = calcora::log::setSink([&](const calcora::log::Record& record) {
        if (record.flag == calcora::log::Verbose && record.message.compare(0, header.size(), header) == 0) {
            // The number is read right after the header and ends at the first character that is no
            // digit. Each report overwrites the one before, so "MPFit Iteration: 12" as the last
            // one leaves 12.
            iterations = std::strtoll(record.message.c_str() + header.size(), nullptr, 10);
        } else if (record.flag == calcora::log::Error) {
            std::cerr << record.message << "\n";
        }
    });

    calcora::MPFit fit(model.function);
    fit.maxIterations = o.maxIterations;
    tool::JsonWriter json(std::cout);
    json.beginObject();
    json.field("dataset", problem.name);
    json.field("start", o.start);
    json.field("maxIterations", o.maxIterations);
    json.field("observations", static_cast<std::uint64_t>(y.size()));
    int exitCode = 0;
    try {
        // None of the result's fields is written before fitData has returned. If it throws, the
        // object holds just the fields above and the catch block continues it with its own.
        const auto result = fit.fitData(problem.predictors[0], y, std::nullopt, std::nullopt, infos, external, false,
                                        1e-10, 1e-10, 1e-10, 1);
        json.field("status", statusName(fit.fitStatus));
        json.field("statusText", calcora::description(fit.fitStatus));
        // Read after the fit, because the sink changes it while fitData runs.
        json.field("iterations", iterations);
        json.field("parameterNames", problem.parameterNames);
        json.field("parameters", result.parameters);
        json.field("errors", result.errors);
        json.field("chi2", result.chi2);
        json.field("degreesOfFreedom", result.degreesOfFreedom);
    } catch (const calcora::MPFitError& error) {
        // The object is still open here, so a failed fit also gives a complete document, with the
        // certified values in it; the exit code tells the two outcomes apart as well.
        json.field("status", "failed");
        json.field("error", errorName(error.errorCase()));
        json.field("message", error.message());
        json.field("iterations", iterations);
        exitCode = 1;
    }
    // Comes after the try so that a result and an MPFitError both lead to it.
    calcora::log::setSink(std::move(previous));
    json.key("certified").beginObject();
    json.field("parameters", problem.certified);
    json.field("standardDeviations", problem.certifiedDeviation);
    // Without a certified sum the key is still written, as null, so readers find the same keys
    // under "certified" for each data set.
    if (problem.residualSumOfSquares) {
        json.field("residualSumOfSquares", *problem.residualSumOfSquares);
    } else {
        json.key("residualSumOfSquares").null();
    }
    json.endObject();
    json.endObject();
    json.finish();
    return exitCode;
}

int run(const tool::Command& command, const std::vector<std::string>& args) {
    const auto parsed = parseOptions(command, args);
    if (const int* exitCode = std::get_if<int>(&parsed)) return *exitCode;
    // Refers into parsed, which lives until run returns.
    const Options& o = std::get<Options>(parsed);
    const std::optional<std::string> text = readDataSet(o.path);
    if (!text) return 1;

    const tool::nist::Problem problem = tool::nist::readProblem(*text);
    const auto model = tool::nist::modelFor(problem.name);
    if (!model) {
        std::cerr << "corvelian-tool fit-nist: no model for the data set " << problem.name << "\n";
        return 1;
    }
    // fitAndPrint takes predictors by index and hands the parameters to the model's function
    // unchecked, so the counts have to agree before it is called.
    if (model->parameterCount != problem.parameterNames.size() || model->predictorCount != problem.predictors.size()) {
        std::cerr << "corvelian-tool fit-nist: " << problem.name << " has " << problem.parameterNames.size()
                  << " parameters and " << problem.predictors.size() << " predictors; its model takes "
                  << model->parameterCount << " and " << model->predictorCount << "\n";
        return 1;
    }
    return fitAndPrint(problem, *model, o);
}

// Leaves the handler null; the registration below fills it in, while the copy used for usage
// errors does without.
tool::Command makeCommand() {
    tool::Command command{"fit-nist", "FILE.dat [--start 1|2] [--max-iterations N]",
                          "fit a NIST StRD nonlinear-regression data set with MPFit; prints the fit and the certified "
                          "values as JSON",
                          nullptr};
    return command;
}

// The lambda is called on the spot, so the command is complete, handler included, when reg is
// constructed during static initialisation.
tool::Registration reg{[] {
    tool::Command command = makeCommand();
    command.run = [](const std::vector<std::string>& args) {
        // Built once, at the first call, and kept for later ones.
        static const tool::Command self = makeCommand();
        return run(self, args);
    };
    return command;
}()};

}  // namespace
