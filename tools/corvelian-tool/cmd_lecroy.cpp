// lecroy: reads a LeCroy WaveSurfer trace and prints it as JSON: every field of
// its WAVEDESC block under its template name, the trace's timing, trigger
// time, range, coupling and probe attenuation, the first N amplitudes and the
// minimum, maximum, index of the maximum and mean of all of them. On failure
// it writes the error's text to standard error and exits with 1.

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>

#include "Command.h"
#include "Json.h"
#include "Tessel/LeCroyImport.h"

namespace {

using tool::JsonWriter;

// Converts one trace and streams its contents to standard output as a single JSON object. The
// conversion finishes before the writer is created, so a failed read prints no partial JSON. The
// helpers for the descriptor and the statistics write into the object that run has opened, which
// makes the order of calls the order of the keys. A limit on the values shortens only the printed
// array, while the statistics cover the whole trace.
constexpr const char* kUsage = "FILE [--inverted] [--values N|all]";

// Returns string literals, so the pointer stays valid; a value outside the enumerators gives an
// empty name.
const char* couplingName(tessel::VerticalCoupling coupling) {
    switch (coupling) {
        case tessel::VerticalCoupling::dc50Ohms: return "dc50Ohms";
        case tessel::VerticalCoupling::dc1MOhm: return "dc1MOhm";
        case tessel::VerticalCoupling::ac1MOhm: return "ac1MOhm";
        case tessel::VerticalCoupling::ground: return "ground";
    }
    return "";
}

// ISO 8601 in UTC with nanoseconds: 2022-10-13T16:29:38.475715120Z.
std::string isoText(std::chrono::sys_time<std::chrono::nanoseconds> time) {
    using namespace std::chrono;
    // floor goes to the midnight before the time even for dates before 1970, where a plain cast
    // would round towards zero and leave a negative time of day.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    // Nanoseconds since midnight. For 16:29:38.475715120 this is 59378475715120: divided by an
    // hour it gives 16, by a minute 989, which modulo 60 is 29, and by a second 59378, which
    // modulo 60 is 38.
    const auto ns = (time - day).count();
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%09lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(ns / 3'600'000'000'000), static_cast<long long>(ns / 60'000'000'000 % 60),
                  static_cast<long long>(ns / 1'000'000'000 % 60), static_cast<long long>(ns % 1'000'000'000));
    return text;
}

// Fields without parts become plain keys; the parts of one field are gathered in a nested object
// under its name. This needs the parts of a field to come one after another, or its key would be
// written twice.
void descriptor(JsonWriter& json, const tessel::WaveDescriptor& d) {
    json.key("descriptor").beginObject();
    // A view and not a copy, so a field's name has to outlive the callback that stored it.
    std::string_view open;  // the field whose parts are being written
    tessel::forEachDescriptorField(d, [&](const tessel::DescriptorField& field, const auto& member) {
        // A new name ends the nested object of the field before it.
        if (!open.empty() && field.name != open) {
            json.endObject();
            open = {};
        }
        if (!field.part.empty()) {
            // Only the first part opens the object; the parts after it find open set to the same
            // name.
            if (open.empty()) json.key(field.name).beginObject();
            open = field.name;
            json.key(field.part);
        } else {
            json.key(field.name);
        }
        using T = std::decay_t<decltype(member)>;
        // std::uint8_t is usually unsigned char, so the small unsigned types are widened to be
        // written as whole numbers.
        if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t>)
            json.value(static_cast<std::int64_t>(member));
        else
            json.value(member);
    });
    // When the last field has parts, no further field comes to close its object.
    if (!open.empty()) json.endObject();
    json.endObject();
}

// Minimum, maximum, first index of the maximum and mean; a NaN among the
// values makes them NaN and is the maximum's index, as numpy has it.
void statistics(JsonWriter& json, const std::vector<float>& a) {
    // Without values there is no first element to start from and the mean would divide by zero.
    if (a.empty()) {
        json.key("min").null().key("max").null().key("argmax").null().key("mean").null();
        return;
    }
    float lo = a[0], hi = a[0];
    std::size_t argmax = 0;
    std::optional<std::size_t> firstNaN;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const float v = a[i];
        // Added before the NaN test on purpose: one NaN makes the sum, and with it the mean, NaN.
        sum += v;
        if (std::isnan(v)) {
            if (!firstNaN) firstNaN = i;
            continue;
        }
        if (v < lo || std::isnan(lo)) lo = v;
        // The strict comparison keeps the first of equal maxima: 3, 5, 5 gives index 1.
        if (v > hi || std::isnan(hi)) {
            hi = v;
            argmax = i;
        }
    }
    // Overrides what the loop found: 2, NaN, 7 gives NaN as minimum and maximum and 1 as the
    // index.
    if (firstNaN) {
        lo = hi = std::numeric_limits<float>::quiet_NaN();
        argmax = *firstNaN;
    }
    json.field("min", lo).field("max", hi).field("argmax", static_cast<std::uint64_t>(argmax));
    json.field("mean", sum / static_cast<double>(a.size()));
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    std::optional<std::string> file;
    bool inverted = false;
    std::size_t shown = 10;
    bool all = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--inverted") {
            inverted = true;
        } else if (args[i] == "--values") {
            if (i + 1 == args.size()) return tool::usageError(self, "--values needs a count or 'all'");
            const std::string& count = args[++i];
            std::size_t n = 0;
            const auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), n);
            // Tested before the parse error, since "all" is no number and would otherwise be
            // refused. Negative counts, trailing characters and counts too large for size_t end in
            // the usage error.
            if (count == "all") {
                all = true;
            } else if (error != std::errc() || end != count.data() + count.size()) {
                return tool::usageError(self, "--values needs a count or 'all'");
            } else {
                shown = n;
            }
        } else if (!file) {
            file = args[i];
        } else {
            return tool::usageError(self, "unexpected argument '" + args[i] + "'");
        }
    }
    if (!file) return tool::usageError(self, "expected FILE");

    tessel::LecroyTrace trace;
    try {
        trace = tessel::LecroyImport().convert(*file, inverted);
    } catch (const std::exception& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }

    JsonWriter json(std::cout);
    json.beginObject();
    descriptor(json, trace.descriptor);
    json.field("sampleCount", static_cast<std::uint64_t>(trace.amplitudes.size()));
    json.field("startTime", trace.startTime).field("samplingTime", trace.samplingTime);
    json.key("timeStamp");
    // A trace without a trigger time keeps the key, with null as its value.
    if (trace.timeStamp)
        json.value(isoText(*trace.timeStamp));
    else
        json.null();
    json.key("range").beginArray().value(trace.range[0]).value(trace.range[1]).endArray();
    json.field("verticalCoupling", couplingName(trace.verticalCoupling));
    json.field("probeAttenuation", trace.probeAttenuation);
    // A count beyond the trace's length prints what there is, and "all" wins over a number
    // wherever it stands among the arguments.
    const std::size_t count = all ? trace.amplitudes.size() : std::min(shown, trace.amplitudes.size());
    json.key("amplitudes").beginArray();
    for (std::size_t i = 0; i < count; ++i) json.value(trace.amplitudes[i]);
    json.endArray();
    statistics(json, trace.amplitudes);
    json.endObject();
    json.finish();
    return 0;
}

}  // namespace

static tool::Registration lecroyReg{
    tool::Command{"lecroy", kUsage, "reads a LeCroy WaveSurfer trace and prints it as JSON",
                  [](const std::vector<std::string>& args) {
                      // Serves only to report usage errors from run, so it needs neither a summary
                      // nor a handler.
                      static const tool::Command self{"lecroy", kUsage, "", {}};
                      return run(self, args);
                  }}};
