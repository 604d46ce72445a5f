/*
 * Exercises Reader over three kinds of source: bytes in memory, a scripted stream that can claim
 * to be empty or fail, and real files. The tests pin down what callers rely on when input runs
 * out: the returned count, whether the target keeps its old value, whether shortRead is set and
 * whether a warning is logged. Position is checked by reading the next item after a refused or
 * skipped one, since a reader that has lost step would give a wrong value there. Logged messages
 * are collected in a captured log and compared word for word.
 */
#include "Tessel/Reader.h"
#include "Tessel/CapturedLog.h"
#include "support/TestSupport.h"
#include "support/OutputCapture.h"

#include <cmath>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits>

using tessel::Reader;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A stream whose answers are scripted: bytes to deliver, then optionally an
// error, and a switch that makes it report no bytes available.
class ScriptedStream : public platform::InputStream {
public:
    explicit ScriptedStream(Bytes bytes, bool failAtEnd = false) : bytes_(std::move(bytes)), failAtEnd_(failAtEnd) {}
    void open() override {}
    void close() override { closed = true; }
    bool hasBytesAvailable() const override { return available; }
    std::int64_t read(std::uint8_t* buffer, std::int64_t maxLength) override {
        // Only a stream told to fail gives -1 here; otherwise a read past the last byte copies
        // nothing and returns 0, the usual sign of the end.
        if (pos_ >= bytes_.size() && failAtEnd_) return -1;
        const auto n = std::min<std::size_t>(static_cast<std::size_t>(maxLength), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer);
        pos_ += n;
        return static_cast<std::int64_t>(n);
    }
    std::optional<std::string> streamError() const override { return std::nullopt; }
    std::optional<std::int64_t> remainingBytes() const override { return static_cast<std::int64_t>(bytes_.size() - pos_); }

    // Independent of the bytes held: with this false, read would still deliver, so a test can tell
    // whether the reader asked first.
    bool available = true;
    bool closed = false;

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
    bool failAtEnd_;
};

using Captured = testsupport::CapturedLog;

// One reader over bytes in memory, opened.
struct MemoryReader {
    // Must stay declared before reader. Members are built in declaration order and destroyed in
    // reverse, so the stream exists before the reader is given it and outlives it. The comma
    // expression in the constructor opens the stream before the reader is built on it.
    platform::DataInputStream stream;
    Reader reader;
    MemoryReader(Bytes bytes, bool bigEndian, std::optional<tessel::Logger> logger = std::nullopt)
        : stream(std::move(bytes)), reader((stream.open(), stream), bigEndian, std::move(logger)) {}
};

// Reads one value through a fresh reader, so that no call depends on the position another left
// behind. The count comes back through the reference and is overwritten by each call, so a check
// on it concerns the call just before.
template <typename T>
T readAs(const Bytes& bytes, bool bigEndian, std::int64_t& count) {
    MemoryReader m(bytes, bigEndian);
    T value{};
    count = m.reader.read(value);
    return value;
}

TEST(Reader, TypedReadsInBothByteOrders) {
    const Bytes b2 = {0x12, 0x34};
    const Bytes b4 = {0x12, 0x34, 0x56, 0x78};
    const Bytes b8 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    std::int64_t count = 0;

    EXPECT_EQ(readAs<std::uint8_t>({0xFE}, true, count), 0xFE);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(readAs<std::int8_t>({0xFE}, false, count), -2);
    EXPECT_EQ(readAs<std::uint16_t>(b2, true, count), 0x1234);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(readAs<std::uint16_t>(b2, false, count), 0x3412);
    EXPECT_EQ(readAs<std::int16_t>({0xFF, 0xFE}, true, count), -2);
    // The same two bytes give different negatives: FF FE is 0xFFFE, or -2, with the high byte
    // first, and 0xFEFF, or 65279 - 65536 = -257, with the low byte first.
    EXPECT_EQ(readAs<std::int16_t>({0xFF, 0xFE}, false, count), -257);
    EXPECT_EQ(readAs<std::uint32_t>(b4, true, count), 0x12345678u);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(readAs<std::uint32_t>(b4, false, count), 0x78563412u);
    EXPECT_EQ(readAs<std::int32_t>({0xFF, 0xFF, 0xFF, 0xFE}, true, count), -2);
    EXPECT_EQ(readAs<std::uint64_t>(b8, true, count), 0x0102030405060708ull);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(readAs<std::uint64_t>(b8, false, count), 0x0807060504030201ull);
    EXPECT_EQ(readAs<std::int64_t>({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}, true, count), -2);
    EXPECT_EQ(readAs<float>({0x3F, 0x80, 0x00, 0x00}, true, count), 1.0f);
    EXPECT_EQ(readAs<float>({0x00, 0x00, 0x80, 0x3F}, false, count), 1.0f);
    EXPECT_EQ(readAs<double>({0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18}, true, count), 3.141592653589793);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(readAs<double>({0x18, 0x2D, 0x44, 0x54, 0xFB, 0x21, 0x09, 0x40}, false, count), 3.141592653589793);
}

TEST(Reader, FloatReadsKeepTheBitPattern) {
    // A signalling NaN with a payload passes through unchanged.
    MemoryReader m({0x7F, 0xA0, 0x00, 0x01}, true);
    float value = 0;
    ASSERT_EQ(m.reader.read(value), 4);
    std::uint32_t bits;
    // The bits are compared because a NaN is unequal even to itself. The quiet bit, 0x00400000, is
    // clear in 0x7FA00001, and a conversion on the way could set it.
    std::memcpy(&bits, &value, 4);
    EXPECT_EQ(bits, 0x7FA00001u);
}

// readInt fills a 64-bit target from four bytes without extending the sign, so four FF bytes give
// 4294967295 and not -1.
TEST(Reader, IntReadsFourBytesZeroExtended) {
    MemoryReader little({0xFF, 0xFF, 0xFF, 0xFF}, false);
    std::int64_t value = 0;
    EXPECT_EQ(little.reader.readInt(value), 4);
    EXPECT_EQ(value, 4294967295);
    MemoryReader big({0x00, 0x00, 0x01, 0x00}, true);
    EXPECT_EQ(big.reader.readInt(), 256);
}

// Three bytes cannot fill a four-byte value. The count tells how many were there and the target
// keeps 77, but nothing is logged, because the stream did have bytes when the read began.
// shortRead is what shows the loss.
TEST(Reader, ShortValueLeavesTargetAndWarnsNot) {
    Captured log;
    MemoryReader m({1, 2, 3}, false, log.logger());
    std::uint32_t value = 77;
    EXPECT_EQ(m.reader.read(value), 3);
    EXPECT_EQ(value, 77u);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_TRUE(m.reader.shortRead());

    MemoryReader again({1, 2, 3}, false);
    // The form that returns its value has no old target to keep, so a short read gives 0; only
    // shortRead tells that from a stored zero.
    EXPECT_EQ(again.reader.readUInt32(), 0u);
}

// Every operation that warns on an exhausted stream, with its exact message.
TEST(Reader, WarningsOnEmptyStream) {
    // Each case pairs the full message with the call that must produce it. The number after the
    // function name is part of the expected text, so it is a fixed value and does not follow the
    // source lines of the reader.
    struct Case {
        const char* message;
        std::function<std::int64_t(Reader&)> call;
    };
    const std::vector<Case> cases = {
        {"read(uint8:):162 stream does not contain bytes to read", [](Reader& r) { std::uint8_t v = 9; auto c = r.read(v); EXPECT_EQ(v, 9); return c; }},
        {"read(int8:):185 stream does not contain bytes to read", [](Reader& r) { std::int8_t v = 9; return r.read(v); }},
        {"read(uint16:):208 stream does not contain bytes to read", [](Reader& r) { std::uint16_t v = 9; return r.read(v); }},
        {"read(int16:):232 stream does not contain bytes to read", [](Reader& r) { std::int16_t v = 9; return r.read(v); }},
        {"read(uint32:):255 stream does not contain bytes to read", [](Reader& r) { std::uint32_t v = 9; return r.read(v); }},
        {"read(int32:):279 stream does not contain bytes to read", [](Reader& r) { std::int32_t v = 9; return r.read(v); }},
        {"read(int:):302 stream does not contain bytes to read", [](Reader& r) { std::int64_t v = 9; auto c = r.readInt(v); EXPECT_EQ(v, 9); return c; }},
        {"read(uint64:):326 stream does not contain bytes to read", [](Reader& r) { std::uint64_t v = 9; return r.read(v); }},
        {"read(int64:):350 stream does not contain bytes to read", [](Reader& r) { std::int64_t v = 9; return r.read(v); }},
        {"read(float:):374 stream does not contain bytes to read", [](Reader& r) { float v = 9; return r.read(v); }},
        {"read(double:):400 stream does not contain bytes to read", [](Reader& r) { double v = 9; auto c = r.read(v); EXPECT_EQ(v, 9.0); return c; }},
        {"offset(length:):76 stream does not contain bytes to read", [](Reader& r) { return r.offset(4); }},
        {"read(string:length:):136 stream does not contain bytes to read", [](Reader& r) { std::string t = "keep"; auto c = r.read(t, 4); EXPECT_EQ(t, "keep"); return c; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Captured log;
        // Eight bytes are present, enough for the widest value, yet the stream reports none
        // available. A reader that went straight to read would return a positive count and fail
        // the check for 0.
        ScriptedStream stream({1, 2, 3, 4, 5, 6, 7, 8});
        stream.available = false;
        Reader reader(stream, true, log.logger(tessel::LogLevel::warning));
        EXPECT_EQ(c.call(reader), 0);
        ASSERT_EQ(log.entries.size(), 1u);
        const auto& e = log.entries[0];
        EXPECT_EQ(e.message, c.message);
        EXPECT_EQ(e.level, tessel::LogLevel::warning);
        EXPECT_EQ(e.source, "Tessel");
        EXPECT_EQ(e.file, "Tessel/Reader");
        // rfind with position 0 can match only at the start, so this is a prefix test. It ties the
        // separate function and line fields to the message, as in "read(uint8:):162 ".
        EXPECT_EQ(std::string(c.message).rfind(e.function + ":" + std::to_string(e.line) + " ", 0), 0u);
        EXPECT_TRUE(reader.shortRead());
    }
}

TEST(Reader, SilentWithoutLoggerOrAboveThreshold) {
    Captured log;
    ScriptedStream stream({});
    stream.available = false;
    // A threshold of error drops the warning that this read would otherwise log; the second reader
    // has no logger at all. The return value and the untouched target are the same either way.
    Reader quiet(stream, false, log.logger(tessel::LogLevel::error));
    double v = 1.5;
    EXPECT_EQ(quiet.read(v), 0);
    EXPECT_EQ(v, 1.5);
    Reader none(stream, false);
    EXPECT_EQ(none.read(v), 0);
    EXPECT_TRUE(log.entries.empty());
}

// The stream still reports bytes available, so the reader goes on to read and meets the failure.
// The -1 reaches the caller unchanged, which keeps an error distinct from the 0 of an exhausted
// stream.
TEST(Reader, StreamErrorCountPassesThrough) {
    ScriptedStream stream({}, /*failAtEnd=*/true);
    Reader reader(stream, false);
    std::uint16_t v = 5;
    EXPECT_EQ(reader.read(v), -1);
    EXPECT_EQ(v, 5);
}

TEST(Reader, OffsetSkipsUpToBufferSize) {
    Bytes bytes(2000);
    // The pattern repeats every 251 bytes, not every 256, so a skip that is wrong by a power of
    // two lands on a different value.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    Captured log;
    MemoryReader m(bytes, false, log.logger());
    // One byte over the limit is refused whole, not cut to 1024, and it logs the same message as
    // an empty stream although 2000 bytes are there.
    EXPECT_EQ(m.reader.offset(1025), 0);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "offset(length:):76 stream does not contain bytes to read");
    EXPECT_EQ(m.reader.readUInt8(), 0);  // nothing consumed
    EXPECT_EQ(m.reader.offset(1024), 1024);
    // One byte read and 1024 skipped leave the position at 1025, where the pattern holds 1025 - 4
    // * 251 = 21.
    EXPECT_EQ(m.reader.readUInt8(), 1025 % 251);
}

TEST(Reader, TextOfGivenLength) {
    struct Case {
        std::int64_t length;
        std::int64_t expectedCount;
    };
    // The stream holds 1100 bytes, so the refusal at 1025 comes from the limit of 1024 and not
    // from a lack of data. Length 0 succeeds and replaces the old text with an empty one, while
    // the refused length leaves the text alone.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{1024, 1024}, Case{1025, 0}}) {
        SCOPED_TRACE(c.length);
        MemoryReader m(Bytes(1100, 'x'), false);
        std::string text = "old";
        EXPECT_EQ(m.reader.read(text, c.length), c.expectedCount);
        if (c.length <= 1024) {
            EXPECT_EQ(text, std::string(static_cast<std::size_t>(c.length), 'x'));
        } else {
            EXPECT_EQ(text, "old");
            EXPECT_EQ(m.reader.readUInt8(), 'x');  // nothing consumed
        }
    }
}

TEST(Reader, TextKeepsNulBytes) {
    MemoryReader m({'A', 'B', 'C', 'D', 'E', 0, 0, 0}, false);
    const std::string text = m.reader.readString(8);
    // The explicit length 8 is needed: built from the literal alone, the expected string would end
    // at the first NUL and hold five characters.
    EXPECT_EQ(text, std::string("ABCDE\0\0\0", 8));
}

TEST(Reader, InvalidUtf8GivesEmptyTextWithCount) {
    // C3 opens a two-byte sequence, but 28 is no continuation byte. The four bytes count as read
    // and the target is emptied, so here a full count does not mean that there is text.
    MemoryReader fixed({'a', 0xC3, 0x28, 'b'}, false);
    std::string text = "x";
    EXPECT_EQ(fixed.reader.read(text, 4), 4);
    EXPECT_EQ(text, "");
    MemoryReader prefixed({0x00, 0x02, 0xED, 0xA0}, true);  // a UTF-16 surrogate in UTF-8
    EXPECT_EQ(prefixed.reader.read(text), 2);
    EXPECT_EQ(text, "");
    MemoryReader good({0x00, 0x03, 'a', 0xC3, 0xA9}, true);
    EXPECT_EQ(good.reader.readString(), "a\xC3\xA9");
}

TEST(Reader, PrefixedTextLengths) {
    struct Case {
        std::uint16_t length;
        std::int64_t expectedCount;
        bool printsWarning;
    };
    // An empty text returns 2, the size of its length prefix, whereas a text of 1 to 1024 bytes
    // returns its own length without the prefix. Above 1024 the result is -1 and the target is
    // emptied, unlike the fixed-length read, which keeps the old text.
    for (const Case c : {Case{0, 2, false}, Case{1, 1, false}, Case{1024, 1024, false}, Case{1025, -1, true}}) {
        SCOPED_TRACE(c.length);
        // The prefix is written high byte first to suit the big-endian reader below; 1025 becomes
        // 04 01.
        Bytes bytes = {static_cast<std::uint8_t>(c.length >> 8), static_cast<std::uint8_t>(c.length & 0xFF)};
        bytes.insert(bytes.end(), c.length, 'y');
        bytes.push_back(0x5A);  // the item after the text
        MemoryReader m(bytes, true);
        std::string text = "old";
        // This warning goes to the program's output, not to a logger, so it has to be captured
        // around the read. The expected wording is matched exactly, spelling included.
        testsupport::captureOutput();
        const auto count = m.reader.read(text);
        const std::string out = testsupport::capturedOutput();
        EXPECT_EQ(count, c.expectedCount);
        EXPECT_EQ(out, c.printsWarning ? "buffer to small ---> !!!!\n" : "");
        EXPECT_EQ(text, c.printsWarning ? "" : std::string(c.length, 'y'));
        // An overlong text is skipped whole, so the next item is read in step.
        EXPECT_EQ(m.reader.readUInt8(), 0x5A);
        EXPECT_FALSE(m.reader.shortRead());
    }
}

// Unlike the read with a given length, the prefixed read logs nothing on an exhausted stream, even
// with a logger set. Returning 0 also keeps it apart from an empty text, which returns 2.
TEST(Reader, PrefixedTextOnEmptyStreamIsSilent) {
    Captured log;
    ScriptedStream stream({});
    stream.available = false;
    Reader reader(stream, true, log.logger());
    std::string text = "keep";
    EXPECT_EQ(reader.read(text), 0);
    EXPECT_EQ(text, "keep");
    EXPECT_TRUE(log.entries.empty());
}

TEST(Reader, ByteBlocks) {
    MemoryReader m({1, 2, 3, 4, 5}, false);
    EXPECT_EQ(m.reader.readData(3), (Bytes{1, 2, 3}));
    Bytes rest;
    // Asking for ten bytes with two left gives a block of two, not one padded to ten, and marks
    // the read as short.
    EXPECT_EQ(m.reader.read(rest, 10), 2);
    EXPECT_EQ(rest, (Bytes{4, 5}));
    EXPECT_TRUE(m.reader.shortRead());
}

TEST(Reader, ArraysAndMatrices) {
    MemoryReader m({0, 1, 0, 2, 0, 3, 9}, true);
    EXPECT_TRUE(m.reader.readArray<std::uint16_t>(std::int64_t{0}).empty());
    // A negative count is treated like zero: an empty result, no bytes consumed and no short read,
    // as the three values read next confirm.
    EXPECT_TRUE(m.reader.readArray<std::uint16_t>(std::int64_t{-3}).empty());
    EXPECT_EQ(m.reader.readArray<std::uint16_t>(std::uint32_t{3}), (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_FALSE(m.reader.shortRead());
    EXPECT_EQ(m.reader.readUInt8(), 9);

    MemoryReader rows({0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40, 0, 0, 0x80, 0x40}, false);
    // The first argument is the row length and the second the number of rows, so (0, 2) gives two
    // empty rows and (2, 0) gives none. Neither consumes bytes, so the last call still finds all
    // four floats.
    EXPECT_EQ(rows.reader.readMatrix<float>(0, 2), (std::vector<std::vector<float>>{{}, {}}));
    EXPECT_TRUE(rows.reader.readMatrix<float>(2, 0).empty());
    EXPECT_EQ(rows.reader.readMatrix<float>(2, 2), (std::vector<std::vector<float>>{{1, 2}, {3, 4}}));
}

TEST(Reader, ZeroNonFiniteFloats) {
    const float inf = std::numeric_limits<float>::infinity();
    Bytes bytes;
    for (float f : {1.0f, inf, std::nanf("")}) {
        std::uint8_t b[4];
        // Copies the bytes in the machine's own order, while the readers below expect
        // little-endian, so the test needs a little-endian host.
        std::memcpy(b, &f, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    MemoryReader zeroed(bytes, false);
    // With the flag set, infinity and NaN become 0 in their places, so the array keeps its length
    // and later elements keep their index.
    EXPECT_EQ(zeroed.reader.readArray<float>(std::int64_t{3}, true), (std::vector<float>{1, 0, 0}));
    MemoryReader kept(bytes, false);
    // Checked element by element, because a NaN would make a comparison of whole vectors fail.
    const auto values = kept.reader.readArray<float>(std::int64_t{3}, false);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[1], inf);
    EXPECT_TRUE(std::isnan(values[2]));
}

TEST(Reader, TruncatedArraysReportShortReadAndNeverPad) {
    Captured log;
    MemoryReader m({0, 1, 0, 2, 7}, true, log.logger());
    // Five elements need ten bytes and five are there: two whole elements come back, and the odd
    // byte 7 does not become a third.
    const auto values = m.reader.readArray<std::uint16_t>(std::int64_t{5});
    EXPECT_EQ(values, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_TRUE(m.reader.shortRead());

    // A count that the bytes present cannot hold is not allocated.
    MemoryReader huge({1, 2, 3, 4}, false);
    // 2^40 doubles would take 8 TiB, so a count taken from damaged input must be held against the
    // data before memory is reserved.
    EXPECT_EQ(huge.reader.readArray<double>(std::int64_t{1} << 40).size(), 0u);
    EXPECT_TRUE(huge.reader.shortRead());
    MemoryReader rows({1, 2, 3, 4}, false);
    // One row does fit in the four bytes; the check allows for that row being kept or dropped and
    // only rules out more.
    EXPECT_TRUE(rows.reader.readMatrix<float>(1, std::int64_t{1} << 40).size() <= 1u);
    EXPECT_TRUE(rows.reader.shortRead());
    MemoryReader emptyRows({1}, false);
    // Rows of length zero use up no input, so running out of bytes would never end such a loop.
    // The row count itself has to be limited.
    EXPECT_TRUE(emptyRows.reader.readMatrix<float>(0, std::int64_t{1} << 40).empty());
    EXPECT_TRUE(emptyRows.reader.shortRead());
}

TEST(Reader, ExistingStreamStaysOpen) {
    ScriptedStream stream({1});
    { Reader reader(stream, false); }
    EXPECT_FALSE(stream.closed);
}

// Counts the entries of /proc/self/fd, among them "." and ".." and the descriptor that opendir
// itself uses. These are the same on each call, so only the difference between two counts has
// meaning.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

TEST(Reader, FromFile) {
    // No path gives a null pointer, whereas a path that cannot be opened throws, so callers have
    // to handle both.
    EXPECT_EQ(Reader::fromFile(std::nullopt, true), nullptr);
    testsupport::TempDir dir;
    EXPECT_THROW(Reader::fromFile(dir / "missing.bin", true), tessel::StreamError);

    testsupport::writeFile(dir / "two.bin", Bytes{0x12, 0x34});
    const int before = openDescriptors();
    {
        auto reader = Reader::fromFile(dir / "two.bin", true);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(openDescriptors(), before + 1);
        EXPECT_EQ(reader->readUInt16(), 0x1234);
        // A file stream learns of its end only when a read meets it.
        EXPECT_TRUE(reader->hasBytesAvailable());
        std::uint16_t tag = 0;
        // This read meets the end and returns 0; only afterwards does hasBytesAvailable turn
        // false. A loop that tests only hasBytesAvailable therefore makes one extra read that
        // yields nothing.
        EXPECT_EQ(reader->read(tag), 0);
        EXPECT_FALSE(reader->hasBytesAvailable());
    }
    // A reader made from a path owns its file and closes it when destroyed, unlike one built on a
    // caller's stream.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(Reader, ByteBlockAtTheEndOfAFileMeetsTheEnd) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "two.bin", Bytes{0x12, 0x34});
    Captured log;
    auto reader = Reader::fromFile(dir / "two.bin", false, log.logger());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->readUInt16(), 0x3412);
    Bytes block{9};
    // The old content is cleared even though nothing was read, whereas a value read in the same
    // situation leaves its target alone.
    EXPECT_EQ(reader->read(block, 4), 0);
    EXPECT_TRUE(block.empty());
    // The stream now knows its end, so the next read warns as on any exhausted stream.
    EXPECT_FALSE(reader->hasBytesAvailable());
    std::uint8_t value = 7;
    EXPECT_EQ(reader->read(value), 0);
    EXPECT_EQ(value, 7);
    // Exactly one entry: the block read that met the end logged nothing, and the warning belongs
    // to the single-byte read after it.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].message, "read(uint8:):162 stream does not contain bytes to read");
}

}  // namespace
