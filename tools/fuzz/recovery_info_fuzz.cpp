// libFuzzer target: any bytes as the info file beside a recovery file that a
// process left behind, read as the next start reads the leftovers. The store
// offers the recovery file with a name, and an original path only when it is
// an absolute path; never a crash, a hang or an allocation without bound.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: info files the store wrote, and JSON written by hand.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QString>
#include <QUuid>

#include "app/common/DocumentPaths.h"
#include "app/documents/RecoveryStore.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void writeFile(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("corvelian-fuzz-recovery-" + std::to_string(::getpid()));
    static const QUuid process = QUuid::createUuid();
    static const QUuid document = QUuid::createUuid();
    // The folder of a process that is gone: its project and the info file.
    std::filesystem::remove_all(root);
    const std::filesystem::path folder = root / process.toString(QUuid::WithoutBraces).toStdString();
    std::filesystem::create_directories(folder);
    const std::string name = document.toString(QUuid::WithoutBraces).toStdString();
    writeFile(folder / (name + ".qnf"), nullptr, 0);
    writeFile(folder / (name + ".json"), data, size);

    corvelian::RecoveryStore store(QString::fromStdString(root.string()));
    const std::vector<corvelian::RecoveryEntry> entries = store.claimLeftovers();
    check(entries.size() == 1);
    const corvelian::RecoveryInfo& info = entries[0].info;
    check(entries[0].document == document);
    check(!info.name.isEmpty());
    check(info.originalPath.isEmpty() || corvelian::isAbsoluteFilePath(info.originalPath));
    check(!info.originalPath.isEmpty() || info.fileStamp.isEmpty());
    store.releaseLeftovers();
    return 0;
}
