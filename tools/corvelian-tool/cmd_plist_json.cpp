// corvelian-tool plist-json FILE [--unarchive]
//
// Prints a binary property list as JSON. Dictionaries, arrays, strings,
// booleans, 8-byte-or-smaller integers and null map to JSON; everything JSON
// cannot hold exactly is marked by a one-key object:
//   {"$real32": "0.1"}, {"$real64": "-0.0"}   reals, by width, in their shortest text
//   {"$date": "-31.5"}                       seconds since 2001-01-01 00:00:00 UTC
//   {"$data": "AQID"}                        base64
//   {"$uid": 17}                             a keyed archive's object reference
//   {"$integer128": 18446744073709551615}   an integer in the 16-byte form
//   {"$set": [...]}                          a set
//   {"$dictionary": {...}}                   a dictionary whose one key is one of these markers
// With --unarchive, FILE is a keyed archive whose root is data, and the
// property list inside it is printed.

#include "Command.h"
#include "PlistJson.h"

#include "platform/BinaryPropertyListReader.h"
#include "platform/InputStream.h"

#include <iostream>

namespace {

int run(const tool::Command& command, const std::vector<std::string>& args) {
    std::string path;
    bool unarchive = false;
    for (const auto& arg : args) {
        if (arg == "--unarchive") {
            unarchive = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return tool::usageError(command, "unknown option " + arg);
        } else if (path.empty()) {
            path = arg;
        } else {
            return tool::usageError(command, "more than one file given");
        }
    }
    if (path.empty()) return tool::usageError(command, "no file given");

    // A regular file only: a pipe or a device may block or never end.
    platform::FileInputStream in(path);
    in.open();
    if (const auto error = in.streamError()) {
        std::cerr << "corvelian-tool plist-json: " << *error << "\n";
        return 1;
    }
    const auto readError = [&] {
        std::cerr << "corvelian-tool plist-json: " << in.streamError().value_or("read error") << "\n";
        return 1;
    };
    // The header is looked at before room is made for the rest: a large file of anything else would take
    // its size in memory only to be refused by its first bytes.
    std::vector<std::uint8_t> bytes(8);
    std::int64_t got = in.read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    if (got < 0) return readError();
    platform::BinaryPropertyListReader::checkHeader(
        std::span<const std::uint8_t>(bytes.data(), static_cast<std::size_t>(got)));
    bytes.resize(static_cast<std::size_t>(got) + static_cast<std::size_t>(in.remainingBytes().value_or(0)));
    const std::int64_t rest =
        in.read(bytes.data() + got, static_cast<std::int64_t>(bytes.size()) - got);
    if (rest < 0) return readError();
    bytes.resize(static_cast<std::size_t>(got + rest));
    if (const auto refusal = tool::printPlistJson(bytes, unarchive, std::cout)) {
        std::cerr << "corvelian-tool plist-json: " << path << " " << *refusal << "\n";
        return 1;
    }
    return 0;
}

const tool::Command command{"plist-json", "FILE [--unarchive]",
                            "print a binary property list (with --unarchive: the list inside a keyed archive) as JSON",
                            [](const std::vector<std::string>& args) { return run(command, args); }};
tool::Registration registration{command};

}  // namespace
