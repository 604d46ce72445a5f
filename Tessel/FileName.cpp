#include "Tessel/FileName.h"

namespace tessel {

std::string baseNameWithoutExtension(const std::string& name) {
    return std::string(name.substr(0, name.find('.')));
}

std::optional<std::string> baseNameWithoutExtension(const std::optional<std::filesystem::path>& location) {
    if (!location) return std::nullopt;
    std::filesystem::path path = *location;
    // A folder location ending in a separator names its last real component.
    if (!path.empty() && !path.has_filename()) path = path.parent_path();
    return baseNameWithoutExtension(path.filename().string());
}

}  // namespace tessel
