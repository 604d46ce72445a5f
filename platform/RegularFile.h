#pragma once

#include <filesystem>

// Opening input files that can be read to their end. A pipe blocks its opening
// until a writer comes and may never end; a device such as /dev/zero never
// ends; neither has a size to bound what is read by. The readers of outside
// files (documents, recordings, project files, traces, property lists) take
// regular files only, and ask here.
namespace platform {

// What a path names, following symbolic links.
enum class FileKind {
    missing,  // nothing, or nothing that can be looked at (a missing folder on the way, no permission)
    folder,
    regular,
    other,  // a pipe, socket or device
};

FileKind fileKind(const std::filesystem::path& path);

// A file opened for reading.
struct OpenedFile {
    int descriptor = -1;               // read-only, close-on-exec, blocking; -1 when refused
    FileKind kind = FileKind::missing;  // what the path named
    int error = 0;                     // errno of a failed open or look-up; 0 when only the kind refused it
};

// Opens path for reading when it names a regular file, and refuses anything
// else without blocking: the kind is looked at before the opening, the opening
// does not wait for a pipe's writer, and what was opened is looked at again, so
// a pipe put in the file's place in between is refused as well. The caller
// closes the descriptor.
OpenedFile openRegularFile(const std::filesystem::path& path);

}  // namespace platform
