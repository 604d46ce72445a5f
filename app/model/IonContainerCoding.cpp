#include "app/model/IonContainerCoding.h"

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

IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method,
                           std::size_t* archiveSize) {
    const std::vector<std::uint8_t> archive = platform::decompress(method, blob);
    if (archiveSize) *archiveSize = archive.size();
    return decodeIonContainer(platform::unarchiveRootData(archive));
}

}  // namespace corvelian
