/*
 * Gives tests whole-file reading and writing in bytes, and a scratch folder tied to the life of an
 * object. Both forms of writeFile replace earlier content, since the text form copies its
 * characters into bytes and calls the byte form.
 */
#include "support/TestSupport.h"

#include <fstream>
#include <random>
#include <stdexcept>

namespace testsupport {

std::filesystem::path fixturesDir() { return CORVELIAN_FIXTURES_DIR; }

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // An open that failed leaves the stream failed and makes the write do nothing, so this check
    // reports it too.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    writeFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

TempDir::TempDir() {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("corvelian-test-" + std::to_string(rd()) + std::to_string(attempt));
        // Gives false when the folder already exists, so a taken name leads to another try; other
        // errors throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // With ec, remove_all reports a failure without throwing filesystem_error, which would end the
    // program if it left a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

}  // namespace testsupport
