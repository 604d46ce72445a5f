// reader_cases RESULTS < SESSIONS
//
// A helper of the Python comparison of the binary and line readers with a
// second writing of them (tests/support/stream_reader_reference.py). Reads
// one session a line from standard input and writes one result line for each
// to RESULTS; standard output keeps what the readers themselves print.
//
// A binary session is
//     reader data|file le|be BYTES OP...
// run over the bytes in memory or in a file, with a logger at the warning
// level. An operation is t:KIND (typed read into a target of A5 bytes),
// v:KIND (value form), s:N and S:N (text of N bytes), p and P (text behind a
// length prefix), o:N (skip), d:N and D:N (byte block), a:KIND:N:Z and
// A:KIND:N:Z (array with a 64-bit and a 32-bit count), m:KIND:L:M:Z (matrix)
// or h (bytes available). Its result is a space-separated list of one word
// per operation, then "#" and the warnings logged.
//
// A line session is
//     lines ascii|utf8|latin1 CHUNK DELIMITER BYTES OP...
// with the operations n (next record) and r (rewind); its result is one word
// per n, "none" or the record's UTF-8 bytes, or "noreader".
//
// Texts and bytes travel as hexadecimal ("-" when empty), float values as
// their bit patterns.

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Tessel/Reader.h"
#include "Tessel/StreamReader.h"
#include "platform/InputStream.h"

namespace {

std::vector<std::uint8_t> unhex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (text == "-") return bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

template <typename Bytes>
std::string hex(const Bytes& bytes) {
    if (bytes.empty()) return "-";
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const auto c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, separator);)
        parts.push_back(part);
    return parts;
}

template <typename T>
std::string word(T value) {
    if constexpr (std::is_same_v<T, float>)
        return std::to_string(std::bit_cast<std::uint32_t>(value));
    else if constexpr (std::is_same_v<T, double>)
        return std::to_string(std::bit_cast<std::uint64_t>(value));
    else
        return std::to_string(+value);
}

template <typename T>
T sentinel() {
    std::array<std::uint8_t, sizeof(T)> bytes;
    bytes.fill(0xA5);
    return std::bit_cast<T>(bytes);
}

template <typename T>
std::string joined(const std::vector<T>& values) {
    if (values.empty()) return "-";
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i ? "," : "") + word(values[i]);
    return out;
}

template <typename T>
std::string typedRead(tessel::Reader& reader, bool valueForm) {
    if (valueForm) {
        if constexpr (std::is_same_v<T, std::uint8_t>) return word(reader.readUInt8());
        if constexpr (std::is_same_v<T, std::int8_t>) return word(reader.readInt8());
        if constexpr (std::is_same_v<T, std::uint16_t>) return word(reader.readUInt16());
        if constexpr (std::is_same_v<T, std::int16_t>) return word(reader.readInt16());
        if constexpr (std::is_same_v<T, std::uint32_t>) return word(reader.readUInt32());
        if constexpr (std::is_same_v<T, std::int32_t>) return word(reader.readInt32());
        if constexpr (std::is_same_v<T, std::uint64_t>) return word(reader.readUInt64());
        if constexpr (std::is_same_v<T, std::int64_t>) return word(reader.readInt64());
        if constexpr (std::is_same_v<T, float>) return word(reader.readFloat());
        if constexpr (std::is_same_v<T, double>) return word(reader.readDouble());
    }
    T value = sentinel<T>();
    const std::int64_t count = reader.read(value);
    return std::to_string(count) + '/' + word(value);
}

template <typename F>
std::string byKind(const std::string& kind, F&& f) {
    if (kind == "u8") return f(std::uint8_t{});
    if (kind == "i8") return f(std::int8_t{});
    if (kind == "u16") return f(std::uint16_t{});
    if (kind == "i16") return f(std::int16_t{});
    if (kind == "u32") return f(std::uint32_t{});
    if (kind == "i32") return f(std::int32_t{});
    if (kind == "u64") return f(std::uint64_t{});
    if (kind == "i64") return f(std::int64_t{});
    if (kind == "f32") return f(float{});
    if (kind == "f64") return f(double{});
    return "unknown";
}

template <typename F>
std::string byElement(const std::string& kind, F&& f) {
    if (kind == "u8") return f(std::uint8_t{});
    if (kind == "u16") return f(std::uint16_t{});
    if (kind == "u32") return f(std::uint32_t{});
    if (kind == "u64") return f(std::uint64_t{});
    if (kind == "f32") return f(float{});
    if (kind == "f64") return f(double{});
    return "unknown";
}

std::string operation(tessel::Reader& reader, const std::string& op) {
    const std::vector<std::string> p = split(op, ':');
    const auto n = [&](std::size_t i) { return std::stoll(p[i]); };
    const char c = p[0][0];
    if (c == 'h') return reader.hasBytesAvailable() ? "1" : "0";
    if ((c == 't' || c == 'v') && p[1] == "int") {
        if (c == 'v') return word(reader.readInt());
        std::int64_t value = sentinel<std::int64_t>();
        const std::int64_t count = reader.readInt(value);
        return std::to_string(count) + '/' + word(value);
    }
    if (c == 't' || c == 'v')
        return byKind(p[1], [&](auto zero) { return typedRead<decltype(zero)>(reader, c == 'v'); });
    if (c == 's') {
        std::string text = "old";
        const std::int64_t count = reader.read(text, n(1));
        return std::to_string(count) + '/' + hex(text);
    }
    if (c == 'S') return hex(reader.readString(n(1)));
    if (c == 'p') {
        std::string text = "old";
        const std::int64_t count = reader.read(text);
        return std::to_string(count) + '/' + hex(text);
    }
    if (c == 'P') return hex(reader.readString());
    if (c == 'o') return std::to_string(reader.offset(n(1)));
    if (c == 'd') {
        std::vector<std::uint8_t> data{0xEE};
        const std::int64_t count = reader.read(data, n(1));
        return std::to_string(count) + '/' + hex(data);
    }
    if (c == 'D') return hex(reader.readData(n(1)));
    if (c == 'a' || c == 'A')
        return byElement(p[1], [&](auto zero) {
            using T = decltype(zero);
            const bool z = p[3] == "1";
            return joined(c == 'a' ? reader.readArray<T>(std::int64_t{n(2)}, z)
                                   : reader.readArray<T>(static_cast<std::uint32_t>(n(2)), z));
        });
    if (c == 'm')
        return byElement(p[1], [&](auto zero) {
            using T = decltype(zero);
            const auto matrix = reader.readMatrix<T>(n(2), n(3), p[4] == "1");
            std::string out = std::to_string(matrix.size());
            for (const auto& inner : matrix)
                out += '|' + joined(inner);
            return out;
        });
    return "unknown";
}

std::string binarySession(const std::vector<std::string>& w, const std::filesystem::path& scratch) {
    const bool bigEndian = w[2] == "be";
    std::vector<std::string> warnings;
    const tessel::Logger logger("reader_cases", tessel::LogLevel::warning, [&](const tessel::LogEntry& e) {
        warnings.push_back(e.function + '|' + std::to_string(e.line) + '|' + hex(e.message) + '|' + e.source + '|' +
                           e.file + '|' + std::to_string(static_cast<int>(e.level)));
    });
    const std::vector<std::uint8_t> bytes = unhex(w[3]);
    std::unique_ptr<tessel::Reader> owned;
    platform::DataInputStream memory(bytes);
    if (w[1] == "file") {
        std::ofstream(scratch, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        owned = tessel::Reader::fromFile(scratch, bigEndian, logger);
    } else {
        memory.open();
        owned = std::make_unique<tessel::Reader>(memory, bigEndian, logger);
    }
    std::string out;
    for (std::size_t i = 4; i < w.size(); ++i)
        out += operation(*owned, w[i]) + ' ';
    out += '#';
    for (const std::string& warning : warnings)
        out += ' ' + warning;
    return out;
}

std::string lineSession(const std::vector<std::string>& w, const std::filesystem::path& scratch) {
    const std::vector<std::uint8_t> bytes = unhex(w[4]);
    std::ofstream(scratch, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const tessel::TextEncoding encoding = w[1] == "ascii"  ? tessel::TextEncoding::ascii
                                          : w[1] == "utf8" ? tessel::TextEncoding::utf8
                                                           : tessel::TextEncoding::isoLatin1;
    const std::vector<std::uint8_t> delimiter = unhex(w[3]);
    auto reader = tessel::StreamReader::open(scratch, std::string(delimiter.begin(), delimiter.end()), encoding,
                                             std::stoll(w[2]));
    if (!reader) return "noreader";
    std::string out;
    for (std::size_t i = 5; i < w.size(); ++i) {
        if (w[i] == "r") {
            reader->rewind();
            continue;
        }
        const auto line = reader->nextLine();
        out += (line ? hex(*line) : std::string("none")) + ' ';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: reader_cases RESULTS < SESSIONS\n";
        return 2;
    }
    std::ofstream results(argv[1]);
    const std::filesystem::path scratch = std::filesystem::path(argv[1]).replace_extension(".bytes");
    std::string line;
    while (std::getline(std::cin, line)) {
        std::vector<std::string> w;
        for (const std::string& part : split(line, ' '))
            if (!part.empty()) w.push_back(part);
        if (w.empty()) continue;
        results << (w[0] == "reader" ? binarySession(w, scratch) : lineSession(w, scratch)) << '\n';
    }
    std::filesystem::remove(scratch);
    return 0;
}
