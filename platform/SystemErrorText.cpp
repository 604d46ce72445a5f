#include "platform/SystemErrorText.h"

#include <string.h>

namespace platform {

std::string systemErrorText(int errorNumber) {
    // The untranslated description; strerror would look it up in the locale's catalogue.
    if (const char* text = ::strerrordesc_np(errorNumber)) return text;
    return "Unknown error " + std::to_string(errorNumber);
}

std::string systemErrorText(const std::error_code& error) {
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return systemErrorText(error.value());
    return error.message();
}

}  // namespace platform
