/*
 * Orders dotted version numbers as text, without converting a part to an integer, so a part of any
 * length cannot overflow: both texts are validated, split at the dots and compared from the left
 * until a part differs.
 */
#include "app/updates/VersionCompare.h"

#include <QList>

namespace corvelian {

namespace {

// A part without its leading zeros ("007" → "7", "0" → "").
QStringView significant(QStringView part) {
    qsizetype first = 0;
    while (first < part.size() && part[first] == u'0') ++first;
    return part.mid(first);
}

int compareParts(QStringView a, QStringView b) {
    a = significant(a);
    b = significant(b);
    // Digits only: the longer number is the larger one, equal lengths compare as text.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

}  // namespace

bool isVersionNumber(QStringView text) {
    if (text.isEmpty()) return false;
    bool partHasDigit = false;
    for (QChar c : text) {
        if (c == u'.') {
            // Refuses ".5" and "1..2"; a final dot, as in "1.", is caught by the return at the
            // end.
            if (!partHasDigit) return false;
            partHasDigit = false;
        } else if (c >= u'0' && c <= u'9') {
            partHasDigit = true;
        } else {
            return false;
        }
    }
    return partHasDigit;
}

int compareVersions(QStringView a, QStringView b) {
    const bool aValid = isVersionNumber(a);
    const bool bValid = isVersionNumber(b);
    // "beta" against "1" gives -1, "1" against "beta" gives 1, and two invalid texts give 0.
    if (!aValid || !bValid) return aValid == bValid ? 0 : (aValid ? 1 : -1);
    const QList<QStringView> as = a.split(u'.');
    const QList<QStringView> bs = b.split(u'.');
    for (qsizetype i = 0; i < std::max(as.size(), bs.size()); ++i) {
        const QStringView pa = i < as.size() ? as[i] : QStringView(u"0");
        const QStringView pb = i < bs.size() ? bs[i] : QStringView(u"0");
        // "1.2" against "1.2.1" runs to i = 2, where 0 meets 1 and the result is -1.
        if (const int order = compareParts(pa, pb); order != 0) return order < 0 ? -1 : 1;
    }
    return 0;
}

}  // namespace corvelian
