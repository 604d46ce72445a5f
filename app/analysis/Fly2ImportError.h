#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/common/AppError.h"

namespace corvelian {

// Why a Fly2 recording could not be read. The import sheet's alert shows the
// description as its message.
class Fly2ImportError final : public DescribedError {
public:
    enum class Kind {
        unsuportedEvent,  // "Found unsupported message code: " + code
        fileAccessError,  // "Failed to open simulation file"
        wrongIonID,       // "Extracted event for wrong ion ID."
        missingIonCount,  // no "Number of Ions to Fly = n" line before the records
        invalidIonCount,  // a count line whose count is no decimal integer
        undecodableLine,  // a line that is not ASCII text
        readError,        // the file could not be read to its end
        malformedRecord,  // a record with fewer than 14 numbers, or an unusable ion number or event code
        noIons,           // a recording without any launch record
        wrongColumns,     // a row of column titles names other columns than the ones read
        fieldCount,       // a record with another number of fields than its column titles
        fieldNotANumber,  // a record under column titles with a read field that is no number
        noCommaRecords,   // lines after the count line, but not one comma-separated record
        notRegularFile,   // the path names a pipe, a socket or a device, which may never end
        lineTooLong,      // a line longer than the reader holds (fly2MaximumLineLength)
        carriageReturnLineEnds,  // lines that end in a carriage return alone
        invalidMass,             // a first launch record whose mass is no finite number
        negativeIonCount,        // a count line whose count is below 0
        negativeIonNumber,       // a record whose ion number (a whole number) is below 0
        ionNumberTooLarge,       // a record whose ion number (a whole number) is above 4294967295
        changedWhileRead,        // another program cut the file short or wrote on it while it was read
        removedWhileRead,        // the file was deleted or moved away while it was read
    };

    // With a line number above 0 the text names the line; codes with the
    // time-step bit (2) add what to record instead.
    static Fly2ImportError unsuportedEvent(std::int64_t code, std::int64_t lineNumber = 0);
    static Fly2ImportError fileAccessError();
    static Fly2ImportError wrongIonID(std::int64_t lineNumber = 0);
    static Fly2ImportError missingIonCount();
    static Fly2ImportError invalidIonCount(const QString& countText);
    static Fly2ImportError undecodableLine(std::int64_t lineNumber);
    static Fly2ImportError readError(std::int64_t lineNumber);
    static Fly2ImportError malformedRecord(std::int64_t lineNumber);
    static Fly2ImportError noIons();
    // columns: the file's column titles as the message lists them.
    static Fly2ImportError wrongColumns(const QString& columns);
    static Fly2ImportError fieldCount(std::int64_t lineNumber, std::size_t fields, std::int64_t titleLine,
                                      std::size_t titles);
    static Fly2ImportError fieldNotANumber(std::int64_t lineNumber, std::size_t column, const QString& title);
    // shown: the start of the first line that looks like a record.
    static Fly2ImportError noCommaRecords(std::int64_t lineNumber, const QString& shown);
    static Fly2ImportError notRegularFile();
    static Fly2ImportError lineTooLong(std::int64_t lineNumber, std::size_t maximumLength);
    static Fly2ImportError carriageReturnLineEnds(std::int64_t lineNumber);
    // mass: the mass of the first launch record, which the simulation takes.
    static Fly2ImportError invalidMass(float mass);
    static Fly2ImportError negativeIonCount(std::int64_t count);
    static Fly2ImportError negativeIonNumber(std::int64_t lineNumber, std::int64_t ionNumber);
    static Fly2ImportError ionNumberTooLarge(std::int64_t lineNumber, std::int64_t ionNumber);
    static Fly2ImportError changedWhileRead();
    static Fly2ImportError removedWhileRead();

    Kind kind() const { return kind_; }
    // The event code of unsuportedEvent, the line number of the line errors, else 0.
    std::int64_t number() const { return number_; }
    // The line at fault, when the error names one; else 0.
    std::int64_t lineNumber() const { return line_; }

    QString description() const override;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Fly2ImportError(Kind kind, std::int64_t number, QString text = {}, std::int64_t line = 0);

    Kind kind_;
    std::int64_t number_;
    std::int64_t line_;
    QString text_;
    std::string what_;
};

}  // namespace corvelian
