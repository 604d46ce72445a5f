#pragma once

#include <QString>

namespace corvelian {

// The application's short version ("1.0") and build number, as stamped into every
// saved project and shown in the settings. Each is made once on first use and then
// fixed for the process; empty when the build gave none.
const QString& appVersion();
const QString& appBuild();

}  // namespace corvelian
