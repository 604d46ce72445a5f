#pragma once

// Sample inputs for the compression tests, made from a fixed seed so every run sees the same bytes, and the
// pieces the tests build streams from by hand.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace samples {

using Bytes = std::vector<std::uint8_t>;

// Words in random order, with line breaks: compresses like prose.
inline Bytes text(std::size_t size, std::uint32_t seed = 1) {
    static const char* const kWords[] = {"ion",     "flight",  "time",   "of",       "the",     "reflectron", "voltage",
                                         "energy",  "mass",    "sensor", "plane",    "crossing", "launch",    "grid",
                                         "azimuth", "elevation", "and",  "detector", "a",       "with"};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size + 16);
    while (out.size() < size) {
        const char* word = kWords[rng() % std::size(kWords)];
        out.insert(out.end(), word, word + std::strlen(word));
        out.push_back(rng() % 11 == 0 ? '\n' : ' ');
    }
    out.resize(size);
    return out;
}

// Columns of 4-byte reals as an ion container holds them: a launch grid that repeats, smooth times of
// flight, noisy impact positions.
inline Bytes float32Columns(std::size_t valuesPerColumn, std::uint32_t seed = 2) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> values;
    for (std::size_t i = 0; i < valuesPerColumn; ++i) values.push_back(static_cast<float>(i % 37) * 0.5f);
    for (std::size_t i = 0; i < valuesPerColumn; ++i) values.push_back(20.0f + std::sqrt(static_cast<float>(i)));
    for (std::size_t i = 0; i < valuesPerColumn; ++i) values.push_back(noise(rng));
    Bytes out(values.size() * sizeof(float));
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

inline Bytes random(std::size_t size, std::uint32_t seed = 3) {
    std::mt19937 rng(seed);
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// The first `size` bytes of `pattern` repeated.
inline Bytes repeated(const std::string& pattern, std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
    return out;
}

// A 32-bit little-endian field: appended, and read at a position.
inline void put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline std::uint32_t get32(const Bytes& in, std::size_t at) {
    return in[at] | (in[at + 1] << 8) | (in[at + 2] << 16) | (std::uint32_t{in[at + 3]} << 24);
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace samples
