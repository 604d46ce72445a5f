#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "app/shell/core/AppError.h"

namespace corvelian {

// Why a Fly2 recording could not be read. The import sheet's alert shows the
// description as its message.
class Fly2ImportError final : public DescribedError {
public:
    enum class Kind {
        unsuportedEvent,  // "Found unsupported message code: " + code
        fileAccessError,  // "Failed to open simulation file"
        wrongIonID,       // "Extracted event for wrong ion ID."
        missingIonCount,  // no "Number of Ions to Fly = n" line before the records, or a negative n
        invalidIonCount,  // a count line whose count is no decimal integer
        undecodableLine,  // a line that is not ASCII text
        readError,        // the file could not be read to its end
        malformedRecord,  // a record with fewer than 14 numbers, or an unusable ion number or event code
        noIons,           // a recording without any launch record
    };

    static Fly2ImportError unsuportedEvent(std::int64_t code);
    static Fly2ImportError fileAccessError();
    static Fly2ImportError wrongIonID();
    static Fly2ImportError missingIonCount();
    static Fly2ImportError invalidIonCount(const QString& countText);
    static Fly2ImportError undecodableLine(std::int64_t lineNumber);
    static Fly2ImportError readError(std::int64_t lineNumber);
    static Fly2ImportError malformedRecord(std::int64_t lineNumber);
    static Fly2ImportError noIons();

    Kind kind() const { return kind_; }
    // The event code of unsuportedEvent, the line number of the line errors, else 0.
    std::int64_t number() const { return number_; }

    QString description() const override;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Fly2ImportError(Kind kind, std::int64_t number, QString text = {});

    Kind kind_;
    std::int64_t number_;
    QString text_;
    std::string what_;
};

}  // namespace corvelian
