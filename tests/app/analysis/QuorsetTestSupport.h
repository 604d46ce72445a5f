#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QuorsetStreamWriter.h"
#include "Tessel/Reader.h"
#include "app/analysis/QuorsetImport.h"
#include "support/TestSupport.h"

namespace quorsettest {

// Writes the stream to a file and imports it into a new project.
inline std::unique_ptr<corvelian::Project> importBytes(const std::vector<std::uint8_t>& bytes) {
    testsupport::TempDir dir;
    const auto path = dir / "project.dat";
    testsupport::writeFile(path, bytes);
    return corvelian::importQuorsetProject(path, corvelian::PreferenceManager::shared());
}

inline std::unique_ptr<corvelian::Project> importStream(const QuorsetStreamWriter& w) {
    return importBytes(w.bytes());
}

// Fills project from the bytes as importQuorsetData does, which takes data
// that give the project nothing.
inline corvelian::QuorsetImportOutcome importDataInto(corvelian::Project& project,
                                                      const std::vector<std::uint8_t>& bytes) {
    testsupport::TempDir dir;
    const auto path = dir / "project.dat";
    testsupport::writeFile(path, bytes);
    return corvelian::importQuorsetData(project, path);
}

// A big-endian reader over bytes in memory.
struct MemoryReader {
    explicit MemoryReader(const std::vector<std::uint8_t>& bytes) : stream(bytes), reader(stream, true) {
        stream.open();
    }
    platform::DataInputStream stream;
    tessel::Reader reader;
};

}  // namespace quorsettest
