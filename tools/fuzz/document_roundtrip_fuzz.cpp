// libFuzzer target: a project document made from the input, saved and read
// back. The input gives a simulation's ions (none, one, or up to a few
// thousand; their floats drawn from zeros of both signs, infinities, NaNs with
// their payloads, subnormals and the extremes, from the input's own bits, from
// a handful repeated over and over, or all distinct), the texts of the project
// and the simulation, the compression method, a worker count and small piece
// sizes. Then:
//   - the document saved to a file and the document written in memory each
//     read back give the same texts and the same ions, every float bit for bit
//     (the stored form keeps a float's 32 bits as they are, NaN payloads and
//     the sign of zero included);
//   - the ion container's property list is the same on one thread and on the
//     worker count, in small pieces, and reads back to the same columns;
//   - the columns' archive streamed in small pieces on the worker count (its
//     objects made again from the columns as it goes out) is, byte for byte,
//     the archive written whole on one thread, with the null marker, "$null"
//     as text, data equal to a number's bytes and a repeated column around the
//     columns; a column changed after the archive was made either stops the
//     stream with an error or still gives a list of the changed columns;
//   - the method's stream of the archive (for LZFSE: whole, streamed and
//     handed on as it is made) is the same on one thread and on the worker
//     count, in small pieces, and our decoder gives the archive back.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: DIR/roundtrip of scripts/fuzz-seeds-documents.sh (any bytes make a
// document, but from an empty corpus the inputs stay a few bytes long for
// minutes: no texts, floats or optional columns); run with -max_len=4096.

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/common/PreferenceManager.h"
#include "app/model/CorvelianDocument.h"
#include "app/model/IonContainer.h"
#include "app/model/IonContainerCoding.h"
#include "app/model/ModelCoding.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "platform/Compression.h"
#include "platform/KeyedArchive.h"
#include "platform/Lz4Frame.h"
#include "platform/Lzfse.h"
#include "platform/PropertyListCoder.h"
#include "platform/ZlibXz.h"

namespace {

using namespace corvelian;
using Bytes = std::vector<std::uint8_t>;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "document round trip: %s\n", what);
    __builtin_trap();
}

// Reads the input as a sequence of choices; past its end every choice is 0.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = v << 8 | byte();
        return v;
    }
    std::size_t left() const { return size_ - at_; }
    QString text() {
        const std::size_t length = std::min<std::size_t>(byte(), left());
        const QString t = QString::fromUtf8(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(length));
        at_ += length;
        // A long text: the short one repeated.
        const std::uint8_t times = byte();
        return times > 200 ? t.repeated(times) : t;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr std::uint32_t kSpecialFloats[] = {
    0x00000000, 0x80000000,              // +0, -0
    0x7F800000, 0xFF800000,              // +inf, -inf
    0x7FC00000, 0xFFC00000,              // quiet NaNs
    0x7FC12345, 0xFFFFFFFF, 0x7FFFFFFF,  // quiet NaNs with payloads
    0x7F800001, 0xFFA00005,              // signalling NaNs
    0x00000001, 0x807FFFFF, 0x00400000,  // subnormals
    0x00800000, 0x7F7FFFFF, 0xFF7FFFFF,  // the smallest normal, the extremes
    0x3F800000, 0xBF800000, 0x4F800000,  // 1, -1, 2^32
};

// The bits of a column's floats, by a mode the input picks per column.
class FloatSource {
public:
    FloatSource(Choices& in) : in_(in), mode_(in.byte() % 4), seed_(in.u32()) {
        for (auto& f : few_) f = in.byte() % 2 ? kSpecialFloats[in.byte() % std::size(kSpecialFloats)] : in.u32();
    }
    float next(std::size_t i) {
        std::uint32_t bits = 0;
        switch (mode_) {
            case 0:
                bits = kSpecialFloats[in_.byte() % std::size(kSpecialFloats)];
                break;
            case 1:
                bits = in_.u32();
                break;
            case 2:  // a few values over and over
                bits = few_[(i + seed_) % std::size(few_)];
                break;
            default:  // all distinct
                bits = seed_ + static_cast<std::uint32_t>(i) * 2654435761u;
                break;
        }
        return std::bit_cast<float>(bits);
    }

private:
    Choices& in_;
    unsigned mode_;
    std::uint32_t seed_;
    std::uint32_t few_[3]{};
};

// The columns of `count` ions as the input gives them; the flags choose the optional columns.
IonContainer containerFrom(Choices& in, std::size_t count, const SimulationParameters& p) {
    IonContainer c;
    const bool turning = p.hasTurningData;
    const bool planes[3] = {p.xPlanePosition.has_value(), p.yPlanePosition.has_value(), p.zPlanePosition.has_value()};
    forEachStoredColumn(c, [&](auto field, auto, auto& column) {
        using Field = decltype(field);
        using Element = typename std::decay_t<decltype(column)>::value_type;
        bool on = true;
        if constexpr (Field::presence == IonFieldPresence::turning) on = turning;
        if constexpr (Field::presence == IonFieldPresence::xPlane) on = planes[0];
        if constexpr (Field::presence == IonFieldPresence::yPlane) on = planes[1];
        if constexpr (Field::presence == IonFieldPresence::zPlane) on = planes[2];
        if (!on) return;
        column.resize(count);
        if constexpr (std::is_same_v<Element, std::optional<float>>) {
            FloatSource floats(in);
            const std::uint8_t absent = in.byte();  // 0: always there, 255: never
            for (std::size_t i = 0; i < count; ++i) {
                const bool there = absent == 0 || (absent != 255 && (in.byte() % 4) != 0);
                column[i] = there ? std::optional<float>(floats.next(i)) : std::nullopt;
            }
        } else if constexpr (std::is_same_v<Element, float>) {
            FloatSource floats(in);
            for (std::size_t i = 0; i < count; ++i) column[i] = floats.next(i);
        } else if constexpr (std::is_same_v<Element, bool>) {
            for (std::size_t i = 0; i < count; ++i) column[i] = in.byte() & 1;
        } else if constexpr (std::is_same_v<Element, std::uint32_t>) {
            const std::uint8_t mode = in.byte() % 3;
            const std::uint32_t seed = in.u32();
            for (std::size_t i = 0; i < count; ++i)
                column[i] = mode == 0 ? seed + static_cast<std::uint32_t>(i) : mode == 1 ? in.u32() : seed ^ (i % 3);
        } else if constexpr (std::is_same_v<Element, EndOfLife>) {
            for (std::size_t i = 0; i < count; ++i) column[i] = static_cast<EndOfLife>(in.byte() % 4);
        } else if constexpr (std::is_same_v<Element, ImpactSite>) {
            for (std::size_t i = 0; i < count; ++i) column[i] = static_cast<ImpactSite>(in.byte() % 7);
        } else {
            static_assert(sizeof(Element) == 0, "a column of another kind");
        }
    });
    return c;
}

// Every column as bytes: floats by their bits, an absent element as a byte of its own.
std::vector<Bytes> columnBits(const IonContainer& c) {
    std::vector<Bytes> out;
    forEachStoredColumn(c, [&](auto, auto, const auto& column) {
        using Element = typename std::decay_t<decltype(column)>::value_type;
        Bytes bytes;
        for (std::size_t i = 0; i < column.size(); ++i) {
            if constexpr (std::is_same_v<Element, std::optional<float>>) {
                bytes.push_back(column[i].has_value());
                const std::uint32_t bits = column[i] ? std::bit_cast<std::uint32_t>(*column[i]) : 0;
                const auto* b = reinterpret_cast<const std::uint8_t*>(&bits);
                bytes.insert(bytes.end(), b, b + 4);
            } else if constexpr (std::is_same_v<Element, bool>) {
                bytes.push_back(static_cast<bool>(column[i]));
            } else {
                const Element e = column[i];
                const auto* b = reinterpret_cast<const std::uint8_t*>(&e);
                bytes.insert(bytes.end(), b, b + sizeof e);
            }
        }
        out.push_back(std::move(bytes));
    });
    return out;
}

IonContainer packed(const IonArray& ions, const SimulationParameters& p) {
    return makeIonContainer(ions, p.hasTurningData, p.xPlanePosition.has_value(), p.yPlanePosition.has_value(),
                            p.zPlanePosition.has_value());
}

// The document read back has the texts and ions of the one saved.
void checkReadBack(CorvelianDocument& document, const QString& name, const QString& description,
                   const SimulationParameters& p, const std::vector<Bytes>& expected) {
    Project& project = document.project();
    if (project.projectName != name) fail("the project's name differs");
    if (project.projectDescription != description) fail("the project's description differs");
    if (project.simulations().size() != 1) fail("not one simulation");
    const auto failures = project.setupProject(true);
    if (!failures.empty()) fail("the simulation does not unpack");
    const Simulation& simulation = *project.simulations().front();
    if (simulation.title() != p.title) fail("the simulation's title differs");
    const std::vector<Bytes> got = columnBits(packed(simulation.ions(), p));
    if (got.size() != expected.size()) fail("another number of columns");
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (got[k] != expected[k]) {
            std::fprintf(stderr, "column %s differs\n", IonContainer::keys()[k]);
            fail("the ions differ");
        }
    }
}

using Compressor = Bytes (*)(std::span<const std::uint8_t>, unsigned, std::size_t);
using Decompressor = Bytes (*)(std::span<const std::uint8_t>);

// The codec's stream on one thread and on `threads`; our decoder reads it back.
void checkCodec(const char* name, Compressor compress, Decompressor decompress, const Bytes& archive,
                unsigned threads, std::size_t piece) {
    const Bytes one = compress(archive, 1, piece);
    if (compress(archive, threads, piece) != one) {
        std::fprintf(stderr, "%s, %u threads, pieces of %zu\n", name, threads, piece);
        fail("the stream depends on the number of threads");
    }
    if (decompress(one) != archive) {
        std::fprintf(stderr, "%s, pieces of %zu\n", name, piece);
        fail("the stream does not decode to its input");
    }
}

void checkLzfseStreamed(const Bytes& archive, unsigned threads, std::size_t piece, std::size_t stretch) {
    const Bytes whole = platform::lzfseCompress(archive, 1, piece);
    const auto handOver = [&](const platform::ByteSink& sink) {
        for (std::size_t at = 0; at < archive.size(); at += stretch)
            sink(std::span<const std::uint8_t>(archive).subspan(at, std::min(stretch, archive.size() - at)));
    };
    if (platform::lzfseCompressStreamed(archive.size(), handOver, threads, piece) != whole)
        fail("the streamed LZFSE stream differs from the whole one");
    Bytes out;
    const std::optional<std::uint64_t> length = platform::lzfseCompressStreamedTo(
        archive.size(), handOver, [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); },
        threads, piece);
    if (length) {
        if (*length != out.size() || out != whole) fail("the LZFSE stream handed on differs from the whole one");
        if (out.size() > platform::lzfseStreamBound(archive.size())) fail("the LZFSE stream passes its bound");
    } else if (archive.size() <= piece) {
        fail("an LZFSE stream of one piece was not handed on");
    }
}

// The container's columns in a record, as the document stores them, with some
// objects that share the columns' tables around them when `extras` asks. An
// optional column goes as values and presence (as a document's borrowed
// columns do) when its bit in `borrowedMask` is set.
struct ColumnRecord {
    const IonContainer& container;
    std::uint8_t extras;
    std::uint32_t borrowedMask;
    std::vector<std::vector<float>> values;
    std::vector<Bytes> present;
    Bytes numberBytes;
    // Columns of 8-byte floats and of wide integers made from the first float column.
    std::vector<double> doubles;
    std::vector<std::uint64_t> wide;

    ColumnRecord(const IonContainer& c, std::uint8_t e, std::uint32_t mask)
        : container(c), extras(e), borrowedMask(mask) {
        std::size_t k = 0;
        forEachStoredColumn(container, [&](auto, std::string_view, const auto& column) {
            using Element = typename std::decay_t<decltype(column)>::value_type;
            values.emplace_back();
            present.emplace_back();
            if constexpr (std::is_same_v<Element, std::optional<float>>) {
                if (borrowedMask >> (k % 32) & 1) {
                    for (const std::optional<float>& v : column) {
                        values.back().push_back(v.value_or(0.0f));
                        present.back().push_back(v.has_value());
                    }
                }
                // A 4-byte float's object: marker and bits.
                if (numberBytes.empty() && !column.empty() && column.front()) {
                    const auto bits = std::bit_cast<std::uint32_t>(*column.front());
                    numberBytes = {0x22, static_cast<std::uint8_t>(bits >> 24), static_cast<std::uint8_t>(bits >> 16),
                                   static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits)};
                }
            }
            if constexpr (std::is_same_v<Element, float>) {
                if (doubles.empty()) {
                    for (const float v : column) {
                        doubles.push_back(v);
                        wide.push_back(std::uint64_t{std::bit_cast<std::uint32_t>(v)} << (v < 0 ? 32 : 0));
                    }
                }
            }
            ++k;
        });
        if (numberBytes.empty()) numberBytes = {0x22, 0, 0, 0, 0};
    }

    void encode(platform::PropertyListEncoder& encoder) const {
        platform::KeyedEncoder record = encoder.root().record();
        if (extras & 1) record.encode("before", std::string("$null"));
        if (extras & 2) record.encodeNil("nothing before");
        if (extras & 4) record.encodeDataReference("number bytes before", numberBytes);
        std::size_t k = 0;
        forEachStoredColumn(container, [&](auto, std::string_view key, const auto& column) {
            if (!present[k].empty())
                record.encodeOptionalColumn(key, values[k], present[k]);
            else
                record.encodeColumn(key, column);
            ++k;
        });
        if (extras & 8) record.encodeNil("nothing after");
        if (extras & 16) record.encode("after", std::string("$null"));
        if (extras & 32) record.encodeDataReference("number bytes after", numberBytes);
        if (extras & 64) {
            // A column again, every value of it found in the list already.
            forEachStoredColumn(container, [&](auto, std::string_view key, const auto& column) {
                if (key == IonContainer::keys()[extras % IonContainer::columnCount])
                    record.encodeColumn(std::string(key) + " again", column);
            });
            record.encodeColumn("doubles", doubles);
            record.encodeColumn("wide", wide);
        }
        if (extras & 128) record.encode("text", std::string("after the columns"));
    }
};

Bytes streamedBytes(const platform::StreamedArchive& archive, bool once) {
    Bytes out;
    const auto sink = [&](std::span<const std::uint8_t> b) { out.insert(out.end(), b.begin(), b.end()); };
    if (once)
        archive.writeOnceTo(sink);
    else
        archive.writeTo(sink);
    return out;
}

// The columns' archive streamed on `threads` in pieces of `pieceElements` is the
// archive written whole on one thread; written again, and once, it still is.
void checkStreamedArchive(const IonContainer& container, std::uint8_t extras, std::uint32_t borrowedMask,
                          unsigned threads, std::size_t pieceElements) {
    const ColumnRecord columns(container, extras, borrowedMask);
    platform::PropertyListEncoder whole;
    whole.setColumnThreads(1);
    columns.encode(whole);
    const Bytes archived = whole.archivedBytes();
    platform::PropertyListEncoder streamed;
    streamed.setColumnThreads(threads, pieceElements);
    columns.encode(streamed);
    const platform::StreamedArchive archive = streamed.streamedArchive();
    if (archive.size() != archived.size()) fail("the streamed archive's size differs from the whole one's");
    if (streamedBytes(archive, false) != archived) {
        std::fprintf(stderr, "%u threads, pieces of %zu, extras %u\n", threads, pieceElements, extras);
        fail("the streamed archive differs from the whole one");
    }
    if (streamedBytes(archive, true) != archived) fail("the archive streamed once differs from the whole one");
}

// Sets element `i` of the column numbered `which` to element `j`'s value, or,
// for floats, to one of the special values.
void changeElement(IonContainer& container, std::size_t which, std::size_t i, std::size_t j, std::uint8_t special) {
    std::size_t k = 0;
    forEachStoredColumn(container, [&](auto, std::string_view, auto& column) {
        using Element = typename std::decay_t<decltype(column)>::value_type;
        if (k++ != which || column.empty()) return;
        i %= column.size();
        j %= column.size();
        const float f = std::bit_cast<float>(kSpecialFloats[special % std::size(kSpecialFloats)]);
        if constexpr (std::is_same_v<Element, std::optional<float>>) {
            column[i] = special & 0x80 ? std::optional<float>(f) : special & 0x40 ? std::nullopt : column[j];
        } else if constexpr (std::is_same_v<Element, float>) {
            column[i] = special & 0x80 ? f : column[j];
        } else {
            column[i] = column[j];
        }
    });
}

// A column changed after its archive was made (its values numbered) but before
// the archive is written: the stream stops with an error, or the list it gives
// holds the changed columns (its objects those that were numbered), never a list
// of other values.
void checkChangedColumn(IonContainer container, Choices& in, unsigned threads, std::size_t pieceElements) {
    const std::size_t which = in.byte() % IonContainer::columnCount;
    const std::size_t i = in.u32(), j = in.u32();
    const std::uint8_t special = in.byte();
    platform::PropertyListEncoder streamed;
    streamed.setColumnThreads(threads, pieceElements);
    platform::KeyedEncoder record = streamed.root().record();
    forEachStoredColumn(container,
                        [&](auto, std::string_view key, const auto& column) { record.encodeColumn(key, column); });
    const platform::StreamedArchive archive = streamed.streamedArchive();
    changeElement(container, which, i, j, special);
    Bytes out;
    try {
        out = streamedBytes(archive, false);
    } catch (const std::logic_error&) {
        return;
    }
    if (out.size() != archive.size()) fail("a changed column's stream is not as long as the archive");
    const std::vector<Bytes> expected = columnBits(container);
    std::string wholeError;
    try {
        if (columnBits(decodeIonContainer(encodeIonContainer(container, 1), nullptr, ColumnDecoding::sequential)) !=
            expected)
            fail("the changed columns do not read back");
    } catch (const platform::DecodingError& error) {
        wholeError = error.what();
    }
    try {
        const std::span<const std::uint8_t> list = platform::unarchiveRootData(out);
        if (columnBits(decodeIonContainer(list, nullptr, ColumnDecoding::sequential)) != expected)
            fail("a changed column streamed another list");
        if (!wholeError.empty()) fail("a changed column's stream reads where the whole list does not");
    } catch (const platform::DecodingError& error) {
        if (wholeError != error.what()) fail("a changed column streamed a list that does not read");
    }
}

const std::filesystem::path& documentPath() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("corvelian-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "roundtrip.qnf";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    PreferenceManager::makeShared(std::make_shared<MemoryPreferenceStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Choices in(data, size);
    const platform::Compression method = platform::allCompressions[in.byte() % platform::allCompressions.size()];
    const unsigned threads = 2 + in.byte() % 7;
    const std::uint8_t flags = in.byte();
    const std::uint8_t countByte = in.byte();
    // Mostly few ions; now and then enough for several pieces of every kind.
    const std::size_t count = countByte < 240 ? countByte : std::size_t{64} * (countByte - 239) + in.byte();
    // Small pieces, yet at most about eight of them (each LZFSE piece sets up a coder of its own).
    const std::size_t pieceElements = std::max<std::size_t>(1 + in.byte() % 64, count / 64);
    const std::size_t pieceByte = in.byte();
    const std::size_t stretch = 1 + in.byte() * std::size_t{37};

    const QString name = in.text();
    const QString description = in.text();
    SimulationParameters p;
    p.title = in.text();
    p.hasTurningData = flags & 1;
    if (flags & 2) p.xPlanePosition = 150;
    if (flags & 4) p.yPlanePosition = -2;
    if (flags & 8) p.zPlanePosition = 0;

    IonContainer columns = containerFrom(in, count, p);
    try {
        columns.validate();
    } catch (const IonContainerError&) {
        fail("the columns made do not validate");
    }
    const IonArray ions = columns.takeIons();
    const IonContainer container = packed(ions, p);
    const std::vector<Bytes> expected = columnBits(container);

    // The property list of the columns does not depend on the threads and reads back.
    const Bytes list = encodeIonContainer(container, 1, pieceElements);
    if (encodeIonContainer(container, threads, pieceElements) != list) fail("the list depends on the number of threads");
    if (columnBits(decodeIonContainer(list, nullptr, ColumnDecoding::sequential)) != expected)
        fail("the list reads back to other columns");

    // The columns' archive streamed in small pieces is the one written whole.
    const std::uint8_t extras = in.byte();
    const std::uint32_t borrowedMask = in.u32();
    checkStreamedArchive(container, extras, borrowedMask, threads, pieceElements);
    checkChangedColumn(container, in, threads, pieceElements);

    // The method's codec on the archive, in small pieces.
    const Bytes archive = packIonBlob(container, platform::Compression::none);
    const std::size_t piece = std::max<std::size_t>(std::size_t{64} * (1 + pieceByte % 64), archive.size() / 8);
    switch (method) {
        case platform::Compression::none:
            break;
        case platform::Compression::lzfse:
            checkCodec("LZFSE", platform::lzfseCompress, platform::lzfseDecompress, archive, threads, piece);
            checkLzfseStreamed(archive, threads, piece, stretch);
            break;
        case platform::Compression::lz4:
            checkCodec("LZ4", platform::lz4FrameCompress, platform::lz4FrameDecompress, archive, threads, piece);
            break;
        case platform::Compression::zlib:
            checkCodec("zLib", platform::rawDeflate, platform::rawInflate, archive, threads, piece);
            break;
        case platform::Compression::lzma:
            // Each of LZMA's threads sets up an encoder of about 90 MB: two at most.
            checkCodec("LZMA", platform::xzCompress, platform::xzDecompress, archive, 2,
                       std::max<std::size_t>(piece, 1024));
            break;
    }

    // The document, saved to a file and written in memory, reads back the same.
    CorvelianDocument document(PreferenceManager::shared());
    document.project().projectName = name;
    document.project().projectDescription = description;
    document.project().setSimulations({std::make_shared<Simulation>(p, ions, method)});
    const QString path = QString::fromStdString(documentPath().string());
    document.save(path);
    const Bytes written = document.write();
    auto saved = CorvelianDocument::open(path, PreferenceManager::shared());
    checkReadBack(*saved, name, description, p, expected);
    auto inMemory = CorvelianDocument::read(std::span<const std::uint8_t>(written), PreferenceManager::shared());
    checkReadBack(*inMemory, name, description, p, expected);
    return 0;
}
