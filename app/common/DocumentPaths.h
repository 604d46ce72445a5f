#pragma once

#include <QString>
#include <QStringList>

namespace corvelian {

// The same file as one path: the path with symbolic links resolved while the
// file exists, otherwise the cleaned absolute path. Relative paths are taken
// from the working folder.
QString documentPath(const QString& path);

// Whether the text is an absolute path of the file system (nothing else that
// Qt would open, such as a compiled-in resource).
bool isAbsoluteFilePath(const QString& path);

// Paths read back from the preferences, as the application may use them:
// absolute paths only (cleaned), each once in its first place, at most limit.
// Touches no file, so a folder on a disc that does not answer holds up
// nothing. A path is only ever compared, shown and handed to the document
// reader: never run, never expanded ("~" or "$HOME" in it is part of a name).
QStringList storedDocumentPaths(const QStringList& stored, int limit);

// The name a save panel proposes for a file made from names the user typed
// (a project's, a simulation's): one file in the panel's folder, never a path.
// A "/" becomes "-", control characters are dropped, and a name longer than a
// file system takes (255 bytes) is cut at a character before ".extension".
QString proposedFileName(const QString& base, const QString& extension);

// Whether the path was read from a name on disc that is not UTF-8 text (a
// file or folder named on an older system, in Latin-1 for instance): such a
// name comes with U+FFFD in place of the bytes that do not decode, and no file
// answers to the path that results. True only when the folder holds such a
// name.
bool namesUndecodableFile(const QString& path);

// The message for a path of which namesUndecodableFile holds.
QString undecodableFileMessage(const QString& path);

// Why a save chosen in a panel must not write at the path; empty where it may
// (a path that does not exist yet included). A save is refused where the path
// names (through any symbolic links) something that is neither a file nor a
// folder, a pipe, a device or a socket: writing there would wait for a reader
// that may never come, or give the bytes to a device that keeps none and still
// pass for a saved file. It is refused too where namesUndecodableFile holds:
// the bytes would go to a new file of another name, not the one chosen.
QString saveTargetRefusal(const QString& path);

}  // namespace corvelian
