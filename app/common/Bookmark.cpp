#include "app/common/Bookmark.h"

#include "app/common/DocumentPaths.h"
#include "platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <utility>

namespace corvelian {

BookmarkError::BookmarkError(QString description)
    : description_(std::move(description)), what_(description_.toStdString()) {}

namespace {

// The item must be there and readable now; the path is the one the bookmark keeps.
QString checkedAbsolutePath(const QString& path) {
    // A path that cannot be followed (a loop of symbolic links, too long a
    // name) is there all the same; it is not called missing.
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 && errno != ENOENT && errno != ENOTDIR) {
        throw BookmarkError(QStringLiteral("The file \"%1\" cannot be read: %2")
                                .arg(QDir::toNativeSeparators(path), QString::fromStdString(platform::systemErrorText(errno))));
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        if (namesUndecodableFile(path)) throw BookmarkError(undecodableFileMessage(path));
        throw BookmarkError(QStringLiteral("The file \"%1\" does not exist.").arg(QDir::toNativeSeparators(path)));
    }
    if (!info.isReadable()) {
        throw BookmarkError(QStringLiteral("The file \"%1\" cannot be read.").arg(QDir::toNativeSeparators(path)));
    }
    return info.absoluteFilePath();
}

}  // namespace

QByteArray makeBookmark(const QUrl& url) {
    if (!url.isLocalFile() || url.toLocalFile().isEmpty()) {
        throw BookmarkError(QStringLiteral("\"%1\" is not a local file.").arg(url.toDisplayString()));
    }
    return checkedAbsolutePath(url.toLocalFile()).toUtf8();
}

QUrl resolveBookmark(const QByteArray& bookmark) {
    auto decode = QStringDecoder(QStringDecoder::Utf8);
    const QString path = decode(bookmark);
    if (decode.hasError() || path.isEmpty() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        throw BookmarkError(QStringLiteral("The bookmark does not name a file."));
    }
    return QUrl::fromLocalFile(checkedAbsolutePath(path));
}

}  // namespace corvelian
