#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// The part of a file name before its first "." (the whole name without one;
// empty for a name that begins with "."): "run.2023.fly2" gives "run".
std::string baseNameWithoutExtension(const std::string& name);
inline std::string baseNameWithoutExtension(const char* name) { return baseNameWithoutExtension(std::string(name)); }
// The same for the last path component of a location; none without one.
std::optional<std::string> baseNameWithoutExtension(const std::optional<std::filesystem::path>& location);

}  // namespace tessel
