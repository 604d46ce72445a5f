/*
 * Makes random UUIDs by filling 16 bytes from two 64-bit draws and then fixing the version and
 * variant bits.
 */
#include "Calcora/Fit/Uuid.h"

#include <random>

namespace calcora {

Uuid randomUuid() {
    // Each thread seeds its own engine on first use, so no lock is needed.
    thread_local std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64(seed);
    }()};
    Uuid uuid;
    for (int half = 0; half < 2; ++half) {
        const std::uint64_t bits = engine();
        for (int i = 0; i < 8; ++i)
            uuid.bytes[half * 8 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    // Just the high four bits change: 0xAB becomes 0x4B.
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);  // version 4
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return uuid;
}

}  // namespace calcora
