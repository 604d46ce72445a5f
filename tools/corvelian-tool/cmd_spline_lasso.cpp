// corvelian-tool spline-lasso DATA [--tau T] [--beta B] [--knots K] [--degree Q]
// Fits the values of DATA (decimal numbers separated by white space or commas)
// with the penalised low-quantile regression spline, over the eleven penalty
// weights, and prints every regression and the chosen weight as JSON. The
// regression's progress lines go to standard error.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "Calcora/Lasso.h"
#include "Calcora/NumericsError.h"
#include "Command.h"
#include "FileText.h"
#include "Json.h"
#include "SplineLassoValues.h"
#include "platform/StandardOutput.h"

namespace {

// 64u << 20 is 67108864 bytes, the size limit that readFileUpTo is given for DATA.
constexpr std::size_t kLargestFile = 64u << 20;
constexpr long long kMostKnots = 1000;
constexpr long long kLargestDegree = 10;

// Accepts the text only when from_chars consumes it to the last character: "0.5" gives 0.5, while
// "0.5x", " 0.5", "+0.5" and the empty string give nothing. from_chars also reads "inf" and "nan",
// which is why the isfinite test follows. The locale plays no part, so the decimal sign is a
// point.
std::optional<double> number(const std::string& text) {
    double value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// "40" passes, but "3.0" stops at the point and is refused, as is a number too large for long
// long.
std::optional<long long> wholeNumber(const std::string& text) {
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

// Returns 2 by way of usageError for bad arguments, 1 when the file cannot be read or its values
// parsed, and 0 once the JSON is finished.
int run(const tool::Command& command, const std::vector<std::string>& args) {
    std::string path;
    float tau = 0.001f;
    float beta = 0.9995f;
    long long knots = 40;
    long long degree = 3;
    // The ++i inside a branch consumes the option's value, so the "-1" of "--tau -1" is not tested
    // as an option itself. A repeated option overwrites the earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--tau" || arg == "--beta") {
            if (i + 1 >= args.size()) return tool::usageError(command, arg + " needs a value");
            const auto value = number(args[++i]);
            if (!value) return tool::usageError(command, arg + " needs a finite number");
            if (arg == "--beta" && !(*value > 0.0 && *value < 1.0))
                return tool::usageError(command, "--beta lies between 0 and 1");
            (arg == "--tau" ? tau : beta) = static_cast<float>(*value);
        } else if (arg == "--knots" || arg == "--degree") {
            if (i + 1 >= args.size()) return tool::usageError(command, arg + " needs a value");
            const auto value = wholeNumber(args[++i]);
            if (!value) return tool::usageError(command, arg + " needs a whole number");
            if (arg == "--knots") {
                if (*value < 1 || *value > kMostKnots)
                    return tool::usageError(command, "--knots lies between 1 and " + std::to_string(kMostKnots));
                knots = *value;
            } else {
                if (*value < 2 || *value > kLargestDegree)
                    return tool::usageError(command, "--degree lies between 2 and " + std::to_string(kLargestDegree));
                degree = *value;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return tool::usageError(command, "unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return tool::usageError(command, "one file only");
        }
    }
    if (path.empty()) return tool::usageError(command, "no file given");

    std::string reason;
    const auto read = tool::readFileUpTo(path, kLargestFile, &reason);
    if (!read) {
        std::cerr << "corvelian-tool spline-lasso: cannot read " << path << ": " << reason << "\n";
        return 1;
    }
    const std::string& text = *read;
    std::string error;
    const auto data = tool::readSplineLassoValues(text, error);
    if (!data) {
        std::cerr << "corvelian-tool spline-lasso: " << path << ": " << error << "\n";
        return 1;
    }

    // Declared outside the block so that the result outlives the sink, whose life must end before
    // the JSON writer uses standard output.
    calcora::SplineLassoScan scan;
    {
        // Standard output carries the JSON alone: the scan's progress lines go to standard error.
        const platform::ScopedOutputSink toStandardError(
            [](std::string_view lines) { std::fwrite(lines.data(), 1, lines.size(), stderr); });
        scan = calcora::splineLassoScan(*data, degree, knots, tau, beta);
    }

    tool::JsonWriter json(std::cout);
    json.beginObject();
    json.field("count", static_cast<std::uint64_t>(data->size()));
    json.field("degree", static_cast<std::int64_t>(degree));
    // Taken from the scan's result, whereas degree, tau and beta are echoed from the options.
    json.field("knots", scan.knots);
    // Widening keeps the float's value: the default 0.001f becomes about 0.00100000004749745, the
    // number the scan was given, and not exactly 0.001.
    json.field("tau", static_cast<double>(tau));
    json.field("beta", static_cast<double>(beta));
    json.key("fits").beginArray();
    for (const calcora::LassoFit& fit : scan.fits) {
        json.beginObject();
        json.field("lambda", fit.lambda);
        json.field("status", fit.status);
        json.field("iterations", std::vector<std::int64_t>(fit.iterations.begin(), fit.iterations.end()));
        json.field("gacv", fit.gacv);
        json.field("sic", fit.sic);
        // A fit without coefficients gets null instead of an empty array; the key is present in
        // both cases.
        if (fit.coefficients.empty()) {
            json.key("coefficients").null();
        } else {
            json.field("coefficients", fit.coefficients);
        }
        json.endObject();
    }
    json.endArray();
    // chosen is a zero-based index into scan.fits, so it also picks the entry of the "fits" array
    // printed above. Without a choice both keys are still written, as null.
    if (scan.chosen) {
        json.field("chosen", static_cast<std::uint64_t>(*scan.chosen));
        json.field("chosenLambda", scan.fits[*scan.chosen].lambda);
    } else {
        json.key("chosen").null();
        json.key("chosenLambda").null();
    }
    json.endObject();
    json.finish();
    return 0;
}

// run is left null here; the registration below sets it on its own copy.
tool::Command makeCommand() {
    return tool::Command{"spline-lasso", "DATA [--tau T] [--beta B] [--knots K] [--degree Q]",
                         "fit a penalised low-quantile regression spline to the values of DATA for eleven penalty "
                         "weights; prints each regression and the chosen weight as JSON",
                         nullptr};
}

// Evaluated during static initialisation, before main looks a command up. The callback needs a
// Command for its usage messages, so it builds self at its first call; self.run stays null, and
// usageError reads just the name and usage.
tool::Registration reg{[] {
    tool::Command command = makeCommand();
    command.run = [](const std::vector<std::string>& args) {
        static const tool::Command self = makeCommand();
        return run(self, args);
    };
    return command;
}()};

}  // namespace
