/*
 * Helpers that write the bplist00 format byte by byte. A caller sets the reference and offset
 * widths, adds encoded objects, and then takes the finished list: magic, objects, offset table,
 * trailer. References are plain object numbers in the order of the add calls, so an object can
 * name one added later or one that does not exist. Object 0 is the root unless the top is
 * overridden.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Assembles binary property lists object by object, so tests can build lists
// with any widths, shapes and faults.
namespace plisttest {

using Bytes = std::vector<std::uint8_t>;

// The highest kept byte goes out first: 0x0102 with width 2 gives 01 02. Bits above the width are
// dropped, so 300 in one byte becomes 44.
inline void appendBigEndian(Bytes& out, std::uint64_t v, unsigned width) {
    for (unsigned i = width; i-- > 0;)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Marker and count header (count >= 15 as a following integer object).
inline Bytes header(std::uint8_t marker, std::uint64_t count) {
    Bytes out;
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(marker | count));
    } else {
        out.push_back(static_cast<std::uint8_t>(marker | 0x0F));
        // An integer object of 2^3 = 8 bytes; a count of 2000 follows as 00 00 00 00 00 00 07 D0.
        out.push_back(0x13);
        appendBigEndian(out, count, 8);
    }
    return out;
}

struct Assembler {
    // Set this before calling refs, array or dictionary, which write it into the object's bytes at
    // once.
    unsigned refSize = 1;
    unsigned offsetSize = 1;
    std::vector<Bytes> objects;
    // Overrides for building faulty trailers and offset tables.
    std::optional<std::uint64_t> objectCount;
    std::optional<std::uint64_t> top;
    std::optional<std::uint64_t> tableOffset;
    std::vector<std::pair<std::size_t, std::uint64_t>> offsetOverrides;

    std::uint64_t add(Bytes object) {
        objects.push_back(std::move(object));
        return objects.size() - 1;
    }
    Bytes refs(std::initializer_list<std::uint64_t> list) const { return refs(std::vector<std::uint64_t>(list)); }
    Bytes refs(const std::vector<std::uint64_t>& list) const {
        Bytes out;
        for (auto r : list)
            appendBigEndian(out, r, refSize);
        return out;
    }
    Bytes array(const std::vector<std::uint64_t>& elements) const {
        Bytes out = header(0xA0, elements.size());
        Bytes r = refs(elements);
        out.insert(out.end(), r.begin(), r.end());
        return out;
    }
    // All key references come before all value references, and the count is that of the keys.
    Bytes dictionary(const std::vector<std::uint64_t>& keys, const std::vector<std::uint64_t>& values) const {
        Bytes out = header(0xD0, keys.size());
        Bytes k = refs(keys), v = refs(values);
        out.insert(out.end(), k.begin(), k.end());
        out.insert(out.end(), v.begin(), v.end());
        return out;
    }
    static Bytes ascii(const std::string& text) {
        Bytes out = header(0x50, text.size());
        out.insert(out.end(), text.begin(), text.end());
        return out;
    }
    static Bytes integer(std::uint8_t value) { return Bytes{0x10, value}; }

    Bytes bytes() const {
        Bytes out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
        std::vector<std::uint64_t> offsets;
        for (const auto& object : objects) {
            offsets.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        // Each index must be below the number of objects added.
        for (auto [index, offset] : offsetOverrides)
            offsets[index] = offset;
        const std::uint64_t table = out.size();
        for (auto offset : offsets)
            appendBigEndian(out, offset, offsetSize);
        // Six bytes, two widths and three 8-byte numbers make the 32-byte trailer.
        for (int i = 0; i < 6; ++i)
            out.push_back(0);
        out.push_back(static_cast<std::uint8_t>(offsetSize));
        out.push_back(static_cast<std::uint8_t>(refSize));
        appendBigEndian(out, objectCount.value_or(objects.size()), 8);
        appendBigEndian(out, top.value_or(0), 8);
        appendBigEndian(out, tableOffset.value_or(table), 8);
        return out;
    }
};

// Characters other than 0-9 and a-f are skipped, and an unpaired last digit is dropped: "0a 1"
// gives 0A.
inline Bytes fromHex(const std::string& hex) {
    Bytes out;
    int high = -1;
    for (char c : hex) {
        int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

}  // namespace plisttest
