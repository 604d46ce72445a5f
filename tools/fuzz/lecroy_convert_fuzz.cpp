// libFuzzer target: any bytes as a LeCroy trace file. convert() must return a
// trace or throw its own error, never crash, hang or allocate without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt);
// an input of odd length is read inverted.

#include <cstddef>
#include <cstdint>

#include "FuzzInputFile.h"
#include "Tessel/LeCroyImport.h"
#include "Tessel/Reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = fuzz::writeInputFile(data, size);
    try {
        const tessel::LecroyTrace trace = tessel::LecroyImport().convert(path, (size & 1) != 0);
        // Every sample came from the block the descriptor declares.
        if (static_cast<std::int64_t>(trace.amplitudes.size()) > trace.descriptor.waveArray1) __builtin_trap();
    } catch (const tessel::LecroyError&) {
    } catch (const tessel::StreamError&) {
    }
    return 0;
}
