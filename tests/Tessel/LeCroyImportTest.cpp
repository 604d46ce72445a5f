/*
 * Checks the trace importer against files built in memory and, where they are found, against real
 * recordings. A synthetic test sets up a Trace, has traceBytes turn it into bytes, may patch or
 * cut them, and passes them to TraceFile, which writes them to disk and converts them. The files
 * start with an 11-byte prefix and a descriptor of normally 346 bytes; the optional blocks and
 * then the samples follow. Failures come back through errorOf as values, so that their kind and
 * text can be compared. Tests that depend on byte order run once for each order.
 */
#include "Tessel/LeCroyImport.h"
#include "Tessel/Reader.h"
#include "Tessel/LargestAllocation.h"
#include "Tessel/LecroyTraceWriter.h"
#include "Tessel/CapturedLog.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>

using tessel::LecroyError;
using tessel::LecroyImport;
using tessel::LecroyTrace;
using tessel::VerticalCoupling;
using tessel::WaveDescriptor;
using Case = LecroyError::Case;
using lecroygen::Bytes;
using lecroygen::Trace;
using namespace std::chrono;
using namespace std::string_literals;

namespace {

using Captured = testsupport::CapturedLog;

// Writes bytes as a trace file and converts it.
struct TraceFile {
    // Declared before path because members are initialized in this order and path is built from
    // dir.
    testsupport::TempDir dir;
    std::filesystem::path path = dir / "trace.trc";
    explicit TraceFile(const Bytes& bytes) { testsupport::writeFile(path, bytes); }
    LecroyTrace convert(bool inverted = false, std::optional<tessel::Logger> logger = std::nullopt) const {
        return LecroyImport(std::move(logger)).convert(path, inverted);
    }
};

// The error a call throws; none when it returns.
std::optional<LecroyError> errorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const LecroyError& error) {
        return error;
    }
    return std::nullopt;
}

// Overwrites a value of the WAVEDESC block (offset within the block) in a written trace.
template <typename T>
void patch(Bytes& file, std::size_t offset, T value, bool bigEndian) {
    // The descriptor starts after the 11-byte prefix, so offset 60 lands on file byte 71. T sets
    // the type handed to put, which is why callers cast each value to the width of its field
    // first.
    Trace::put(file, 11 + offset, value, bigEndian);
}

// Gives a repeatable pattern from -1000 to 1000: it starts -1000, -963, and at index 55 wraps to
// -966 (55 * 37 = 2035, less 2001 is 34). The cast to int comes before the subtraction because i
// is unsigned, and a remainder below 1000 would otherwise wrap to a huge value.
std::vector<std::int16_t> ramp(std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(static_cast<int>(i * 37 % 2001) - 1000);
    return v;
}

// Strips NUL characters from the end only; one in the middle of the text stays.
std::string withoutPadding(std::string text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Uses readDescriptor rather than convert, because these values could not pass a conversion: the
// block lengths reach 4 GiB and coupling code 32 is undefined. Since nearly all values differ, a
// field read from its neighbour's offset shows up as a mismatch.
TEST(LecroyImport, ReadsEveryDescriptorFieldAtItsTemplateOffset) {
    // Distinct values at the template's offsets; the long fields above 2^31
    // show that they are taken unsigned.
    struct Field {
        const char* name;
        int offset;
        char kind;  // b: 8-bit, h: 16-bit, l: 32-bit, f: float, d: double
        double value;
        std::function<double(const WaveDescriptor&)> get;
    };
    // A double holds every 32-bit integer exactly, and the values of the float fields are exact in
    // binary, so one table of doubles serves all kinds and can be compared with EXPECT_EQ.
    // POINTS_PER_PAIR and WAVE_SOURCE lie above 2^15 and so show that 16-bit fields are unsigned
    // too. COMM_ORDER is missing here because changing it would change how the rest of the file is
    // read; it is checked separately below.
    const std::vector<Field> fields = {
        {"COMM_TYPE", 32, 'h', 7, [](auto& d) { return d.commType; }},
        {"WAVE_DESCRIPTOR", 36, 'l', 0x80000001u, [](auto& d) { return d.waveDescriptor; }},
        {"USER_TEXT", 40, 'l', 0x80000002u, [](auto& d) { return d.userText; }},
        {"RES_DESC1", 44, 'l', 0x80000003u, [](auto& d) { return d.resDesc1; }},
        {"TRIGTIME_ARRAY", 48, 'l', 0x80000004u, [](auto& d) { return d.trigtimeArray; }},
        {"RIS_TIME_ARRAY", 52, 'l', 0x80000005u, [](auto& d) { return d.risTimeArray; }},
        {"RES_ARRAY1", 56, 'l', 0x80000006u, [](auto& d) { return d.resArray1; }},
        {"WAVE_ARRAY_1", 60, 'l', 0xFFFFFFFFu, [](auto& d) { return d.waveArray1; }},
        {"WAVE_ARRAY_2", 64, 'l', 0x80000008u, [](auto& d) { return d.waveArray2; }},
        {"INSTRUMENT_NUMBER", 92, 'l', 0x80000009u, [](auto& d) { return d.instrumentNumber; }},
        {"WAVE_ARRAY_COUNT", 116, 'l', 10, [](auto& d) { return d.waveArrayCount; }},
        {"PNTS_PER_SCREEN", 120, 'l', 11, [](auto& d) { return d.pntsPerScreen; }},
        {"FIRST_VALID_PNT", 124, 'l', 12, [](auto& d) { return d.firstValidPnt; }},
        {"LAST_VALID_PNT", 128, 'l', 13, [](auto& d) { return d.lastValidPnt; }},
        {"FIRST_POINT", 132, 'l', 14, [](auto& d) { return d.firstPoint; }},
        {"SPARSING_FACTOR", 136, 'l', 15, [](auto& d) { return d.sparsingFactor; }},
        {"SEGMENT_INDEX", 140, 'l', 16, [](auto& d) { return d.segmentIndex; }},
        {"SUBARRAY_COUNT", 144, 'l', 17, [](auto& d) { return d.subarrayCount; }},
        {"SWEEPS_PER_ACQ", 148, 'l', 18, [](auto& d) { return d.sweepsPerAcq; }},
        {"POINTS_PER_PAIR", 152, 'h', 0x8013, [](auto& d) { return d.pointsPerPair; }},
        {"PAIR_OFFSET", 154, 'h', 20, [](auto& d) { return d.pairOffset; }},
        {"VERTICAL_GAIN", 156, 'f', 0.125, [](auto& d) { return d.verticalGain; }},
        {"VERTICAL_OFFSET", 160, 'f', -0.25, [](auto& d) { return d.verticalOffset; }},
        {"MAX_VALUE", 164, 'f', 30000, [](auto& d) { return d.maxValue; }},
        {"MIN_VALUE", 168, 'f', -30001, [](auto& d) { return d.minValue; }},
        {"NOMINAL_BITS", 172, 'h', 21, [](auto& d) { return d.nominalBits; }},
        {"NOM_SUBARRAY_COUNT", 174, 'h', 22, [](auto& d) { return d.nomSubarrayCount; }},
        {"HORIZ_INTERVAL", 176, 'f', 0.5, [](auto& d) { return d.horizInterval; }},
        {"HORIZ_OFFSET", 180, 'd', -1.0 / 3, [](auto& d) { return d.horizOffset; }},
        {"PIXEL_OFFSET", 188, 'd', 1e-300, [](auto& d) { return d.pixelOffset; }},
        {"HORIZ_UNCERTAINTY", 292, 'f', 2, [](auto& d) { return d.horizUncertainty; }},
        {"TRIGGER_TIME seconds", 296, 'd', 59.75, [](auto& d) { return d.triggerSeconds; }},
        {"TRIGGER_TIME minutes", 304, 'b', 23, [](auto& d) { return d.triggerMinutes; }},
        {"TRIGGER_TIME hours", 305, 'b', 24, [](auto& d) { return d.triggerHours; }},
        {"TRIGGER_TIME days", 306, 'b', 25, [](auto& d) { return d.triggerDays; }},
        {"TRIGGER_TIME months", 307, 'b', 26, [](auto& d) { return d.triggerMonths; }},
        {"TRIGGER_TIME year", 308, 'h', 2027, [](auto& d) { return d.triggerYear; }},
        {"ACQ_DURATION", 312, 'f', 4, [](auto& d) { return d.acqDuration; }},
        {"RECORD_TYPE", 316, 'h', 28, [](auto& d) { return d.recordType; }},
        {"PROCESSING_DONE", 318, 'h', 29, [](auto& d) { return d.processingDone; }},
        {"RIS_SWEEPS", 322, 'h', 30, [](auto& d) { return d.risSweeps; }},
        {"TIMEBASE", 324, 'h', 31, [](auto& d) { return d.timebase; }},
        {"VERT_COUPLING", 326, 'h', 32, [](auto& d) { return d.vertCoupling; }},
        {"PROBE_ATT", 328, 'f', 10, [](auto& d) { return d.probeAtt; }},
        {"FIXED_VERT_GAIN", 332, 'h', 33, [](auto& d) { return d.fixedVertGain; }},
        {"BANDWIDTH_LIMIT", 334, 'h', 34, [](auto& d) { return d.bandwidthLimit; }},
        {"VERTICAL_VERNIER", 336, 'f', 8, [](auto& d) { return d.verticalVernier; }},
        {"ACQ_VERT_OFFSET", 340, 'f', 16, [](auto& d) { return d.acqVertOffset; }},
        {"WAVE_SOURCE", 344, 'h', 0xFFFF, [](auto& d) { return d.waveSource; }},
    };
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        Trace t;
        t.bigEndian = bigEndian;
        Bytes file = lecroygen::traceBytes(t);
        for (const Field& f : fields) {
            switch (f.kind) {
                // A single byte has no byte order, so it is stored directly, with the same 11-byte
                // shift that patch applies.
                case 'b': file[11 + f.offset] = static_cast<std::uint8_t>(f.value); break;
                case 'h': patch(file, f.offset, static_cast<std::uint16_t>(f.value), bigEndian); break;
                case 'l': patch(file, f.offset, static_cast<std::uint32_t>(f.value), bigEndian); break;
                // bit_cast keeps the IEEE bit pattern, so 0.125 is written as its four float
                // bytes; a plain conversion to an integer would store 0.
                case 'f': patch(file, f.offset, std::bit_cast<std::uint32_t>(static_cast<float>(f.value)), bigEndian); break;
                case 'd': patch(file, f.offset, std::bit_cast<std::uint64_t>(f.value), bigEndian); break;
            }
        }
        // The s suffix keeps the embedded NULs, which a plain C string would lose at the first
        // one. The 9 characters and 7 NULs fill 16 bytes at offset 96, right behind
        // INSTRUMENT_NUMBER.
        const std::string label = "CH2 label\0\0\0\0\0\0\0"s;
        std::copy(label.begin(), label.end(), file.begin() + 11 + 96);
        const TraceFile trace(file);
        const WaveDescriptor d = LecroyImport().readDescriptor(trace.path);
        for (const Field& f : fields) EXPECT_EQ(f.get(d), f.value) << f.name;
        // The importer returns texts at their full field width with the padding kept: 16
        // characters for names and the label, 48 for units.
        EXPECT_EQ(d.descriptorName, "WAVEDESC\0\0\0\0\0\0\0\0"s);
        EXPECT_EQ(d.templateName, "LECROY_2_3\0\0\0\0\0\0"s);
        EXPECT_EQ(d.commOrder, bigEndian ? 0 : 1);
        EXPECT_EQ(d.instrumentName, "WAVESURFER\0\0\0\0\0\0"s);
        EXPECT_EQ(d.traceLabel, label);
        EXPECT_EQ(d.vertunit, "V" + std::string(47, '\0'));
        EXPECT_EQ(d.horunit, "S" + std::string(47, '\0'));
    }
}

TEST(LecroyImport, DecodesEachSampleTypeInEitherByteOrder) {
    struct SampleCase {
        const char* name;
        std::uint16_t commType;
        std::function<void(Trace&)> samples;
        std::vector<float> expected;  // raw * 0.5 - 0.25
    };
    // At this size the offset of 0.25 is far below one float step, so the expected result is
    // simply half the raw value. It also shows that float samples are not limited to an integer
    // range.
    const float big = 1e30f;
    const std::vector<SampleCase> cases = {
        {"8-bit", 0, [](Trace& t) { t.samples = {0x80, 0xFF, 0x00, 0x01, 0x7F}; },
         {-64.25f, -0.75f, -0.25f, 0.25f, 63.25f}},
        {"16-bit", 1, [](Trace& t) { t.int16Samples({-32768, -1, 0, 1, 32767}); },
         {-16384.25f, -0.75f, -0.25f, 0.25f, 16383.25f}},
        {"float", 2, [&](Trace& t) { t.floatSamples({1.5f, -2.25f, 0.0f, big}); }, {0.5f, -1.375f, -0.25f, big * 0.5f}},
        {"float for any other type", 9, [](Trace& t) { t.floatSamples({4.0f}); }, {1.75f}},
    };
    for (const SampleCase& c : cases) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            Trace t;
            t.bigEndian = bigEndian;
            t.commType = c.commType;
            t.gain = 0.5f;
            t.offset = 0.25f;
            c.samples(t);
            EXPECT_EQ(TraceFile(lecroygen::traceBytes(t)).convert().amplitudes, c.expected);
        }
    }
}

// Follows each descriptor value into the converted record. The samples scale to 3 * 2 - 1 = 5 and
// -4 * 2 - 1 = -9, while the range must be the stored -7 and 9. As those differ from the sample
// extremes, a range computed from the samples would fail.
TEST(LecroyImport, FillsTheRecordFromTheDescriptor) {
    Trace t;
    t.int16Samples({3, -4});
    t.gain = 2;
    t.offset = 1;
    t.minValue = -7;
    t.maxValue = 9;
    t.horizInterval = 1e-9f;
    t.horizOffset = -2.5e-7;
    t.probeAtt = 10;
    t.vertCoupling = 4;
    t.year = 2022;
    t.months = 10;
    t.days = 13;
    t.hours = 16;
    t.minutes = 29;
    t.triggerSeconds = 12.5;
    const TraceFile file(lecroygen::traceBytes(t));

    const LecroyTrace plain = file.convert();
    EXPECT_EQ(plain.amplitudes, (std::vector<float>{5, -9}));
    EXPECT_EQ(plain.startTime, -2.5e-7);
    // The interval is stored as a float, so the expected value is 1e-9f widened to double, which
    // is not equal to the double 1e-9.
    EXPECT_EQ(plain.samplingTime, static_cast<double>(1e-9f));
    EXPECT_EQ(plain.probeAttenuation, 10.0);
    EXPECT_EQ(plain.verticalCoupling, VerticalCoupling::ac1MOhm);
    ASSERT_TRUE(plain.timeStamp);
    // The 12.5 stored seconds split into 12 s and 500,000,000 ns.
    EXPECT_EQ(*plain.timeStamp, sys_days{2022y / 10 / 13} + 16h + 29min + 12s + 500'000'000ns);
    // Two samples of two bytes each: the field counts bytes, not samples.
    EXPECT_EQ(plain.descriptor.waveArray1, 4);

    // Inverted: -(raw * gain - offset); the range keeps its stored sign.
    const LecroyTrace inverted = file.convert(true);
    EXPECT_EQ(inverted.amplitudes, (std::vector<float>{-5, 9}));
    EXPECT_EQ(inverted.range, (std::array<float, 2>{-7, 9}));
    EXPECT_EQ(plain.range, inverted.range);
}

TEST(LecroyImport, CouplingCodes) {
    // Codes 1 and 3 both mean ground, so the mapping cannot be turned back into a code. A code
    // outside this table, such as 9, makes the conversion fail, as other tests here show.
    const std::pair<std::uint16_t, VerticalCoupling> cases[] = {
        {0, VerticalCoupling::dc50Ohms}, {1, VerticalCoupling::ground},  {2, VerticalCoupling::dc1MOhm},
        {3, VerticalCoupling::ground},   {4, VerticalCoupling::ac1MOhm},
    };
    for (const auto& [code, coupling] : cases) {
        Trace t;
        t.vertCoupling = code;
        EXPECT_EQ(TraceFile(lecroygen::traceBytes(t)).convert().verticalCoupling, coupling) << code;
    }
}

// Each block of this test moves or resizes the part before the samples, or the sample block
// itself. The expected amplitudes equal the raw values, so a start that is off by even one byte
// gives visibly different numbers.
TEST(LecroyImport, SampleBlockBoundaries) {
    {
        SCOPED_TRACE("no samples, the file ends after the skipped blocks");
        Trace t;
        t.userText = 40;
        t.trigtimeArray = 16;
        const Bytes bytes = lecroygen::traceBytes(t);
        // Confirms that the file is 413 bytes long and has nothing behind the skipped blocks, so
        // the empty sample block starts exactly at the end of the file. That position must still
        // be accepted.
        ASSERT_EQ(bytes.size(), 11u + 346 + 40 + 16);
        EXPECT_TRUE(TraceFile(bytes).convert().amplitudes.empty());
    }
    {
        SCOPED_TRACE("a fifth byte of 16-bit samples is ignored");
        Trace t;
        t.int16Samples({100, -100});
        // Five bytes hold two whole 16-bit samples; the odd byte must neither form a third sample
        // nor raise an error.
        t.samples.push_back(0x7F);
        EXPECT_EQ(TraceFile(lecroygen::traceBytes(t)).convert().amplitudes, (std::vector<float>{100, -100}));
    }
    {
        SCOPED_TRACE("RES_DESC1 is no block before the samples");
        Trace t;
        t.resDesc1 = 10;
        t.int16Samples({1, 2, 3, 4, 5, 6, 7, 8});
        const Bytes bytes = lecroygen::traceBytes(t);
        // The 373 bytes leave no room for a 10-byte RES_DESC1 block. An importer that skipped one
        // would start five samples late and run past the end of the file.
        ASSERT_EQ(bytes.size(), 11u + 346 + 16);
        EXPECT_EQ(TraceFile(bytes).convert().amplitudes, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    }
    {
        SCOPED_TRACE("a longer descriptor and every block before the samples");
        Trace t;
        // The samples must be found from the length the descriptor declares, not from the usual
        // 346 bytes. They start at 11 + 400 + 7 + 32 + 9 + 3 = 462, so leaving out any one block
        // would shift them.
        t.waveDescriptor = 400;
        t.userText = 7;
        t.trigtimeArray = 32;
        t.risTimeArray = 9;
        t.resArray1 = 3;
        t.int16Samples({-5, 5});
        EXPECT_EQ(TraceFile(lecroygen::traceBytes(t)).convert().amplitudes, (std::vector<float>{-5, 5}));
    }
}

// Checks the smallest shortfall, both as an exception and as a log entry. The two are independent:
// raising the logger's threshold silences the entry, but the error is still thrown.
TEST(LecroyImport, SampleBlockOneByteShortIsIncompleteAndLogged) {
    Trace t;
    t.int16Samples({1, 2, 3});
    // Three samples take 6 bytes, so declaring 7 leaves the file one byte short.
    t.waveArray1 = 7;
    const TraceFile file(lecroygen::traceBytes(t));

    Captured log;
    const auto error = errorOf([&] { file.convert(false, log.logger()); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::incompleteFile);
    EXPECT_NE(std::string(error->what()).find("Incomplete wavesurfer file"), std::string::npos) << error->what();
    // An ASSERT, because the next line takes a reference to the first entry and an empty list
    // would make that invalid. It also shows that one failure is logged once, not again on its way
    // out.
    ASSERT_EQ(log.entries.size(), 1u);
    const tessel::LogEntry& entry = log.entries[0];
    EXPECT_EQ(entry.level, tessel::LogLevel::error);
    EXPECT_EQ(entry.message, "Incomplete wavesurfer file");
    EXPECT_EQ(entry.source, "Tessel");
    EXPECT_EQ(entry.file, "Tessel/LeCroyImport");
    EXPECT_EQ(entry.function, "convert(waveSurferFile:inverted:)");

    // A logger that admits only critical entries hears nothing.
    Captured quiet;
    EXPECT_TRUE(errorOf([&] { file.convert(false, quiet.logger(tessel::LogLevel::critical)); }));
    EXPECT_TRUE(quiet.entries.empty());
}

// The cuts leave fields half present. Length 11 + 35 keeps one of the two COMM_ORDER bytes, 11 +
// 62 two of the four WAVE_ARRAY_1 bytes, 11 + 300 four of the eight bytes of the trigger seconds,
// and 11 + 345 one byte of WAVE_SOURCE. Each has to end as a header error, not as an incomplete
// sample block.
TEST(LecroyImport, FileCutInsideThePrefixOrDescriptorIsAHeaderError) {
    Trace t;
    t.int16Samples({1, 2});
    const Bytes whole = lecroygen::traceBytes(t);
    // Inside the prefix, the name, before COMM_ORDER, inside a long, in the
    // middle, inside the trigger time, one byte before the end of the block.
    for (std::size_t length : {0, 5, 11, 20, 11 + 35, 11 + 62, 11 + 200, 11 + 300, 11 + 345}) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const auto error = errorOf([&] { TraceFile(cut).convert(); });
        ASSERT_TRUE(error) << length;
        EXPECT_EQ(error->kind(), Case::headerError) << length;
    }
}

// A damaged length must be checked against the file before memory is set aside for it. The test
// therefore looks at the error and also at the largest single allocation made during the
// conversion.
TEST(LecroyImport, RefusesDamagedFilesAtOnce) {
    struct Damage {
        const char* name;
        std::function<void(Bytes&, bool bigEndian)> apply;
        Case kind;
        const char* text;
    };
    // COMM_ORDER is patched as little-endian even in big-endian files and is still reported as 7,
    // because it has to be read before the byte order is known. The other numeric damages follow
    // the order of the file.
    const std::vector<Damage> damages = {
        {"sample block of 4 GiB", [](Bytes& b, bool be) { patch(b, 60, 0xFFFFFFFFu, be); }, Case::incompleteFile,
         "Incomplete wavesurfer file"},
        {"block lengths summing past 2^32",
         [](Bytes& b, bool be) {
             // The three lengths add up to 0x100000200, which would wrap to 512 in 32 bits. The
             // sum therefore needs a wider type to show that the samples lie far beyond the end of
             // the file.
             patch(b, 36, 0xFFFFFF00u, be);
             patch(b, 40, 0x00000200u, be);
             patch(b, 48, 0x00000100u, be);
         },
         Case::incompleteFile, "Incomplete wavesurfer file"},
        {"COMM_ORDER 7", [](Bytes& b, bool) { patch(b, 34, std::uint16_t{7}, false); }, Case::headerError,
         "Undefined COMM_ORDER 7"},
        {"coupling 9", [](Bytes& b, bool be) { patch(b, 326, std::uint16_t{9}, be); }, Case::headerError,
         "Undefined VERTICAL_COUPLING 9"},
        {"no WAVEDESC block", [](Bytes& b, bool) { std::memcpy(b.data() + 11, "WAVEFORM", 8); }, Case::headerError,
         "no WAVEDESC block"},
    };
    for (const Damage& damage : damages) {
        for (bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(damage.name) + (bigEndian ? ", big-endian" : ", little-endian"));
            Trace t;
            t.bigEndian = bigEndian;
            t.int16Samples(ramp(16));
            Bytes bytes = lecroygen::traceBytes(t);
            damage.apply(bytes, bigEndian);
            const TraceFile file(bytes);
            std::optional<LecroyError> error;
            std::size_t largest = 0;
            {
                // The watch covers the conversion alone, so building and writing the file do not
                // count. Its result is copied out before the scope ends, since the checks below
                // make allocations of their own.
                testsupport::LargestAllocation watch;
                error = errorOf([&] { file.convert(); });
                largest = watch.bytes();
            }
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), damage.kind);
            EXPECT_NE(std::string(error->what()).find(damage.text), std::string::npos) << error->what();
            // Without the sanitizer hooks the maximum stays 0 and the comparison would prove
            // nothing. With them, 1 MiB is ample for a file of a few hundred bytes and far below
            // the 4 GiB that one damaged length claims.
            if (testsupport::LargestAllocation::available()) {
                EXPECT_LT(largest, 1u << 20);
            }
        }
    }
}

// The code 9 has to appear in the message, so that the log alone tells which value was met. The
// temporary TraceFile lives until the whole expression ends, which keeps the file object alive
// during the conversion.
TEST(LecroyImport, UndefinedCouplingIsLogged) {
    Trace t;
    t.vertCoupling = 9;
    Captured log;
    EXPECT_TRUE(errorOf([&] { TraceFile(lecroygen::traceBytes(t)).convert(false, log.logger()); }));
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, tessel::LogLevel::error);
    EXPECT_EQ(log.entries[0].message, "Undefined VERTICAL_COUPLING 9");
    EXPECT_EQ(log.entries[0].file, "Tessel/LeCroyImport");
}

// Equality looks at the case and ignores the text, so callers can compare an error with another
// error or directly with a Case. Checks of the wording must therefore go through what().
TEST(LecroyImport, ErrorsCompareByTheirCase) {
    EXPECT_EQ(LecroyError(Case::headerError, "one"), LecroyError(Case::headerError, "another"));
    EXPECT_FALSE(LecroyError(Case::headerError, "one") == LecroyError(Case::incompleteFile, "one"));
    EXPECT_TRUE(LecroyError(Case::fileAccessFailed, "") == Case::fileAccessFailed);
}

// Separates two sources of failure: a missing file or a folder surfaces as StreamError, whereas a
// pipe is turned down by the importer itself as fileAccessFailed.
TEST(LecroyImport, FilesThatCannotBeReadAsTraces) {
    testsupport::TempDir dir;
    // A missing file and a folder: the stream reader's own error.
    EXPECT_THROW(LecroyImport().convert(dir / "missing.trc", false), tessel::StreamError);
    EXPECT_THROW(LecroyImport().convert(dir.path(), false), tessel::StreamError);
    // A pipe would block the opening: refused before.
    const auto fifo = dir / "pipe.trc";
    // Opening a pipe for reading normally waits for a writer, and none exists here. If the
    // importer opened the path before looking at its type, this test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto error = errorOf([&] { LecroyImport().convert(fifo, false); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::fileAccessFailed);
}

// The little-endian result is checked against the formula and the big-endian one against the
// little-endian result, so an error common to both orders is still caught by the first check.
TEST(LecroyImport, SequenceTraceReadsTheSameInEitherByteOrder) {
    // 200 segments: the trigger-time array alone is 3,200 bytes, so the
    // samples lie more than 1,024 bytes past the descriptor.
    std::vector<LecroyTrace> traces;
    // 200 segments of 25 samples make 5,000 values, or 10,000 bytes. With the 300 bytes of user
    // text and the trigger times, 3,500 bytes lie between descriptor and samples.
    const std::vector<std::int16_t> values = ramp(200 * 25);
    for (bool bigEndian : {false, true}) {
        Trace t;
        t.bigEndian = bigEndian;
        t.subarrayCount = 200;
        t.trigtimeArray = 200 * 16;
        t.userText = 300;
        t.gain = 0.001f;
        t.offset = -0.5f;
        t.int16Samples(values);
        traces.push_back(TraceFile(lecroygen::traceBytes(t)).convert());
    }
    // The offset is subtracted, and subtracting -0.5 adds 0.5: the first raw value, -1000, becomes
    // about -0.5. The comparison is exact, so the importer has to scale in single precision as the
    // expected expression does.
    const LecroyTrace& little = traces[0];
    ASSERT_EQ(little.amplitudes.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(little.amplitudes[i], static_cast<float>(values[i]) * 0.001f + 0.5f) << i;
    const LecroyTrace& big = traces[1];
    EXPECT_EQ(big.amplitudes, little.amplitudes);
    EXPECT_EQ(big.descriptor.subarrayCount, 200);
    EXPECT_EQ(big.descriptor.trigtimeArray, little.descriptor.trigtimeArray);
    EXPECT_EQ(big.timeStamp, little.timeStamp);
    EXPECT_EQ(big.range, little.range);
}

// Fields outside their usual range carry into the next larger unit instead of being refused. Day
// 31 of February 2023 runs 3 days past the 28th, to 3 March; minute 60 with 75.25 s after 1:00
// gives 2:01:15.25; negative seconds borrow from the day before.
TEST(LecroyImport, TriggerTimeRollsOverLikeACalendar) {
    struct When {
        const char* name;
        std::uint16_t year;
        std::uint8_t months, days, hours, minutes;
        double seconds;
        // Empty where no time can be given: the seconds are not finite, exceed the 64-bit range of
        // about 9.2e18, or the date lies outside what 64-bit nanoseconds can reach, roughly 292
        // years either side of 1970.
        std::optional<sys_time<nanoseconds>> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<When> cases = {
        {"12.5 s", 2024, 3, 1, 0, 0, 12.5, sys_days{2024y / 3 / 1} + 12s + 500ms},
        {"month 13", 2023, 13, 5, 6, 7, 8.0, sys_days{2024y / 1 / 5} + 6h + 7min + 8s},
        {"month 0", 2023, 0, 31, 0, 0, 0.0, sys_days{2022y / 12 / 31}},
        {"month 25", 2023, 25, 1, 0, 0, 0.0, sys_days{2025y / 1 / 1}},
        {"day 0", 2024, 3, 0, 0, 0, 0.0, sys_days{2024y / 2 / 29}},
        {"day 31 of February", 2023, 2, 31, 0, 0, 0.0, sys_days{2023y / 3 / 3}},
        {"hour 24", 2022, 12, 31, 24, 0, 0.0, sys_days{2023y / 1 / 1}},
        {"minute 60 and 75.25 s", 2024, 1, 1, 1, 60, 75.25, sys_days{2024y / 1 / 1} + 2h + 1min + 15s + 250ms},
        {"negative seconds", 2024, 1, 1, 0, 0, -0.5, sys_days{2023y / 12 / 31} + 23h + 59min + 59s + 500ms},
        {"nanoseconds truncated", 2024, 1, 1, 0, 0, 0.0000000019, sys_days{2024y / 1 / 1} + 1ns},
        {"not finite", 2024, 1, 1, 0, 0, std::nan(""), std::nullopt},
        {"infinite", 2024, 1, 1, 0, 0, inf, std::nullopt},
        {"beyond 64-bit seconds", 2024, 1, 1, 0, 0, 1e19, std::nullopt},
        {"beyond a nanosecond clock", 65535, 1, 1, 0, 0, 0.0, std::nullopt},
    };
    for (const When& c : cases) {
        // triggerTime is static and takes just a descriptor, so no trace file is needed and the
        // remaining fields can keep their defaults.
        WaveDescriptor d;
        d.triggerYear = c.year;
        d.triggerMonths = c.months;
        d.triggerDays = c.days;
        d.triggerHours = c.hours;
        d.triggerMinutes = c.minutes;
        d.triggerSeconds = c.seconds;
        EXPECT_EQ(LecroyImport::triggerTime(d), c.expected) << c.name;
    }
}

// The real oscilloscope traces beside the project, with what a public
// reader's test suite asserts about them.
std::optional<std::filesystem::path> realTraces() {
    // Climbs from the source directory towards the root and takes the nearest folder that holds
    // expected.json. The root has no relative path, which ends the loop; its parent is itself, so
    // without that condition the search would never stop.
    for (auto dir = std::filesystem::path(CORVELIAN_SOURCE_DIR); dir.has_relative_path(); dir = dir.parent_path()) {
        const auto candidate = dir / "shared" / "data" / "lecroy";
        if (std::filesystem::exists(candidate / "expected.json")) return candidate;
    }
    return std::nullopt;
}

// Returns an empty object when the file cannot be opened or is not valid JSON. Callers notice this
// through their own assertions, as a missing key reads as 0 or as empty text.
QJsonObject expectedValues(const std::filesystem::path& dir) {
    QFile file(QString::fromStdString((dir / "expected.json").string()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Compares the whole descriptor of a recorded file with reference values. The test is skipped, not
// failed, where the recordings are absent, so a plain checkout still passes.
TEST(LecroyImportRealTraces, HeaderOfASequence) {
    const auto dir = realTraces();
    if (!dir) GTEST_SKIP() << "the real LeCroy traces (shared/data/lecroy) are not here";
    const QJsonObject expected = expectedValues(*dir)["header.trc"].toObject();
    const QJsonObject fields = expected["descriptor"].toObject();
    ASSERT_FALSE(fields.isEmpty());

    const auto path = *dir / "header.trc";
    const WaveDescriptor d = LecroyImport().readDescriptor(path);
    const std::pair<const char*, double> numbers[] = {
        {"comm_type", d.commType},           {"comm_order", d.commOrder},
        {"wave_descriptor", d.waveDescriptor}, {"user_text", d.userText},
        {"res_desc1", d.resDesc1},           {"trig_time_array", d.trigtimeArray},
        {"ris_time_array", d.risTimeArray},  {"res_array1", d.resArray1},
        {"wave_array1", d.waveArray1},       {"wave_array2", d.waveArray2},
        {"instrument_number", d.instrumentNumber}, {"wave_array_count", d.waveArrayCount},
        {"points_per_screen", d.pntsPerScreen}, {"first_valid_point", d.firstValidPnt},
        {"last_valid_point", d.lastValidPnt}, {"first_point", d.firstPoint},
        {"sparsing_factor", d.sparsingFactor}, {"segment_index", d.segmentIndex},
        {"subarray_count", d.subarrayCount}, {"sweeps_per_acq", d.sweepsPerAcq},
        {"points_per_pair", d.pointsPerPair}, {"pair_offset", d.pairOffset},
        {"vertical_gain", d.verticalGain},   {"vertical_offset", d.verticalOffset},
        {"max_value", d.maxValue},           {"min_value", d.minValue},
        {"nominal_bits", d.nominalBits},     {"nom_subarray_count", d.nomSubarrayCount},
        {"horiz_interval", d.horizInterval}, {"horiz_offset", d.horizOffset},
        {"pixel_offset", d.pixelOffset},     {"horiz_uncertainty", d.horizUncertainty},
        {"acq_duration", d.acqDuration},     {"ris_sweeps", d.risSweeps},
        {"probe_att", d.probeAtt},           {"bandwidth_limit", d.bandwidthLimit},
        {"vertical_vernier", d.verticalVernier}, {"acq_vert_offset", d.acqVertOffset},
        {"wave_source", d.waveSource},
    };
    for (const auto& [name, value] : numbers) {
        ASSERT_TRUE(fields.contains(name)) << name;
        EXPECT_EQ(value, fields[name].toDouble()) << name;
    }
    const std::pair<const char*, std::string> texts[] = {
        {"descriptor_name", d.descriptorName}, {"template_name", d.templateName},
        {"instrument_name", d.instrumentName}, {"trace_label", d.traceLabel},
        {"vert_unit", d.vertunit},             {"horiz_unit", d.horunit},
    };
    // The descriptor keeps the NUL padding while the reference texts have none, so it is removed
    // before comparing.
    for (const auto& [name, value] : texts) EXPECT_EQ(withoutPadding(value), fields[name].toString().toStdString()) << name;
    // The public reader names these codes; their numbers in LeCroy's template.
    const std::tuple<const char*, const char*, int, std::uint16_t> codes[] = {
        {"record_type", "single sweep", 0, d.recordType},
        {"processing_done", "no processing", 0, d.processingDone},
        {"time_base", "200 ns / div", 16, d.timebase},
        {"vert_coupling", "DC 50 Ohm", 0, d.vertCoupling},
        {"fixed_vert_gain", "1 V / div", 18, d.fixedVertGain},
    };
    // Checks both sides: the reference must name the expected setting, and the descriptor must
    // hold the number paired with that name.
    for (const auto& [name, text, code, value] : codes) {
        EXPECT_EQ(fields[name].toString().toStdString(), text) << name;
        EXPECT_EQ(value, code) << name;
    }
    EXPECT_EQ(d.subarrayCount, expected["segments"].toInt());

    // Trigger time to the microsecond the public reader gives.
    int year, month, day, hour, minute, second, micro;
    // All seven numbers must be read, or some variables would be used uninitialized. The fraction
    // is read as a whole number, so it counts as microseconds only when written with six digits:
    // .500000 gives 500000, but .5 would give 5.
    ASSERT_EQ(std::sscanf(fields["trigger_time"].toString().toStdString().c_str(), "%d-%d-%dT%d:%d:%d.%d", &year,
                          &month, &day, &hour, &minute, &second, &micro),
              7);
    const auto stamp = LecroyImport::triggerTime(d);
    ASSERT_TRUE(stamp);
    // floor drops the nanoseconds the reference does not carry. The year type is written with its
    // namespace because the local variable year hides it.
    EXPECT_EQ(floor<microseconds>(*stamp), sys_days{std::chrono::year(year) / month / day} + hours(hour) +
                                                  minutes(minute) + seconds(second) + microseconds(micro));

    // The file ends after its descriptor.
    const auto error = errorOf([&] { LecroyImport().convert(path, false); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), Case::incompleteFile);
}

// Covers what the header-only recording cannot: sample counts, scaling and the time axis of real
// files.
TEST(LecroyImportRealTraces, Samples) {
    const auto dir = realTraces();
    if (!dir) GTEST_SKIP() << "the real LeCroy traces (shared/data/lecroy) are not here";
    const QJsonObject expected = expectedValues(*dir);

    const LecroyTrace pulse = LecroyImport().convert(*dir / "pulse.trc", false);
    const QJsonObject p = expected["pulse.trc"].toObject();
    // An ASSERT, because the mean below reads the first 100 samples without checking that they
    // exist.
    ASSERT_EQ(static_cast<int>(pulse.amplitudes.size()), p["samples"].toInt());
    EXPECT_EQ(pulse.descriptor.subarrayCount, p["segments"].toInt());
    // The reference scales in double precision, the trace in single.
    const double mean = std::accumulate(pulse.amplitudes.begin(), pulse.amplitudes.begin() + 100, 0.0) / 100;
    // The start value 0.0 makes the sum run in double. The tolerance is relative, so a mean of
    // 0.02 V may be off by 2e-7 V, which leaves room for single-precision rounding.
    EXPECT_NEAR(mean, p["mean_volts_first_100"].toDouble(), 1e-5 * std::abs(mean));
    const auto argmax = std::max_element(pulse.amplitudes.begin(), pulse.amplitudes.end()) - pulse.amplitudes.begin();
    // Sample i lies at startTime + i * samplingTime. max_element returns the first of equal
    // maxima, so a flat top is timed at its left edge.
    EXPECT_DOUBLE_EQ(pulse.startTime + static_cast<double>(argmax) * pulse.samplingTime,
                     p["time_of_max_seconds"].toDouble());

    const LecroyTrace sequence = LecroyImport().convert(*dir / "pulse_sequence.trc", false);
    const QJsonObject s = expected["pulse_sequence.trc"].toObject();
    EXPECT_EQ(sequence.descriptor.subarrayCount, s["segments"].toInt());
    // The segments lie one after another in a single amplitude list, so its length is the number
    // of segments times the samples in each.
    EXPECT_EQ(static_cast<int>(sequence.amplitudes.size()), s["segments"].toInt() * s["samples_per_segment"].toInt());

    const LecroyTrace long_ = LecroyImport().convert(*dir / "issue_1.trc", false);
    const QJsonObject l = expected["issue_1.trc"].toObject();
    EXPECT_EQ(long_.descriptor.subarrayCount, l["segments"].toInt());
    EXPECT_EQ(static_cast<int>(long_.amplitudes.size()), l["samples"].toInt());
}

}  // namespace
