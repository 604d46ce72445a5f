// libFuzzer target: the paths of `corvelian-tool plist-json` over any bytes:
// the binary property list printed as marked JSON, the same bytes as a keyed
// archive whose root data is printed (--unarchive), and the bytes as an XML
// property list, read and printed through its binary form. Each must print or
// throw the readers' CocoaError, never crash, hang or allocate without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <span>
#include <sstream>
#include <vector>

#include "PlistJson.h"
#include "platform/CocoaError.h"
#include "platform/XmlPropertyListReader.h"

namespace {

void print(std::span<const std::uint8_t> bytes, bool unarchive) {
    std::ostringstream out;
    try {
        tool::printPlistJson(bytes, unarchive, out);
    } catch (const platform::CocoaError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    print(bytes, false);
    print(bytes, true);
    std::vector<std::uint8_t> storage;
    try {
        const std::span<const std::uint8_t> binary = platform::binaryPropertyListBytes(bytes, storage);
        if (binary.data() != data) print(binary, false);
    } catch (const platform::CocoaError&) {
    }
    return 0;
}
