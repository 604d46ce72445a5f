#pragma once

#include "platform/Uuid.h"

namespace calcora {

// The identity of a fit parameter: the platform's UUID (text form upper-case
// hexadecimal, 8-4-4-4-12).
using Uuid = platform::Uuid;

// A fresh random (version 4) UUID.
Uuid randomUuid();

}  // namespace calcora
