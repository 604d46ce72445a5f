#pragma once

#include <QString>
#include <QStringView>

namespace corvelian {

// Build and system version numbers: whole numbers joined by dots ("42",
// "1.2.10"), compared part by part as numbers of any length; a missing part
// counts as 0, so "1.0" equals "1".

// Whether the text is such a version (surrounding white space is not allowed).
bool isVersionNumber(QStringView text);

// Negative when a is older than b, 0 when equal, positive when newer. A text
// that is no version number ranks below every version and equal to any other
// such text.
int compareVersions(QStringView a, QStringView b);

}  // namespace corvelian
