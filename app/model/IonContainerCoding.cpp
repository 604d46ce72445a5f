#include "app/model/IonContainerCoding.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/common/ParallelFor.h"
#include "app/model/ModelCoding.h"
#include "platform/KeyedArchive.h"
#include "platform/Lzfse.h"
#include "platform/PropertyListCoder.h"

namespace corvelian {

namespace {

void encodeColumns(platform::KeyedEncoder& record, const IonContainer& container,
                   const BorrowedIonColumns* borrowed = nullptr) {
    std::size_t k = 0;
    forEachStoredColumn(container, [&](auto, std::string_view key, const auto& column) {
        const BorrowedIonColumn* borrow = borrowed && !(*borrowed)[k].empty() ? &(*borrowed)[k] : nullptr;
        if (borrow && !borrow->integers.empty())
            record.encodeColumn(key, borrow->integers);
        else if (borrow && borrow->present.empty())
            record.encodeColumn(key, borrow->values);
        else if (borrow)
            record.encodeOptionalColumn(key, borrow->values, borrow->present);
        else
            record.encodeColumn(key, column);
        ++k;
    });
}

// Decoding errors of a container that reads but cannot be rebuilt carry the
// container's own text.
[[noreturn]] void corrupted(const platform::KeyedDecoder& record, const std::string& what) {
    throw platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, record.codingPath(), what);
}

}  // namespace

std::vector<std::uint8_t> encodeIonContainer(const IonContainer& container, unsigned threads,
                                             std::size_t pieceElements) {
    platform::PropertyListEncoder encoder;
    encoder.setColumnThreads(threads, pieceElements);
    platform::KeyedEncoder record = encoder.root().record();
    encodeColumns(record, container);
    return encoder.bytes();
}

namespace {

// What the ions rebuilt from columns like these hold per ion: every plain field
// and the result block, an optional field only when its first column is filled.
template <typename Kind>
constexpr std::uint64_t ionFieldBytes() {
    if constexpr (std::is_same_v<Kind, IonOptionalFloat>) {
        return sizeof(float) + 1;  // value and presence
    } else if constexpr (Kind::components > 1) {
        return Kind::components * sizeof(float) + 1;  // components and their count
    } else {
        return sizeof(typename Kind::Value);
    }
}

// The memory decoding the record's columns and rebuilding their ions will take,
// by the lengths the list gives its columns.
std::uint64_t unpackedMemory(const platform::KeyedDecoder& record) {
    const auto length = [&](std::string_view key) -> std::uint64_t {
        const auto value = record.valueIfPresent(key);
        return value ? value->arrayCount().value_or(0) : 0;
    };
    const std::uint64_t ions = length("id");
    std::uint64_t bytes = 0;
    IonContainer shape;
    forEachStoredColumn(shape, [&](auto, std::string_view key, const auto& column) {
        using Element = typename std::decay_t<decltype(column)>::value_type;
        const std::uint64_t n = length(key);
        bytes += std::is_same_v<Element, bool> ? n / 8 + 1 : n * sizeof(Element);
    });
    std::uint64_t perIon = 0;
    forEachIonField([&](auto field) {
        using F = decltype(field);
        if constexpr (isOptional(F::presence)) {
            if (length(F::keys[0]) == 0) return;
        }
        perIon += ionFieldBytes<typename F::Kind>();
    });
    return bytes + ions * perIon;
}

}  // namespace

IonContainer decodeIonContainer(std::span<const std::uint8_t> propertyList, platform::MemoryCharge* memory,
                                ColumnDecoding columns) {
    platform::PropertyListDecoder decoder(propertyList);
    const platform::KeyedDecoder record = decoder.root().record();
    if (memory) memory->grow(unpackedMemory(record));
    IonContainer container;
    if (columns == ColumnDecoding::sequential) {
        forEachStoredColumn(container, [&](auto field, std::string_view key, auto& column) {
            // A document without the column of a defaulted field reads the default.
            if (decltype(field)::presence == IonFieldPresence::defaulted && !record.contains(key)) return;
            record.decodeColumn(key, column);
        });
    } else {
        // The columns are opened in order on this thread, where a missing key, a value that is no array
        // and the list's element budget fail as they do one column after another; then the columns opened
        // are filled at once. Of the failures, the one the sequential reading meets first is thrown: the
        // first filling that fails in the order of the columns, else the opening that stopped the list.
        std::vector<std::function<void()>> fills;
        std::exception_ptr openingFailure;
        // For ions: per column opened, its field's group, and the optional columns found to hold nothing but
        // "$null", unfilled so far (set by the fillings, each its own).
        std::vector<const void*> groups;
        std::vector<std::function<void()>> nullFills;
        std::unique_ptr<std::atomic<bool>[]> onlyNull;
        std::uint64_t ions = 0;
        if (columns == ColumnDecoding::forIons)
            onlyNull = std::make_unique<std::atomic<bool>[]>(IonContainer::columnCount);
        try {
            forEachStoredColumn(container, [&](auto field, std::string_view key, auto& column) {
                using F = decltype(field);
                if (F::presence == IonFieldPresence::defaulted && !record.contains(key)) return;
                platform::Decoder value = record.value(key);
                const platform::ObjectInfo array = value.openColumn();
                if constexpr (std::is_same_v<F, ionfield::id>) ions = array.count;
                if constexpr (isOptional(F::presence)) {
                    if (onlyNull) {
                        const std::size_t k = fills.size();
                        groups.resize(k + 1);
                        groups[k] = &F::keys;
                        nullFills.resize(k + 1);
                        nullFills[k] = [&column, count = array.count] { column.assign(count, std::nullopt); };
                        fills.emplace_back([value = std::move(value), array, &column, &flag = onlyNull[k], ions] {
                            if (array.count >= ions && value.reader().holdsOnlyNullMarkers(array))
                                flag = true;
                            else
                                value.fillColumn(array, column);
                        });
                        return;
                    }
                }
                fills.emplace_back([value = std::move(value), array, &column] { value.fillColumn(array, column); });
            });
        } catch (const std::exception&) {
            openingFailure = std::current_exception();
        }
        std::vector<std::exception_ptr> fillingFailures(fills.size());
        parallelFor(fills.size(), 1, [&](std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                try {
                    fills[k]();
                } catch (...) {
                    fillingFailures[k] = std::current_exception();
                }
            }
        });
        for (const std::exception_ptr& failure : fillingFailures)
            if (failure) std::rethrow_exception(failure);
        if (openingFailure) std::rethrow_exception(openingFailure);
        // A group whose columns all hold nothing but nulls stays empty: its ions lack the field either way.
        // A null column beside one with values gets its nulls.
        for (std::size_t k = 0; k < groups.size(); ++k) {
            if (!groups[k] || !onlyNull[k]) continue;
            bool wholeGroup = true;
            for (std::size_t j = 0; j < groups.size(); ++j)
                if (groups[j] == groups[k] && !onlyNull[j]) wholeGroup = false;
            if (!wholeGroup) nullFills[k]();
        }
    }
    try {
        container.validate();
    } catch (const IonContainerError& error) {
        corrupted(record, error.what());
    }
    return container;
}

std::vector<std::uint8_t> packIonBlob(const IonContainer& container, platform::Compression method,
                                      std::size_t* archiveSize, const BorrowedIonColumns* borrowed) {
    platform::PropertyListEncoder encoder;
    platform::KeyedEncoder record = encoder.root().record();
    encodeColumns(record, container, borrowed);
    // The archive goes to the compressor as it is made; LZFSE codes it piece by
    // piece, so it is never held whole.
    const platform::StreamedArchive archive = encoder.streamedArchive();
    if (archiveSize) *archiveSize = static_cast<std::size_t>(archive.size());
    if (method == platform::Compression::lzfse) {
        return platform::lzfseCompressStreamed(archive.size(),
                                               [&](const platform::ByteSink& sink) { archive.writeTo(sink); });
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(archive.size()));
    archive.writeTo([&](std::span<const std::uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
    if (method == platform::Compression::none) return bytes;
    return platform::compress(method, bytes);
}

std::optional<std::uint64_t> packIonBlobTo(const IonContainer& container, std::uint64_t bound,
                                           const platform::ByteSink& sink, std::size_t* archiveSize,
                                           const BorrowedIonColumns* borrowed) {
    platform::PropertyListEncoder encoder;
    platform::KeyedEncoder record = encoder.root().record();
    encodeColumns(record, container, borrowed);
    const platform::StreamedArchive archive = encoder.streamedArchive();
    if (archiveSize) *archiveSize = static_cast<std::size_t>(archive.size());
    if (platform::lzfseStreamBound(archive.size()) > bound) return std::nullopt;
    // The archive is made straight in the pieces the compressor codes.
    return platform::lzfseCompressStreamedTo(
        archive.size(), [&](platform::ByteRoom& into) { archive.writeOnceTo(into); }, sink);
}

std::uint64_t ionArchiveBound(std::uint64_t ions) {
    // 17 bytes (a 16-byte integer), a reference of 4 and an offset of 8 per element; the keys, the
    // containers' headers and the archive around the list are far below the megabyte added.
    return ions * IonContainer::columnCount * (17 + 4 + 8) + (std::uint64_t{1} << 20);
}

std::uint64_t ionMemoryMultiple(platform::Compression method) {
    switch (method) {
        case platform::Compression::none:
            return 8;
        case platform::Compression::lz4:
        case platform::Compression::lzfse:
        case platform::Compression::zlib:
            return 32;
        case platform::Compression::lzma:
            return 128;
    }
    return 128;
}

std::uint64_t ionMemoryBudget(std::uint64_t blobShares) {
    static const std::uint64_t cap = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        // Without an answer, a machine of 8 GiB.
        if (pages <= 0 || pageSize <= 0) return std::uint64_t{4} << 30;
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 2;
    }();
    return std::min(cap, kIonMemoryBase + std::min(blobShares, cap));
}

platform::DecodingError ionMemoryExceeded(std::uint64_t limit) {
    return platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, {},
                                   "The simulation's ion data are damaged: unpacking them would take more than the " +
                                       std::to_string(limit) +
                                       " bytes of memory that the document's stored ion data allow.");
}

IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method, std::size_t* archiveSize,
                           platform::MemoryCharge* memory) {
    std::optional<platform::MemoryBudget> own;
    std::optional<platform::MemoryCharge> ownCharge;
    if (!memory) {
        own.emplace(ionMemoryBudget(ionMemoryShare(method, blob.size())));
        memory = &ownCharge.emplace(&*own);
    }
    platform::MemoryCharge archiveMemory(memory->budget());
    platform::DecompressionLimits limits;
    limits.startSize = platform::archiveStartSize;
    limits.checkStart = platform::checkArchiveStart;
    limits.memory = &archiveMemory;
    try {
        const std::vector<std::uint8_t> archive = platform::decompress(method, blob, limits);
        if (archiveSize) *archiveSize = archive.size();
        return decodeIonContainer(platform::unarchiveRootData(archive), memory, ColumnDecoding::forIons);
    } catch (const platform::MemoryBudgetError& error) {
        throw ionMemoryExceeded(error.limit());
    }
}

}  // namespace corvelian
