#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tool {

// The bytes of the file at `path`, read up to one byte past `limit`, so that a
// result longer than `limit` tells a file that is too large without reading
// all of it. None when the file cannot be opened or read, or names no regular
// file (a pipe may block the opening, a device never end); `reason` then says
// why, when given.
std::optional<std::string> readFilePrefix(const std::string& path, std::size_t limit, std::string* reason = nullptr);

// Makes the folder with the folders above it that are missing. Throws
// std::runtime_error naming the folder and the system's reason in English.
void createFolders(const std::string& folder);

}  // namespace tool
