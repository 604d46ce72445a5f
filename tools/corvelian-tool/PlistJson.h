#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

// The marked JSON of `corvelian-tool plist-json` (see cmd_plist_json.cpp).
namespace tool {

// Prints the binary property list in bytes (with unarchive: the list inside
// the keyed archive in bytes) as marked JSON. Returns why it printed nothing
// when printing would repeat shared containers into more than 16 times the
// list's size (in values and the bytes of their strings and data);
// throws platform::CocoaError for bytes that are no such list.
std::optional<std::string> printPlistJson(std::span<const std::uint8_t> bytes, bool unarchive, std::ostream& out);

}  // namespace tool
