// compress / decompress: one file through one of the ion blob's compression methods.

#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <stdexcept>

#include "Command.h"
#include "CompressionName.h"
#include "FileText.h"
#include "platform/AtomicFile.h"
#include "platform/Compression.h"

namespace {

constexpr const char* kUsage = "--method none|lzma|lzfse|lz4|zlib IN OUT";

// The file's bytes, held once: the methods read them where they are.
std::string readAll(const std::string& path) {
    std::string reason;
    std::optional<std::string> text = tool::readFileUpTo(path, std::numeric_limits<std::size_t>::max() - 1, &reason);
    if (!text) throw std::runtime_error("cannot open " + path + ": " + reason);
    return std::move(*text);
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Writes the output as the decoder makes it, so a stream of gigabytes takes no more memory than a piece of
// it; a stream that fails leaves no output file (and an older one as it was).
void decompressTo(platform::Compression method, std::span<const std::uint8_t> input, const std::string& path) {
    platform::AtomicFile out(path);
    platform::decompressInto(method, input, [&](std::span<const std::uint8_t> piece) { out.write(piece); });
    out.commit();
}

int run(const tool::Command& self, const std::vector<std::string>& args, bool compressing) {
    std::optional<platform::Compression> method;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--method") {
            if (i + 1 == args.size()) return tool::usageError(self, "--method needs a value");
            method = tool::compressionNamed(args[++i]);
            if (!method) return tool::usageError(self, "unknown method '" + args[i] + "'");
        } else {
            files.push_back(args[i]);
        }
    }
    if (!method) return tool::usageError(self, "--method is required");
    if (files.size() != 2) return tool::usageError(self, "expected IN and OUT");
    const std::string input = readAll(files[0]);
    if (compressing) {
        platform::writeFileAtomically(files[1], platform::compress(*method, bytesOf(input)));
    } else {
        decompressTo(*method, bytesOf(input), files[1]);
    }
    return 0;
}

}  // namespace

static tool::Registration compressReg{tool::Command{
    "compress", kUsage, "compresses IN into OUT as an ion blob of the method",
    [](const std::vector<std::string>& args) {
        static const tool::Command self{"compress", kUsage, "", {}};
        return run(self, args, true);
    }}};
static tool::Registration decompressReg{tool::Command{
    "decompress", kUsage, "decompresses the ion blob IN of the method into OUT",
    [](const std::vector<std::string>& args) {
        static const tool::Command self{"decompress", kUsage, "", {}};
        return run(self, args, false);
    }}};
