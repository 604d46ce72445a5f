#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace tool {

// The bytes of the file at `path`, when it holds at most `limit` of them. None
// when the file cannot be opened or read, names no regular file (a pipe may
// block the opening, a device never end), or holds more than `limit` bytes: a
// file whose size says so is refused before any of it is read, one that grows
// past it while read once the byte past `limit` comes. `reason` then says why,
// when given ("it is larger than 64 MiB").
std::optional<std::string> readFileUpTo(const std::string& path, std::size_t limit, std::string* reason = nullptr);

// Makes the folder with the folders above it that are missing. Throws
// std::runtime_error naming the folder and the system's reason in English.
void createFolders(const std::string& folder);

}  // namespace tool
