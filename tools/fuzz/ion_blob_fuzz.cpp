// libFuzzer target: the decoders of a simulation's ion blob. The first byte
// picks the compression method (its raw value, modulo the five), the rest is
// the blob. Decompressing it whole and streaming it must give the same bytes or
// both fail; unpacking it into an ion container must give validated columns or
// throw its error, within a memory budget of four megabytes that it never
// passes. Never a crash, a hang or an allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: DIR/ion_blob of scripts/fuzz-seeds-documents.sh (real documents' blobs
// under every method).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "app/model/IonContainerCoding.h"
#include "platform/Compression.h"

namespace {

constexpr std::uint64_t kBudget = std::uint64_t{4} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto method = platform::allCompressions[data[0] % platform::allCompressions.size()];
    const std::span<const std::uint8_t> blob(data + 1, size - 1);

    platform::DecompressionLimits limits;
    limits.maximumSize = kBudget;
    std::vector<std::uint8_t> whole, streamed;
    bool wholeFailed = false, streamFailed = false;
    try {
        whole = platform::decompress(method, blob, limits);
    } catch (const platform::CompressionError&) {
        wholeFailed = true;
    }
    try {
        platform::decompressInto(
            method, blob,
            [&](std::span<const std::uint8_t> piece) { streamed.insert(streamed.end(), piece.begin(), piece.end()); },
            limits);
    } catch (const platform::CompressionError&) {
        streamFailed = true;
    }
    if (wholeFailed != streamFailed || (!wholeFailed && whole != streamed)) __builtin_trap();

    platform::MemoryBudget budget(kBudget);
    platform::MemoryCharge charge(&budget);
    try {
        corvelian::IonContainer container = corvelian::unpackIonBlob(blob, method, nullptr, &charge);
        const corvelian::IonArray ions = container.takeIons();
        if (ions.size() > 0 && ions.memoryBytes() > budget.limit()) __builtin_trap();
    } catch (const std::exception&) {
    }
    if (budget.peak() > budget.limit()) __builtin_trap();
    return 0;
}
