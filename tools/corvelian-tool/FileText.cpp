#include "FileText.h"

#include <fstream>

namespace tool {

std::optional<std::string> readFilePrefix(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    char chunk[1 << 16];
    while (text.size() <= limit && in.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (text.size() > limit + 1) text.resize(limit + 1);
    return text;
}

}  // namespace tool
