#pragma once

#include <optional>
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

namespace detail {
inline std::optional<OutputCapture>& activeCapture() {
    static std::optional<OutputCapture> capture;
    return capture;
}
}  // namespace detail

// The same as a pair of calls: captureOutput() starts collecting, and
// capturedOutput() ends it and gives the text. One capture at a time.
inline void captureOutput() {
    detail::activeCapture().emplace();
}
inline std::string capturedOutput() {
    std::optional<OutputCapture>& capture = detail::activeCapture();
    std::string text = capture ? capture->text() : std::string();
    capture.reset();
    return text;
}

}  // namespace testsupport
