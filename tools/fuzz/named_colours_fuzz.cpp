// libFuzzer target: any bytes as a stored colour, read as `corvelian-tool
// named-colours unarchive` reads a file (binary or XML property list). Reading
// must give a colour or none; a colour it gives is stored again and read back
// as the same case with the same values. Never a crash, a hang or an
// allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: files of `corvelian-tool named-colours archive CASE ALPHA OUT`.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "FileText.h"
#include "FuzzInputFile.h"
#include "Tessel/Color.h"

namespace {

// Bit for bit: a stored component may be NaN.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = fuzz::writeInputFile(data, size);
    const std::optional<std::string> text = tool::readFileUpTo(path.string(), std::size_t{64} << 20);
    if (!text || text->size() != size) __builtin_trap();
    const std::vector<std::uint8_t> bytes(text->begin(), text->end());
    const std::optional<tessel::Color> color = tessel::Color::fromArchivedData(bytes);
    if (!color) return 0;
    if (tessel::Color::caseName(color->kind()).empty()) __builtin_trap();
    const std::optional<tessel::Color> again = tessel::Color::fromArchivedData(color->archivedData());
    if (!again || again->kind() != color->kind() || !sameBits(again->alpha(), color->alpha()) ||
        !sameBits(again->red(), color->red()) || !sameBits(again->green(), color->green()) ||
        !sameBits(again->blue(), color->blue()))
        __builtin_trap();
    return 0;
}
