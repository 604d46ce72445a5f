#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Ion.h"
#include "app/model/Project.h"
#include "app/model/Simulation.h"
#include "platform/PropertyList.h"

// Small fixtures of the model's tests.
namespace modeltest {

// An ion with every field set from its id (distinct values per ion), three-component
// vectors, and the given optional parts.
corvelian::Ion sampleIon(std::int64_t id, bool turning = false, bool crossings = false);
// A simulation of n sample ions with turning data and x and z plane positions
// (and no y crossings).
std::shared_ptr<corvelian::Simulation> sampleSimulation(std::size_t n, platform::Compression method);

// Every plain field and result of two ions is equal (NaN equal to NaN).
void expectSameIon(const corvelian::Ion& a, const corvelian::Ion& b, bool withWeights);

// The record of a project as a value tree, and a document file made of such a tree.
platform::Dictionary projectRecord(const corvelian::Project& project);
std::vector<std::uint8_t> documentOf(const platform::Dictionary& record);
// A copy of the dictionary without the key, or with the key set to a value.
platform::Dictionary without(const platform::Dictionary& d, const std::string& key);
platform::Dictionary with(const platform::Dictionary& d, const std::string& key, platform::Value value);

}  // namespace modeltest
