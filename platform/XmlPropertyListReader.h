#pragma once

#include "platform/PropertyList.h"

#include <cstdint>
#include <span>
#include <vector>

// Reading the XML form of a property list (the platform's "XML 1.0" plist:
// `<plist version="1.0"><dict><key>…</key><real>0.5</real></dict></plist>`).
namespace platform {

// Containers nest at most this deep, as in a binary list.
inline constexpr unsigned xmlPropertyListMaximumDepth = 512;

// Reads an XML property list in UTF-8 into a value tree: `dict` (with `key`),
// `array`, `string`, `integer` (decimal or 0x hexadecimal, up to the range of
// a 64-bit signed or unsigned integer), `real` (8-byte; also "nan", "inf",
// "infinity" with a sign), `true`, `false`, `date` (YYYY-MM-DDTHH:MM:SSZ) and
// `data` (base64). The `plist` element around the value may be left out; an
// XML declaration, a document type, comments, character references, the five
// predefined entities and CDATA sections are read as XML has them.
//
// Errors: anything else (another encoding, an unknown element, a dictionary
// key without a value, text that is no valid UTF-8, a number out of range,
// nesting deeper than `xmlPropertyListMaximumDepth`, bytes after the value)
// fails with CocoaError propertyListReadCorrupt (3840) whose detail gives the
// line. Every element takes bytes of the input, so the tree's size is bounded
// by the input's.
Value readXmlPropertyList(std::span<const std::uint8_t> bytes);

// The binary form of a property list in either format, for readers that take
// binary lists only: bytes that begin with "bplist" come back as they are, an
// XML list is read and written as a binary list into `storage`, which the
// result then views. Errors: as `readXmlPropertyList`.
std::span<const std::uint8_t> binaryPropertyListBytes(std::span<const std::uint8_t> bytes,
                                                      std::vector<std::uint8_t>& storage);

}  // namespace platform
