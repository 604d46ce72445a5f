#pragma once

#include "Tessel/Logger.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessel {

// Why a LeCroy trace could not be read. Errors compare by their case alone;
// what() says what was wrong with the file.
class LecroyError : public std::runtime_error {
public:
    enum class Case { fileAccessFailed, headerError, incompleteFile };

    LecroyError(Case kind, const std::string& text) : std::runtime_error(text), case_(kind) {}
    Case kind() const { return case_; }

    friend bool operator==(const LecroyError& a, const LecroyError& b) { return a.case_ == b.case_; }
    friend bool operator==(const LecroyError& a, Case kind) { return a.case_ == kind; }

private:
    Case case_;
};

// The input coupling of the channel that recorded a trace.
enum class VerticalCoupling { dc50Ohms, dc1MOhm, ac1MOhm, ground };

// The WAVEDESC block of a trace as read, field by field, in the file's byte
// order. The four-byte integers ("long" in LeCroy's template) hold the
// unsigned 32-bit value; the 16-bit ones are unsigned; texts keep every byte
// of their field, padding included.
struct WaveDescriptor {
    std::string descriptorName;
    std::string templateName;
    std::uint16_t commType = 0;   // 0: 8-bit samples, 1: 16-bit samples, else 32-bit floats
    std::uint16_t commOrder = 0;  // 0: big-endian (HIFIRST), 1: little-endian (LOFIRST)
    // Block lengths in bytes; the samples follow the descriptor, the user
    // text and the three time arrays.
    std::int64_t waveDescriptor = 0;
    std::int64_t userText = 0;
    std::int64_t resDesc1 = 0;
    std::int64_t trigtimeArray = 0;
    std::int64_t risTimeArray = 0;
    std::int64_t resArray1 = 0;
    std::int64_t waveArray1 = 0;
    std::int64_t waveArray2 = 0;
    std::string instrumentName;
    std::int64_t instrumentNumber = 0;
    std::string traceLabel;
    std::int64_t waveArrayCount = 0;
    std::int64_t pntsPerScreen = 0;
    std::int64_t firstValidPnt = 0;
    std::int64_t lastValidPnt = 0;
    std::int64_t firstPoint = 0;
    std::int64_t sparsingFactor = 0;
    std::int64_t segmentIndex = 0;
    std::int64_t subarrayCount = 0;
    std::int64_t sweepsPerAcq = 0;
    std::uint16_t pointsPerPair = 0;
    std::uint16_t pairOffset = 0;
    float verticalGain = 0;
    float verticalOffset = 0;
    float maxValue = 0;
    float minValue = 0;
    std::uint16_t nominalBits = 0;
    std::uint16_t nomSubarrayCount = 0;
    float horizInterval = 0;  // seconds between samples
    double horizOffset = 0;   // time of the first sample after the trigger, seconds
    double pixelOffset = 0;
    std::string vertunit;
    std::string horunit;
    float horizUncertainty = 0;
    // TRIGGER_TIME, as the instrument's clock gave it (UTC).
    double triggerSeconds = 0;
    std::uint8_t triggerMinutes = 0;
    std::uint8_t triggerHours = 0;
    std::uint8_t triggerDays = 0;
    std::uint8_t triggerMonths = 0;
    std::uint16_t triggerYear = 0;
    float acqDuration = 0;
    std::uint16_t recordType = 0;
    std::uint16_t processingDone = 0;
    std::uint16_t risSweeps = 0;
    std::uint16_t timebase = 0;
    std::uint16_t vertCoupling = 0;
    float probeAtt = 0;
    std::uint16_t fixedVertGain = 0;
    std::uint16_t bandwidthLimit = 0;
    float verticalVernier = 0;
    float acqVertOffset = 0;
    std::uint16_t waveSource = 0;
};

// Where a field of the WAVEDESC block lies: its name in LeCroy's template
// (with the piece's name for the parts of TRIGGER_TIME), its offset from the
// start of the block and its width in bytes.
struct DescriptorField {
    std::string_view name;
    std::string_view part;
    int offset;
    int size;
};

inline constexpr int kWaveDescriptorLength = 346;

// Calls visit(DescriptorField, member) for every field of the block in the
// order of the template. The stretches the template reserves (RES_ARRAY2,
// RES_ARRAY3, RESERVED1, RESERVED2, the trigger time's last word, RESERVED5)
// are no fields: they are the gaps between the offsets.
template <class Descriptor, class Visit>
void forEachDescriptorField(Descriptor& d, Visit&& visit) {
    visit(DescriptorField{"DESCRIPTOR_NAME", {}, 0, 16}, d.descriptorName);
    visit(DescriptorField{"TEMPLATE_NAME", {}, 16, 16}, d.templateName);
    visit(DescriptorField{"COMM_TYPE", {}, 32, 2}, d.commType);
    visit(DescriptorField{"COMM_ORDER", {}, 34, 2}, d.commOrder);
    visit(DescriptorField{"WAVE_DESCRIPTOR", {}, 36, 4}, d.waveDescriptor);
    visit(DescriptorField{"USER_TEXT", {}, 40, 4}, d.userText);
    visit(DescriptorField{"RES_DESC1", {}, 44, 4}, d.resDesc1);
    visit(DescriptorField{"TRIGTIME_ARRAY", {}, 48, 4}, d.trigtimeArray);
    visit(DescriptorField{"RIS_TIME_ARRAY", {}, 52, 4}, d.risTimeArray);
    visit(DescriptorField{"RES_ARRAY1", {}, 56, 4}, d.resArray1);
    visit(DescriptorField{"WAVE_ARRAY_1", {}, 60, 4}, d.waveArray1);
    visit(DescriptorField{"WAVE_ARRAY_2", {}, 64, 4}, d.waveArray2);
    visit(DescriptorField{"INSTRUMENT_NAME", {}, 76, 16}, d.instrumentName);
    visit(DescriptorField{"INSTRUMENT_NUMBER", {}, 92, 4}, d.instrumentNumber);
    visit(DescriptorField{"TRACE_LABEL", {}, 96, 16}, d.traceLabel);
    visit(DescriptorField{"WAVE_ARRAY_COUNT", {}, 116, 4}, d.waveArrayCount);
    visit(DescriptorField{"PNTS_PER_SCREEN", {}, 120, 4}, d.pntsPerScreen);
    visit(DescriptorField{"FIRST_VALID_PNT", {}, 124, 4}, d.firstValidPnt);
    visit(DescriptorField{"LAST_VALID_PNT", {}, 128, 4}, d.lastValidPnt);
    visit(DescriptorField{"FIRST_POINT", {}, 132, 4}, d.firstPoint);
    visit(DescriptorField{"SPARSING_FACTOR", {}, 136, 4}, d.sparsingFactor);
    visit(DescriptorField{"SEGMENT_INDEX", {}, 140, 4}, d.segmentIndex);
    visit(DescriptorField{"SUBARRAY_COUNT", {}, 144, 4}, d.subarrayCount);
    visit(DescriptorField{"SWEEPS_PER_ACQ", {}, 148, 4}, d.sweepsPerAcq);
    visit(DescriptorField{"POINTS_PER_PAIR", {}, 152, 2}, d.pointsPerPair);
    visit(DescriptorField{"PAIR_OFFSET", {}, 154, 2}, d.pairOffset);
    visit(DescriptorField{"VERTICAL_GAIN", {}, 156, 4}, d.verticalGain);
    visit(DescriptorField{"VERTICAL_OFFSET", {}, 160, 4}, d.verticalOffset);
    visit(DescriptorField{"MAX_VALUE", {}, 164, 4}, d.maxValue);
    visit(DescriptorField{"MIN_VALUE", {}, 168, 4}, d.minValue);
    visit(DescriptorField{"NOMINAL_BITS", {}, 172, 2}, d.nominalBits);
    visit(DescriptorField{"NOM_SUBARRAY_COUNT", {}, 174, 2}, d.nomSubarrayCount);
    visit(DescriptorField{"HORIZ_INTERVAL", {}, 176, 4}, d.horizInterval);
    visit(DescriptorField{"HORIZ_OFFSET", {}, 180, 8}, d.horizOffset);
    visit(DescriptorField{"PIXEL_OFFSET", {}, 188, 8}, d.pixelOffset);
    visit(DescriptorField{"VERTUNIT", {}, 196, 48}, d.vertunit);
    visit(DescriptorField{"HORUNIT", {}, 244, 48}, d.horunit);
    visit(DescriptorField{"HORIZ_UNCERTAINTY", {}, 292, 4}, d.horizUncertainty);
    visit(DescriptorField{"TRIGGER_TIME", "seconds", 296, 8}, d.triggerSeconds);
    visit(DescriptorField{"TRIGGER_TIME", "minutes", 304, 1}, d.triggerMinutes);
    visit(DescriptorField{"TRIGGER_TIME", "hours", 305, 1}, d.triggerHours);
    visit(DescriptorField{"TRIGGER_TIME", "days", 306, 1}, d.triggerDays);
    visit(DescriptorField{"TRIGGER_TIME", "months", 307, 1}, d.triggerMonths);
    visit(DescriptorField{"TRIGGER_TIME", "year", 308, 2}, d.triggerYear);
    visit(DescriptorField{"ACQ_DURATION", {}, 312, 4}, d.acqDuration);
    visit(DescriptorField{"RECORD_TYPE", {}, 316, 2}, d.recordType);
    visit(DescriptorField{"PROCESSING_DONE", {}, 318, 2}, d.processingDone);
    visit(DescriptorField{"RIS_SWEEPS", {}, 322, 2}, d.risSweeps);
    visit(DescriptorField{"TIMEBASE", {}, 324, 2}, d.timebase);
    visit(DescriptorField{"VERT_COUPLING", {}, 326, 2}, d.vertCoupling);
    visit(DescriptorField{"PROBE_ATT", {}, 328, 4}, d.probeAtt);
    visit(DescriptorField{"FIXED_VERT_GAIN", {}, 332, 2}, d.fixedVertGain);
    visit(DescriptorField{"BANDWIDTH_LIMIT", {}, 334, 2}, d.bandwidthLimit);
    visit(DescriptorField{"VERTICAL_VERNIER", {}, 336, 4}, d.verticalVernier);
    visit(DescriptorField{"ACQ_VERT_OFFSET", {}, 340, 4}, d.acqVertOffset);
    visit(DescriptorField{"WAVE_SOURCE", {}, 344, 2}, d.waveSource);
}

// A trace read from a file: the samples of its first data array in the
// trace's vertical unit, its timing and the channel's settings.
struct LecroyTrace {
    std::vector<float> amplitudes;
    double startTime = 0;     // HORIZ_OFFSET, seconds
    double samplingTime = 0;  // HORIZ_INTERVAL, seconds
    // The trigger's date; absent when the stored time names none that can be held.
    std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> timeStamp;
    std::array<float, 2> range{};  // [MIN_VALUE, MAX_VALUE] as stored: neither scaled nor inverted
    VerticalCoupling verticalCoupling = VerticalCoupling::dc50Ohms;
    double probeAttenuation = 0;
    WaveDescriptor descriptor;
};

// Reads binary waveform files of LeCroy WaveSurfer oscilloscopes: an 11-byte
// prefix ("#9" and nine digits), the WAVEDESC block and the data blocks whose
// lengths it gives, in the byte order that its COMM_ORDER names. Nothing of a
// call survives it; a LecroyImport may serve several threads at once.
class LecroyImport {
public:
    using LecroyError = tessel::LecroyError;
    using VerticalCoupling = tessel::VerticalCoupling;

    // The logger receives the importer's error messages and the warnings of
    // the stream readers it makes; without one the import is silent.
    explicit LecroyImport(std::optional<Logger> logger = std::nullopt) : logger_(std::move(logger)) {}

    // The trace of a file, every amplitude's sign reversed when inverted.
    // Throws LecroyError: fileAccessFailed for what is no regular file,
    // headerError for a prefix or WAVEDESC block that is cut short or is no
    // trace's, an undefined COMM_ORDER or VERT_COUPLING; incompleteFile when
    // the data blocks run past the end of the file. A file that cannot be
    // opened gives the stream reader's StreamError. Sizes are checked against
    // the file before anything is allocated for them.
    LecroyTrace convert(const std::filesystem::path& waveSurferFile, bool inverted) const;

    // The WAVEDESC block alone, with the errors of convert() that concern it
    // (all but an undefined coupling and incompleteFile).
    WaveDescriptor readDescriptor(const std::filesystem::path& waveSurferFile) const;

    // The trigger time of a descriptor as a UTC date. Out-of-range fields
    // roll over as a calendar does (month 13 is January of the next year,
    // day 0 the last day of the month before); absent when the seconds are not
    // finite or the date lies beyond what a nanosecond clock holds.
    static std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> triggerTime(const WaveDescriptor& descriptor);

private:
    // An error-level entry of convert() on the logger, when there is one.
    void logError(const std::string& message, int line) const;

    std::optional<Logger> logger_;
};

}  // namespace tessel
