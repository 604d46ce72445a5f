#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>
#include <future>
#include <system_error>

#include "platform/SystemErrorText.h"

namespace {

// Takes the locale the environment names (as a Qt application does at its
// start) while it lives, and gives back the one before.
class EnvironmentLocale {
public:
    EnvironmentLocale() : previous_(std::setlocale(LC_ALL, nullptr)) { std::setlocale(LC_ALL, ""); }
    ~EnvironmentLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    EnvironmentLocale(const EnvironmentLocale&) = delete;
    EnvironmentLocale& operator=(const EnvironmentLocale&) = delete;

private:
    std::string previous_;
};

// The texts go into English messages, so they are English whatever the
// locale: strerror and std::error_code::message() follow the locale's
// language. Run under a German locale by py.platform.test_error_texts_german.
TEST(SystemErrorText, IsEnglishUnderTheEnvironmentsLocale) {
    const EnvironmentLocale locale;
    struct Case {
        int error;
        const char* text;
    };
    const Case cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {EISDIR, "Is a directory"},
        {EFBIG, "File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::systemErrorText(c.error), c.text);
        EXPECT_EQ(platform::systemErrorText(std::error_code(c.error, std::system_category())), c.text);
        EXPECT_EQ(platform::systemErrorText(std::error_code(c.error, std::generic_category())), c.text);
    }
    // A number the system has no text for still says which it was.
    EXPECT_EQ(platform::systemErrorText(99999), "Unknown error 99999");
    EXPECT_EQ(platform::systemErrorText(-1), "Unknown error -1");
    // Another category keeps its own message.
    const std::error_code future = std::make_error_code(std::future_errc::no_state);
    EXPECT_EQ(platform::systemErrorText(future), future.message());
}

}  // namespace
