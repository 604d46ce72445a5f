#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// A UUID as the platform's coders store it: its 36-character text form,
// hexadecimal groups of 8, 4, 4, 4 and 12 digits joined by hyphens.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    // Reads the text form in either case; absent for anything else.
    static std::optional<Uuid> parse(std::string_view text);
    // The text form with upper-case digits, as the platform writes it.
    std::string text() const;

    friend auto operator<=>(const Uuid&, const Uuid&) = default;
};

}  // namespace platform
