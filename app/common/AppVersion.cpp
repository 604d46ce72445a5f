/*
 * Converts the build's version constants to strings, each once on first call, and returns
 * references to them.
 */
#include "app/common/AppVersion.h"

#include "corvelian/Version.h"

namespace corvelian {

const QString& appVersion() {
    static const QString version = QString::fromUtf8(kShortVersion);
    return version;
}

const QString& appBuild() {
    static const QString build = QString::fromUtf8(kBuildNumber);
    return build;
}

}  // namespace corvelian
