#pragma once

// The fuzz targets of the file readers hand each input to the reader as a
// file, as a user's file would come: one file per process, rewritten for every
// input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

inline const std::filesystem::path& writeInputFile(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("corvelian-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "input";
    }();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace fuzz
