#include "app/shell/core/Log.h"

#include <atomic>

namespace corvelian::logging {

// Until the preferences drive it, the gate passes what the default reporting
// level (debug) passes: everything but verbose messages.
bool admits(LogMessageLevel level) { return level != LogMessageLevel::verbose; }

}  // namespace corvelian::logging
