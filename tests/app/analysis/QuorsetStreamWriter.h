#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A writer of Quorset project streams for tests and benchmarks: big-endian
// values one after another, items as a 16-bit tag and their values, written the
// way the tag tables of the format lay them out. It knows nothing of the reader.
namespace quorsettest {

class QuorsetStreamWriter {
public:
    // Starts an item (or a sub-record's item) with its tag.
    QuorsetStreamWriter& tag(std::uint16_t t) { return u16(t); }

    QuorsetStreamWriter& u8(std::uint8_t v) { return raw(v); }
    QuorsetStreamWriter& i8(std::int8_t v) { return raw(v); }
    QuorsetStreamWriter& u16(std::uint16_t v) { return raw(v); }
    QuorsetStreamWriter& i16(std::int16_t v) { return raw(v); }
    QuorsetStreamWriter& u32(std::uint32_t v) { return raw(v); }
    QuorsetStreamWriter& i32(std::int32_t v) { return raw(v); }
    QuorsetStreamWriter& f32(float v) { return raw(std::bit_cast<std::uint32_t>(v)); }
    QuorsetStreamWriter& f64(double v) { return raw(std::bit_cast<std::uint64_t>(v)); }

    // Str: a U16 length and the UTF-8 bytes.
    QuorsetStreamWriter& str(const std::string& text) {
        u16(static_cast<std::uint16_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // A U16 length that the bytes after it need not match (damaged texts).
    QuorsetStreamWriter& strWithLength(std::uint16_t length, const std::string& text) {
        u16(length);
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }

    template <typename T>
    QuorsetStreamWriter& values(const std::vector<T>& list) {
        for (const T& v : list)
            value(v);
        return *this;
    }
    QuorsetStreamWriter& f32s(const std::vector<float>& list) { return values(list); }
    // A matrix row after row.
    QuorsetStreamWriter& rows(const std::vector<std::vector<float>>& matrix) {
        for (const auto& row : matrix)
            f32s(row);
        return *this;
    }
    // A 2 x 2 range in stream order: x0, x1, y0, y1.
    QuorsetStreamWriter& range(float x0, float x1, float y0, float y1) { return f32(x0).f32(x1).f32(y0).f32(y1); }

    // Marks the current end of the bytes as a place where the data may end and
    // still make a whole project (the damaged-stream tests cut everywhere else).
    QuorsetStreamWriter& cleanEnd() {
        cleanEnds_.push_back(bytes_.size());
        return *this;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::size_t>& cleanEnds() const { return cleanEnds_; }

private:
    template <typename T>
    QuorsetStreamWriter& raw(T v) {
        for (int shift = 8 * (static_cast<int>(sizeof(T)) - 1); shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) >> shift) & 0xFF));
        }
        return *this;
    }
    void value(float v) { f32(v); }
    void value(double v) { f64(v); }
    void value(std::uint8_t v) { u8(v); }
    void value(std::uint16_t v) { u16(v); }
    void value(std::uint32_t v) { u32(v); }

    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> cleanEnds_;
};

// The columns of n made-up ions: ids 1000 + i and values that tell the ions and
// the components apart. The nine required columns (301 to 309) always; the
// optional ones on request.
struct SampleIons {
    std::uint32_t count = 2;
    bool turning = false;        // 312 and 314
    bool crossings = false;      // 310, 311, 316 to 319
    bool droppedColumn = false;  // 315
};

inline float sampleValue(std::uint32_t i, int column, int component = 0) {
    return static_cast<float>(column) + 0.25f * static_cast<float>(component) + 0.001f * static_cast<float>(i);
}

// Writes tag 300 and the columns; marks a clean end after the required columns
// and after each optional one.
inline void writeIonColumns(QuorsetStreamWriter& w, const SampleIons& s) {
    const auto column = [&](std::uint16_t tag, int width) {
        w.tag(tag);
        for (std::uint32_t i = 0; i < s.count; ++i)
            for (int c = 0; c < width; ++c)
                w.f32(sampleValue(i, tag, c));
    };
    w.tag(300).u32(s.count);
    if (s.count == 0) w.cleanEnd();
    w.tag(301);
    for (std::uint32_t i = 0; i < s.count; ++i)
        w.u32(1000 + i);
    column(302, 3);
    column(303, 1);
    column(304, 1);
    column(305, 3);
    column(306, 3);
    column(307, 1);
    column(308, 2);
    column(309, 1);
    w.cleanEnd();
    if (s.crossings) {
        column(310, 1);
        w.cleanEnd();
        column(311, 3);
        w.cleanEnd();
        column(316, 1);
        w.cleanEnd();
        column(317, 3);
        w.cleanEnd();
        column(318, 1);
        w.cleanEnd();
        column(319, 3);
        w.cleanEnd();
    }
    if (s.turning) {
        column(312, 1);
        w.cleanEnd();
        column(314, 3);
        w.cleanEnd();
    }
    if (s.droppedColumn) {
        column(315, 1);
        w.cleanEnd();
    }
}

}  // namespace quorsettest
