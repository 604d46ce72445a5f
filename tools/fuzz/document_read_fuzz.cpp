// libFuzzer target: any bytes as a project document file, opened from its path
// as the application opens one. Opening must give a document or throw the
// reader's error; a document that opens then has all its simulations unpacked
// as the application unpacks them after opening (at once, within the
// document's memory budget), each either unpacked or failing with its error.
// Never a crash, a hang or memory beyond the budget.
// Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see tools/CMakeLists.txt).
// Seeds: DIR/document of scripts/fuzz-seeds-documents.sh (small documents of
// every compression); run with -max_len=8192, which keeps it at 100+ inputs a second.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

#include "FuzzInputFile.h"
#include "app/common/PreferenceManager.h"
#include "app/model/CorvelianDocument.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<corvelian::CorvelianDocument> document;
    try {
        const auto& path = fuzz::writeInputFile(data, size);
        document = corvelian::CorvelianDocument::open(QString::fromStdString(path.string()),
                                                      corvelian::PreferenceManager::shared());
    } catch (const std::exception&) {
        return 0;
    }
    corvelian::Project& project = document->project();
    const std::uint64_t limit = corvelian::ionMemoryBudget(project.simulations());
    platform::MemoryBudget budget(limit);
    const auto failures = project.setupProject(true, {}, &budget);
    if (budget.peak() > limit) __builtin_trap();
    // Every simulation is unpacked or named among the failures.
    std::size_t unpacked = 0;
    for (const auto& simulation : project.simulations())
        unpacked += simulation->isLoaded() ? 1 : 0;
    if (unpacked + failures.size() != project.simulations().size()) __builtin_trap();
    return 0;
}
