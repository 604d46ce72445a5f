#include "app/common/Bookmark.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <utility>

namespace corvelian {

BookmarkError::BookmarkError(QString description)
    : description_(std::move(description)), what_(description_.toStdString()) {}

namespace {

// The item must be there and readable now; the path is the one the bookmark keeps.
QString checkedAbsolutePath(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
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
