#include "app/analysis/Fly2ImportError.h"

#include <utility>

namespace corvelian {

Fly2ImportError::Fly2ImportError(Kind kind, std::int64_t number, QString text)
    : kind_(kind), number_(number), text_(std::move(text)) {
    what_ = description().toStdString();
}

Fly2ImportError Fly2ImportError::unsuportedEvent(std::int64_t code) {
    return {Kind::unsuportedEvent, code};
}
Fly2ImportError Fly2ImportError::fileAccessError() {
    return {Kind::fileAccessError, 0};
}
Fly2ImportError Fly2ImportError::wrongIonID() {
    return {Kind::wrongIonID, 0};
}
Fly2ImportError Fly2ImportError::missingIonCount() {
    return {Kind::missingIonCount, 0};
}
Fly2ImportError Fly2ImportError::invalidIonCount(const QString& countText) {
    return {Kind::invalidIonCount, 0, countText};
}
Fly2ImportError Fly2ImportError::undecodableLine(std::int64_t lineNumber) {
    return {Kind::undecodableLine, lineNumber};
}
Fly2ImportError Fly2ImportError::readError(std::int64_t lineNumber) {
    return {Kind::readError, lineNumber};
}
Fly2ImportError Fly2ImportError::malformedRecord(std::int64_t lineNumber) {
    return {Kind::malformedRecord, lineNumber};
}
Fly2ImportError Fly2ImportError::noIons() {
    return {Kind::noIons, 0};
}

QString Fly2ImportError::description() const {
    const QString line = QString::number(number_);
    switch (kind_) {
        case Kind::unsuportedEvent:
            return QStringLiteral("Found unsupported message code: ") + QString::number(number_);
        case Kind::fileAccessError:
            return QStringLiteral("Failed to open simulation file");
        case Kind::wrongIonID:
            return QStringLiteral("Extracted event for wrong ion ID.");
        case Kind::missingIonCount:
            return QStringLiteral("Found no ion count (\"Number of Ions to Fly = n\") in simulation file");
        case Kind::invalidIonCount:
            return QStringLiteral("Found no valid ion count in simulation file: \"") + text_ + QStringLiteral("\"");
        case Kind::undecodableLine:
            return QStringLiteral("Found text that is not ASCII in line ") + line +
                   QStringLiteral(" of simulation file");
        case Kind::readError:
            return QStringLiteral("Failed to read simulation file after line ") + line;
        case Kind::malformedRecord:
            return QStringLiteral("Found incomplete record in line ") + line +
                   QStringLiteral(" of simulation file (it needs 14 numbers, the first two whole numbers)");
        case Kind::noIons:
            return QStringLiteral("Found no ions in simulation file");
    }
    return {};
}

}  // namespace corvelian
