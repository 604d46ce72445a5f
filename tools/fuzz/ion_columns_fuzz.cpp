// libFuzzer target: any bytes as the property list of an ion container, its
// columns read on several threads and one after another. Both must give the
// same columns, bit for bit, or fail with the same error (its type and text),
// within a memory budget of four megabytes each. Never a crash, a hang or a
// sanitizer report.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: DIR/ion_columns of scripts/fuzz-seeds-documents.sh: the lists inside
// real documents' blobs (decompressed, then the data at the archive's root).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/model/IonContainerCoding.h"

namespace {

using namespace corvelian;

constexpr std::uint64_t kBudget = std::uint64_t{4} << 20;

struct Decoded {
    std::optional<std::string> error;  // its type and text
    std::vector<std::uint8_t> list;    // the columns written again, on one thread
};

Decoded decoded(std::span<const std::uint8_t> bytes, ColumnDecoding columns) {
    Decoded d;
    platform::MemoryBudget budget(kBudget);
    platform::MemoryCharge charge(&budget);
    try {
        IonContainer container = decodeIonContainer(bytes, &charge, columns);
        d.list = encodeIonContainer(container, 1);
    } catch (const std::exception& error) {
        d.error = std::string(typeid(error).name()) + ": " + error.what();
    }
    if (budget.peak() > budget.limit()) __builtin_trap();
    return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const Decoded one = decoded(bytes, ColumnDecoding::sequential);
    const Decoded several = decoded(bytes, ColumnDecoding::parallel);
    if (one.error != several.error) {
        std::fprintf(stderr, "one after another: %s\nat once: %s\n", one.error ? one.error->c_str() : "none",
                     several.error ? several.error->c_str() : "none");
        __builtin_trap();
    }
    if (one.list != several.list) {
        std::fprintf(stderr, "the columns differ\n");
        __builtin_trap();
    }
    return 0;
}
