// libFuzzer target: any text as a NIST StRD data set, as `corvelian-tool
// fit-nist` reads one. Reading must give a problem whose observations all have
// their predictors, or throw std::runtime_error; never crash, hang or allocate
// without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: the data sets of tests/fixtures/nist.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "NistStrd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tool::nist::Problem problem = tool::nist::readProblem(text);
        for (const auto& predictor : problem.predictors)
            if (predictor.size() != problem.response.size()) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
