// libFuzzer target: any bytes as the line a second instance of the
// application hands the running one (the files it was asked to open), read as
// the running instance reads it from its socket: at most the message limit
// and one byte. Reading gives absolute paths of files or no list; never a
// crash, a hang or an allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: handOverMessage() of a few paths, written by hand.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QStringList>

#include "app/common/DocumentPaths.h"
#include "app/common/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto limit = static_cast<std::size_t>(corvelian::SingleInstance::kMessageLimit) + 1;
    const auto length = static_cast<qsizetype>(std::min(size, limit));
    const QByteArray line = QByteArray::fromRawData(reinterpret_cast<const char*>(data), length);
    const std::optional<QStringList> paths = corvelian::readHandOverMessage(line);
    if (!paths) return 0;
    for (const QString& path : *paths)
        if (!corvelian::isAbsoluteFilePath(path)) __builtin_trap();
    // What is read is handed over again as the same list.
    const std::optional<QStringList> again = corvelian::readHandOverMessage(corvelian::handOverMessage(*paths));
    if (!again || *again != *paths) __builtin_trap();
    return 0;
}
