#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/model/Project.h"
#include "platform/PropertyListCoder.h"

// The stored records of a project (38 keys) and of a simulation (39 keys).
namespace corvelian {

// The keys of the project record in their order, and the integer code of each
// (0 to 12, then 14 to 38; 13 is not used).
const std::array<std::string_view, 38>& projectCodingKeys();
std::optional<std::size_t> projectCodingKeyIndex(std::string_view text);
std::optional<std::string_view> projectCodingKey(std::int64_t code);
std::int64_t projectCodingKeyCode(std::size_t index);

// The keys of the simulation record in their order.
const std::array<std::string_view, 39>& simulationCodingKeys();

// Writes every key. The simulations' blobs are taken from their packing step and
// referenced until the encoder's bytes are made: they are kept in keepAlive.
// With `streamIons`, a blob the simulation can hand on as it is made
// (ionBlobStreamBound) is encoded as produced data: made while a streamed
// archive of the list is written (and made whole otherwise), so the
// simulations must stay as they are until then.
void encodeProject(platform::KeyedEncoder& record, const Project& project,
                   std::vector<SharedBytes>& keepAlive, bool streamIons = false);
// Reads the record into a new project (mapBins 50, fresh subjects) with the
// preferences. Throws the decoding error of the first key that is missing or
// of the wrong form.
std::unique_ptr<Project> decodeProject(const platform::KeyedDecoder& record, PreferenceManager& preferences,
                                       const std::shared_ptr<const void>& owner = nullptr);

void encodeSimulation(platform::KeyedEncoder& record, const Simulation& simulation,
                      std::vector<SharedBytes>& keepAlive, bool streamIons = false);
// A simulation holding its stored blob and no ions. The blob is a view into the
// property list's bytes, which owner keeps alive (without an owner it is copied).
std::shared_ptr<Simulation> decodeSimulation(const platform::KeyedDecoder& record,
                                             const std::shared_ptr<const void>& owner = nullptr);

// The project record as a binary property list, and back.
std::vector<std::uint8_t> encodeProjectPropertyList(const Project& project);
std::unique_ptr<Project> decodeProjectPropertyList(std::span<const std::uint8_t> propertyList,
                                                   PreferenceManager& preferences,
                                                   const std::shared_ptr<const void>& owner = nullptr);

}  // namespace corvelian
