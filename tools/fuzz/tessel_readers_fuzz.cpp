// libFuzzer target: the two stream readers of Tessel over any bytes.
//
// The line reader cuts the bytes (as a file) with a delimiter, chunk size,
// maximum record length and encoding taken from the input's first bytes; its
// records must put the file together again and never exceed the maximum.
//
// The binary reader runs a small program of reads taken from the input over
// the rest, from memory or from a file; counts and lengths come from the read
// bytes themselves, as a hostile file gives them. No read may crash or
// allocate beyond what the bytes can hold.
//
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzInputFile.h"
#include "Tessel/Reader.h"
#include "Tessel/StreamReader.h"
#include "platform/InputStream.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void lineReader(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    static const char* const delimiters[] = {"\n", "\r\n", "<=>", "\xC3\xA9"};
    static const tessel::TextEncoding encodings[] = {tessel::TextEncoding::ascii, tessel::TextEncoding::utf8,
                                                     tessel::TextEncoding::isoLatin1};
    const std::int64_t chunkSize = data[0] % 64 == 0 ? 4096 : data[0] % 64;
    const std::optional<std::size_t> maximum =
        data[1] % 4 == 0 ? std::nullopt : std::optional<std::size_t>(data[1] / 4);
    const std::string delimiter = delimiters[data[2] % 4];
    const tessel::TextEncoding encoding = encodings[data[3] % 3];
    const std::string_view content(reinterpret_cast<const char*>(data + 4), size - 4);
    const auto& path = fuzz::writeInputFile(data + 4, size - 4);

    auto reader = tessel::StreamReader::open(path, delimiter, encoding, chunkSize, maximum);
    if (!reader) {
        // Only a delimiter the encoding cannot hold refuses a regular file.
        check(encoding == tessel::TextEncoding::ascii && delimiter.size() == 2 && delimiter[0] == '\xC3');
        return;
    }
    // With an encoding that hands the bytes on as they are, the records and
    // their delimiters are the file again, up to where the reader stopped.
    const bool verbatim = encoding != tessel::TextEncoding::isoLatin1;
    std::string joined;
    std::size_t calls = 0;
    for (;;) {
        check(++calls <= content.size() + 2);
        const auto line = reader->nextLineView();
        if (!line) {
            const auto stop = reader->lastStop();
            if (stop == tessel::StreamReader::Stop::decodingError) return;  // the record's bytes are not known
            if (stop == tessel::StreamReader::Stop::recordTooLong) {
                check(maximum && reader->overlongRecordStart().size() == *maximum);
                if (verbatim) check(content.substr(joined.size()).starts_with(reader->overlongRecordStart()));
                return;
            }
            check(stop == tessel::StreamReader::Stop::endOfFile);
            break;
        }
        // The maximum counts the file's bytes; Latin-1 text takes up to two per byte.
        if (maximum) check(line->size() <= *maximum * (verbatim ? 1 : 2));
        if (verbatim) {
            check(line->find(delimiter) == std::string_view::npos);
            joined += *line;
            if (joined.size() < content.size()) joined += delimiter;
        }
    }
    if (verbatim) check(joined == content);
}

// The reads a program byte names; the length or count after it is the next program byte.
void binaryReader(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::size_t programLength = std::min<std::size_t>(data[0] % 32, size - 1);
    const std::uint8_t* program = data + 1;
    const std::uint8_t* rest = data + 1 + programLength;
    const std::size_t restSize = size - 1 - programLength;
    const bool fromFile = (data[0] & 0x80) != 0;

    std::unique_ptr<platform::InputStream> memory;
    std::unique_ptr<tessel::Reader> reader;
    if (fromFile) {
        reader = tessel::Reader::fromFile(fuzz::writeInputFile(rest, restSize), (data[0] & 0x40) != 0);
    } else {
        memory = std::make_unique<platform::DataInputStream>(std::vector<std::uint8_t>(rest, rest + restSize));
        memory->open();
        reader = std::make_unique<tessel::Reader>(*memory, (data[0] & 0x40) != 0);
    }
    const auto bound = [&](std::size_t elementSize) { return restSize / elementSize + 1; };
    for (std::size_t i = 0; i < programLength; ++i) {
        const std::uint8_t op = program[i];
        const std::int64_t small = i + 1 < programLength ? program[i + 1] * 5 : 7;
        switch (op % 16) {
            case 0: reader->readUInt8(); break;
            case 1: reader->readInt16(); break;
            case 2: reader->readUInt32(); break;
            case 3: reader->readInt(); break;
            case 4: reader->readDouble(); break;
            case 5: reader->readFloat(); break;
            case 6: reader->readString(small); break;
            case 7: reader->readString(); break;
            case 8: reader->offset(small); break;
            case 9: check(reader->readData(reader->readUInt32()).size() <= restSize); break;
            case 10: check(reader->readArray<std::uint8_t>(reader->readInt()).size() <= bound(1)); break;
            case 11: check(reader->readArray<std::uint16_t>(reader->readUInt32()).size() <= bound(2)); break;
            case 12: check(reader->readArray<float>(reader->readInt64(), true).size() <= bound(4)); break;
            case 13: check(reader->readArray<double>(reader->readInt(), false).size() <= bound(8)); break;
            case 14: {
                const std::int64_t length = reader->readInt16();
                const auto rows = reader->readMatrix<float>(length, reader->readInt());
                check(length <= 0 || rows.size() <= bound(4 * static_cast<std::size_t>(length)));
                break;
            }
            default: {
                const std::int64_t length = reader->readInt8();
                reader->readMatrix<std::uint64_t>(length, reader->readUInt32(), false);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        lineReader(data + 1, size - 1);
    } else {
        binaryReader(data + 1, size - 1);
    }
    return 0;
}
