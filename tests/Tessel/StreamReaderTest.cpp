/*
 * Checks StreamReader, which cuts a file into records at a delimiter while reading it in chunks,
 * and the function that takes a base name from a path. Small chunk sizes are used so that records
 * and delimiters fall across chunk borders. The tests also fix how reading ends, by end of file,
 * an undecodable record or one that is too long, and what nextLine, rewind and a new iteration do
 * after each. Iteration and nextLine share one position in the reader, so the order of calls
 * within a test matters.
 */
#include "Tessel/FileName.h"
#include "Tessel/StreamReader.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

using tessel::StreamReader;
using tessel::TextEncoding;

namespace {

// Collects from the reader's current position, not from the start of the file, and uses the
// records up. The loop looks the same whatever ended it, so callers check lastStop or
// stoppedOnDecodingError afterwards.
std::vector<std::string> allRecords(StreamReader& reader) {
    std::vector<std::string> out;
    for (const auto& line : reader) out.push_back(line);
    return out;
}

struct SplitCase {
    const char* name;
    std::string content;
    std::string delimiter;
    std::int64_t chunkSize;
    std::vector<std::string> records;
};

// By name: the bytes gtest prints otherwise include the strings' unused storage.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class StreamReaderSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(StreamReaderSplit, GivesRecords) {
    const auto& c = GetParam();
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.txt", c.content);
    auto reader = StreamReader::open(dir / "in.txt", c.delimiter, TextEncoding::ascii, c.chunkSize);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(allRecords(*reader), c.records);
    EXPECT_EQ(reader->lastStop(), StreamReader::Stop::endOfFile);
    // Asking again after the end has to stay harmless and give no further empty record.
    EXPECT_FALSE(reader->nextLine().has_value());
}

// A final delimiter ends the last record and does not open an empty one, while two in a row do
// enclose one. With chunks of 4, "abc<=>defgh<=>i" arrives as "abc<", "=>de", "fgh<", "=>i", so
// both delimiters are split and must be found across the join. The 10000-byte record spans three
// chunks of 4096.
INSTANTIATE_TEST_SUITE_P(
    Cases, StreamReaderSplit,
    ::testing::Values(
        SplitCase{"Empty", "", "\n", 4, {}},
        SplitCase{"TrailingDelimiter", "ab\ncd\n", "\n", 4, {"ab", "cd"}},
        SplitCase{"NoFinalDelimiter", "ab\ncd", "\n", 4, {"ab", "cd"}},
        SplitCase{"EmptyRecords", "a\n\nb\n", "\n", 4, {"a", "", "b"}},
        SplitCase{"CarriageReturnKept", "x,1\r\ny,2\r\n", "\n", 4, {"x,1\r", "y,2\r"}},
        SplitCase{"RecordsStraddleChunks", "first line\nsecond\nthird one here\n", "\n", 4,
                  {"first line", "second", "third one here"}},
        SplitCase{"LongerThanChunk", std::string(10000, 'z') + "\nq", "\n", 4096, {std::string(10000, 'z'), "q"}},
        SplitCase{"MultiByteDelimiterAcrossChunks", "abc<=>defgh<=>i", "<=>", 4, {"abc", "defgh", "i"}},
        SplitCase{"MultiByteDelimiterChunkOfOne", "a<=><=>b", "<=>", 1, {"a", "", "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamReader, UndecodableRecordStopsIterationAndIsRecorded) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.txt", std::string("one\ntw\xE9\nthree\n"));
    auto reader = StreamReader::open(dir / "in.txt", "\n", TextEncoding::ascii, 4);
    ASSERT_NE(reader, nullptr);
    // The loop ends at the bad record just as it would at the end of the file, so the flag checked
    // next is the only sign that records remain.
    EXPECT_EQ(allRecords(*reader), std::vector<std::string>{"one"});
    EXPECT_TRUE(reader->stoppedOnDecodingError());
    // The undecodable record has already been passed, so reading resumes after it. Reaching the
    // real end then replaces the recorded reason.
    EXPECT_EQ(reader->nextLine(), "three");
    EXPECT_FALSE(reader->nextLine().has_value());
    EXPECT_FALSE(reader->stoppedOnDecodingError());

    // The same byte reads in Latin-1.
    auto latin = StreamReader::open(dir / "in.txt", "\n", TextEncoding::isoLatin1, 4);
    // Latin-1 gives each byte a character, so E9 decodes and is handed out as UTF-8, in the two
    // bytes C3 A9.
    EXPECT_EQ(allRecords(*latin), (std::vector<std::string>{"one", "tw\xC3\xA9", "three"}));
}

TEST(StreamReader, UndecodableLastRecordWithoutDelimiter) {
    testsupport::TempDir dir;
    // 80 is a continuation byte with nothing before it, so it is invalid UTF-8. It is also the
    // last record, and the decoding error must be reported rather than hidden by the end of the
    // file.
    testsupport::writeFile(dir / "in.txt", std::string("ok\n\x80"));
    auto reader = StreamReader::open(dir / "in.txt", "\n", TextEncoding::utf8, 4096);
    EXPECT_EQ(reader->nextLine(), "ok");
    EXPECT_FALSE(reader->nextLine().has_value());
    EXPECT_TRUE(reader->stoppedOnDecodingError());
}

TEST(StreamReader, IteratorsShareThePositionAndRewindRestarts) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.txt", std::string("1\n2\n3\n4\n5\n"));
    auto reader = StreamReader::open(dir / "in.txt", "\n", TextEncoding::ascii, 4);
    ASSERT_NE(reader, nullptr);
    int taken = 0;
    for (const auto& line : *reader) {
        (void)line;
        // Leaving by break skips the loop's increment, so record 4 has not been fetched yet.
        if (++taken == 3) break;
    }
    // begin itself fetches a record. The iterator holds "4", and the next loop over the same
    // reader starts at "5".
    auto it = reader->begin();
    EXPECT_EQ(*it, "4");
    EXPECT_EQ(allRecords(*reader), std::vector<std::string>{"5"});
    EXPECT_FALSE(reader->nextLine().has_value());
    reader->rewind();
    EXPECT_EQ(reader->nextLine(), "1");
    reader->close();
    // The second close is deliberate: closing twice has to be allowed.
    reader->close();
}

// A file that grows while it is read (a writer that does not stop) is read as
// it was when the reader opened it, so the reading ends; a rewind reads the
// same again.
TEST(StreamReader, AFileGrowingWhileReadIsReadAsItWasAtOpening) {
    testsupport::TempDir dir;
    const auto path = dir / "growing.txt";
    // The last record has no delimiter, so text appended later would join it: a reader that
    // followed the growth would give "34" instead of "3".
    testsupport::writeFile(path, std::string("1\n2\n3"));
    auto reader = StreamReader::open(path, "\n", TextEncoding::ascii, 2);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->nextLine(), "1");
    {
        FILE* more = std::fopen(path.c_str(), "ab");
        ASSERT_NE(more, nullptr);
        std::fputs("4\n5\n6\n", more);
        // Closing flushes the appended text to the file before the reader goes on, so the growth
        // is really there to be met.
        std::fclose(more);
    }
    EXPECT_EQ(allRecords(*reader), (std::vector<std::string>{"2", "3"}));
    EXPECT_TRUE(reader->atEof());
    reader->rewind();
    EXPECT_EQ(allRecords(*reader), (std::vector<std::string>{"1", "2", "3"}));
}

// A bounded record length: records up to the bound come whole, in any chunking;
// the first longer one stops the reader, which has not held more than the
// bound and a chunk of it.
TEST(StreamReader, ARecordBeyondTheMaximumLengthStopsTheReader) {
    struct Case {
        const char* name;
        std::string content;
        std::string delimiter;
        std::int64_t chunkSize;
        std::vector<std::string> records;  // before the stop
        std::string overlongStart;         // empty: no stop, the file ends
    };
    const std::string eight(8, 'a');
    const std::string nine = eight + "b";
    const Case cases[] = {
        {"records of the maximum length", eight + "\n" + eight + "\n" + eight, "\n", 3, {eight, eight, eight}, ""},
        {"one byte more", eight + "\n" + nine + "\nc\n", "\n", 3, {eight}, eight},
        {"the delimiter in the chunk after the bound", nine + "\n", "\n", 4096, {}, eight},
        {"the last record without a delimiter", "x\n" + nine, "\n", 4096, {"x"}, eight},
        {"a delimiter of several bytes split by the bound", eight + "<=>" + nine + "<=>", "<=>", 2, {eight}, eight},
        {"a delimiter's start at the end of the file", "x<=>" + eight + "<=", "<=>", 4, {"x"}, eight},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir / "in.txt", c.content);
        auto reader = StreamReader::open(dir / "in.txt", c.delimiter, TextEncoding::ascii, c.chunkSize, 8);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(allRecords(*reader), c.records);
        if (c.overlongStart.empty()) {
            EXPECT_EQ(reader->lastStop(), StreamReader::Stop::endOfFile);
            continue;
        }
        EXPECT_EQ(reader->lastStop(), StreamReader::Stop::recordTooLong);
        EXPECT_EQ(reader->overlongRecordStart(), c.overlongStart);
        // It stays stopped, without reading further, until it is rewound.
        EXPECT_FALSE(reader->nextLine());
        EXPECT_EQ(reader->lastStop(), StreamReader::Stop::recordTooLong);
        reader->rewind();
        // When the very first record is the overlong one, rewinding leads straight back to it and
        // there is still nothing to give.
        EXPECT_EQ(reader->nextLine(), c.records.empty() ? std::nullopt : std::optional(c.records[0]));
    }
}

TEST(StreamReader, OpenFailures) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "in.txt", std::string("a"));
    // Failures to open give a null pointer here, not the exception that Reader::fromFile throws
    // for a missing file.
    EXPECT_EQ(StreamReader::open(dir / "missing.txt", "\n", TextEncoding::ascii, 4096), nullptr);
    EXPECT_EQ(StreamReader::open(dir.path(), "\n", TextEncoding::ascii, 4096), nullptr);
    // A pipe without a writer and a device that never ends are refused at once.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(StreamReader::open(dir / "pipe", "\n", TextEncoding::ascii, 4096), nullptr);
    EXPECT_EQ(StreamReader::open("/dev/zero", "\n", TextEncoding::ascii, 4096), nullptr);
    // The delimiter must be expressible in the file's encoding. This one is é in UTF-8, which
    // ASCII lacks; in Latin-1 it is the single byte E9, so the last call succeeds.
    EXPECT_EQ(StreamReader::open(dir / "in.txt", "\xC3\xA9", TextEncoding::ascii, 4096), nullptr);
    EXPECT_EQ(StreamReader::open(dir / "in.txt", "\n", TextEncoding::ascii, 0), nullptr);
    EXPECT_NE(StreamReader::open(dir / "in.txt", "\xC3\xA9", TextEncoding::isoLatin1, 4096), nullptr);
}

TEST(FileName, BaseNameWithoutExtension) {
    struct Case {
        const char* name;
        const char* base;
    };
    // The name is cut at its first dot, not its last, so "run.2023.fly2" gives "run" and a name
    // that starts with a dot gives an empty text.
    for (const Case c : {Case{"run.2023.fly2", "run"}, Case{"plain", "plain"}, Case{".hidden", ""},
                         Case{"data.dat", "data"}, Case{"", ""}}) {
        EXPECT_EQ(tessel::baseNameWithoutExtension(c.name), c.base) << c.name;
    }
    EXPECT_EQ(tessel::baseNameWithoutExtension(std::optional<std::filesystem::path>{}), std::nullopt);
    // Only the last component counts, so the dot in the directory "a.b" plays no part.
    EXPECT_EQ(tessel::baseNameWithoutExtension(std::optional<std::filesystem::path>{"/tmp/a.b/scan.v2.dat"}), "scan");
    // std::filesystem gives an empty filename for a path that ends in a slash, so the directory's
    // own name has to be taken instead.
    EXPECT_EQ(tessel::baseNameWithoutExtension(std::optional<std::filesystem::path>{"/tmp/scripts.d/"}), "scripts");
}

}  // namespace
