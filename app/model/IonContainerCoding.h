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
// The most bytes one blob may unpack to: an eighth of the machine's physical
// memory. Unpacked and rebuilt, ions take at most about five times the bytes
// of their archive (the densest archive spends 20 bytes on an ion whose
// columns, ion and results then take about 90), so one simulation at the bound
// stays within two thirds of the memory; documents in use hold a few hundred
// bytes of archive per ion, so the bound admits millions of ions per gigabyte.
std::uint64_t maximumIonArchiveSize();

// The reverse; the container is validated, so its ions can be rebuilt safely.
// Unpacking stops as soon as the first bytes show no keyed archive (with the
// unarchiver's error), and before the archive grows past `maximumArchiveSize`
// (a decoding error, data corrupted).
IonContainer unpackIonBlob(std::span<const std::uint8_t> blob, platform::Compression method,
                           std::size_t* archiveSize = nullptr,
                           std::uint64_t maximumArchiveSize = maximumIonArchiveSize());

}  // namespace corvelian
