// libFuzzer target: any bytes as a SIMION Fly2 recording, read in pieces of a
// few bytes on several threads and front to back. The first byte picks the
// piece size (1 to 64 bytes, so that a small input is cut into many pieces at
// every place of its lines) and the number of threads (2 to 4); the rest is
// the recording. Both readers must leave the same ions and fields, and fail
// with the same error on the same line, or both succeed. Never a crash, a hang
// or a sanitizer report.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: the recordings of tests/fixtures (a first byte put before each).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FuzzInputFile.h"
#include "app/common/PreferenceManager.h"
#include "tests/support/Fly2Reading.h"

using namespace corvelian;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Fly2Pieces pieces{std::size_t{1} + data[0] % 64u, 2u + (data[0] / 64u) % 3u};
    const auto& path = fuzz::writeInputFile(data + 1, size - 1);
    const auto front = testsupport::fly2Reading(
        [&](Simulation& s, const Fly2Progress& p) { importFly2Sequentially(s, path, p); });
    const auto split =
        testsupport::fly2Reading([&](Simulation& s, const Fly2Progress& p) { importFly2(s, path, p, pieces); });
    // Bit for bit: a field or a progress value may be NaN.
    const auto sameBits = [](const auto& a, const auto& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
    };
    bool sameFields = front.fields.size() == split.fields.size();
    for (std::size_t i = 0; sameFields && i < front.fields.size(); ++i)
        sameFields = sameBits(front.fields[i], split.fields[i]);
    const auto differ = [](const char* what) {
        std::fprintf(stderr, "the readers differ in %s\n", what);
        __builtin_trap();
    };
    if (front.error != split.error) {
        std::fprintf(stderr, "front to back: %s\nin pieces: %s\n", front.error ? front.error->c_str() : "none",
                     split.error ? split.error->c_str() : "none");
        differ("their error");
    }
    if (!sameBits(front.progress, split.progress)) differ("the progress");
    if (!sameFields) differ("the simulation's fields");
    if (front.storedIons != split.storedIons) differ("the ions");
    return 0;
}
