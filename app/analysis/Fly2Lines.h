#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/analysis/Fly2ImportError.h"

namespace tessel {
class StreamReader;
}

// The lines of a Fly2 recording with their numbers, and what makes a line
// unreadable as a line before anything looks at what it holds. Whatever cuts a
// recording into lines (this reader front to back, or pieces read side by side)
// numbers them by the rule below and fails with the errors made here, so that
// every way of reading names the same line.
//
// Numbering: every line feed ends a line; the first line is line 1; bytes after
// the last line feed are one more line, and a file that ends in a line feed has
// no empty line after it. An empty line is a line. A line longer than
// fly2MaximumLineLength fails as such before its text is looked at; then a line
// that is not ASCII fails.
namespace corvelian {

// No line of a recording is longer (SIMION's are a few hundred characters); a
// longer one ends the reading, so a file without line feeds is never held whole.
inline constexpr std::size_t fly2MaximumLineLength = 65536;

// Whether a line (without its line feed) holds a carriage return that ends a
// line of its own: one followed by anything but further carriage returns. The
// carriage returns at its end are those of CR LF line ends.
bool hasLoneCarriageReturn(std::string_view line);

// The error of a line longer than fly2MaximumLineLength, given its start: a
// recording whose lines end in carriage returns alone reads as one long line,
// and is told so.
Fly2ImportError overlongLineError(std::string_view start, std::int64_t lineNumber);

// Reads a recording's lines in order. Throws Fly2ImportError: notRegularFile or
// fileAccessError when opening; undecodableLine (a line that is not ASCII),
// lineTooLong or carriageReturnLineEnds (an overlong line), readError from next().
class Fly2Lines {
public:
    explicit Fly2Lines(const std::filesystem::path& path);
    ~Fly2Lines();
    Fly2Lines(const Fly2Lines&) = delete;
    Fly2Lines& operator=(const Fly2Lines&) = delete;

    // The next line without its line feed, or none at the end of the file. The
    // view stays valid until the next call.
    std::optional<std::string_view> next();
    // The number of the line next() gave last; 0 before the first.
    std::int64_t number() const { return number_; }
    // Where in the file the line after the one next() gave last begins.
    std::uint64_t offset() const { return offset_; }

    // Throws carriageReturnLineEnds for the current line when it holds a lone
    // carriage return. The lines a reading interprets are checked; the header
    // lines before the count line are ignored, whatever they hold.
    void requireLineFeedEnds(std::string_view line) const;

private:
    std::unique_ptr<tessel::StreamReader> reader_;
    std::int64_t number_ = 0;
    std::uint64_t offset_ = 0;
};

// Why the lines of a piece (below) ended before the piece did.
struct Fly2LineStop {
    enum class Why {
        undecodable,             // a line that is not ASCII
        tooLong,                 // a line longer than fly2MaximumLineLength
        carriageReturnLineEnds,  // a line with a lone carriage return, or an overlong one whose start has one
        readError,               // the file could not be read on
    };
    Why why = Why::readError;
    // The line at fault among the piece's lines, from 0; for a read error the
    // line being read.
    std::int64_t index = 0;
};

// The error of a stop, given the number of the piece's first line: the error
// that reading the file front to back gives on that line.
Fly2ImportError fly2LineError(const Fly2LineStop& stop, std::int64_t firstLine);

// What reading a piece's lines came to.
struct Fly2PieceLines {
    std::int64_t count = 0;  // the lines given, and the line of the stop if there is one
    std::optional<Fly2LineStop> stop;
    // Where the line that `line` declined begins in the file: that line and the
    // piece's later ones were not given.
    std::optional<std::uint64_t> rest;
};

// A piece of a recording read on its own, for reading pieces side by side. The
// lines read begin at `origin` (a line's start); a line belongs to the piece in
// which its first byte lies, so that pieces [begin, end) that cut the file at
// any bytes after origin hold every line once. Calls line(index, text) for the
// piece's lines in order (index from 0, text without its line feed), reading
// the descriptor (a regular file) from `begin` less one byte to the end of the
// piece's last line into `buffer`. Stops on the first line that Fly2Lines would
// fail on, or that holds a lone carriage return (checked on lines that are not
// empty), and before the first line for which line() returns false (`rest`).
Fly2PieceLines readFly2Piece(int descriptor, std::uint64_t origin, std::uint64_t begin, std::uint64_t end,
                             std::string& buffer, const std::function<bool(std::int64_t, std::string_view)>& line);

}  // namespace corvelian
