#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tool {

// The bytes of the file at `path`, read up to one byte past `limit`, so that a
// result longer than `limit` tells a file that is too large without reading
// all of it. None when the file cannot be opened.
std::optional<std::string> readFilePrefix(const std::string& path, std::size_t limit);

}  // namespace tool
