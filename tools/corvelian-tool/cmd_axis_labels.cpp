// axis-labels: the axis label texts of numbers, one line per value, under the
// locale of the environment (as the application runs), to check that none of
// them depends on it.

#include <charconv>
#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "Command.h"
#include "Tessel/AxisFormatters.h"
#include "Tessel/AxisScale.h"
#include "Tessel/NumberText.h"

namespace {

// Parses each argument into a double before printing anything, so one bad VALUE ends the run with
// a usage error and no partial table. It then switches the process to the environment's locale and
// sends each number through the label functions, some taking double and some float. Each result
// becomes a named, tab-separated column.
constexpr const char* kUsage = "VALUE...";

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(self, "expected at least one VALUE");
    std::vector<double> values;
    for (const std::string& arg : args) {
        double value = 0;
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
        // from_chars reports success even when it stops early, so the end pointer is checked too:
        // "1.5x" parses as 1.5 with end at the x and is refused. An empty argument sets the error
        // code.
        if (error != std::errc() || end != arg.data() + arg.size()) {
            return tool::usageError(self, "'" + arg + "' is not a number");
        }
        values.push_back(value);
    }
    // The application's process runs in the user's locale (Qt sets it from the environment).
    std::setlocale(LC_ALL, "");
    // Each argument has pushed exactly one value, so args[i] is the text that values[i] came from.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        const float f = static_cast<float>(v);
        const auto [factor, prefix] = tessel::siPrefix(v);
        // A negative VALUE gives a descending pair, such as {0, -5}, and is passed on in that
        // order.
        const double range[] = {0, v};
        const float range32[] = {0, f};
        std::string arrayPrefix;
        const double arrayFactor = tessel::siPrefix(std::span<const double>(&v, 1), arrayPrefix);
        std::cout << args[i] << "\tpower=" << tessel::powerFormatterText(v) << "\tvolt=" << tessel::voltFormatterText(f)
                  << "\ttime=" << tessel::timeFormatterText(f)
                  << "\tsuperscript=" << tessel::superscriptString(std::string_view("%.2f"), f) << "\tprefix=" << prefix
                  << "\tfactor=" << tessel::shortestText(factor) << "\tarrayprefix=" << arrayPrefix
                  << "\tarrayfactor=" << tessel::shortestText(arrayFactor)
                  << "\ttick=" << tessel::shortestText(tessel::tickInterval(range, 1.0))
                  << "\ttick32=" << tessel::shortestText(tessel::tickInterval(range32, 1.0f)) << "\n";
    }
    return 0;
}

}  // namespace

static tool::Registration axisLabelsReg{
    tool::Command{"axis-labels", kUsage,
                  "prints, tab-separated, the power, volt and time label texts of each value, its superscript "
                  "\"%.2f\" text, its SI prefix alone and as an array, and the tick interval of [0, value] in double "
                  "and float",
                  [](const std::vector<std::string>& args) {
                      // Carries just the name and usage for usageError; the name must match the
                      // registered one above.
                      static const tool::Command self{"axis-labels", kUsage, "", {}};
                      return run(self, args);
                  }}};
