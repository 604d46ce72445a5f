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

constexpr const char* kUsage = "VALUE...";

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(self, "expected at least one VALUE");
    std::vector<double> values;
    for (const std::string& arg : args) {
        double value = 0;
        const auto [end, error] = std::from_chars(arg.data(), arg.data() + arg.size(), value);
        if (error != std::errc() || end != arg.data() + arg.size()) {
            return tool::usageError(self, "'" + arg + "' is not a number");
        }
        values.push_back(value);
    }
    // The application's process runs in the user's locale (Qt sets it from the environment).
    std::setlocale(LC_ALL, "");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        const float f = static_cast<float>(v);
        const auto [factor, prefix] = tessel::siPrefix(v);
        std::cout << args[i] << "\tpower=" << tessel::powerFormatterText(v)
                  << "\tvolt=" << tessel::voltFormatterText(f) << "\ttime=" << tessel::timeFormatterText(f)
                  << "\tsuperscript=" << tessel::superscriptString(std::string_view("%.2f"), f)
                  << "\tprefix=" << prefix << "\tfactor=" << tessel::shortestText(factor) << "\n";
    }
    return 0;
}

}  // namespace

static tool::Registration axisLabelsReg{
    tool::Command{"axis-labels", kUsage,
                  "prints the power, volt and time label texts, the superscript \"%.2f\" text and the SI prefix of "
                  "each value, tab-separated",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"axis-labels", kUsage, "", {}};
                      return run(self, args);
                  }}};
