#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "Tessel/OneShotStep.h"
#include "app/analysis/Fly2ImportError.h"

namespace tessel {
class StreamReader;
}

// Reading a SIMION Fly2 data recording into a simulation.
//
// The recording is ASCII text with line-feed line ends (see Fly2Lines.h for the
// lines and their numbers). Double quotes and carriage returns are removed from
// every line before it is read; a carriage return that ends a line of its own
// (a recording with CR line ends) fails the reading instead. The header
// runs up to the first line that contains "Number of Ions to Fly"; the last
// " = "-separated piece of that line is the announced ion count. Every later line
// is a record: its comma-separated fields that read in full as numbers are its
// numbers (other fields are dropped and later numbers move up), and the first 14
// numbers are read by position.
namespace corvelian {

class Simulation;

// One record of the recording, read by position from the numbers of a line.
struct Fly2Record {
    std::int64_t id = 0;              // 1st number, truncated toward zero
    std::int64_t event = 0;           // 2nd number, truncated toward zero
    float time = 0;                   // 3rd, µs
    float mass = 0;                   // 4th, u (the 5th number is not read)
    std::array<float, 3> position{};  // 6th to 8th, mm
    float azimuth = 0;                // 9th, degrees
    float elevation = 0;              // 10th, degrees
    std::array<float, 3> velocity{};  // 11th to 13th
    float energy = 0;                 // 14th, the kinetic energy in eV
};

// The event codes of the records.
namespace fly2Event {
inline constexpr std::int64_t launch = 1;
inline constexpr std::int64_t hitElectrode = 4;
inline constexpr std::int64_t exceededTimeLimit = 16;
inline constexpr std::int64_t killedByExternalProgram = 32;
inline constexpr std::int64_t endOfFlight = 256;
inline constexpr std::int64_t turningPoint = 512;
inline constexpr std::int64_t xPlaneCrossing = 1024;
inline constexpr std::int64_t yPlaneCrossing = 2048;
inline constexpr std::int64_t zPlaneCrossing = 4096;
}  // namespace fly2Event

// A field's number: the field must read in full as a C-locale floating-point
// literal (decimal or hexadecimal with "0x", an optional "+" or "-" sign, an
// optional exponent, "inf", "infinity", "nan" and "nan(...)" in any case), and
// must not begin with a blank, tab, line break or NUL. Literals beyond the range
// of Float read as infinity or zero. Anything else gives none.
std::optional<float> parseFly2Number(std::string_view field);

// The record of one line; none when the line holds no number at all (a row of
// column titles, an empty line). Throws Fly2ImportError::malformedRecord (with
// lineNumber) for a line with 1 to 13 numbers, or whose first two numbers are not
// finite or beyond the 64-bit integers; negativeIonNumber for an otherwise usable
// record whose ion number is below 0, ionNumberTooLarge for one above 4294967295.
std::optional<Fly2Record> parseFly2Record(std::string_view line, std::int64_t lineNumber = 0);

// Consumes the reader's lines up to and including the first that contains
// "Number of Ions to Fly" and returns its count; none when the lines run out
// first or the count is no decimal integer.
std::optional<std::int64_t> readFly2IonCount(tessel::StreamReader& reader);

// Receives progress values (ions read / announced ions) on the reading thread.
using Fly2Progress = std::function<void(double)>;

// Reads the recording at path into a simulation that nobody else sees yet: its
// ions (replacing any it had), and from the records its mass and launch
// position (first launch), the normal launch and sensor directions and sensor
// position, the plane positions and the turning flag. Sends progress 0 after the
// header and then before every 50th launched ion.
//
// Throws Fly2ImportError: fileAccessError when the file cannot be opened and
// notRegularFile when the path names no regular file (the simulation is
// untouched either way), missingIonCount, invalidIonCount or negativeIonCount
// when the header announces no usable count, unsuportedEvent, wrongIonID (also for an event before the
// first launch), malformedRecord, negativeIonNumber, ionNumberTooLarge, undecodableLine, lineTooLong,
// carriageReturnLineEnds or readError for the line at fault, wrongColumns when
// a row of titles names other columns than the ones read (also a row of the
// read titles with one misspelt), noIons when no ion was launched, and
// changedWhileRead, whatever the reading met, when the file's size or time of
// last change is no longer the one it had when it was opened (another program
// cut it short or wrote on it), or removedWhileRead when the path names no
// file any more (it was deleted or moved away). After a failing record, what was read before it
// stays in the simulation.
//
// The lines after the count line are read in pieces on all cores and joined in
// order; the ions, the simulation's fields, the progress and the errors are
// those of importFly2Sequentially, whatever the pieces.
struct Fly2Pieces {
    std::size_t size = std::size_t{1} << 20;  // bytes of the recording per piece
    unsigned threads = 0;                      // 0: one per core
    // When given: the share of the recording's records read so far (0 to 1),
    // on the reading thread after each piece, for a progress that does not
    // rely on the announced count.
    std::function<void(double)> consumed = {};
};
void importFly2(Simulation& simulation, const std::filesystem::path& path, const Fly2Progress& progress = {},
                const Fly2Pieces& pieces = {});

// The same, read front to back on the calling thread.
void importFly2Sequentially(Simulation& simulation, const std::filesystem::path& path,
                            const Fly2Progress& progress = {});

// For tests: while it lives, the next recording imported calls `step` once with
// its path, after the header is read and the file's size taken and before the
// records are read: the moment another program writing the file may cut it
// short or add to it.
class ScopedBeforeFly2Read : public tessel::OneShotStep<const std::filesystem::path&>::Scoped {
public:
    explicit ScopedBeforeFly2Read(std::function<void(const std::filesystem::path&)> step);
};

}  // namespace corvelian
