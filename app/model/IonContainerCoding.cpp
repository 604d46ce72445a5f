#include "app/model/IonContainerCoding.h"

#include <unistd.h>

#include <string>

#include "app/model/ModelCoding.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

namespace corvelian {

namespace {

void encodeColumns(platform::KeyedEncoder& record, const IonContainer& container) {
    forEachStoredColumn(container,
                        [&](auto, std::string_view key, const auto& column) { record.encodeColumn(key, column); });
}

// Decoding errors of a container that reads but cannot be rebuilt carry the
// container's own text.
[[noreturn]] void corrupted(const platform::KeyedDecoder& record, const std::string& what) {
    throw platform::DecodingError(platform::DecodingError::Kind::dataCorrupted, record.codingPath(), what);
}

}  // namespace

std::vector<std::uint8_t> encodeIonContainer(const IonContainer& container) {
    platform::PropertyListEncoder encoder;
    platform::KeyedEncoder record = encoder.root().record();
    encodeColumns(record, container);
    return encoder.bytes();
}

IonContainer decodeIonContainer(std::span<const std::uint8_t> propertyList) {
    platform::PropertyListDecoder decoder(propertyList);
    const platform::KeyedDecoder record = decoder.root().record();
    IonContainer container;
    forEachStoredColumn(container, [&](auto field, std::string_view key, auto& column) {
        // A document without the column of a defaulted field reads the default.
        if (decltype(field)::presence == IonFieldPresence::defaulted && !record.contains(key)) return;
        record.decodeColumn(key, column);
    });
    try {
        container.validate();
    } catch (const IonContainerError& error) {
        corrupted(record, error.what());
    }
    return container;
}

std::vector<std::uint8_t> packIonBlob(const IonContainer& container, platform::Compression method,
                                      std::size_t* archiveSize) {
    platform::PropertyListEncoder encoder;
    platform::KeyedEncoder record = encoder.root().record();
    encodeColumns(record, container);
    const std::vector<std::uint8_t> archive = encoder.archivedBytes();
    if (archiveSize) *archiveSize = archive.size();
    return platform::compress(method, archive);
}

std::uint64_t maximumIonArchiveSize() {
    static const std::uint64_t size = [] {
        const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGE_SIZE);
        // Without an answer, a machine of 8 GiB.
        if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 8;
    }();
    return size;
}

IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method,
                           std::size_t* archiveSize, std::uint64_t maximumArchiveSize) {
    platform::DecompressionLimits limits;
    limits.maximumSize = maximumArchiveSize;
    limits.startSize = platform::archiveStartSize;
    limits.checkStart = platform::checkArchiveStart;
    std::vector<std::uint8_t> archive;
    try {
        archive = platform::decompress(method, blob, limits);
    } catch (const platform::DecompressionLimitError& error) {
        throw platform::DecodingError(
            platform::DecodingError::Kind::dataCorrupted, {},
            "The simulation's ion data are damaged: they unpack to more than " +
                std::to_string(error.maximumSize()) + " bytes, the most one simulation may take on this machine.");
    }
    if (archiveSize) *archiveSize = archive.size();
    return decodeIonContainer(platform::unarchiveRootData(archive));
}

}  // namespace corvelian
