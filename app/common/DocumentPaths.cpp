/*
 * Brings document paths into one comparable form, proposes file names for saving, and recognises
 * paths that cannot be written to as chosen. The functions keep no state. Those for stored paths
 * and proposed names work on the text alone, while the others ask the file system.
 * saveTargetRefusal builds on namesUndecodableFile, which compares the raw bytes of folder entries
 * with the decoded text of the path.
 */
#include "app/common/DocumentPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <dirent.h>
#include <sys/stat.h>
#include <memory>

namespace corvelian {

QString documentPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist, so the fallback only
    // tidies the text and leaves any links in it unresolved.
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// A NUL is refused because the C calls that take a path stop at the first one and would reach
// another file than the text names.
bool isAbsoluteFilePath(const QString& path) {
    // Not QDir::isAbsolutePath, which takes ":/name" for a compiled-in resource.
    return path.startsWith(QLatin1Char('/')) && !path.contains(QChar(0));
}

QStringList storedDocumentPaths(const QStringList& stored, int limit) {
    QStringList paths;
    for (const QString& path : stored) {
        // The limit counts paths kept, not entries read, so rejected entries use up no place.
        if (paths.size() >= limit) break;
        if (!isAbsoluteFilePath(path)) continue;
        const QString clean = QDir::cleanPath(path);
        // Comparing the cleaned text makes "/a/b/../c" and "/a/c" one entry; two links to one file
        // stay two.
        if (!paths.contains(clean)) paths.append(clean);
    }
    return paths;
}

QString proposedFileName(const QString& base, const QString& extension) {
    constexpr qsizetype maxBytes = 255;
    const QString ending = QLatin1Char('.') + extension;
    QString name;
    name.reserve(base.size());
    for (const QChar c : base) {
        if (c == QLatin1Char('/')) {
            name += QLatin1Char('-');
        } else if (c.category() != QChar::Other_Control) {
            name += c;
        }
    }
    // The limit counts UTF-8 bytes, not characters. With extension "csv" the ending takes 4 bytes
    // and leaves 251, so of 200 two-byte letters 125 are kept (250 bytes) and the next would make
    // 252.
    const qsizetype room = maxBytes - ending.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        // A surrogate pair is one character: four bytes, kept or cut whole.
        const qsizetype width = name[end].isHighSurrogate() && end + 1 < name.size() ? 2 : 1;
        const qsizetype size = name.mid(end, width).toUtf8().size();
        if (bytes + size > room) break;
        bytes += size;
        end += width;
    }
    name.truncate(end);
    return name + ending;
}

bool namesUndecodableFile(const QString& path) {
    if (!path.contains(QChar::ReplacementCharacter)) return false;
    const QStringList parts = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'));
    // The parent of the part being looked at. Parts with U+FFFD are not added, so this text can be
    // turned back into bytes and opened.
    QString folder = QStringLiteral("/");
    for (const QString& part : parts) {
        if (part.isEmpty()) continue;
        if (part.contains(QChar::ReplacementCharacter)) {
            // The first part that may have been read wrongly: look for it in its folder as bytes.
            const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(QFile::encodeName(folder).constData()),
                                                              ::closedir);
            if (!entries) return false;
            while (const dirent* entry = ::readdir(entries.get())) {
                // A fresh decoder for each entry, since an error met in one name would otherwise
                // still be reported for the next.
                auto decode = QStringDecoder(QStringDecoder::Utf8);
                const QString name = decode(QByteArrayView(entry->d_name));
                // Both tests are needed: a name that really contains U+FFFD as valid UTF-8 also
                // equals the part, but it decodes without error and can be opened.
                if (decode.hasError() && name == part) return true;
            }
            return false;
        }
        folder = QDir(folder).filePath(part);
    }
    return false;
}

QString undecodableFileMessage(const QString& path) {
    return QStringLiteral("The name of the file \"%1\" (or of a folder on its way) is not UTF-8 text, so the file "
                          "cannot be opened under it. Rename it and try again.")
        .arg(QDir::toNativeSeparators(path));
}

QString saveTargetRefusal(const QString& path) {
    // This comes before stat, which would find nothing under the misread text and make the path
    // look like a new file.
    if (namesUndecodableFile(path)) {
        return QStringLiteral("The name of the file \"%1\" (or of a folder on its way) is not UTF-8 text, so "
                              "nothing can be written under it. Choose another name or folder.")
            .arg(QDir::toNativeSeparators(path));
    }
    struct stat status {};
    // stat follows links, so a link to a pipe is judged as a pipe. Any failure, a missing file
    // included, means no refusal.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) return {};
    QString kind;
    if (S_ISFIFO(status.st_mode)) {
        kind = QStringLiteral("a pipe");
    } else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) {
        kind = QStringLiteral("a device");
    } else if (S_ISSOCK(status.st_mode)) {
        kind = QStringLiteral("a socket");
    } else {
        return {};
    }
    return QStringLiteral("\u201C%1\u201D is %2, not a file. Choose another name.")
        .arg(QFileInfo(path).fileName(), kind);
}

}  // namespace corvelian
