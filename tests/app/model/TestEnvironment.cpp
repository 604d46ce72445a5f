#include <gtest/gtest.h>

#include <QCoreApplication>
#include <memory>

#include "app/common/PreferenceManager.h"

namespace {

// The model's tests run with an application object, and the shared preference
// manager over a store in memory, so nothing here touches the user's settings.
class ModelEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "model_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QCoreApplication>(argc, argv);
        corvelian::PreferenceManager::makeShared(std::make_shared<corvelian::MemoryPreferenceStore>());
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QCoreApplication> app_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ModelEnvironment);

}  // namespace
