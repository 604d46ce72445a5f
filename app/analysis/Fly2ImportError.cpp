/*
 * Builds the errors that end the reading of a recording and words them for the alert. Each factory
 * passes the private constructor a kind, a whole number and, where needed, a text and a line; the
 * constructor runs description() once and keeps the result for what(). description() picks the
 * sentence by kind and fills it from the stored values. What number_ means depends on the kind (an
 * event code, a line number or 0), so a factory and its case in the switch must change together.
 */
#include "app/analysis/Fly2ImportError.h"

#include <utility>

namespace corvelian {

// The body fills what_ because description() reads the other members, which must be set first. The
// class is final, so this virtual call from a constructor reaches the right method. what() then
// only hands out a stored pointer and can stay noexcept.
Fly2ImportError::Fly2ImportError(Kind kind, std::int64_t number, QString text, std::int64_t line)
    : kind_(kind), number_(number), line_(line), text_(std::move(text)) {
    what_ = description().toStdString();
}

// number_ holds the event code here, so line_ alone carries the line. The braced return, here and
// in the other factories, compiles only while the constructor is not explicit.
Fly2ImportError Fly2ImportError::unsuportedEvent(std::int64_t code, std::int64_t lineNumber) {
    return {Kind::unsuportedEvent, code, {}, lineNumber};
}
Fly2ImportError Fly2ImportError::fileAccessError() {
    return {Kind::fileAccessError, 0};
}
// The line goes in twice: as number_, which number() reports, and as line_, which the message
// prints. The default 0 leaves the line out of the message.
Fly2ImportError Fly2ImportError::wrongIonID(std::int64_t lineNumber) {
    return {Kind::wrongIonID, lineNumber, {}, lineNumber};
}
Fly2ImportError Fly2ImportError::missingIonCount() {
    return {Kind::missingIonCount, 0};
}
Fly2ImportError Fly2ImportError::invalidIonCount(const QString& countText) {
    return {Kind::invalidIonCount, 0, countText};
}
Fly2ImportError Fly2ImportError::undecodableLine(std::int64_t lineNumber) {
    return {Kind::undecodableLine, lineNumber, {}, lineNumber};
}
Fly2ImportError Fly2ImportError::readError(std::int64_t lineNumber) {
    return {Kind::readError, lineNumber, {}, lineNumber};
}
Fly2ImportError Fly2ImportError::malformedRecord(std::int64_t lineNumber) {
    return {Kind::malformedRecord, lineNumber, {}, lineNumber};
}
Fly2ImportError Fly2ImportError::noIons() {
    return {Kind::noIons, 0};
}
Fly2ImportError Fly2ImportError::wrongColumns(const QString& columns) {
    return {Kind::wrongColumns, 0, columns};
}
Fly2ImportError Fly2ImportError::fieldCount(std::int64_t lineNumber, std::size_t fields, std::int64_t titleLine,
                                            std::size_t titles) {
    return {Kind::fieldCount, lineNumber,
            QStringLiteral("Found a record of %1 fields in line %2 of simulation file, where the column titles in "
                           "line %3 name %4 columns")
                .arg(QString::number(fields), QString::number(lineNumber), QString::number(titleLine),
                     QString::number(titles)),
            lineNumber};
}
// The title comes from the recording and may itself hold something like "%3". Passing all the
// texts to one arg() call replaces the markers in a single pass, so such a title stays as it is;
// chained calls would substitute inside it.
Fly2ImportError Fly2ImportError::fieldNotANumber(std::int64_t lineNumber, std::size_t column, const QString& title) {
    return {Kind::fieldNotANumber, lineNumber,
            QStringLiteral("Found no number in column %1 (\"%2\") of line %3 of simulation file")
                .arg(QString::number(column), title, QString::number(lineNumber)),
            lineNumber};
}
Fly2ImportError Fly2ImportError::noCommaRecords(std::int64_t lineNumber, const QString& shown) {
    return {Kind::noCommaRecords, lineNumber, shown, lineNumber};
}
Fly2ImportError Fly2ImportError::notRegularFile() {
    return {Kind::notRegularFile, 0};
}
Fly2ImportError Fly2ImportError::lineTooLong(std::int64_t lineNumber, std::size_t maximumLength) {
    return {Kind::lineTooLong, lineNumber,
            QStringLiteral("Found more than %1 characters in line %2 of simulation file")
                .arg(QString::number(maximumLength), QString::number(lineNumber)),
            lineNumber};
}
Fly2ImportError Fly2ImportError::carriageReturnLineEnds(std::int64_t lineNumber) {
    return {Kind::carriageReturnLineEnds, lineNumber, {}, lineNumber};
}

// The mass travels as text because number_ is an integer and could not hold a NaN or an infinity,
// the values this error is about.
Fly2ImportError Fly2ImportError::invalidMass(float mass) {
    return {Kind::invalidMass, 0, QString::number(mass)};
}
// The count is in the text alone; number() stays 0, since it would otherwise pass for a line
// number.
Fly2ImportError Fly2ImportError::negativeIonCount(std::int64_t count) {
    return {Kind::negativeIonCount, 0, QString::number(count)};
}
Fly2ImportError Fly2ImportError::negativeIonNumber(std::int64_t lineNumber, std::int64_t ionNumber) {
    return {Kind::negativeIonNumber, lineNumber, QString::number(ionNumber), lineNumber};
}
// The ion number is 64 bits wide, so a value just past the limit, such as 4294967296, still
// arrives intact and can be shown.
Fly2ImportError Fly2ImportError::ionNumberTooLarge(std::int64_t lineNumber, std::int64_t ionNumber) {
    return {Kind::ionNumberTooLarge, lineNumber, QString::number(ionNumber), lineNumber};
}
Fly2ImportError Fly2ImportError::changedWhileRead() {
    return {Kind::changedWhileRead, 0};
}
Fly2ImportError Fly2ImportError::removedWhileRead() {
    return {Kind::removedWhileRead, 0};
}

QString Fly2ImportError::description() const {
    // Taken from number_, not line_, so it is a line number only for the kinds whose factories
    // pass the line as number. The cases below that use it all belong to those; a new case must do
    // the same or read line_.
    const QString line = QString::number(number_);
    switch (kind_) {
        case Kind::unsuportedEvent: {
            QString text = QStringLiteral("Found unsupported message code: ") + QString::number(number_);
            // Lines count from 1, so 0 means that the caller named none.
            if (line_ > 0) text += QStringLiteral(" (line ") + QString::number(line_) + QStringLiteral(")");
            // Bit 2 marks the records SIMION writes at every time step.
            if (number_ > 0 && (number_ & 2) != 0)
                text += QStringLiteral(
                    ". The recording holds time-step records; record only ion start, splat and plane-crossing "
                    "events.");
            return text;
        }
        case Kind::fileAccessError:
            return QStringLiteral("Failed to open simulation file");
        case Kind::wrongIonID: {
            QString text = QStringLiteral("Extracted event for wrong ion ID.");
            if (line_ > 0) text += QStringLiteral(" (line ") + QString::number(line_) + QStringLiteral(")");
            return text;
        }
        case Kind::missingIonCount:
            return QStringLiteral("Found no ion count (\"Number of Ions to Fly = n\") in simulation file");
        case Kind::invalidIonCount:
            return QStringLiteral("Found no valid ion count in simulation file: \"") + text_ + QStringLiteral("\"");
        case Kind::undecodableLine:
            return QStringLiteral("Found text that is not ASCII in line ") + line +
                   QStringLiteral(" of simulation file");
        case Kind::readError:
            return QStringLiteral("Failed to read simulation file after line ") + line;
        // The 14 numbers are the 14 columns listed under wrongColumns, and the two whole numbers
        // are its first two, Ion N and Events. The two messages must agree if the columns change.
        case Kind::malformedRecord:
            return QStringLiteral("Found incomplete record in line ") + line +
                   QStringLiteral(" of simulation file (it needs 14 numbers, the first two whole numbers)");
        case Kind::noIons:
            return QStringLiteral("Found no ions in simulation file");
        case Kind::wrongColumns:
            return QStringLiteral("The recording's columns (") + text_ +
                   QStringLiteral(
                       ") are not the ones the import reads: Ion N, Events, TOF, Mass, Charge, X, Y, Z, Azm, Elv, "
                       "Vx, Vy, Vz, KE. Record these columns in SIMION's Data Recording.");
        // These three factories have already worded the whole message, line number included.
        case Kind::fieldCount:
        case Kind::fieldNotANumber:
        case Kind::lineTooLong:
            return text_;
        case Kind::notRegularFile:
            return QStringLiteral("Failed to open simulation file: it is no regular file");
        case Kind::carriageReturnLineEnds:
            return QStringLiteral("Found a carriage return that ends a line without a line feed in line ") + line +
                   QStringLiteral(" of simulation file; the recording's lines must end in LF or CR LF");
        case Kind::invalidMass:
            return QStringLiteral("Found the ion mass ") + text_ +
                   QStringLiteral(" in the first launch record of simulation file; the mass must be a finite number");
        case Kind::negativeIonCount:
            return QStringLiteral("Found a negative ion count in simulation file: \"") + text_ +
                   QStringLiteral("\" (the count of ions to fly must be 0 or more)");
        case Kind::negativeIonNumber:
            return QStringLiteral("Found the negative ion number ") + text_ + QStringLiteral(" in line ") + line +
                   QStringLiteral(" of simulation file (ion numbers must be 0 or more)");
        // The limit is 2^32 - 1, the largest unsigned 32-bit number. It is written out in the
        // text, so it must follow any change of the check.
        case Kind::ionNumberTooLarge:
            return QStringLiteral("Found the ion number ") + text_ + QStringLiteral(" in line ") + line +
                   QStringLiteral(" of simulation file (ion numbers must be 4294967295 or less)");
        case Kind::changedWhileRead:
            return QStringLiteral(
                "Failed to read simulation file: it changed while it was being read. Try again once the program "
                "that writes it is done.");
        case Kind::removedWhileRead:
            return QStringLiteral(
                "Failed to read simulation file: it was deleted or moved away while it was being read.");
        case Kind::noCommaRecords:
            return QStringLiteral("The recording holds no comma-separated records after its count line (line ") + line +
                   QStringLiteral(" looks like: ") + text_ + QStringLiteral(")");
    }
    // Every kind returns above. The switch has no default, so that a compiler can warn when a new
    // kind lacks its message; this line serves only a value outside the enum.
    return {};
}

}  // namespace corvelian
