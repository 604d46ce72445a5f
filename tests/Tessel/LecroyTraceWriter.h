#pragma once

// Writes LeCroy WaveSurfer traces laid out by LeCroy's published WAVEDESC
// template (LECROY_2_3), in either byte order, for the tests and the benchmark:
// "#9" and nine digits giving the length that follows, the 346-byte block,
// the user text and the time arrays (filled with a pattern, so that samples
// taken from the wrong place show), then the sample bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace lecroygen {

using Bytes = std::vector<std::uint8_t>;

struct Trace {
    bool bigEndian = false;
    std::uint16_t commType = 1;
    int commOrder = -1;  // -1: as the byte order says (0 big-endian, 1 little-endian)
    std::string descriptorName = "WAVEDESC";
    std::uint32_t waveDescriptor = 346;  // the block is padded up to this length
    std::uint32_t userText = 0;
    std::uint32_t resDesc1 = 0;          // declared only: no bytes are written for it
    std::uint32_t trigtimeArray = 0;
    std::uint32_t risTimeArray = 0;
    std::uint32_t resArray1 = 0;
    long long waveArray1 = -1;  // -1: the length of samples
    std::uint32_t subarrayCount = 1;
    float gain = 1, offset = 0, maxValue = 0, minValue = 0;
    float horizInterval = 1e-9f;
    double horizOffset = 0;
    std::uint16_t vertCoupling = 0;
    float probeAtt = 1;
    double triggerSeconds = 0;
    std::uint8_t minutes = 0, hours = 0, days = 1, months = 1;
    std::uint16_t year = 2024;
    Bytes samples;  // as they lie in the file

    void int16Samples(const std::vector<std::int16_t>& values) {
        samples.clear();
        for (std::int16_t v : values) put(samples, samples.size(), static_cast<std::uint16_t>(v), bigEndian);
    }
    void floatSamples(const std::vector<float>& values) {
        samples.clear();
        for (float v : values) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put(samples, samples.size(), bits, bigEndian);
        }
    }

    // Stores value at position in the byte order given, growing the bytes as needed.
    template <typename T>
    static void put(Bytes& bytes, std::size_t position, T value, bool bigEndian) {
        if (bytes.size() < position + sizeof(T)) bytes.resize(position + sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            const std::size_t shift = 8 * (bigEndian ? sizeof(T) - 1 - i : i);
            bytes[position + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> shift);
        }
    }
};

// The WAVEDESC block alone, 346 bytes, reserved stretches filled with 0xEE.
inline Bytes descriptorBytes(const Trace& t) {
    Bytes d(346, 0);
    const bool be = t.bigEndian;
    const auto text = [&](std::size_t at, const std::string& s, std::size_t width) {
        std::memcpy(d.data() + at, s.data(), std::min(s.size(), width));
    };
    const auto u16 = [&](std::size_t at, std::uint16_t v) { Trace::put(d, at, v, be); };
    const auto u32 = [&](std::size_t at, std::uint32_t v) { Trace::put(d, at, v, be); };
    const auto f32 = [&](std::size_t at, float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Trace::put(d, at, bits, be);
    };
    const auto f64 = [&](std::size_t at, double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, 8);
        Trace::put(d, at, bits, be);
    };
    for (std::size_t at : {68, 69, 70, 71, 72, 73, 74, 75, 112, 113, 114, 115, 310, 311, 320, 321}) d[at] = 0xEE;

    text(0, t.descriptorName, 16);
    text(16, "LECROY_2_3", 16);
    u16(32, t.commType);
    u16(34, static_cast<std::uint16_t>(t.commOrder >= 0 ? t.commOrder : (be ? 0 : 1)));
    u32(36, t.waveDescriptor);
    u32(40, t.userText);
    u32(44, t.resDesc1);
    u32(48, t.trigtimeArray);
    u32(52, t.risTimeArray);
    u32(56, t.resArray1);
    u32(60, static_cast<std::uint32_t>(t.waveArray1 >= 0 ? t.waveArray1 : static_cast<long long>(t.samples.size())));
    text(76, "WAVESURFER", 16);
    u32(92, 4242);
    const std::size_t bytesPerSample = t.commType == 0 ? 1 : t.commType == 1 ? 2 : 4;
    const std::uint32_t count = static_cast<std::uint32_t>(t.samples.size() / bytesPerSample);
    u32(116, count);
    u32(120, count / std::max<std::uint32_t>(t.subarrayCount, 1));
    u32(128, count ? count - 1 : 0);
    u32(136, 1);
    u32(144, t.subarrayCount);
    u32(148, 1);
    f32(156, t.gain);
    f32(160, t.offset);
    f32(164, t.maxValue);
    f32(168, t.minValue);
    u16(172, 8);
    u16(174, static_cast<std::uint16_t>(t.subarrayCount));
    f32(176, t.horizInterval);
    f64(180, t.horizOffset);
    f64(188, t.horizOffset);
    text(196, "V", 48);
    text(244, "S", 48);
    f32(292, 1e-12f);
    f64(296, t.triggerSeconds);
    d[304] = t.minutes;
    d[305] = t.hours;
    d[306] = t.days;
    d[307] = t.months;
    u16(308, t.year);
    u16(324, 14);
    u16(326, t.vertCoupling);
    f32(328, t.probeAtt);
    u16(332, 18);
    f32(336, 1);
    f32(340, -t.offset);
    u16(344, 1);
    return d;
}

// The whole file.
inline Bytes traceBytes(const Trace& t) {
    Bytes out;
    const Bytes d = descriptorBytes(t);
    const std::size_t length = std::max<std::size_t>(t.waveDescriptor, d.size()) + t.userText + t.trigtimeArray +
                               t.risTimeArray + t.resArray1 + t.samples.size();
    out.reserve(11 + length);
    char prefix[12];
    std::snprintf(prefix, sizeof prefix, "#9%09zu", length);
    out.insert(out.end(), prefix, prefix + 11);
    out.insert(out.end(), d.begin(), d.end());
    out.resize(out.size() + (t.waveDescriptor > d.size() ? t.waveDescriptor - d.size() : 0), 0);
    for (std::size_t i = 0; i < std::size_t{t.userText} + t.trigtimeArray + t.risTimeArray + t.resArray1; ++i)
        out.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
    out.insert(out.end(), t.samples.begin(), t.samples.end());
    return out;
}

}  // namespace lecroygen
