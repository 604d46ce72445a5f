#pragma once

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/model/MeasuredData.h"
#include "app/model/Project.h"
#include "app/common/AppError.h"

namespace tessel {
class Reader;
}

// Import of the project files of Quorset, the maker's other spectrometer
// program: a big-endian stream of items, each a 16-bit tag and its value, with
// sub-records for simulations, data containers and line parameters.
namespace corvelian {

// Damaged Quorset data: an item cut off by the end of the data, a count that
// cannot be read, or ion columns that do not cover the record's ions. The
// import stops at the first one.
class QuorsetDataError final : public DescribedError {
public:
    enum class Kind {
        incompleteTag,   // the data end (or fail) inside a tag
        incompleteItem,  // the data end (or fail) inside an item's value
        invalidCount,    // a negative count where rows or positions are counted
        invalidValue,    // a value that has no meaning in its place
        incompleteIons,  // an ion column missing or shorter than the ion count
        emptyData,       // no byte at all: the import menu makes no project of it
        nothingTaken,    // only items the import drops: the import menu makes no project of them
    };

    QuorsetDataError(Kind kind, std::uint16_t tag, QString detail = {});

    Kind kind() const { return kind_; }
    // The tag of the item (or ion column) at fault; for incompleteTag, the item
    // before; 0 for emptyData and nothingTaken.
    std::uint16_t tag() const { return tag_; }

    QString description() const override;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Kind kind_;
    std::uint16_t tag_;
    QString detail_;
    std::string what_;
};

// Fills project from the Quorset file at location (big-endian stream, read to
// its end). Each simulation is analysed (hits, zero-energy time of flight,
// launch speeds) against the project's ion sensor and target right after the
// item that adds it; no later item can change that outcome.
//
// Throws AppError::failedToOpenFile without a location, tessel::StreamError when
// the file cannot be opened, AppError::unknownDataItem at a tag it does not
// know, and QuorsetDataError for damaged data. The project keeps what was read
// before a throw; callers drop it (see importQuorsetProject).
//
// Data without a byte, or with only items that are read and dropped, leave the
// project as it was; the result says so.
enum class QuorsetImportOutcome {
    empty,         // the data have no byte
    nothingTaken,  // every item was one the import drops
    taken,         // at least one item gave the project a value or a later item its count
};
QuorsetImportOutcome importQuorsetData(Project& project, const std::optional<std::filesystem::path>& location);

// The simulations a project may hold after an import; a simulation record beyond
// them throws QuorsetDataError (invalidCount, tag 200). No project comes near it.
inline constexpr std::size_t kMostQuorsetSimulations = 1024;
// The entries of each list of lab lines (line data, line sigmas, line
// parameters) after an import; one beyond them throws QuorsetDataError
// (invalidCount, its tag).
inline constexpr std::size_t kMostQuorsetLabLines = 1024;
// The rows without values (matrices of no positions) that the project's tables
// and lab lines may keep, all together, after each item; an item beyond them
// throws QuorsetDataError (invalidCount, its tag). Such rows cost the data no
// bytes, but the project and the writing of its document far more than the
// rows' bytes in it. One full table of them fits.
inline constexpr std::int64_t kMostQuorsetEmptyRows = 65536;

// What the import menu does: a new project named "Untitled" filled from the
// file, with the preferences. On any error nothing is returned: the partly
// filled project is dropped and the error passed on. A file that gives the
// project nothing (empty, or only items that are dropped) is refused with
// QuorsetDataError (emptyData or nothingTaken) rather than opened as a blank
// document that looks like a failed import.
std::unique_ptr<Project> importQuorsetProject(const std::filesystem::path& location, PreferenceManager& preferences);

// The sub-record readers. Each returns its record and the tag that ended it (0
// when the data ended first). They throw QuorsetDataError for a value cut off
// by the end of the data.
std::pair<DataContainer, std::uint16_t> readDataContainerRecord(tessel::Reader& reader);
std::pair<LineParameter, std::uint16_t> readLineParameterRecord(tessel::Reader& reader);
// Defined with the simulation record (QuorsetSimulationRecord.h).
std::pair<std::shared_ptr<Simulation>, std::uint16_t> readSimulationRecord(tessel::Reader& reader);

// One launch position for each index i of [begin, end): a new id, posID ids[i]
// and position values[i]. The index range must lie within both lists.
std::vector<LaunchPosition> makeLaunchPositions(std::int64_t begin, std::int64_t end,
                                                const std::vector<std::int64_t>& ids,
                                                const std::vector<double>& values);

// The instant (UTC) of a Julian date: days since noon UTC of the Julian epoch.
// Nothing for a value that is not finite, whose day lies outside the calendar, or
// whose instant lies beyond what a project document keeps.
std::optional<QDateTime> fromJulianDay(double julianDate);

}  // namespace corvelian
