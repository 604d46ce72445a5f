// Speed and ratio of the four compression methods on the keyed archive of a 1,000,000-ion container: MB/s to
// compress and to decompress (both per archive byte) and the ratio archive / compressed, all methods in one
// run, with LZFSE set against zlib (level 5) at the end.
//
// The archive is built here: a binary property list of the container's 33 columns as the platform's encoder
// writes it (pre-order numbering, 4-byte reals, smallest integers, equal values uniqued, minimal reference
// and offset widths), wrapped as the data root of a keyed archive. The ions come from a launch grid
// (repeating launch energies, angles and speeds) with computed, mostly distinct, flight and impact values.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Compression.h"

namespace {

using platform::Bytes;
using platform::Compression;

// Equals the size of the launch grid, 25 × 40 × 1000, so each combination of energy, azimuth and
// elevation occurs exactly once. A larger count would repeat launch values and also needs a look
// at the capacity of the Uniquer.
constexpr std::size_t kIons = 1000000;

// ---------------------------------------------------------------------------------------------------------
// The container's columns as property-list values.

struct Value {
    // The kind takes two bits of the key, which is why Uniquer reserves 34 bits for it: 32 for the
    // value and 2 here.
    enum Kind : std::uint8_t { real, integer, boolean } kind;
    std::uint32_t bits;  // float bits, integer value, or 0/1
    // Values are equal only when kind and bits both agree. Integer 1 and boolean true share the
    // bits but differ in the kind, and 0.0 and -0.0 differ in the sign bit, so each becomes an
    // object of its own.
    std::uint64_t key() const { return (std::uint64_t{kind} << 32) | bits; }
};

Value real(float f) {
    Value v{Value::real, 0};
    // Copies the bit pattern, not the number: 1.0f becomes 0x3F800000, which is also what is later
    // written big-endian.
    std::memcpy(&v.bits, &f, 4);
    return v;
}
Value integer(std::uint32_t i) { return {Value::integer, i}; }
Value boolean(bool b) { return {Value::boolean, b ? 1u : 0u}; }

// One key of the root dictionary with its values in ion order; an empty vector is written as an
// empty array.
struct Column {
    const char* key;
    std::vector<Value> values;
};

std::vector<Column> makeColumns() {
    static const char* const kKeys[33] = {
        "id",  "xLaunchVelocity", "yLaunchVelocity", "zLaunchVelocity", "launchSpeed", "launchEnergy", "azimuth",
        "elevation", "timeOfFlight", "timeAtTurn", "xpositionAtTurn", "yPositionAtTurn", "zPositionAtTurn",
        "timeAtXPlaneCrossing", "timeAtYPlaneCrossing", "timeAtZPlaneCrossing", "yXPlaneCrossingPoint",
        "zXPlaneCrossingPoint", "xYPlaneCrossingPoint", "zYPlaneCrossingPoint", "xZPlaneCrossingPoint",
        "yZPlaneCrossingPoint", "xImpactPosition", "yImpactPosition", "zImpactPosition", "xImpactVelocity",
        "yImpactVelocity", "zImpactVelocity", "impactEnergy", "endOfLife", "impactSite", "isHittingSensor",
        "jacobian"};
    std::vector<Column> columns;
    for (const char* key : kKeys) columns.push_back({key, {}});
    // Takes column numbers from 1, in the order of kKeys: col(1) is "id" and col(33) is
    // "jacobian".
    auto col = [&](int index) -> std::vector<Value>& { return columns[static_cast<std::size_t>(index - 1)].values; };
    for (int c = 1; c <= 33; ++c) {
        // No turning data, only the x plane has a position: those columns stay empty.
        const bool empty = (c >= 10 && c <= 13) || c == 15 || c == 16 || (c >= 19 && c <= 22);
        if (!empty) col(c).reserve(kIons);
    }
    // The fixed seed makes runs with the same standard library build the same archive. The draws
    // are taken in sequence, so adding, removing or reordering a noise(rng) call changes all the
    // values after it.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    const float mass = 40.0f;
    for (std::size_t i = 0; i < kIons; ++i) {
        // Grid: 25 energies x 40 azimuths x 1000 elevations.
        const float energy = 0.5f * static_cast<float>(i % 25);
        // The index (i / 25) % 40 runs from 0 to 39, giving -97.5° to 97.5°. Energy and azimuth
        // together repeat every 1000 ions, which is where the elevation moves on.
        const float azimuth = -97.5f + 5.0f * static_cast<float>((i / 25) % 40);
        const float elevation = -49.95f + 0.1f * static_cast<float>((i / 1000) % 1000);
        // sqrt(2E/m) in m/s, times 1e-3 for mm/µs: 0.5 eV at mass 40 gives about 1.55. Every 25th
        // ion has energy 0 and so speed and velocity 0.
        const float speed = std::sqrt(2.0f * energy * 1.602e-19f / (mass * 1.6605e-27f)) * 1e-3f;
        const float az = azimuth * 0.017453292f, el = elevation * 0.017453292f;
        const float vx = speed * std::cos(el) * std::cos(az), vy = speed * std::cos(el) * std::sin(az),
                    vz = speed * std::sin(el);
        // Every tenth ion misses. The flag decides the impact position along x, the end of life,
        // the site and the boolean column.
        const bool hit = (i % 10) != 0;
        const float tof = 12.5f + 0.01f * vx + 0.0005f * noise(rng);
        col(1).push_back(integer(static_cast<std::uint32_t>(i + 1)));
        col(2).push_back(real(vx));
        col(3).push_back(real(vy));
        col(4).push_back(real(vz));
        col(5).push_back(real(speed));
        col(6).push_back(real(energy));
        col(7).push_back(real(azimuth));
        col(8).push_back(real(elevation));
        col(9).push_back(real(tof));
        col(14).push_back(real(0.4f * tof + 0.0001f * noise(rng)));
        col(17).push_back(real(3.0f * vy + 0.01f * noise(rng)));
        col(18).push_back(real(3.0f * vz + 0.01f * noise(rng)));
        // All hits share the single value 850, hence one object. Only the misses draw noise here,
        // so changing the hit pattern also shifts the random sequence.
        col(23).push_back(real(hit ? 850.0f : 200.0f + 10.0f * noise(rng)));
        col(24).push_back(real(8.0f * vy + 0.1f * noise(rng)));
        col(25).push_back(real(8.0f * vz + 0.1f * noise(rng)));
        col(26).push_back(real(25.0f + 0.01f * noise(rng)));
        col(27).push_back(real(0.1f * vy + 0.001f * noise(rng)));
        col(28).push_back(real(0.1f * vz + 0.001f * noise(rng)));
        col(29).push_back(real(3000.0f + energy + 0.01f * noise(rng)));
        // Misses get 2, 3 or 4. These integers, like the sites in the next column, already have
        // objects from the ids 1 to 1,000,000, so both columns add references but no new values.
        col(30).push_back(integer(hit ? 1 : 2 + static_cast<std::uint32_t>(i % 3)));
        col(31).push_back(integer(hit ? 1 : 3));
        col(32).push_back(boolean(hit));
        col(33).push_back(real(1.0f + 0.05f * noise(rng)));
    }
    return columns;
}

// ---------------------------------------------------------------------------------------------------------
// bplist00 writing.

void putBE(Bytes& out, std::uint64_t v, int width) {
    // Most significant byte first: 0x0102 with width 2 gives 01 02. Bits above the width are
    // dropped, so the caller must pass a sufficient one.
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The fewest bytes that hold v, with 1 for zero: 300 needs 2 and 65,536 needs 3. The test w < 8
// comes first because a shift by 64 would be undefined.
int widthFor(std::uint64_t v) {
    int w = 1;
    while (w < 8 && (v >> (8 * w)) != 0) ++w;
    return w;
}
// Unlike reference and offset widths, integer objects come only in powers of two, since their
// marker stores the exponent of the width.
int intWidth(std::uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFF ? 4 : 8; }
// Marker 0x10 plus the exponent, then the bytes: 300 becomes 11 01 2C and 100000 becomes 12 00 01
// 86 A0.
void putInt(Bytes& out, std::uint64_t v) {
    const int w = intWidth(v);
    out.push_back(static_cast<std::uint8_t>(0x10 | (w == 1 ? 0 : w == 2 ? 1 : w == 4 ? 2 : 3)));
    putBE(out, v, w);
}
// The low four bits hold counts up to 14. The value 15 announces that an integer object with the
// real count follows, so the 33 entries of the root dictionary are written as DF 10 21.
void putMarker(Bytes& out, std::uint8_t kind, std::size_t count) {
    if (count < 15) {
        out.push_back(static_cast<std::uint8_t>(kind | count));
    } else {
        out.push_back(static_cast<std::uint8_t>(kind | 0x0F));
        putInt(out, count);
    }
}
void putAscii(Bytes& out, const std::string& s) {
    putMarker(out, 0x50, s.size());
    out.insert(out.end(), s.begin(), s.end());
}
// Has to come last, when every object is written: the table starts at the current end of `out`.
// Each offset is smaller than that position, so its width fits them all. The closing 32 bytes are
// 6 zeros, the two widths, the object count, the root object's number (0) and the table's
// position.
void putTrailer(Bytes& out, const std::vector<std::uint64_t>& offsets, int refSize) {
    const std::uint64_t tableOffset = out.size();
    const int offsetSize = widthFor(tableOffset);
    for (std::uint64_t o : offsets) putBE(out, o, offsetSize);
    out.insert(out.end(), 6, 0);
    out.push_back(static_cast<std::uint8_t>(offsetSize));
    out.push_back(static_cast<std::uint8_t>(refSize));
    putBE(out, offsets.size(), 8);
    putBE(out, 0, 8);
    putBE(out, tableOffset, 8);
}

// Object numbers of uniqued values: open addressing over 64-bit slots (key in the low 34 bits, number + 1
// above), as the set of distinct values runs to millions.
class Uniquer {
public:
    // A power of two lets the mask stand in for a modulo. There must be more slots than distinct
    // keys, since a search in a full table for a new key would never end; nothing here grows the
    // table.
    explicit Uniquer(std::size_t capacityLog2) : mask_((std::size_t{1} << capacityLog2) - 1), slots_(mask_ + 1, 0) {}
    // The number of `key`, giving it `next` when it has none yet; `added` tells which.
    std::uint64_t number(std::uint64_t key, std::uint64_t next, bool& added) {
        // Multiplying spreads neighbouring keys, such as consecutive ids, over the table; the
        // shift takes bits from the middle of the product, where they are better mixed than at the
        // low end.
        std::size_t i = static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & mask_;
        for (;;) {
            const std::uint64_t slot = slots_[i];
            // Zero can mark a free slot because the stored number is one higher than the real one,
            // so even key 0 (the real 0.0) with number 0 would give a slot that isn't zero.
            if (slot == 0) {
                slots_[i] = key | ((next + 1) << 34);
                added = true;
                return next;
            }
            if ((slot & ((std::uint64_t{1} << 34) - 1)) == key) {
                added = false;
                return (slot >> 34) - 1;
            }
            // Linear probing, wrapping from the last slot to the first.
            i = (i + 1) & mask_;
        }
    }

private:
    std::size_t mask_;
    std::vector<std::uint64_t> slots_;
};

// The container's property list: root dictionary (object 0), its 33 keys (1..33), then each column's array
// followed by the column's values not seen before.
Bytes containerPlist(const std::vector<Column>& columns) {
    // The work is done in two passes. The first only assigns numbers, because the width of a
    // reference depends on the final number of objects; the second writes the objects in exactly
    // that numbering.
    std::vector<std::vector<std::uint64_t>> refs(columns.size());
    std::vector<std::uint64_t> arrayNumber(columns.size());
    std::vector<Value> newValues;  // in object-number order, between the arrays
    std::vector<std::size_t> newPerColumn(columns.size());
    // Object 0 is the dictionary and 1 to 33 are the keys, so the first array gets 34.
    std::uint64_t next = 1 + columns.size();
    {
        // 2^25 slots are 33,554,432, enough for the 23 filled columns of a million values even if
        // all were distinct. The table takes 268 MB, and the block frees it before the output is
        // built.
        Uniquer uniquer(25);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            // The array takes its number before its values do, which matches the writing order
            // below.
            arrayNumber[c] = next++;
            refs[c].reserve(columns[c].values.size());
            const std::size_t before = newValues.size();
            for (const Value& v : columns[c].values) {
                bool added = false;
                // number() doesn't advance `next` itself; it is raised only when the value was
                // new, so the numbers stay without gaps.
                refs[c].push_back(uniquer.number(v.key(), next, added));
                if (added) {
                    ++next;
                    newValues.push_back(v);
                }
            }
            newPerColumn[c] = newValues.size() - before;
        }
    }
    const std::uint64_t objectCount = next;
    // Numbers start at 0, so the largest is objectCount - 1. The million ids alone push the width
    // to at least 3 bytes.
    const int refSize = widthFor(objectCount - 1);

    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Nine bytes match a real with its 4-byte offset entry (1 + 4 + 4); the fixed part is room for
    // the references. It is only a reservation, and the vector still grows if it falls short.
    out.reserve(objectCount * 9 + 64 * 1024 * 1024);
    std::vector<std::uint64_t> offsets;
    offsets.reserve(objectCount);
    offsets.push_back(out.size());
    putMarker(out, 0xD0, columns.size());
    // A dictionary lists all its key references first and then all its value references, in the
    // same order.
    for (std::size_t c = 0; c < columns.size(); ++c) putBE(out, 1 + c, refSize);
    for (std::size_t c = 0; c < columns.size(); ++c) putBE(out, arrayNumber[c], refSize);
    for (const Column& column : columns) {
        offsets.push_back(out.size());
        putAscii(out, column.key);
    }
    // Runs on across the columns, as newValues holds the new values of all of them in one
    // sequence; newPerColumn tells how many belong behind each array.
    std::size_t valueIndex = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        offsets.push_back(out.size());
        putMarker(out, 0xA0, refs[c].size());
        for (std::uint64_t r : refs[c]) putBE(out, r, refSize);
        for (std::size_t k = 0; k < newPerColumn[c]; ++k) {
            const Value& v = newValues[valueIndex++];
            offsets.push_back(out.size());
            // 0x22 marks a real of 2^2 = 4 bytes. Booleans need no data: the marker itself is 0x09
            // for true and 0x08 for false.
            if (v.kind == Value::real) {
                out.push_back(0x22);
                putBE(out, v.bits, 4);
            } else if (v.kind == Value::integer) {
                putInt(out, v.bits);
            } else {
                out.push_back(v.bits ? 0x09 : 0x08);
            }
        }
    }
    putTrailer(out, offsets, refSize);
    return out;
}

// The keyed archive with the property list as its data root.
Bytes keyedArchive(const Bytes& data) {
    Bytes out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    // Notes where the next object begins. It must be called just before each one is written, since
    // the order of these calls is the object numbering that the literal references below depend
    // on.
    auto object = [&] { offsets.push_back(out.size()); };
    object();
    // Four entries with keys 1–4 and values 5, 6, 7 and 10: the version number, the archiver's
    // name, the "$top" dictionary and the "$objects" array. Inserting an object means renumbering
    // these bytes and those below.
    out.insert(out.end(), {0xD4, 1, 2, 3, 4, 5, 6, 7, 10});
    for (const char* key : {"$version", "$archiver", "$top", "$objects"}) {
        object();
        putAscii(out, key);
    }
    object();
    putInt(out, 100000);
    object();
    putAscii(out, "NSKeyedArchiver");
    object();
    out.insert(out.end(), {0xD1, 8, 9});
    object();
    putAscii(out, "root");
    object();
    // A UID of one byte with the value 1. It is an index into "$objects", not an object number:
    // entry 0 is "$null" and entry 1 the data.
    out.insert(out.end(), {0x80, 0x01});
    object();
    out.insert(out.end(), {0xA2, 11, 12});
    object();
    putAscii(out, "$null");
    object();
    putMarker(out, 0x40, data.size());
    out.insert(out.end(), data.begin(), data.end());
    // The archive has 13 objects, so one-byte references are enough.
    putTrailer(out, offsets, 1);
    return out;
}

// Built on first use and kept for the whole run. The benchmarks fetch it before their loops, so
// building it isn't timed.
const Bytes& archive() {
    static const Bytes bytes = keyedArchive(containerPlist(makeColumns()));
    return bytes;
}

// ---------------------------------------------------------------------------------------------------------

struct Figures {
    // Zero means not measured, for instance when a filter left that benchmark out.
    double compressMBps = 0, decompressMBps = 0, ratio = 0;
};
std::map<Compression, Figures>& figures() {
    static std::map<Compression, Figures> f;
    return f;
}

// Decimal megabytes: 200 MB handled 10 times in 4 s gives 500 MB/s.
double megabytesPerSecond(const benchmark::State& state, std::size_t bytes, double seconds) {
    return static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds / 1e6;
}

void compressArchive(benchmark::State& state, Compression method) {
    const Bytes& input = archive();
    std::size_t compressedSize = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Bytes out = platform::compress(method, input);
        // Only the call itself is on this clock; freeing `out` at the end of the iteration falls
        // outside it, though not outside the library's own time.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        compressedSize = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(input.size() * state.iterations()));
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(compressedSize);
    // The library may call this function several times while it looks for a suitable iteration
    // count. Each call overwrites the entry, so the summary shows the last one.
    figures()[method].compressMBps = megabytesPerSecond(state, input.size(), seconds);
    figures()[method].ratio = static_cast<double>(input.size()) / static_cast<double>(compressedSize);
}

void decompressArchive(benchmark::State& state, Compression method) {
    const Bytes& input = archive();
    // Prepared before the loop, so the figures contain decompression alone.
    const Bytes compressed = platform::compress(method, input);
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Bytes out = platform::decompress(method, compressed);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Compares sizes only, not contents, and does so after the clock has been read.
        if (out.size() != input.size()) state.SkipWithError("decompressed size differs");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(input.size() * state.iterations()));
    figures()[method].decompressMBps = megabytesPerSecond(state, input.size(), seconds);
}

// Has to run before RunSpecifiedBenchmarks, which sees only what is registered by then. `method`
// is passed on to the benchmark function as its second argument.
void registerAll() {
    for (Compression method : platform::allCompressions) {
        if (method == Compression::none) continue;
        const std::string name(platform::description(method));
        benchmark::RegisterBenchmark(("Compress/" + name).c_str(), compressArchive, method)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("Decompress/" + name).c_str(), decompressArchive, method)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
}

void printSummary() {
    std::printf("\narchive of %zu ions: %.1f MB\n", kIons, static_cast<double>(archive().size()) / 1e6);
    std::printf("%-6s %14s %16s %8s\n", "method", "compress MB/s", "decompress MB/s", "ratio");
    for (const auto& [method, f] : figures()) {
        std::printf("%-6s %14.1f %16.1f %8.3f\n", std::string(platform::description(method)).c_str(), f.compressMBps,
                    f.decompressMBps, f.ratio);
    }
    // find() is used because operator[] would insert an empty entry for a method that didn't run.
    const auto lzfse = figures().find(Compression::lzfse), zlib = figures().find(Compression::zlib);
    // The ratio is set only by the compression benchmark, so it stays 0 when just decompression
    // was run; the comparison is then left out instead of dividing by it.
    if (lzfse != figures().end() && zlib != figures().end() && zlib->second.ratio > 0 && lzfse->second.ratio > 0) {
        std::printf(
            "\nLZFSE against zlib level 5: ratio %.3f (target >= 0.9), decode speed %.2fx (target >= 1.5), "
            "encode speed %.2fx (target >= 2)\n",
            lzfse->second.ratio / zlib->second.ratio, lzfse->second.decompressMBps / zlib->second.decompressMBps,
            lzfse->second.compressMBps / zlib->second.compressMBps);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The figures are filled while the benchmarks run, so the table can only be printed after
    // them.
    printSummary();
    return 0;
}
