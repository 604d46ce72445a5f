#pragma once

// Reading a recording with both readers: front to back (the reference) and in
// pieces side by side, with pieces small enough that the fixtures' lines are
// cut everywhere. Whatever the pieces, both must leave the same simulation and
// progress and fail with the same error on the same line.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/analysis/Fly2Reader.h"
#include "app/model/Ion.h"
#include "app/model/Simulation.h"

namespace corvelian::fly2both {

// Piece sizes: cuts a few bytes apart, that fall on every place of a line as
// the lines go by, and the pieces of a larger file.
inline const std::vector<Fly2Pieces> kPieces = {{7, 3}, {61, 4}, {4096, 2}};

inline void expectSameSimulation(const Simulation& expected, const Simulation& actual) {
    // Bit for bit, so that a mass that is no number (which fails the import) still compares.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(actual.mass), std::bit_cast<std::uint32_t>(expected.mass));
    EXPECT_EQ(actual.launchPosition, expected.launchPosition);
    EXPECT_EQ(actual.normalLaunchDirection, expected.normalLaunchDirection);
    EXPECT_EQ(actual.normalSensorDirection, expected.normalSensorDirection);
    EXPECT_EQ(actual.normalSensorPosition, expected.normalSensorPosition);
    EXPECT_EQ(actual.xPlanePosition, expected.xPlanePosition);
    EXPECT_EQ(actual.yPlanePosition, expected.yPlanePosition);
    EXPECT_EQ(actual.zPlanePosition, expected.zPlanePosition);
    EXPECT_EQ(actual.hasTurningData, expected.hasTurningData);
    const IonArray a = expected.ions(), b = actual.ions();
    ASSERT_EQ(b.size(), a.size());
    const IonColumns &ca = a.columns(), &cb = b.columns();
    forEachPlainIonField([&](auto field) {
        using Field = decltype(field);
        const auto& x = ca.*Field::column;
        const auto& y = cb.*Field::column;
        SCOPED_TRACE(std::string(Field::name));
        if constexpr (requires { x.present; }) {
            EXPECT_EQ(y.present, x.present);
            EXPECT_EQ(y.value, x.value);
        } else if constexpr (requires { x.component; }) {
            EXPECT_EQ(y.size, x.size);
            EXPECT_EQ(y.component, x.component);
        } else {
            EXPECT_TRUE(y == x);
        }
    });
}

struct Outcome {
    std::optional<Fly2ImportError> error;
    std::vector<double> progress;
};

template <typename Read>
Outcome outcome(Simulation& simulation, Read&& read) {
    Outcome o;
    try {
        read(simulation, [&](double v) { o.progress.push_back(v); });
    } catch (const Fly2ImportError& error) {
        o.error = error;
    }
    return o;
}

// Reads path front to back into simulation (its progress to `progress`) and in
// each kind of pieces into a copy of the simulation as it was, expects the
// same of each, and throws the error of the reading front to back.
inline void importBoth(Simulation& simulation, const std::filesystem::path& path,
                       std::vector<double>* progress = nullptr) {
    std::vector<std::unique_ptr<Simulation>> copies;
    for (std::size_t i = 0; i < kPieces.size(); ++i) {
        copies.push_back(std::make_unique<Simulation>());
        copies.back()->mass = simulation.mass;
    }
    const Outcome reference = outcome(simulation, [&](Simulation& s, const Fly2Progress& p) {
        importFly2Sequentially(s, path, p);
    });
    for (std::size_t i = 0; i < kPieces.size(); ++i) {
        SCOPED_TRACE("pieces of " + std::to_string(kPieces[i].size) + " bytes on " +
                     std::to_string(kPieces[i].threads) + " threads");
        const Outcome pieces = outcome(*copies[i], [&](Simulation& s, const Fly2Progress& p) {
            importFly2(s, path, p, kPieces[i]);
        });
        EXPECT_EQ(pieces.progress, reference.progress);
        ASSERT_EQ(pieces.error.has_value(), reference.error.has_value())
            << (reference.error ? reference.error->what() : pieces.error->what());
        if (reference.error) {
            EXPECT_EQ(pieces.error->kind(), reference.error->kind());
            EXPECT_EQ(pieces.error->lineNumber(), reference.error->lineNumber());
            EXPECT_EQ(pieces.error->description(), reference.error->description());
        }
        expectSameSimulation(simulation, *copies[i]);
    }
    if (progress) *progress = reference.progress;
    if (reference.error) throw *reference.error;
}

}  // namespace corvelian::fly2both
