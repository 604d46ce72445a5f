#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/model/IonContainer.h"
#include "platform/Compression.h"

// The keyed form of an ion container as a binary property list, and the blob a
// simulation keeps in the document: the list, archived as a data object, then
// compressed by the simulation's method.
namespace corvelian {

// The container's 33 columns as a binary property list; an absent element of
// an optional column is the null marker "$null".
std::vector<std::uint8_t> encodeIonContainer(const IonContainer& container);
// Reads the 33 columns ("impactSite" may be missing). Fails with the decoding
// error for a missing key, an element of the wrong kind, an id outside
// 0 ... 4,294,967,295, or a code outside EndOfLife or ImpactSite.
IonContainer decodeIonContainer(std::span<const std::uint8_t> propertyList);

// The three layers: container → property list → keyed archive → compression.
std::vector<std::uint8_t> packIonBlob(const IonContainer& container, platform::Compression method,
                                      std::size_t* archiveSize = nullptr);
// The reverse; the container is validated, so its ions can be rebuilt safely.
IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method,
                           std::size_t* archiveSize = nullptr);

}  // namespace corvelian
