#pragma once

#include <exception>
#include <string>

namespace calcora {

// The error the numerical library throws. Its integer code is the position of
// the case; the first three cases carry a message. The error has no text of its
// own: what() gives the generic wording with the domain and the code, and the
// carried message is reached through message().
class NumericsError : public std::exception {
public:
    enum class Code : int {
        invalidArgument = 0,
        overflow = 1,
        didNotConverge = 2,
        polyInterpolationError = 3,
        rombergQuadratureError = 4,
        choleskyDecompositionError = 5,
        gaussianMixModeError = 6,
        wrongDimensionsError = 7,
    };

    static constexpr const char* kDomain = "Calcora.NumericsError";

    static NumericsError invalidArgument(std::string message) { return {Code::invalidArgument, std::move(message)}; }
    static NumericsError overflow(std::string message) { return {Code::overflow, std::move(message)}; }
    static NumericsError didNotConverge(std::string message) { return {Code::didNotConverge, std::move(message)}; }
    static NumericsError polyInterpolationError() { return {Code::polyInterpolationError, {}}; }
    static NumericsError rombergQuadratureError() { return {Code::rombergQuadratureError, {}}; }
    static NumericsError choleskyDecompositionError() { return {Code::choleskyDecompositionError, {}}; }
    static NumericsError gaussianMixModeError() { return {Code::gaussianMixModeError, {}}; }
    static NumericsError wrongDimensionsError() { return {Code::wrongDimensionsError, {}}; }

    Code code() const noexcept { return code_; }
    int integerCode() const noexcept { return static_cast<int>(code_); }
    // The carried message of invalidArgument, overflow and didNotConverge; empty for the others.
    const std::string& message() const noexcept { return message_; }
    // "The operation couldn’t be completed. (Calcora.NumericsError error <code>.)"
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const NumericsError& a, const NumericsError& b) {
        return a.code_ == b.code_ && a.message_ == b.message_;
    }

private:
    NumericsError(Code code, std::string message);

    Code code_;
    std::string message_;
    std::string what_;
};

}  // namespace calcora
