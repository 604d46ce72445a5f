// libFuzzer target: any text as the data of `corvelian-tool spline-lasso`.
// Reading gives finite values, no more than the tool fits, or an error
// message; a few values read are fitted as the tool fits them with its
// default settings, and the scan gives one regression per penalty weight and
// a chosen one among them. Never a crash, a hang or an allocation without
// bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: small data files (scripts/fuzz-seeds-signal.sh).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Calcora/Lasso.h"
#include "SplineLassoValues.h"
#include "platform/StandardOutput.h"

namespace {

// Fits of more values than this take too long for a fuzzing run; reading is
// checked at every length.
constexpr std::size_t kMostFitted = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<std::vector<float>> values = tool::readSplineLassoValues(text, error);
    if (!values) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (values->size() > tool::kMostSplineLassoValues) __builtin_trap();
    for (const float v : *values)
        if (!std::isfinite(v)) __builtin_trap();
    if (values->size() > kMostFitted) return 0;
    const platform::ScopedOutputSink quiet([](std::string_view) {});
    const calcora::SplineLassoScan scan = calcora::splineLassoScan(*values, 3, 40, 0.001f, 0.9995f);
    if (scan.chosen && *scan.chosen >= scan.fits.size()) __builtin_trap();
    return 0;
}
