#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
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

    // Throws carriageReturnLineEnds for the current line when it holds a lone
    // carriage return. The lines a reading interprets are checked; the header
    // lines before the count line are ignored, whatever they hold.
    void requireLineFeedEnds(std::string_view line) const;

private:
    std::unique_ptr<tessel::StreamReader> reader_;
    std::int64_t number_ = 0;
};

}  // namespace corvelian
