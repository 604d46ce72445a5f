#pragma once

#include <string>
#include <system_error>

// The text of a system error number for messages. The messages around it are
// English, so the text is too, whatever language the user's locale asks for:
// strerror and std::error_code::message() give the locale's translation.
namespace platform {

// "Permission denied" for EACCES; "Unknown error N" for a number the system does not know.
std::string systemErrorText(int errorNumber);

// The same for an error code: the system's English text for a system or
// generic error, the category's own message for any other.
std::string systemErrorText(const std::error_code& error);

}  // namespace platform
