// The ion container of a simulation (33 numeric columns) for 1,000,000 ions,
// encoded to and decoded from a binary property list by this project's
// coding layer and, in the same run, by libplist (a node per value). Decoding
// reads the list this project wrote. libplist's encoding of 1,000,000 ions
// takes hours and runs only with --with-libplist-encode; --ions=N changes the size.
//
// Times leave out libplist's freeing of its tree. Counters:
//   speedup_vs_libplist  libplist's time / ours, for the same direction
//   peak_vs_raw          peak resident memory the operation adds in its first run
//                        (output and everything it allocates, not its input), / raw column bytes
//   peak_with_input      the same with the input counted too
//   raw_MB               raw column bytes: 4 (UInt32 id) + 29 x 4 (Float) + 3 x 1 (two codes, Bool) per ion
//   objects              objects in the list (after uniquing)
//
// The values repeat as recorded ion data does: a 100 x 100 x 100 launch grid
// of energies and angles, values kept to six significant digits, a few codes,
// absent elements where an ion did not turn or cross a plane.

#include "platform/BinaryPropertyListReader.h"
#include "platform/PropertyListCoder.h"
#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <plist/plist.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

// The numbers are written out because they are what lands in the list: encodeLibplist casts them
// to integers and decodeLibplist casts the integers back. Renumbering an entry changes the meaning
// of lists already written. One byte wide, as the raw byte count assumes.
enum class EndOfLife : std::uint8_t {
    unknown = 0,
    hitElectrode = 1,
    outsideWorkbench = 2,
    deadInWater = 3,
    killed = 4
};
// One byte per ion and explicit numbers, for the same reasons as EndOfLife.
enum class ImpactSite : std::uint8_t { unidentified = 0, sensor = 1, target = 2, other = 3 };

}  // namespace

// A specialization has to stand in a namespace that encloses platform, so the unnamed namespace is
// closed before it and opened again after it. It also has to come before the first encodeColumn or
// decodeColumn on the enum. The enumerators are listed by hand, so a new one needs an entry here
// too.
template <>
struct platform::Coding<EndOfLife>
    : platform::CodeEnumCoding<EndOfLife, EndOfLife::unknown, EndOfLife::hitElectrode, EndOfLife::outsideWorkbench,
                               EndOfLife::deadInWater, EndOfLife::killed> {
    static constexpr std::string_view typeName = "EndOfLife";
};
template <>
struct platform::Coding<ImpactSite> : platform::CodeEnumCoding<ImpactSite, ImpactSite::unidentified, ImpactSite::sensor,
                                                               ImpactSite::target, ImpactSite::other> {
    static constexpr std::string_view typeName = "ImpactSite";
};

namespace {

// The ion count: 1,000,000, or --ions=N for a quicker look.
std::size_t ionCount = 1'000'000;
// libplist's writer slows down with the square of the distinct values
// (10,000 ions: 0.5 s, 30,000: 7 s, 100,000: 89 s), which makes its encoding
// of 1,000,000 ions a matter of hours; beyond 200,000 ions it runs only with
// --with-libplist-encode.
bool withLibplistEncode = false;
// The comparison is strict, so exactly 200,000 ions still run. Going by the square law from 89 s
// at 100,000 ions, that is about 4 x 89 = 356 s.
constexpr std::size_t libplistEncodeLimit = 200'000;

// Keys of the Float columns and of the Float? columns.
const std::array<const char*, 16> plainKeys = {
    "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed",     "launchEnergy",    "azimuth",
    "elevation",       "timeOfFlight",    "xImpactPosition", "yImpactPosition", "zImpactPosition", "xImpactVelocity",
    "yImpactVelocity", "zImpactVelocity", "impactEnergy",    "jacobian"};
// The order is tied to the indices used in ions(): 0 to 3 are absent when the ion does not turn, 4
// to 6 are always present, 7 to 12 are absent when it does not cross. Moving a key changes which
// columns have gaps.
const std::array<const char*, 13> optionalKeys = {
    "timeAtTurn",           "xpositionAtTurn",      "yPositionAtTurn",      "zPositionAtTurn",
    "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
    "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
    "yZPlaneCrossingPoint"};

// One vector per column, 16 + 13 + 4 = 33 of them, and index i is the same ion in each. plain[k]
// goes with plainKeys[k] and optional[k] with optionalKeys[k]; the array sizes here and there have
// to change together.
struct IonColumns {
    std::vector<std::uint32_t> id;
    std::array<std::vector<float>, 16> plain;
    // An optional float usually takes 8 bytes in memory, while the raw size counts 4, so decoded
    // columns weigh more than the raw figure even without any overhead.
    std::array<std::vector<std::optional<float>>, 13> optional;
    std::vector<EndOfLife> endOfLife;
    std::vector<ImpactSite> impactSite;
    // vector<bool> packs its elements into bits and has no data() pointer, so this column cannot
    // be handled as a plain array of bytes. The raw size still counts a whole byte for it.
    std::vector<bool> isHittingSensor;
};

// 4 + 116 + 3 = 123 bytes, so 1,000,000 ions are 123 MB. This is the denominator of the memory
// counters, not the size of IonColumns in memory.
constexpr double rawBytesPerIon = 4 + 29 * 4 + 3;

// Six significant digits, as a recorded value keeps them.
float sixDigits(double x) {
    // log10(0) is minus infinity, and infinities and NaN have no decimal exponent either, so these
    // values skip the scaling.
    if (x == 0 || !std::isfinite(x)) return static_cast<float>(x);
    // q is the weight of the sixth significant digit. For 12.50374 the log is about 1.097, its
    // floor 1, so q = 10^(1-5) = 0.0001; x / q = 125037.4 rounds to 125037 and gives 12.5037. fabs
    // lets negative values take the same path.
    const double q = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - 5);
    return static_cast<float>(std::round(x / q) * q);
}

// Built on the first call and kept until the process ends, so every benchmark works on the same
// columns. ionCount has to be final before that call, because later changes would no longer match
// the vector sizes; main sets it before any benchmark runs.
const IonColumns& ions() {
    static const IonColumns columns = [] {
        IonColumns c;
        c.id.resize(ionCount);
        for (auto& p : c.plain)
            p.resize(ionCount);
        for (auto& o : c.optional)
            o.resize(ionCount);
        c.endOfLife.resize(ionCount);
        c.impactSite.resize(ionCount);
        c.isHittingSensor.resize(ionCount);
        // The fixed seed gives the same ions in each run with the same standard library. All draws
        // come from this one stream, so adding, removing or reordering a draw changes all values
        // after it.
        std::mt19937 random(42);
        std::normal_distribution<double> noise(0, 1);
        std::uniform_real_distribution<double> uniform(0, 1);
        const double degree = M_PI / 180;
        for (std::size_t i = 0; i < ionCount; ++i) {
            // The index is split into grid coordinates, with elevation running fastest. Ion 123456
            // has e = 12, a = 34 and l = 56, so energy 1.3, azimuth -57.6 and elevation 11.8. A
            // run with 10,000 ions or fewer stays at e = 0 and has a single energy; more than
            // 1,000,000 ions continue with energies above the hundredth.
            const int e = static_cast<int>(i / 10000), a = static_cast<int>(i / 100 % 100),
                      l = static_cast<int>(i % 100);
            const double energy = 0.1 + 0.1 * e;    // eV
            const double azimuth = -180 + 3.6 * a;  // degrees
            const double elevation = -89 + 1.8 * l;
            const double speed = 0.0138 * std::sqrt(energy);  // mm/us for a light ion
            const double ca = std::cos(azimuth * degree), sa = std::sin(azimuth * degree);
            const double ce = std::cos(elevation * degree), se = std::sin(elevation * degree);
            const double tof = 12.5 + 0.02 * energy * se + 0.0005 * noise(random);
            // These three are drawn once per ion and then decide several columns together, so the
            // columns of one group are present or absent for the same ions.
            const bool hit = uniform(random) < 0.9;
            const bool turns = uniform(random) < 0.95;
            const bool crosses = uniform(random) < 0.97;

            c.id[i] = static_cast<std::uint32_t>(i + 1);
            float* p[16];
            for (int k = 0; k < 16; ++k)
                p[k] = &c.plain[k][i];
            *p[0] = sixDigits(speed * ce * ca);
            *p[1] = sixDigits(speed * ce * sa);
            *p[2] = sixDigits(speed * se);
            *p[3] = sixDigits(speed);
            *p[4] = sixDigits(energy);
            *p[5] = sixDigits(azimuth);
            *p[6] = sixDigits(elevation);
            *p[7] = sixDigits(tof);
            *p[8] = 900.0f;
            *p[9] = sixDigits(8 * ce * ca + 0.01 * noise(random));
            *p[10] = sixDigits(8 * ce * sa + 0.01 * noise(random));
            *p[11] = sixDigits(55.1 + 0.001 * energy);
            *p[12] = sixDigits(speed * ce * ca * 0.3);
            *p[13] = sixDigits(speed * ce * sa * 0.3);
            *p[14] = sixDigits(3000 + energy);
            *p[15] = sixDigits(ce * std::sqrt(energy));
            auto& o = c.optional;
            o[0][i] = turns ? std::optional<float>(sixDigits(tof * 0.4 + 0.001 * noise(random))) : std::nullopt;
            // The three columns are centred on 100, 200 and 300 with a spread of 2. The noise is
            // drawn only for ions that turn.
            for (int k = 1; k < 4; ++k) {
                o[k][i] = turns ? std::optional<float>(sixDigits(k * 100 + 2 * noise(random))) : std::nullopt;
            }
            // Present for each ion, at 0.6, 0.7 and 0.8 of the flight time plus a little noise.
            // They are optional by type only, which exercises an optional column without gaps.
            for (int k = 4; k < 7; ++k)
                o[k][i] = sixDigits(tof * (0.2 + 0.1 * k) + 0.001 * noise(random));
            // Odd columns follow the cosine of the azimuth, even ones the sine. All six depend on
            // the same crosses flag.
            for (int k = 7; k < 13; ++k) {
                o[k][i] = crosses ? std::optional<float>(sixDigits(5 * ce * (k % 2 ? ca : sa) + 0.01 * noise(random)))
                                  : std::nullopt;
            }
            // For an ion that did not hit, u * 4 is cut to 0 to 3 and shifted to 1 to 4, so
            // unknown is never generated. The % 4 keeps the code in range should the distribution
            // round up to 1.0.
            c.endOfLife[i] =
                hit ? EndOfLife::hitElectrode : static_cast<EndOfLife>(1 + static_cast<int>(uniform(random) * 4) % 4);
            // Same draw without the shift, so all four codes 0 to 3 can occur for an ion that did
            // not hit.
            c.impactSite[i] =
                hit ? ImpactSite::sensor : static_cast<ImpactSite>(static_cast<int>(uniform(random) * 4) % 4);
            c.isHittingSensor[i] = hit;
        }
        return c;
    }();
    return columns;
}

// --- this project's coding layer ---------------------------------------------

std::vector<std::uint8_t> encodeOurs(const IonColumns& c) {
    // The list is a single record at the root with one entry per column.
    platform::PropertyListEncoder encoder;
    auto record = encoder.root().record();
    record.encodeColumn("id", c.id);
    for (int k = 0; k < 8; ++k)
        record.encodeColumn(plainKeys[k], c.plain[k]);
    for (int k = 0; k < 13; ++k)
        record.encodeColumn(optionalKeys[k], c.optional[k]);
    // Columns 8 to 14 only: the last plain column, jacobian, is written by itself after the codes.
    // The order written is therefore not the order of plainKeys, and decodeOurs asks for the
    // columns by key in a different order.
    for (int k = 8; k < 15; ++k)
        record.encodeColumn(plainKeys[k], c.plain[k]);
    record.encodeColumn("endOfLife", c.endOfLife);
    record.encodeColumn("impactSite", c.impactSite);
    record.encodeColumn("isHittingSensor", c.isHittingSensor);
    record.encodeColumn("jacobian", c.plain[15]);
    return encoder.bytes();
}

// The columns are handed over empty and decodeColumn gives them their length, whereas
// decodeLibplist sizes them from ionCount. A key used here has to be spelled as in encodeOurs,
// which is why both take the float keys from the shared arrays.
IonColumns decodeOurs(const std::vector<std::uint8_t>& bytes) {
    platform::PropertyListDecoder decoder(bytes);
    const auto record = decoder.root().record();
    IonColumns c;
    record.decodeColumn("id", c.id);
    for (int k = 0; k < 16; ++k)
        record.decodeColumn(plainKeys[k], c.plain[k]);
    for (int k = 0; k < 13; ++k)
        record.decodeColumn(optionalKeys[k], c.optional[k]);
    record.decodeColumn("endOfLife", c.endOfLife);
    record.decodeColumn("impactSite", c.impactSite);
    record.decodeColumn("isHittingSensor", c.isHittingSensor);
    return c;
}

// --- libplist -----------------------------------------------------------------

std::vector<std::uint8_t> encodeLibplist(const IonColumns& c, double* freeSeconds) {
    // Builds the whole tree before anything is serialized: one node for each value, so 33 million
    // for 1,000,000 ions. Appending a node hands it to its array and setting an item hands the
    // array to the dictionary, so freeing the root releases everything.
    plist_t root = plist_new_dict();
    auto addColumn = [&](const char* key, auto&& nodeAt, std::size_t n) {
        plist_t array = plist_new_array();
        for (std::size_t i = 0; i < n; ++i)
            plist_array_append_item(array, nodeAt(i));
        plist_dict_set_item(root, key, array);
    };
    addColumn(
        "id", [&](std::size_t i) { return plist_new_uint(c.id[i]); }, ionCount);
    for (int k = 0; k < 16; ++k)
        addColumn(
            plainKeys[k], [&](std::size_t i) { return plist_new_real(c.plain[k][i]); }, ionCount);
    for (int k = 0; k < 13; ++k) {
        addColumn(
            optionalKeys[k],
            [&](std::size_t i) {
                // An absent value still needs a node, or later ions would move up one place in the
                // array. A string serves as the marker, since a real could not be told from a
                // recorded value.
                const auto& v = c.optional[k][i];
                return v ? plist_new_real(*v) : plist_new_string("$null");
            },
            ionCount);
    }
    addColumn(
        "endOfLife", [&](std::size_t i) { return plist_new_uint(static_cast<std::uint64_t>(c.endOfLife[i])); },
        ionCount);
    addColumn(
        "impactSite", [&](std::size_t i) { return plist_new_uint(static_cast<std::uint64_t>(c.impactSite[i])); },
        ionCount);
    addColumn(
        "isHittingSensor", [&](std::size_t i) { return plist_new_bool(c.isHittingSensor[i]); }, ionCount);
    char* bin = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    // The result is copied out because the buffer belongs to libplist and has to go back through
    // its own free function. For a moment the tree, the buffer and the copy are all alive, and the
    // peak counter includes them.
    std::vector<std::uint8_t> bytes(bin, bin + length);
    plist_to_bin_free(bin);
    // Only the freeing of the tree is measured here. timed() subtracts it from the duration of the
    // whole call; a null pointer means the caller does not want it.
    const auto start = std::chrono::steady_clock::now();
    plist_free(root);
    if (freeSeconds) *freeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return bytes;
}

// Reads the list made by encodeOurs, not the output of encodeLibplist, so both decoders get
// identical bytes. libplist takes a 32-bit length, so the list has to stay below 4 GiB.
IonColumns decodeLibplist(const std::vector<std::uint8_t>& bytes, double* freeSeconds) {
    plist_t root = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bytes.data()), static_cast<std::uint32_t>(bytes.size()), &root);
    IonColumns c;
    // libplist's iterator: it walks its list of children in order.
    auto forColumn = [&](const char* key, auto&& take) {
        // The array is borrowed from the tree and must not be freed here; it goes with the root.
        plist_t array = plist_dict_get_item(root, key);
        const std::uint32_t n = plist_array_get_size(array);
        plist_array_iter iter = nullptr;
        plist_array_new_iter(array, &iter);
        plist_t node = nullptr;
        for (std::uint32_t i = 0; i < n; ++i) {
            plist_array_next_item(array, iter, &node);
            take(node, i, n);
        }
        // The iterator, unlike the nodes it visits, is a separate allocation that belongs to the
        // caller.
        std::free(iter);
    };
    // Sized from ionCount while the loop runs to the length of the stored array, so the list has
    // to hold the same ions as this run. It does, since encodedOurs() is made from ions().
    c.id.resize(ionCount);
    forColumn("id", [&](plist_t node, std::uint32_t i, std::uint32_t) {
        std::uint64_t v;
        plist_get_uint_val(node, &v);
        c.id[i] = static_cast<std::uint32_t>(v);
    });
    for (int k = 0; k < 16; ++k) {
        c.plain[k].resize(ionCount);
        forColumn(plainKeys[k], [&](plist_t node, std::uint32_t i, std::uint32_t) {
            // libplist returns every real as a double. A float widened to double and narrowed
            // again is the same float, so nothing is lost.
            double v;
            plist_get_real_val(node, &v);
            c.plain[k][i] = static_cast<float>(v);
        });
    }
    for (int k = 0; k < 13; ++k) {
        c.optional[k].resize(ionCount);
        forColumn(optionalKeys[k], [&](plist_t node, std::uint32_t i, std::uint32_t) {
            // Any node that is not a real counts as absent. The element then keeps the empty state
            // that resize gave it.
            if (plist_get_node_type(node) == PLIST_REAL) {
                double v;
                plist_get_real_val(node, &v);
                c.optional[k][i] = static_cast<float>(v);
            }
        });
    }
    c.endOfLife.resize(ionCount);
    forColumn("endOfLife", [&](plist_t node, std::uint32_t i, std::uint32_t) {
        std::uint64_t v;
        plist_get_uint_val(node, &v);
        c.endOfLife[i] = static_cast<EndOfLife>(v);
    });
    c.impactSite.resize(ionCount);
    forColumn("impactSite", [&](plist_t node, std::uint32_t i, std::uint32_t) {
        std::uint64_t v;
        plist_get_uint_val(node, &v);
        c.impactSite[i] = static_cast<ImpactSite>(v);
    });
    c.isHittingSensor.resize(ionCount);
    forColumn("isHittingSensor", [&](plist_t node, std::uint32_t i, std::uint32_t) {
        std::uint8_t v;
        plist_get_bool_val(node, &v);
        c.isHittingSensor[i] = v != 0;
    });
    // By now all values are copied into c, so this interval covers nothing but the release of the
    // tree.
    const auto start = std::chrono::steady_clock::now();
    plist_free(root);
    if (freeSeconds) *freeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return c;
}

// Encoded once and shared by both decoders and by report(). The decode benchmarks call it before
// timing starts, so neither its time nor its memory is charged to them.
const std::vector<std::uint8_t>& encodedOurs() {
    static const std::vector<std::uint8_t> bytes = encodeOurs(ions());
    return bytes;
}

// Written by the libplist benchmarks and read by ours. Zero means not measured, as when encoding
// was skipped or a filter left libplist out, and report() then omits the speedup.
double libplistEncodeSeconds = 0;
double libplistDecodeSeconds = 0;

// A baseline of 2 s against our 0.1 s gives a speedup of 20. For encoding, inputBytes is the raw
// size itself, so peak_with_input is exactly peak_vs_raw + 1.
void report(benchmark::State& state, double seconds, double baselineSeconds, double peakAdded, double inputBytes) {
    const double raw = rawBytesPerIon * ionCount;
    state.counters["raw_MB"] = raw / 1e6;
    state.counters["peak_vs_raw"] = peakAdded / raw;
    state.counters["peak_with_input"] = (peakAdded + inputBytes) / raw;
    if (baselineSeconds > 0) state.counters["speedup_vs_libplist"] = baselineSeconds / seconds;
    // Counts the objects of our list whichever benchmark reports, so the figure is the same in
    // each row of a run.
    state.counters["objects"] = static_cast<double>(platform::BinaryPropertyListReader(encodedOurs()).objectCount());
}

// Seconds of the operation per iteration, not counting the time libplist takes
// to free its tree; the peak memory is that of the first iteration.
template <typename F>
double timed(benchmark::State& state, double& peakAdded, F&& operation) {
    // The input has to exist before this is called; otherwise building it would count in the first
    // iteration's time and peak.
    double total = 0;
    bool first = true;
    double baseline = 0;
    for (auto _ : state) {
        // Only the first iteration is measured for memory. Later ones can reuse pages the
        // allocator kept from earlier ones, which would make the growth look smaller.
        if (first) baseline = benchsupport::resetPeak();
        double freeSeconds = 0;
        const auto start = std::chrono::steady_clock::now();
        // The operations destroy their own result before returning, so releasing the output counts
        // in the time for both libraries; only libplist's tree is taken out.
        operation(&freeSeconds);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (first) peakAdded = benchsupport::peakBytes() - baseline;
        first = false;
        state.SetIterationTime(seconds - freeSeconds);
        total += seconds - freeSeconds;
    }
    // The mean over the iterations, the value the speedup is computed from. The iteration count is
    // complete only after the loop.
    return total / static_cast<double>(state.iterations());
}

void BM_EncodeLibplist(benchmark::State& state) {
    if (ionCount > libplistEncodeLimit && !withLibplistEncode) {
        state.SkipWithError("takes hours at this size; run with --with-libplist-encode");
        // After SkipWithError the loop ends without running its body. Returning here leaves
        // libplistEncodeSeconds at zero, so BM_EncodeOurs reports no speedup.
        for (auto _ : state) {
        }
        return;
    }
    // Fetched before timed() so that generating the ions stays out of the measurement.
    const IonColumns& c = ions();
    double peak = 0;
    libplistEncodeSeconds =
        timed(state, peak, [&](double* freeSeconds) { benchmark::DoNotOptimize(encodeLibplist(c, freeSeconds)); });
    report(state, libplistEncodeSeconds, 0, peak, rawBytesPerIon * ionCount);
}

void BM_EncodeOurs(benchmark::State& state) {
    const IonColumns& c = ions();
    double peak = 0;
    const double seconds = timed(state, peak, [&](double*) { benchmark::DoNotOptimize(encodeOurs(c)); });
    report(state, seconds, libplistEncodeSeconds, peak, rawBytesPerIon * ionCount);
    // By now report() has already made the shared list, outside the timed loop, so this only asks
    // for its size.
    state.counters["list_MB"] = encodedOurs().size() / 1e6;
}

void BM_DecodeLibplist(benchmark::State& state) {
    const auto& bytes = encodedOurs();
    double peak = 0;
    libplistDecodeSeconds =
        timed(state, peak, [&](double* freeSeconds) { benchmark::DoNotOptimize(decodeLibplist(bytes, freeSeconds)); });
    report(state, libplistDecodeSeconds, 0, peak, static_cast<double>(bytes.size()));
}

void BM_DecodeOurs(benchmark::State& state) {
    const auto& bytes = encodedOurs();
    double peak = 0;
    const double seconds = timed(state, peak, [&](double*) {
        IonColumns c = decodeOurs(bytes);
        benchmark::DoNotOptimize(c);
    });
    report(state, seconds, libplistDecodeSeconds, peak, static_cast<double>(bytes.size()));
    // The decoded columns are the columns that were encoded.
    const IonColumns back = decodeOurs(bytes);
    const IonColumns& c = ions();
    // Runs after the loop and is not timed. Floats are compared exactly and optionals also by
    // presence, so any rounding or shifted gap fails the benchmark. The generated values are
    // finite, so no NaN can make equal columns compare unequal.
    if (back.id != c.id || back.plain != c.plain || back.optional != c.optional || back.endOfLife != c.endOfLife ||
        back.impactSite != c.impactSite || back.isHittingSensor != c.isHittingSensor) {
        state.SkipWithError("decoded columns differ from the encoded ones");
    }
}

// libplist first, so ours can report the ratio to it.
BENCHMARK(BM_EncodeLibplist)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
// Manual time makes the library report what timed() passes to SetIterationTime, which is the only
// way to leave out the freeing of the tree.
BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_DecodeLibplist)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    // The project's own flags are read before Initialize and stay in argv. Nothing here asks the
    // library to reject arguments it does not know, so they do no harm there.
    for (int i = 1; i < argc; ++i) {
        // The prefix is 7 characters long, so for --ions=30000 the number is read from "30000".
        // Text that does not start with a number makes stoul throw, which ends the program.
        if (std::strncmp(argv[i], "--ions=", 7) == 0) ionCount = std::stoul(argv[i] + 7);
        if (std::strcmp(argv[i], "--with-libplist-encode") == 0) withLibplistEncode = true;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
