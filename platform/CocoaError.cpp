/*
 * Builds the messages and codes carried by the property list and coding errors. A plain
 * `CocoaError` derives its text from its code plus an optional detail, while decoding and encoding
 * errors supply a finished message made of their description and coding path. Both of these also
 * keep the path and the bare description, so callers need not parse the text.
 */
#include "platform/CocoaError.h"

#include <utility>

namespace platform {

namespace {

std::string joined(const std::string& description, const std::string& detail) {
    return detail.empty() ? description : description + " (" + detail + ")";
}

std::string decodingMessage(const CodingPath& path, const std::string& description) {
    if (path.empty()) return description;
    return description + " Coding path: " + codingPathText(path) + ".";
}

// A missing key and a missing value share one code; the other kinds report corrupt data.
CocoaError::Code codeOfKind(DecodingError::Kind kind) {
    switch (kind) {
        case DecodingError::Kind::valueNotFound:
        case DecodingError::Kind::keyNotFound:
            return CocoaError::Code::coderValueNotFound;
        case DecodingError::Kind::typeMismatch:
        case DecodingError::Kind::dataCorrupted:
            break;
    }
    return CocoaError::Code::coderReadCorrupt;
}

}  // namespace

std::string CocoaError::descriptionOf(Code code) {
    switch (code) {
        case Code::fileReadCorruptFile:
            return "The file couldn\u2019t be opened because it isn\u2019t in the correct format.";
        case Code::propertyListReadCorrupt:
        case Code::coderReadCorrupt:
            return "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
        case Code::coderValueNotFound:
            return "The data couldn\u2019t be read because it is missing.";
        case Code::propertyListWriteInvalid:
        case Code::coderInvalidValue:
            return "The data couldn\u2019t be written because it isn\u2019t in the correct format.";
    }
    return "The operation couldn\u2019t be completed.";
}

// The base is initialised before `detail_`, so `joined` reads `detail` before it is moved from.
CocoaError::CocoaError(Code code, std::string detail)
    : std::runtime_error(joined(descriptionOf(code), detail)), code_(code), detail_(std::move(detail)) {}

// Takes `message` as the whole text, without adding the code's description.
CocoaError::CocoaError(Code code, std::string detail, const std::string& message)
    : std::runtime_error(message), code_(code), detail_(std::move(detail)) {}

std::string CodingPathComponent::text() const {
    // A negative index marks a component that is a key.
    if (index >= 0) return "Index " + std::to_string(index);
    return key;
}

// Indexes attach directly and keys are joined by dots: key a, index 2, key b gives `"a"[2]."b"`.
// Only an empty path yields "(root)", since every component adds at least brackets or quotes.
std::string codingPathText(const CodingPath& path) {
    std::string out;
    for (const auto& component : path) {
        if (component.index >= 0) {
            out += "[" + std::to_string(component.index) + "]";
        } else {
            if (!out.empty()) out += ".";
            out += "\"" + component.key + "\"";
        }
    }
    return out.empty() ? "(root)" : out;
}

// The message serves as both detail and error text. Its two copies are built while initialising
// the base, before `path` and `debugDescription` are moved into the members.
DecodingError::DecodingError(Kind kind, CodingPath path, std::string debugDescription)
    : CocoaError(codeOfKind(kind), decodingMessage(path, debugDescription), decodingMessage(path, debugDescription)),
      kind_(kind),
      path_(std::move(path)),
      debugDescription_(std::move(debugDescription)) {}

// The key appears only in the description; `path` is passed on without it.
DecodingError DecodingError::keyNotFound(CodingPath path, const std::string& key) {
    return DecodingError(Kind::keyNotFound, std::move(path), "No value associated with key \"" + key + "\".");
}

EncodingError::EncodingError(CodingPath path, std::string debugDescription)
    : CocoaError(Code::coderInvalidValue, decodingMessage(path, debugDescription),
                 decodingMessage(path, debugDescription)),
      path_(std::move(path)),
      debugDescription_(std::move(debugDescription)) {}

}  // namespace platform
