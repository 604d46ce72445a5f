#pragma once

#include <QString>
#include <QStringDecoder>
#include <optional>
#include <string>
#include <sys/stat.h>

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

// Whether an output names the file an input names (by the same path, another
// path or a link): the written document would replace the file it was made
// from, which is then lost.
inline bool namesInputFile(const std::string& output, const std::string& input) {
    struct stat out {};
    struct stat in {};
    return ::stat(output.c_str(), &out) == 0 && ::stat(input.c_str(), &in) == 0 && out.st_dev == in.st_dev &&
           out.st_ino == in.st_ino;
}

// The refusal of such an output.
inline std::string namesInputMessage(const std::string& output) {
    return "'" + output + "' is the file being imported; the document would replace it. Choose another OUT";
}

}  // namespace tool
