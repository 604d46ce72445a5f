/*
 * Reads a binary waveform file into a LecroyTrace: header fields, samples scaled to floats, and
 * the trigger time. convert drives the work. readDescriptor finds the byte order with a
 * little-endian probe, then reopens the file in that order and fills the fields, whose block
 * lengths tell convert where the samples lie. convert compares that range with the file size,
 * reads the raw bytes and decodes them with a loop chosen by sample type and byte order. Problems
 * found on the way are thrown as LecroyError, and some are logged as well.
 */
#include "Tessel/LeCroyImport.h"

#include "Tessel/Reader.h"
#include "platform/RegularFile.h"
#include "platform/detail/HugePages.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <type_traits>

namespace tessel {
namespace {

// Bytes ahead of the descriptor block. Field offsets count from the start of the block, so both
// passes over the header skip these first.
constexpr std::int64_t kPrefixLength = 11;
constexpr const char* kFunction = "convert(waveSurferFile:inverted:)";
constexpr const char* kIncomplete = "Incomplete wavesurfer file";

using Case = LecroyError::Case;

std::string quoted(const std::filesystem::path& path) { return "\"" + path.filename().string() + "\""; }

// A pipe or a device would block the opening or never end, and its size
// cannot be checked; a missing file or a folder is left to the stream
// reader, whose error names it.
void requireRegularFile(const std::filesystem::path& path) {
    if (platform::fileKind(path) == platform::FileKind::other)
        throw LecroyError(Case::fileAccessFailed, "The file " + quoted(path) + " is no regular file");
}

// Skips length bytes in steps the reader allows; false when the stream ends first.
bool skip(Reader& reader, std::int64_t length) {
    // A length of 0 or less moves nothing and counts as success.
    while (length > 0) {
        const std::int64_t step = std::min(length, Reader::kBufferSize);
        if (reader.offset(step) != step) return false;
        length -= step;
    }
    return true;
}

// Reads one descriptor field into member; false unless the whole field came.
template <typename T>
bool readField(Reader& reader, const DescriptorField& field, T& member) {
    if constexpr (std::is_same_v<T, std::string>) {
        // In each branch the count read must equal the size in the field table, so a member type
        // that disagrees with the table fails just like a file that ends early.
        return reader.read(member, field.size) == field.size;
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return reader.readInt(member) == field.size;
    } else {
        static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
        return reader.read(member) == field.size;
    }
}

// The name field of a trace: "WAVEDESC", padded with NUL bytes or blanks.
bool isWaveDescriptorName(const std::string& name) {
    // A name shorter than eight characters compares unequal, so it is refused here too.
    if (name.compare(0, 8, "WAVEDESC") != 0) return false;
    // "WAVEDESC" followed by eight NUL bytes passes, while "WAVEDESC_2" fails at the underscore.
    for (std::size_t i = 8; i < name.size(); ++i)
        if (name[i] != '\0' && name[i] != ' ') return false;
    return true;
}

// The sample type's bits, as they lie in the file.
template <typename T>
using Bits = std::conditional_t<sizeof(T) == 1, std::uint8_t, std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>>;

template <typename T, bool Swap>
float scaled(Bits<T> bits, float gain, float add) {
    // The swap works on the integer bits, before they are taken as T, so a float is never handled
    // with its bytes in the wrong order. On a little-endian host the big-endian bytes 01 00 load
    // as 0x0001 and swap to 0x0100, or 256; with gain 0.5 and add -1 the result is 127.
    if constexpr (Swap && sizeof(T) == 2) bits = __builtin_bswap16(bits);
    if constexpr (Swap && sizeof(T) == 4) bits = __builtin_bswap32(bits);
    return static_cast<float>(std::bit_cast<T>(bits)) * gain + add;
}

// Decodes count samples of type T and scales them in the same pass, in
// single precision: out = raw * gain + add. Runs of a fixed length, copied
// through small arrays, let the compiler use vector instructions at the
// project's optimisation level.
template <typename T, bool Swap>
void decodeScaled(const std::uint8_t* raw, std::size_t count, float gain, float add, float* out) {
    // A count of 35 takes two runs for samples 0 to 31, and the loop after them handles the last
    // three.
    constexpr std::size_t run = 16;
    std::size_t i = 0;
    for (; i + run <= count; i += run) {
        Bits<T> bits[run];
        // memcpy is used because raw is a byte buffer: reading it through a wider pointer would
        // break the aliasing and alignment rules.
        std::memcpy(bits, raw + i * sizeof(T), sizeof bits);
        float values[run];
        for (std::size_t k = 0; k < run; ++k) values[k] = scaled<T, Swap>(bits[k], gain, add);
        std::memcpy(out + i, values, sizeof values);
    }
    for (; i < count; ++i) {
        Bits<T> bits;
        std::memcpy(&bits, raw + i * sizeof(T), sizeof bits);
        out[i] = scaled<T, Swap>(bits, gain, add);
    }
}

template <typename T>
std::vector<float> samples(const std::vector<std::uint8_t>& raw, bool swap, float gain, float add) {
    std::vector<float> out;
    out.reserve(raw.size() / sizeof(T));
    // The advice goes between reserve and resize because resize writes zeros to the elements and
    // so touches the pages for the first time.
    platform::detail::adviseHugePages(out.data(), out.capacity() * sizeof(float));
    out.resize(out.capacity());
    if (swap)
        decodeScaled<T, true>(raw.data(), out.size(), gain, add, out.data());
    else
        decodeScaled<T, false>(raw.data(), out.size(), gain, add, out.data());
    return out;
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil); m in 1...12, d counted on from the 1st.
std::int64_t daysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // January and February count as the end of the previous year, which puts the leap day last.
    // For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080
    // - 719468 is 0.
    y -= m <= 2;
    // Integer division rounds towards zero, so negative years are shifted first to round down:
    // year -1 gives era -1, which keeps yoe in 0...399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// convert has already refused codes above 4, so the default case sees no others than those it
// names.
VerticalCoupling couplingOf(std::uint16_t code) {
    switch (code) {
        case 0: return VerticalCoupling::dc50Ohms;
        case 2: return VerticalCoupling::dc1MOhm;
        case 4: return VerticalCoupling::ac1MOhm;
        default: return VerticalCoupling::ground;  // 1 and 3
    }
}

}  // namespace

void LecroyImport::logError(const std::string& message, int line) const {
    // Without a logger this does nothing; callers throw the error separately.
    if (logger_) logger_->log(LogEntry{LogLevel::error, message, "Tessel", "Tessel/LeCroyImport", kFunction, line});
}

WaveDescriptor LecroyImport::readDescriptor(const std::filesystem::path& file) const {
    requireRegularFile(file);
    const auto damaged = [&](const std::string& what) {
        return LecroyError(Case::headerError, "The trace header of " + quoted(file) + " " + what);
    };

    // The byte order comes first: COMM_ORDER holds 0 or 1, so its first byte
    // tells them apart whichever order the file uses.
    bool bigEndian = false;
    {
        auto probe = Reader::fromFile(file, false, logger_);
        if (!probe) throw LecroyError(Case::fileAccessFailed, "The file " + quoted(file) + " cannot be opened");
        std::string name;
        std::uint16_t order = 0;
        if (probe->offset(kPrefixLength) != kPrefixLength || probe->read(name, 16) != 16)
            throw damaged("is cut short");
        if (!isWaveDescriptorName(name)) throw damaged("has no WAVEDESC block: this is no LeCroy trace");
        // The 16 bytes of the name plus these 18 lead to byte 34 of the block, where the order
        // field lies.
        if (probe->offset(18) != 18 || probe->read(order) != 2) throw damaged("is cut short");
        // The probe reads little-endian, so the bytes 01 00 give 1 and 00 00 give 0. A big-endian
        // 1, bytes 00 01, reads as 256 and is refused here.
        if (order > 1) throw LecroyError(Case::headerError, "Undefined COMM_ORDER " + std::to_string(order));
        bigEndian = order == 0;
    }

    auto reader = Reader::fromFile(file, bigEndian, logger_);
    if (!reader) throw LecroyError(Case::fileAccessFailed, "The file " + quoted(file) + " cannot be opened");
    WaveDescriptor descriptor;
    bool complete = reader->offset(kPrefixLength) == kPrefixLength;
    int position = 0;  // within the block
    // Fields are read in one forward pass, with the gaps between them skipped. The table must list
    // them by rising offset, because skip does not move back for a negative distance.
    forEachDescriptorField(descriptor, [&](const DescriptorField& field, auto& member) {
        // After the first short read the remaining fields are passed over, and the single check
        // after the loop reports the failure.
        if (!complete) return;
        complete = (field.offset == position || skip(*reader, field.offset - position)) &&
                   readField(*reader, field, member);
        position = field.offset + field.size;
    });
    if (!complete) throw damaged("is cut short");
    return descriptor;
}

LecroyTrace LecroyImport::convert(const std::filesystem::path& file, bool inverted) const {
    LecroyTrace trace;
    trace.descriptor = readDescriptor(file);
    const WaveDescriptor& d = trace.descriptor;

    // Refused before any sample is read, because couplingOf would turn an unknown code into
    // ground.
    if (d.vertCoupling > 4) {
        const std::string message = "Undefined VERTICAL_COUPLING " + std::to_string(d.vertCoupling);
        logError(message, __LINE__);
        throw LecroyError(Case::headerError, message);
    }

    // Each length is below 2^32, so the sums cannot overflow.
    const std::int64_t start = kPrefixLength + d.waveDescriptor + d.userText + d.trigtimeArray + d.risTimeArray + d.resArray1;
    const std::int64_t end = start + d.waveArray1;
    std::error_code sizeError;
    const auto fileSize = std::filesystem::file_size(file, sizeError);
    if (sizeError) throw LecroyError(Case::fileAccessFailed, "The file " + quoted(file) + " cannot be read");
    // The line is a parameter so that the log entry names the check that failed and not this
    // lambda.
    const auto incomplete = [&](int line) {
        logError(kIncomplete, line);
        return LecroyError(Case::incompleteFile, std::string(kIncomplete) + ": the samples of " + quoted(file) +
                                                     " end at byte " + std::to_string(end) + ", the file has " +
                                                     std::to_string(fileSize));
    };
    // Done before readData, so a length larger than the file never becomes a request for that much
    // data. Extra bytes after the samples are allowed.
    if (end > static_cast<std::int64_t>(fileSize)) throw incomplete(__LINE__);

    const bool bigEndian = d.commOrder == 0;
    std::vector<std::uint8_t> raw;
    {
        auto reader = Reader::fromFile(file, bigEndian, logger_);
        if (!reader) throw LecroyError(Case::fileAccessFailed, "The file " + quoted(file) + " cannot be opened");
        if (!skip(*reader, start)) throw incomplete(__LINE__);
        raw = reader->readData(d.waveArray1);
        // The file is opened again after the size check and may have shrunk since, so the amount
        // read is compared once more.
        if (static_cast<std::int64_t>(raw.size()) != d.waveArray1) throw incomplete(__LINE__);
    }

    // Both signs change together so that the whole scaled value is negated. For raw 10, gain 0.5
    // and offset 1, the plain result is 5 - 1 = 4 and the inverted one is -5 + 1 = -4.
    const float gain = inverted ? -d.verticalGain : d.verticalGain;
    const float add = inverted ? d.verticalOffset : -d.verticalOffset;
    constexpr bool hostIsBig = std::endian::native == std::endian::big;
    const bool swap = bigEndian != hostIsBig;
    switch (d.commType) {
        // Single bytes have no order, so swap is false here whatever the file uses.
        case 0: trace.amplitudes = samples<std::int8_t>(raw, false, gain, add); break;
        case 1: trace.amplitudes = samples<std::int16_t>(raw, swap, gain, add); break;
        default: trace.amplitudes = samples<float>(raw, swap, gain, add); break;
    }
    raw = {};

    trace.startTime = d.horizOffset;
    trace.samplingTime = d.horizInterval;
    trace.timeStamp = triggerTime(d);
    trace.range = {d.minValue, d.maxValue};
    trace.verticalCoupling = couplingOf(d.vertCoupling);
    trace.probeAttenuation = d.probeAtt;
    return trace;
}

std::optional<std::chrono::sys_time<std::chrono::nanoseconds>> LecroyImport::triggerTime(const WaveDescriptor& d) {
    const double seconds = d.triggerSeconds;
    if (!std::isfinite(seconds)) return std::nullopt;
    const double whole = std::floor(seconds);
    // Casting a double outside the int64_t range is undefined behaviour, so the range is tested
    // first. 2^63 itself no longer fits, hence the strict upper bound.
    if (!(whole >= -0x1p63 && whole < 0x1p63)) return std::nullopt;
    const auto second = static_cast<std::int64_t>(whole);
    // The fraction is cut off, not rounded: 12.25 seconds gives second 12 and 250000000
    // nanoseconds.
    const auto nanosecond = static_cast<std::int64_t>((seconds - whole) * 1e9);

    // Months past December and a month of 0 move the year.
    const std::int64_t monthsFromJanuary = static_cast<std::int64_t>(d.triggerMonths) - 1;
    // Month 14 gives 13 months from January, a shift of 1 and month 2 of the next year; month 0
    // gives -1, a shift of -1 and month 12 of the year before.
    const std::int64_t yearShift = monthsFromJanuary >= 0 ? monthsFromJanuary / 12 : -1;
    const std::int64_t year = d.triggerYear + yearShift;
    const std::int64_t month = monthsFromJanuary - 12 * yearShift + 1;
    // The day is added to the first of the month, so one past the month's end runs into the next
    // month, and day 0 is the last day of the month before.
    const std::int64_t days = daysFromCivil(year, month, 1) + (static_cast<std::int64_t>(d.triggerDays) - 1);

    // 128 bits are needed because a large seconds field times 10^9 can exceed 64 bits before the
    // range check below. The fields are combined as they stand, with no time zone shift.
    const __int128 total = (static_cast<__int128>(days) * 86400 + static_cast<__int128>(d.triggerHours) * 3600 +
                            static_cast<__int128>(d.triggerMinutes) * 60 + second) *
                               1'000'000'000 +
                           nanosecond;
    // A 64-bit count of nanoseconds spans roughly the years 1677 to 2262; a date outside that
    // gives none instead of wrapping round.
    if (total < std::numeric_limits<std::int64_t>::min() || total > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return std::chrono::sys_time<std::chrono::nanoseconds>(std::chrono::nanoseconds(static_cast<std::int64_t>(total)));
}

}  // namespace tessel
