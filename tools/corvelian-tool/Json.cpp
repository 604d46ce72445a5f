/*
 * Writes JSON piece by piece straight to a stream, with the nesting as its main state. hasItems_
 * holds one flag for each open container, and afterKey_ tells that a key still waits for its
 * value. Keys, values and opening brackets pass through beforeValue first, which puts the comma
 * and line break in place; closing brackets go through close. Calls must come in document order,
 * and inside an object a key before each value.
 */
#include "Json.h"

#include "Tessel/NumberText.h"

#include <charconv>
#include <cmath>

namespace tool {

std::string JsonWriter::escape(std::string_view text) {
    std::string out = "\"";
    // Read as unsigned, so bytes from 0x80 up are not taken for control characters and UTF-8 text
    // passes unchanged.
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

void JsonWriter::newline() {
    if (!pretty_) return;
    out_ << '\n' << std::string(hasItems_.size() * 2, ' ');
}

void JsonWriter::beforeValue() {
    // The value after a key stays on the key's line: key has already written the comma and the
    // line break.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!hasItems_.empty()) {
        if (hasItems_.back()) out_ << ',';
        hasItems_.back() = true;
        newline();
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ << '{';
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
    // Needs an open container. Its entry is removed before the line break, so the bracket is
    // indented like the line that opened it; an empty container closes on the same line, as {}.
    const bool had = hasItems_.back();
    hasItems_.pop_back();
    if (had) newline();
    out_ << bracket;
    return *this;
}

JsonWriter& JsonWriter::endObject() { return close('}'); }

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ << '[';
    hasItems_.push_back(false);
    return *this;
}

JsonWriter& JsonWriter::endArray() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeValue();
    out_ << escape(name) << (pretty_ ? ": " : ":");
    afterKey_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    out_ << escape(text);
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    beforeValue();
    out_ << (flag ? "true" : "false");
    return *this;
}

namespace {

template <typename F>
void writeReal(std::ostream& out, F number) {
    if (!std::isfinite(number)) {
        out << JsonWriter::escape(tessel::shortestText(number));
        return;
    }
    // The shortest digits depend on F: the float 0.1 prints as 0.1, without the further digits it
    // would show as a double.
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.write(buffer, r.ptr - buffer);
}

}  // namespace

JsonWriter& JsonWriter::value(double number) {
    beforeValue();
    writeReal(out_, number);
    return *this;
}

JsonWriter& JsonWriter::value(float number) {
    beforeValue();
    writeReal(out_, number);
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    beforeValue();
    out_ << number;
    return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
    beforeValue();
    out_ << number;
    return *this;
}

JsonWriter& JsonWriter::null() {
    beforeValue();
    out_ << "null";
    return *this;
}

void JsonWriter::finish() { out_ << '\n'; }

}  // namespace tool
