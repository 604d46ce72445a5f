#pragma once

#include "app/common/AppError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corvelian {

// Remembering a chosen file or folder across launches. There is no sandbox here:
// a bookmark is the item's absolute path in UTF-8, and it is checked when made and
// when resolved.

class BookmarkError final : public DescribedError {
public:
    explicit BookmarkError(QString description);
    QString description() const override { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString description_;
    std::string what_;
};

// The bookmark of a local file or folder URL. Throws BookmarkError when the URL
// names no local item, or the item does not exist or cannot be read.
QByteArray makeBookmark(const QUrl& url);

// The file URL a bookmark names. Throws BookmarkError when the data is no absolute
// path, or the item no longer exists or cannot be read.
QUrl resolveBookmark(const QByteArray& bookmark);

}  // namespace corvelian
