#include "app/shell/core/PreferenceManager.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <memory>

namespace {

// The change announcement is delivered by the event loop, so the tests run with an
// application object. The shared preference manager is made over a store in memory,
// so nothing here reads or writes the user's own settings.
class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "shell_core_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

}  // namespace
