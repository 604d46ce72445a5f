/*
 * Checks that paths are sorted into regular file, folder, missing or other, and that only the
 * first kind can be opened. One table of paths drives three calls for each row, fileKind,
 * openRegularFile and FileInputStream, and all three must agree. For a refused path the stream
 * must also carry an error text and offer no bytes.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/InputStream.h"
#include "platform/RegularFile.h"
#include "support/TestSupport.h"

namespace {

using platform::FileKind;

// What each kind of path gives. A pipe without a writer would block a plain
// open(2) for ever: the test ends only because it is refused without waiting.
TEST(RegularFile, OnlyRegularFilesAreOpenedAndNothingElseBlocks) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "data.bin", std::string("abc"));
    // Nothing opens the write end of this pipe. The assert stops the test early, since the pipe
    // rows below mean nothing without it.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "data.bin", dir / "link");
    std::filesystem::create_symlink(dir / "pipe", dir / "pipe-link");

    struct Case {
        std::filesystem::path path;
        FileKind kind;
        std::string streamError;  // what FileInputStream says; empty when it opens
    };
    const Case cases[] = {
        {dir / "data.bin", FileKind::regular, ""},
        {dir / "link", FileKind::regular, ""},
        {dir / "missing", FileKind::missing, "The file \"missing\" couldn't be opened: No such file or directory"},
        {dir.path(), FileKind::folder, "couldn't be opened: it is a folder"},
        {dir / "pipe", FileKind::other, "The file \"pipe\" couldn't be opened: it is no regular file"},
        {dir / "pipe-link", FileKind::other, "The file \"pipe-link\" couldn't be opened: it is no regular file"},
        {"/dev/zero", FileKind::other, "The file \"zero\" couldn't be opened: it is no regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(platform::fileKind(c.path), c.kind);
        const platform::OpenedFile opened = platform::openRegularFile(c.path);
        EXPECT_EQ(opened.kind, c.kind);
        // A descriptor of zero or more comes with a regular file and with no other kind; the test
        // then owns it and closes it.
        EXPECT_EQ(opened.descriptor >= 0, c.kind == FileKind::regular);
        if (opened.descriptor >= 0) {
            // One byte larger than the file, so a result of 3 shows that the content ended there.
            char bytes[4] = {};
            EXPECT_EQ(::read(opened.descriptor, bytes, sizeof bytes), 3);
            ::close(opened.descriptor);
        }

        platform::FileInputStream stream(c.path);
        stream.open();
        if (c.streamError.empty()) {
            EXPECT_FALSE(stream.streamError());
            EXPECT_EQ(stream.remainingBytes(), 3);
        } else {
            ASSERT_TRUE(stream.streamError());
            // Searches for a part of the message, which lets the folder row leave out the name of
            // the temporary folder.
            EXPECT_NE(stream.streamError()->find(c.streamError), std::string::npos) << *stream.streamError();
            EXPECT_FALSE(stream.hasBytesAvailable());
        }
    }
}

}  // namespace
