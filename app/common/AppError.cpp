/*
 * Makes the application's errors through one factory per kind and derives their user text from the
 * kind and the carried text.
 */
#include "app/common/AppError.h"

#include <utility>

namespace corvelian {

AppError::AppError(Kind kind, QString text) : kind_(kind), text_(std::move(text)) {
    // Runs after kind_ and text_ are set, since description() reads both; what() then returns a
    // pointer into this stored copy.
    what_ = description().toStdString();
}

AppError AppError::unknown(const QString& text) {
    return AppError(Kind::unknown, text);
}

AppError AppError::unknownDataItem(const QString& text) {
    return AppError(Kind::unknownDataItem, text);
}

AppError AppError::failedToOpenFile() {
    return AppError(Kind::failedToOpenFile, QString());
}

QString AppError::description() const {
    switch (kind_) {
        case Kind::unknown:
            return QStringLiteral("Unknown Error: ") + text_;
        case Kind::unknownDataItem:
            return QStringLiteral("Unknown Quorset data item: ") + text_;
        case Kind::failedToOpenFile:
            return QStringLiteral("Failed to open file.");
    }
    // Reached only if kind_ holds a value outside the enumeration.
    return QString();
}

}  // namespace corvelian
