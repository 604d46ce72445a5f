#pragma once

#include <QString>
#include <exception>
#include <string>

namespace corvelian {

// An error that carries a text for the user. Alerts take their message from
// description(); what() gives the same text in UTF-8. Error types of the
// application that an alert shows derive from it.
class DescribedError : public std::exception {
public:
    virtual QString description() const = 0;
};

// The application's own errors.
class AppError final : public DescribedError {
public:
    enum class Kind {
        unknown,           // "Unknown Error: " + text
        unknownDataItem,   // "Unknown Quorset data item: " + text
        failedToOpenFile,  // "Failed to open file."
    };

    static AppError unknown(const QString& text);
    static AppError unknownDataItem(const QString& text);
    static AppError failedToOpenFile();

    Kind kind() const { return kind_; }
    // The carried text; empty for failedToOpenFile.
    const QString& text() const { return text_; }

    QString description() const override;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const AppError& a, const AppError& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }

private:
    AppError(Kind kind, QString text);

    Kind kind_;
    QString text_;
    std::string what_;
};

}  // namespace corvelian
