// plist_from_json IN.json OUT [--archive]
//
// A helper of the Python interoperability checks: reads JSON in the marked
// form that `corvelian-tool plist-json` prints and writes it with this
// project's binary property-list writer (with --archive: as the root data
// object of a keyed archive), so Python's plistlib can read what we write.

#include "platform/BinaryPropertyListWriter.h"
#include "platform/KeyedArchive.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace {

using platform::Value;

// A recursive-descent parser over one string: value() looks at the next byte and picks the branch,
// calling itself for nested lists and dictionaries, while the smaller readers each take their
// token from the shared position pos_ and leave it just past what they used. Errors are thrown
// through fail(), so no reader returns a partial result. One object reads one document, since pos_
// is not reset.
class JsonReader {
public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    Value document() {
        Value v = value(0);
        skipSpace();
        // After the outermost value only whitespace may remain. This also catches a top-level
        // "1.5": number() stops at the dot and returns 1, and the leftover ".5" fails here.
        if (pos_ != text_.size()) fail("trailing characters");
        return v;
    }

private:
    // Reports pos_ as it stands, a byte offset that may already lie past the offending token.
    // Being noreturn, it can end a branch of a value-returning function without a return after it.
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("JSON: " + what + " at " + std::to_string(pos_));
    }
    void skipSpace() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
            ++pos_;
    }
    // Skips whitespace even when the character does not match, so false can still leave pos_
    // further on; the character itself is taken only on a match.
    bool consume(char c) {
        skipSpace();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!consume(c)) fail(std::string("expected '") + c + "'");
    }

    // Encodes a code point in one to four bytes, the lead byte holding the top bits and each
    // following byte six more. U+00E9 takes the second branch: 0xC0 | 3 gives C3 and 0x80 | 0x29
    // gives A9.
    static void putUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6)), out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12)), out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18)), out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::uint32_t hex4() {
        if (pos_ + 4 > text_.size()) fail("short \\u escape");
        std::uint32_t v = 0;
        auto r = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, v, 16);
        // from_chars stops at the first non-hexadecimal character without complaint, so the end
        // pointer is compared to insist on exactly four digits.
        if (r.ptr != text_.data() + pos_ + 4) fail("bad \\u escape");
        pos_ += 4;
        return v;
    }

    std::string string() {
        // Whitespace is skipped before the opening quote only; from here on bytes are copied as
        // they are, so spaces and UTF-8 sequences inside the string survive.
        expect('"');
        std::string out;
        while (true) {
            if (pos_ >= text_.size()) fail("unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("unterminated escape");
            const char e = text_[pos_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.compare(pos_, 2, "\\u") == 0) {
                        pos_ += 2;
                        const std::uint32_t low = hex4();
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    putUtf8(out, cp);
                    break;
                }
                default:
                    fail("bad escape");
            }
        }
    }

    Value number() {
        const std::size_t start = pos_;
        // The cast matters because isdigit is undefined for negative char values, which bytes
        // above 0x7F can be. A minus is gathered at any place; "1-2" is then rejected below, as
        // from_chars stops before the second sign.
        while (pos_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '-'))
            ++pos_;
        std::int64_t v = 0;
        auto r = std::from_chars(text_.data() + start, text_.data() + pos_, v);
        // With no characters gathered, from_chars returns its start, which equals the end, so the
        // empty case needs its own test.
        if (r.ptr != text_.data() + pos_ || start == pos_) fail("only integers are plain numbers here");
        return Value::integer(v);
    }

    // Unlike number(), takes no sign and reaches 2^64 - 1, beyond what a signed 64-bit integer
    // holds.
    std::uint64_t unsignedNumber() {
        skipSpace();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        std::uint64_t v = 0;
        auto r = std::from_chars(text_.data() + start, text_.data() + pos_, v);
        if (r.ptr != text_.data() + pos_ || start == pos_) fail("bad unsigned number");
        return v;
    }

    // Reals are written as quoted strings, which lets "inf" and "nan" through where JSON has no
    // number for them. Parsing straight into T rounds a float once rather than by way of double.
    template <typename T>
    T real() {
        const std::string text = string();
        T v{};
        auto r = std::from_chars(text.data(), text.data() + text.size(), v);
        if (r.ptr != text.data() + text.size()) fail("bad real " + text);
        return v;
    }

    static std::vector<std::uint8_t> unbase64(const std::string& text) {
        std::vector<std::uint8_t> out;
        std::uint32_t acc = 0;
        int bits = 0;
        for (char c : text) {
            int v;
            if (c >= 'A' && c <= 'Z')
                v = c - 'A';
            else if (c >= 'a' && c <= 'z')
                v = c - 'a' + 26;
            else if (c >= '0' && c <= '9')
                v = c - '0' + 52;
            else if (c == '+')
                v = 62;
            else if (c == '/')
                v = 63;
            else
                continue;
            acc = (acc << 6) | static_cast<std::uint32_t>(v);
            bits += 6;
            // A byte is emitted once eight bits are waiting; the cast drops older bits still in
            // acc. "TWE=" gives 77 after W with 4 bits left, then 97 after E, and the last 2 bits
            // are discarded.
            if (bits >= 8) {
                bits -= 8;
                out.push_back(static_cast<std::uint8_t>(acc >> bits));
            }
        }
        return out;
    }

    Value marked(const std::string& marker) {
        if (marker == "$real32") return Value::float32(real<float>());
        if (marker == "$real64") return Value::float64(real<double>());
        if (marker == "$date") return Value::date(platform::Date{real<double>()});
        if (marker == "$data") return Value::data(unbase64(string()));
        if (marker == "$uid") return Value::uid(platform::Uid{static_cast<std::uint32_t>(unsignedNumber())});
        if (marker == "$integer128") return Value::unsignedInteger(unsignedNumber());
        if (marker == "$set") return Value::set(*value(1).asArray());
        return value(1);  // "$dictionary"
    }

    Value value(int depth) {
        if (depth > 600) fail("nesting too deep");
        skipSpace();
        if (pos_ >= text_.size()) fail("unexpected end");
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            platform::Dictionary entries;
            if (consume('}')) return Value::dictionary(entries);
            do {
                skipSpace();
                std::string key = string();
                expect(':');
                // A marker counts only as the first key, and the closing brace must follow its
                // value. The same name after another key is an ordinary entry.
                if (entries.empty() && key.size() > 1 && key[0] == '$' &&
                    (key == "$real32" || key == "$real64" || key == "$date" || key == "$data" || key == "$uid" ||
                     key == "$integer128" || key == "$set" || key == "$dictionary")) {
                    Value v = marked(key);
                    expect('}');
                    return v;
                }
                entries.append(std::move(key), value(depth + 1));
            } while (consume(','));
            expect('}');
            return Value::dictionary(std::move(entries));
        }
        if (c == '[') {
            ++pos_;
            platform::Array items;
            if (consume(']')) return Value::array(items);
            // The empty array was handled above, so each pass needs an item: in "[1,]" the bracket
            // after the comma reaches number() and fails.
            do {
                items.push_back(value(depth + 1));
            } while (consume(','));
            expect(']');
            return Value::array(std::move(items));
        }
        if (c == '"') return Value::string(string());
        if (text_.compare(pos_, 4, "true") == 0) return pos_ += 4, Value::boolean(true);
        if (text_.compare(pos_, 5, "false") == 0) return pos_ += 5, Value::boolean(false);
        if (text_.compare(pos_, 4, "null") == 0) return pos_ += 4, Value();
        // Whatever no branch recognised ends here, so a stray word is reported as a bad number.
        return number();
    }

    std::string text_;
    std::size_t pos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: plist_from_json IN.json OUT [--archive]\n";
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        // An input that cannot be opened reads as empty text, which document() rejects with
        // "unexpected end".
        JsonReader reader{std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
        // Parsing and encoding finish before OUT is opened, so bad input leaves an existing file
        // untouched.
        std::vector<std::uint8_t> bytes = platform::writeBinaryPropertyList(reader.document());
        // The archive wraps the finished property-list bytes, not the parsed value.
        if (argc > 3 && std::string(argv[3]) == "--archive") bytes = platform::archiveRootData(bytes);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "plist_from_json: " << e.what() << "\n";
        return 1;
    }
}
