// libFuzzer target: any bytes as a SIMION Fly2 recording. importFly2() must
// fill the simulation or throw a Fly2ImportError, never crash, hang or hold
// more than the file's bytes can justify. Built only with clang and
// -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).

#include <QCoreApplication>

#include <memory>

#include "FuzzInputFile.h"
#include "app/analysis/Fly2Reader.h"
#include "app/common/PreferenceManager.h"
#include "app/model/Simulation.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = fuzz::writeInputFile(data, size);
    corvelian::Simulation simulation;
    try {
        corvelian::importFly2(simulation, path);
        // A launch record takes at least 28 bytes.
        if (simulation.numberOfIons() < 1 || static_cast<std::size_t>(simulation.numberOfIons()) > size / 28 + 1)
            __builtin_trap();
    } catch (const corvelian::Fly2ImportError& error) {
        if (error.description().isEmpty()) __builtin_trap();
    }
    return 0;
}
