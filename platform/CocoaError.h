#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// The platform's Foundation errors that the coding layer throws: a code of the
// Cocoa error domain with the platform's description, and a detail that says
// what exactly is wrong (which offset, which key, which class). `what()` gives
// both. The codes are the ones the document machinery distinguishes.
class CocoaError : public std::runtime_error {
public:
    enum class Code : int {
        fileReadCorruptFile = 259,        // a document file that is no document
        propertyListReadCorrupt = 3840,   // bytes that are no valid property list
        propertyListWriteInvalid = 3852,  // a value a property list cannot hold
        coderReadCorrupt = 4864,          // a damaged archive or a value of the wrong form
        coderValueNotFound = 4865,        // a value or key that is missing
        coderInvalidValue = 4866,         // a value the encoder cannot write
    };

    CocoaError(Code code, std::string detail);

    Code code() const { return code_; }
    int codeValue() const { return static_cast<int>(code_); }
    // The platform's own text for the code, as shown to the user.
    std::string localizedDescription() const { return descriptionOf(code_); }
    // What is wrong, for logs and tests; empty when the platform gives nothing more.
    const std::string& detail() const { return detail_; }

    static std::string descriptionOf(Code code);

protected:
    CocoaError(Code code, std::string detail, const std::string& message);

private:
    Code code_;
    std::string detail_;
};

// One step of a coding path: a dictionary key, or an index into an array.
struct CodingPathComponent {
    std::string key;
    std::int64_t index = -1;  // >= 0 for an array element
    std::string text() const;
};
using CodingPath = std::vector<CodingPathComponent>;
std::string codingPathText(const CodingPath& path);

// The decoder's errors, in the shapes of the platform's decoding errors: the
// kind, where in the stored form it happened and a description. Missing keys
// and values are `coderValueNotFound` (4865), the others `coderReadCorrupt` (4864).
class DecodingError : public CocoaError {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, CodingPath path, std::string debugDescription);

    Kind kind() const { return kind_; }
    const CodingPath& codingPath() const { return path_; }
    const std::string& debugDescription() const { return debugDescription_; }

    static DecodingError keyNotFound(CodingPath path, const std::string& key);

private:
    Kind kind_;
    CodingPath path_;
    std::string debugDescription_;
};

// The encoder's error: a value it cannot write (`coderInvalidValue`, 4866).
class EncodingError : public CocoaError {
public:
    EncodingError(CodingPath path, std::string debugDescription);

    const CodingPath& codingPath() const { return path_; }
    const std::string& debugDescription() const { return debugDescription_; }

private:
    CodingPath path_;
    std::string debugDescription_;
};

}  // namespace platform
