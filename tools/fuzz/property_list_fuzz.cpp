// libFuzzer target: any bytes as a binary property list, read the three ways the
// application reads lists: as a value tree, as a keyed archive whose root is a
// data object (the document file and the ion blob), and through the decoder
// that documents are read with, walking every container it opens. Each gives
// its result or throws the reader's error; never a crash, a hang or an
// allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: documents and lists of `corvelian-tool new`, plists of plistlib.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>

#include "platform/BinaryPropertyListReader.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

namespace {

// Opens every array and dictionary under a value the way records are read.
void walk(const platform::Decoder& value, int depth) {
    if (depth > 64) return;
    switch (value.reader().object(value.objectRef()).kind) {
        case platform::ValueKind::dictionary: {
            const platform::KeyedDecoder record = value.record();
            for (const std::string& key : record.allKeys())
                walk(record.value(key), depth + 1);
            break;
        }
        case platform::ValueKind::array: {
            platform::UnkeyedDecoder elements = value.array();
            while (!elements.isAtEnd())
                walk(elements.next(), depth + 1);
            break;
        }
        default:
            value.value();
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        platform::readBinaryPropertyList(bytes);
    } catch (const std::exception&) {
    }
    try {
        const std::span<const std::uint8_t> root = platform::unarchiveRootData(bytes);
        if (root.data() < data || root.data() + root.size() > data + size) __builtin_trap();
    } catch (const std::exception&) {
    }
    try {
        platform::PropertyListDecoder decoder(bytes);
        walk(decoder.root(), 0);
    } catch (const std::exception&) {
    }
    return 0;
}
