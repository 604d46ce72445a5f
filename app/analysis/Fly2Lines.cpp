/*
 * Cuts a recording into numbered lines in two ways and turns unreadable lines into errors.
 * Fly2Lines streams the file front to back and throws; readFly2Piece reads one byte range through
 * a descriptor and returns a stop, which fly2LineError turns into an error once the number of the
 * piece's first line is known. Both share the length limit and the carriage return test, so a
 * change to one way must be matched in the other.
 */
#include "app/analysis/Fly2Lines.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "Tessel/StreamReader.h"
#include "platform/RegularFile.h"
#include "platform/Utf8.h"

namespace corvelian {

namespace {
constexpr std::int64_t kChunkSize = 4096;
}

// Carriage returns at the end are skipped first: "a\r\r" passes, while "a\rb\r" is cut to "a\rb"
// and fails. An empty line, or one of carriage returns alone, leaves end at 0 and passes.
bool hasLoneCarriageReturn(std::string_view line) {
    std::size_t end = line.size();
    while (end > 0 && line[end - 1] == '\r')
        --end;
    return end > 0 && std::memchr(line.data(), '\r', end) != nullptr;
}

Fly2ImportError overlongLineError(std::string_view start, std::int64_t lineNumber) {
    if (hasLoneCarriageReturn(start)) return Fly2ImportError::carriageReturnLineEnds(lineNumber);
    return Fly2ImportError::lineTooLong(lineNumber, fly2MaximumLineLength);
}

Fly2Lines::Fly2Lines(const std::filesystem::path& path) {
    // A pipe or a device is refused before the reader would open it; one put in
    // the file's place after this look is refused by the reader's own.
    if (platform::fileKind(path) == platform::FileKind::other) throw Fly2ImportError::notRegularFile();
    reader_ = tessel::StreamReader::open(path, "\n", tessel::TextEncoding::ascii, kChunkSize, fly2MaximumLineLength);
    if (!reader_) throw Fly2ImportError::fileAccessError();
}

// Defined here because the header only declares StreamReader, and unique_ptr needs the complete
// type to delete it.
Fly2Lines::~Fly2Lines() = default;

std::optional<std::string_view> Fly2Lines::next() {
    auto line = reader_->nextLineView();
    if (!line) {
        // number_ still counts the lines given so far. After five lines, a bad sixth is reported
        // as 6, but a read error as 5, the last line read in full.
        switch (reader_->lastStop()) {
            case tessel::StreamReader::Stop::decodingError:
                throw Fly2ImportError::undecodableLine(number_ + 1);
            case tessel::StreamReader::Stop::readError:
                throw Fly2ImportError::readError(number_);
            case tessel::StreamReader::Stop::recordTooLong:
                throw overlongLineError(reader_->overlongRecordStart(), number_ + 1);
            default:
                return std::nullopt;
        }
    }
    ++number_;
    // The 1 stands for the line feed, which the view leaves out.
    offset_ += line->size() + 1;
    return line;
}

Fly2ImportError fly2LineError(const Fly2LineStop& stop, std::int64_t firstLine) {
    const std::int64_t number = firstLine + stop.index;
    switch (stop.why) {
        case Fly2LineStop::Why::undecodable:
            return Fly2ImportError::undecodableLine(number);
        case Fly2LineStop::Why::tooLong:
            return Fly2ImportError::lineTooLong(number, fly2MaximumLineLength);
        case Fly2LineStop::Why::carriageReturnLineEnds:
            return Fly2ImportError::carriageReturnLineEnds(number);
        case Fly2LineStop::Why::readError:
            break;
    }
    // As front to back: the number of the last line read in full.
    return Fly2ImportError::readError(number - 1);
}

namespace {

// Appends up to `length` bytes of the file from `at` to buffer; fewer at its
// end. False on a read error.
bool appendBytes(int descriptor, std::uint64_t at, std::size_t length, std::string& buffer) {
    // The buffer grows by the full length first and is cut back to what arrived. pread may return
    // less than asked, hence the loop, and it leaves the descriptor's position alone, so pieces
    // can share one descriptor.
    const std::size_t start = buffer.size();
    buffer.resize(start + length);
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n = ::pread(descriptor, buffer.data() + start + got, length - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            buffer.resize(start + got);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    buffer.resize(start + got);
    return true;
}

}  // namespace

Fly2PieceLines readFly2Piece(int descriptor, std::uint64_t origin, std::uint64_t begin, std::uint64_t end,
                             std::string& buffer, const std::function<bool(std::int64_t, std::string_view)>& line) {
    Fly2PieceLines result;
    const auto stop = [&](Fly2LineStop::Why why) {
        // count is the number of lines already given, which is also the index from 0 of the line
        // now failing.
        result.stop = Fly2LineStop{why, result.count};
        return result;
    };
    // One byte before the piece tells whether a line begins at its first byte.
    const std::uint64_t base = begin > origin ? begin - 1 : begin;
    buffer.clear();
    if (end <= begin) return result;
    if (!appendBytes(descriptor, base, static_cast<std::size_t>(end - base), buffer)) return stop(Fly2LineStop::Why::readError);
    const std::size_t owned = static_cast<std::size_t>(end - base);  // lines beginning before this are the piece's
    std::size_t at = 0;
    // The piece may begin inside a line that belongs to an earlier one, so reading starts after
    // the first line feed. For "ab\ncd\n" with origin 0, a piece from byte 3 loads byte 2, finds
    // the line feed there and keeps "cd"; a piece from byte 4 skips it.
    if (begin > origin) {
        const std::size_t lineFeed = std::string_view(buffer).substr(0, owned).find('\n');
        if (lineFeed == std::string_view::npos) return result;
        at = lineFeed + 1;
    }
    constexpr std::size_t kMore = 65536;
    // A line that begins before the piece's end is read whole, even past that end. The second
    // condition covers a file that ended early.
    while (at < owned && at < buffer.size()) {
        std::size_t searchFrom = at;
        std::size_t lineEnd = 0;
        for (;;) {
            lineEnd = buffer.find('\n', searchFrom);
            if (lineEnd != std::string::npos) break;
            // Stops the buffer from growing without bound; lineEnd stays npos, and the length
            // check below reports the line.
            if (buffer.size() - at > fly2MaximumLineLength) break;
            const std::size_t had = buffer.size();
            if (!appendBytes(descriptor, base + had, kMore, buffer)) return stop(Fly2LineStop::Why::readError);
            if (buffer.size() == had) {
                lineEnd = had;  // the last line, without a line feed
                break;
            }
            searchFrom = had;
        }
        // The view is taken only after the loop, since appending can move the buffer. For the same
        // reason line() must not keep the text it is given.
        const std::string_view text =
            std::string_view(buffer).substr(at, lineEnd == std::string::npos ? std::string::npos : lineEnd - at);
        if (text.size() > fly2MaximumLineLength) {
            return stop(hasLoneCarriageReturn(text.substr(0, fly2MaximumLineLength))
                            ? Fly2LineStop::Why::carriageReturnLineEnds
                            : Fly2LineStop::Why::tooLong);
        }
        // Length, then ASCII, then carriage returns: a line with several faults gets the same
        // error as when read front to back.
        if (!platform::isAscii(text)) return stop(Fly2LineStop::Why::undecodable);
        if (hasLoneCarriageReturn(text)) return stop(Fly2LineStop::Why::carriageReturnLineEnds);
        if (!line(result.count, text)) {
            // base + at turns the buffer position into a file offset: with base 99 and at 21, the
            // declined line begins at byte 120. It is not counted.
            result.rest = base + at;
            return result;
        }
        ++result.count;
        at = lineEnd + 1;
    }
    return result;
}

// The error takes its number from number_, so pass the line next() gave last, before calling
// next() again.
void Fly2Lines::requireLineFeedEnds(std::string_view line) const {
    if (hasLoneCarriageReturn(line)) throw Fly2ImportError::carriageReturnLineEnds(number_);
}

}  // namespace corvelian
