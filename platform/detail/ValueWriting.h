#pragma once

#include "platform/PropertyList.h"
#include "platform/detail/PlistBuilder.h"

namespace platform::detail {

// Upper bounds of the objects, references and bytes a value tree writes.
PlistBounds valueBounds(const Value& value, unsigned depth);
// Writes a value tree; returns its object number.
std::uint32_t writeValue(PlistBuilder& builder, const Value& value, unsigned depth);

}  // namespace platform::detail
