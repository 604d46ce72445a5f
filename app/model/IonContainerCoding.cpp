#include "app/model/IonContainerCoding.h"

#include "app/model/ModelCoding.h"
#include "platform/KeyedArchive.h"
#include "platform/PropertyListCoder.h"

namespace corvelian {

namespace {

// The 33 columns in key order, visited with the container's own fields.
template <typename Container, typename Visit>
void forEachColumn(Container& c, Visit&& visit) {
    const auto& k = IonContainer::keys();
    visit(k[0], c.id);
    visit(k[1], c.xLaunchVelocity);
    visit(k[2], c.yLaunchVelocity);
    visit(k[3], c.zLaunchVelocity);
    visit(k[4], c.launchSpeed);
    visit(k[5], c.launchEnergy);
    visit(k[6], c.azimuth);
    visit(k[7], c.elevation);
    visit(k[8], c.timeOfFlight);
    visit(k[9], c.timeAtTurn);
    visit(k[10], c.xpositionAtTurn);
    visit(k[11], c.yPositionAtTurn);
    visit(k[12], c.zPositionAtTurn);
    visit(k[13], c.timeAtXPlaneCrossing);
    visit(k[14], c.timeAtYPlaneCrossing);
    visit(k[15], c.timeAtZPlaneCrossing);
    visit(k[16], c.yXPlaneCrossingPoint);
    visit(k[17], c.zXPlaneCrossingPoint);
    visit(k[18], c.xYPlaneCrossingPoint);
    visit(k[19], c.zYPlaneCrossingPoint);
    visit(k[20], c.xZPlaneCrossingPoint);
    visit(k[21], c.yZPlaneCrossingPoint);
    visit(k[22], c.xImpactPosition);
    visit(k[23], c.yImpactPosition);
    visit(k[24], c.zImpactPosition);
    visit(k[25], c.xImpactVelocity);
    visit(k[26], c.yImpactVelocity);
    visit(k[27], c.zImpactVelocity);
    visit(k[28], c.impactEnergy);
    visit(k[29], c.endOfLife);
    visit(k[30], c.impactSite);
    visit(k[31], c.isHittingSensor);
    visit(k[32], c.jacobian);
}

void encodeColumns(platform::KeyedEncoder& record, const IonContainer& container) {
    forEachColumn(container, [&](const char* key, const auto& column) { record.encodeColumn(key, column); });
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
    forEachColumn(container, [&](const char* key, auto& column) {
        if (std::string_view(key) == "impactSite" && !record.contains(key)) return;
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
