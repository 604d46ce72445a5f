#pragma once

#include <string>
#include <string_view>

#include "platform/StandardOutput.h"

namespace testsupport {

// Collects what the libraries print through the output sink while it lives
// (nothing reaches standard output meanwhile).
class OutputCapture {
public:
    OutputCapture() : sink_([this](std::string_view lines) { text_.append(lines); }) {}

    const std::string& text() const { return text_; }

private:
    std::string text_;
    platform::ScopedOutputSink sink_;
};

}  // namespace testsupport
