#pragma once

#include <QString>
#include <QStringDecoder>
#include <optional>
#include <string>

namespace tool {

// A file name from the command line as the application's document code takes
// it: UTF-8 text. None when its bytes are not UTF-8 (a Latin-1 name typed in
// the C locale): that code would read them as another name and write, or look
// for, a file of that other name.
inline std::optional<QString> fileNameArgument(const std::string& name) {
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    QString text = decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (decode.hasError()) return std::nullopt;
    return text;
}

// The refusal of such a name.
inline std::string notUtf8Message(const std::string& name) {
    return "the file name '" + name + "' is not UTF-8 text; choose a name in UTF-8";
}

}  // namespace tool
