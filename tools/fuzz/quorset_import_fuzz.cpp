// libFuzzer target: any bytes as a Quorset project file. The import must fill
// a project or throw one of its errors, never crash, hang or allocate without
// bound. Built only with clang and -DCORVELIAN_BUILD_FUZZERS=ON (see
// tools/CMakeLists.txt).

#include <memory>

#include "FuzzInputFile.h"
#include "Tessel/Reader.h"
#include "app/analysis/QuorsetImport.h"
#include "app/common/AppError.h"
#include "app/common/PreferenceManager.h"
#include "app/model/Project.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = fuzz::writeInputFile(data, size);
    try {
        const std::unique_ptr<corvelian::Project> project =
            corvelian::importQuorsetProject(path, corvelian::PreferenceManager::shared());
        for (const auto& simulation : project->simulations()) {
            // Every ion stands on bytes of the file (a column entry takes at least one).
            if (static_cast<std::size_t>(simulation->numberOfIons()) > size) __builtin_trap();
        }
    } catch (const corvelian::AppError&) {
    } catch (const corvelian::QuorsetDataError&) {
    } catch (const tessel::StreamError&) {
    }
    return 0;
}
