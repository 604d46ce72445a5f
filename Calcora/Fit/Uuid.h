#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace calcora {

// A 128-bit identifier. Fresh ones are random (version 4); the text form is
// the standard 36 characters, upper-case hexadecimal digits in groups of 8, 4,
// 4, 4 and 12 joined by hyphens.
class Uuid {
public:
    // All zero bits.
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}

    static Uuid random();
    // Reads the 36-character text form (either case); anything else gives none.
    static std::optional<Uuid> fromString(std::string_view text);

    std::string text() const;
    const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

    friend bool operator==(const Uuid&, const Uuid&) = default;
    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace calcora

template <>
struct std::hash<calcora::Uuid> {
    std::size_t operator()(const calcora::Uuid& uuid) const noexcept;
};
