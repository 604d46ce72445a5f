/*
 * Converts text between UTF-8 and big-endian UTF-16 held as plain bytes. Encoding validates the
 * whole input first, so its decoding loop needs no checks of its own; decoding checks surrogates
 * as it goes and drops its partial output when a pair is broken.
 */
#include "platform/detail/Utf.h"

#include "platform/Utf8.h"

namespace platform::detail {

namespace {

void putUnit(std::string& out, std::uint32_t unit) {
    out.push_back(static_cast<char>(unit >> 8));
    out.push_back(static_cast<char>(unit & 0xFF));
}

void putUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::optional<std::string> utf8ToUtf16BigEndian(std::string_view utf8) {
    if (!isValidUtf8(utf8)) return std::nullopt;
    std::string out;
    // Two bytes per input byte is always enough: ASCII grows from one byte to two, and four-byte
    // sequences stay at four.
    out.reserve(utf8.size() * 2);
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Well-formed: the lead byte gives the length, the rest are continuation bytes.
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
        // The mask keeps the payload bits of the lead byte: for 0xE2, len is 3 and 0x7F >> 3 is
        // 0x0F, leaving 0x2.
        std::uint32_t cp = len == 1 ? b0 : b0 & (0x7Fu >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
            putUnit(out, 0xD800 | (cp >> 10));
            putUnit(out, 0xDC00 | (cp & 0x3FF));
        } else {
            putUnit(out, cp);
        }
        i += len;
    }
    return out;
}

std::optional<std::string> utf16BigEndianToUtf8(const std::uint8_t* bytes, std::size_t units) {
    std::string out;
    out.reserve(units);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t u = (std::uint32_t{bytes[2 * i]} << 8) | bytes[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF) {
            // This must come before the read of the low half, which would otherwise run past the
            // last unit.
            if (i + 1 >= units) return std::nullopt;
            const std::uint32_t low = (std::uint32_t{bytes[2 * i + 2]} << 8) | bytes[2 * i + 3];
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        }
        putUtf8(out, u);
    }
    return out;
}

}  // namespace platform::detail
