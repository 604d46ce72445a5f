// libFuzzer target: any bytes as a LeCroy trace file. convert() must return a
// trace or throw its own error, never crash, hang or allocate without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt);
// an input of odd length is read inverted.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tessel/LeCroyImport.h"
#include "Tessel/Reader.h"

namespace {

const std::filesystem::path& inputPath() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("corvelian-lecroy-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "input.trc";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(inputPath(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const tessel::LecroyTrace trace = tessel::LecroyImport().convert(inputPath(), (size & 1) != 0);
        // Every sample came from the block the descriptor declares.
        if (static_cast<std::int64_t>(trace.amplitudes.size()) > trace.descriptor.waveArray1) __builtin_trap();
    } catch (const tessel::LecroyError&) {
    } catch (const tessel::StreamError&) {
    }
    return 0;
}
