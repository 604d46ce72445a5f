/*
 * Turns the bytes of an XML property list into a value tree with a single forward pass of
 * recursive descent, and can hand the same content on in binary form. One cursor is shared by the
 * whole reader: each parsing step starts where the previous one stopped and leaves the cursor just
 * past what it consumed. The prolog is skipped first, then one value is read, its tag choosing the
 * routine; containers call back into that choice for their children, while scalars first gather
 * their text and then convert it. Any failure throws with the line at the cursor, so no partial
 * tree is returned.
 */
#include "platform/XmlPropertyListReader.h"

#include "platform/BinaryPropertyListWriter.h"
#include "platform/CocoaError.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

namespace {

// The four characters XML counts as white space, compared directly so that the C locale has no
// say.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ASCII only: a byte of a multi-byte UTF-8 sequence ends the name, which is enough because the
// known element names are plain ASCII.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds only A to Z, so bytes outside ASCII must match exactly.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // The year is made to start in March, which puts the leap day at its end; January and February
    // therefore count to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted to round down: January of year
    // 0 becomes y = -1, era -1, and yoe 399 rather than a negative number.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Days since March 1, without a month table: March 1 gives 0, and January 1 gives (153 * 10 +
    // 2) / 5 = 306.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01.
    // For 1970-01-01 itself: era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 =
    // 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The 6-bit value of a base64 digit, or -1 for anything else; data() deals with white space and
// '=' before it asks.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Works directly on the caller's bytes without copying them, so these must outlive the reader. An
// instance is good for one read(), since the cursor only moves forward.
class XmlReader {
public:
    explicit XmlReader(std::span<const std::uint8_t> bytes)
        : begin_(reinterpret_cast<const char*>(bytes.data())), p_(begin_), end_(begin_ + bytes.size()) {}

    Value read() {
        // A UTF-8 byte order mark is not white space to skipMisc(), so it has to go before the
        // prolog is looked at.
        if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
        skipProlog();
        // Empty input ends here too, as startsWith() is false when too few bytes remain.
        if (!startsWith("<")) fail("not an XML property list");
        Value root;
        const Tag tag = openTag();
        if (tag.name == "plist") {
            if (tag.empty) fail("the plist element holds no value");
            skipMisc();
            // With nothing between the plist tags, openTag() meets "</" and fails, because '/'
            // cannot start a name.
            root = value(openTag());
            skipMisc();
            // Exactly one value is allowed inside: a second one stands where the closing tag must
            // be and fails here.
            closeTag("plist");
        } else {
            root = value(tag);
        }
        skipMisc();
        if (p_ != end_) fail("text after the property list");
        return root;
    }

private:
    // The name is a view into the input, so it stays usable after the cursor has moved on, up to
    // the matching closeTag().
    struct Tag {
        std::string_view name;
        bool empty = false;  // <name/>
    };

    // The line is found by counting newlines up to the cursor, which costs nothing until something
    // fails. Scalars are converted after their closing tag has been read, so a bad number is
    // reported at the line where its element ends.
    [[noreturn]] void fail(const std::string& what) const {
        const auto line = 1 + std::count(begin_, std::min(p_, end_), '\n');
        throw CocoaError(CocoaError::Code::propertyListReadCorrupt,
                         "XML property list, line " + std::to_string(line) + ": " + what);
    }

    bool startsWith(std::string_view text) const {
        return static_cast<std::size_t>(end_ - p_) >= text.size() && std::memcmp(p_, text.data(), text.size()) == 0;
    }

    // Moves past `terminator`; fails with `what` when it never comes.
    void skipPast(std::string_view terminator, const char* what) {
        // The cursor stays put when the terminator is missing, so the error names the line where
        // the construct began, not the last line of the input.
        const char* at = std::search(p_, end_, terminator.begin(), terminator.end());
        if (at == end_) fail(what);
        p_ = at + terminator.size();
    }

    void skipSpace() {
        while (p_ != end_ && isSpace(*p_))
            ++p_;
    }

    // White space and comments between elements.
    void skipMisc() {
        for (;;) {
            skipSpace();
            if (!startsWith("<!--")) return;
            p_ += 4;
            skipPast("-->", "a comment is not closed");
        }
    }

    // The XML declaration, processing instructions, the document type, white space and comments.
    void skipProlog() {
        // Loops because these parts may follow one another with space and comments between; the
        // first thing that is none of them is left for read() to judge.
        for (;;) {
            skipMisc();
            if (startsWith("<?")) {
                const char* start = p_;
                skipPast("?>", "a processing instruction is not closed");
                checkEncoding(std::string_view(start, static_cast<std::size_t>(p_ - start)));
            } else if (startsWith("<!DOCTYPE")) {
                skipDocumentType();
            } else {
                return;
            }
        }
    }

    // The reader treats its input as UTF-8 throughout, so another declared encoding has to be
    // refused before any text is read. A declaration that names no encoding passes, UTF-8 being
    // the XML default.
    void checkEncoding(std::string_view declaration) {
        if (!declaration.starts_with("<?xml")) return;
        const auto at = declaration.find("encoding");
        if (at == std::string_view::npos) return;
        auto rest = declaration.substr(at + 8);
        const auto quote = rest.find_first_of("\"'");
        if (quote == std::string_view::npos) fail("the encoding of the XML declaration is not quoted");
        // The closing quote must be the same character as the opening one.
        const auto close = rest.find(rest[quote], quote + 1);
        if (close == std::string_view::npos) fail("the encoding of the XML declaration is not quoted");
        const auto name = rest.substr(quote + 1, close - quote - 1);
        if (!equalsIgnoringCase(name, "UTF-8") && !equalsIgnoringCase(name, "UTF8")) {
            // Input quoted in messages is cut to a fixed length, here and in the other errors, so
            // that a huge token does not make a huge message.
            fail("the encoding \"" + std::string(name.substr(0, 32)) + "\" is not read (only UTF-8)");
        }
    }

    // Moves to the '>' that ends a tag or the document type, past quoted
    // values and the document type's bracketed internal subset. False when the
    // input ends first, or in a tag when a '<' comes first.
    bool seekTagEnd(bool documentType) {
        char quote = 0;
        bool subset = false;
        for (; p_ != end_; ++p_) {
            const char c = *p_;
            // Inside quotes only the matching quote counts, so the '>' in <a b="x>y"> does not end
            // the tag.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (documentType && (c == '[' || c == ']')) {
                // Declarations in the internal subset contain '>' of their own, so '>' ends the
                // document type only outside the brackets.
                subset = c == '[';
            } else if (!documentType && c == '<') {
                return false;
            } else if (c == '>' && !subset) {
                return true;
            }
        }
        return false;
    }

    // Declarations in the internal subset are passed over unread, so an entity defined there is
    // still unknown to entity().
    void skipDocumentType() {
        p_ += 9;
        if (!seekTagEnd(true)) fail("the document type is not closed");
        ++p_;
    }

    // At '<': an opening tag, its attributes skipped.
    Tag openTag() {
        if (!startsWith("<")) fail("expected an element");
        ++p_;
        const char* name = p_;
        while (p_ != end_ && isNameChar(*p_))
            ++p_;
        Tag tag{std::string_view(name, static_cast<std::size_t>(p_ - name))};
        if (tag.name.empty()) fail("expected an element");
        if (!seekTagEnd(false)) fail("the tag <" + std::string(tag.name.substr(0, 32)) + "> is not closed");
        // The cursor is on '>', and at least '<' and one name character precede it, so looking one
        // byte back stays within the input.
        tag.empty = p_[-1] == '/';
        ++p_;
        return tag;
    }

    void closeTag(std::string_view name) {
        // Only a prefix is compared here; the check for '>' below is what rejects </dictx> as the
        // end of a dict. The subtraction cannot go negative, since startsWith() has already found
        // two bytes.
        if (!startsWith("</") || !std::string_view(p_ + 2, static_cast<std::size_t>(end_ - p_ - 2)).starts_with(name)) {
            fail("expected </" + std::string(name) + ">");
        }
        p_ += 2 + name.size();
        skipSpace();
        if (p_ == end_ || *p_ != '>') fail("expected </" + std::string(name) + ">");
        ++p_;
    }

    // The character data of an element up to its closing tag, entities and
    // CDATA sections resolved, line ends made "\n".
    std::string text(const Tag& tag) {
        std::string out;
        if (tag.empty) return out;
        for (;;) {
            if (p_ == end_) fail("<" + std::string(tag.name) + "> is not closed");
            const char c = *p_;
            // CDATA sections and comments also begin with '<', so they are tested before the
            // closing tag is demanded. A child element inside text matches neither and fails in
            // closeTag().
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    p_ += 9;
                    const char* start = p_;
                    skipPast("]]>", "a CDATA section is not closed");
                    // The cursor is already past the three-character terminator, which must not
                    // become part of the text.
                    appendText(out, std::string_view(start, static_cast<std::size_t>(p_ - 3 - start)));
                } else if (startsWith("<!--")) {
                    p_ += 4;
                    skipPast("-->", "a comment is not closed");
                } else {
                    closeTag(tag.name);
                    break;
                }
            } else if (c == '&') {
                entity(out);
            } else {
                const char* start = p_;
                while (p_ != end_ && *p_ != '<' && *p_ != '&')
                    ++p_;
                appendText(out, std::string_view(start, static_cast<std::size_t>(p_ - start)));
            }
        }
        // Checked once on the assembled text, which covers plain runs and CDATA alike.
        if (!isValidUtf8(out)) fail("the text of <" + std::string(tag.name) + "> is not valid UTF-8");
        return out;
    }

    // Turns CR LF, or a CR alone, into one LF. It sees only raw input: a carriage return written
    // as &#13; goes through entity() and is kept.
    static void appendText(std::string& out, std::string_view raw) {
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\r') {
                out += '\n';
                if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
            } else {
                out += raw[i];
            }
        }
    }

    void entity(std::string& out) {
        // The longest reference read is "&#x10FFFF;" with two leading zeros.
        const char* limit = p_ + std::min<std::ptrdiff_t>(end_ - p_, 12);
        const char* semicolon = std::find(p_, limit, ';');
        if (semicolon == limit) fail("an entity reference is not closed");
        const std::string_view name(p_ + 1, static_cast<std::size_t>(semicolon - p_ - 1));
        p_ = semicolon + 1;
        if (name == "lt") {
            out += '<';
        } else if (name == "gt") {
            out += '>';
        } else if (name == "amp") {
            out += '&';
        } else if (name == "quot") {
            out += '"';
        } else if (name == "apos") {
            out += '\'';
        } else if (name.size() > 1 && name[0] == '#') {
            // Only a lower-case x marks hexadecimal, as in XML; &#X41; is tried as decimal and
            // fails.
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            std::uint32_t code = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // All digits must be used up, so &#12z; fails. Zero, the surrogates and anything above
            // 0x10FFFF are refused because they are not characters that XML text can hold.
            if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || code == 0 ||
                code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
                fail("the character reference &" + std::string(name) + "; is no character");
            }
            appendUtf8(out, static_cast<char32_t>(code));
        } else {
            fail("unknown entity &" + std::string(name) + ";");
        }
    }

    // Expects the opening tag to be consumed already and returns with the cursor past the
    // element's end. Containers come back here for each child through elements(), so nesting in
    // the input becomes nesting of calls.
    Value value(const Tag& tag) {
        const std::string_view name = tag.name;
        if (name == "dict") return dictionary(tag);
        if (name == "array") return array(tag);
        if (name == "string") return Value::string(text(tag));
        if (name == "integer") return integer(text(tag));
        if (name == "real") return real(text(tag));
        if (name == "true" || name == "false") {
            // <true></true> is accepted like <true/>, with nothing but white space and comments
            // inside.
            if (!tag.empty) {
                skipMisc();
                closeTag(name);
            }
            return Value::boolean(name == "true");
        }
        if (name == "date") return date(text(tag));
        if (name == "data") return data(text(tag));
        fail("unknown element <" + std::string(name.substr(0, 32)) + ">");
    }

    // The elements of a container up to its closing tag, each read by `element`
    // at its first tag; counts a level of nesting while inside.
    template <typename Element>
    void elements(const Tag& tag, Element&& element) {
        if (tag.empty) return;
        // The limit also bounds the depth of the recursion, and with it the stack a hostile or
        // broken input can use up.
        if (++depth_ > xmlPropertyListMaximumDepth) fail("containers nest deeper than 512 levels");
        for (;;) {
            skipMisc();
            if (startsWith("</")) break;
            // Each call consumes an element or throws, also at the end of the input, so the loop
            // cannot run on without progress.
            element();
        }
        closeTag(tag.name);
        --depth_;
    }

    Value dictionary(const Tag& tag) {
        Dictionary entries;
        elements(tag, [&] {
            const Tag keyTag = openTag();
            if (keyTag.name != "key") {
                fail("expected <key> in a dictionary, found <" + std::string(keyTag.name.substr(0, 32)) + ">");
            }
            std::string key = text(keyTag);
            skipMisc();
            // Looked at before openTag(), which would fail as well but without naming the key.
            if (startsWith("</")) fail("the key \"" + key.substr(0, 64) + "\" has no value");
            entries.append(std::move(key), value(openTag()));
        });
        return Value::dictionary(std::move(entries));
    }

    Value array(const Tag& tag) {
        Array items;
        elements(tag, [&] { items.push_back(value(openTag())); });
        return Value::array(std::move(items));
    }

    Value integer(const std::string& raw) {
        std::string_view digits = trimmed(raw);
        bool negative = false;
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
            negative = digits[0] == '-';
            digits.remove_prefix(1);
        }
        int base = 10;
        // The prefix comes after the sign, so "-0x10" is -16. A bare "0x" keeps base 10 and fails
        // at the 'x'.
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = 16;
            digits.remove_prefix(2);
        }
        // Parsed as unsigned to reach the full 64 bits; from_chars then takes no minus sign, so a
        // second sign as in "+-5" is an error.
        std::uint64_t magnitude = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
        if (digits.empty() || error == std::errc::invalid_argument || end != digits.data() + digits.size()) {
            fail("<integer> holds \"" + raw.substr(0, 64) + "\", no integer");
        }
        // 2^63 is the one magnitude that fits a signed integer only when negative:
        // -9223372036854775808 is read, one less is out of range.
        constexpr std::uint64_t int64Limit = std::uint64_t{1} << 63;
        if (error == std::errc::result_out_of_range || (negative && magnitude > int64Limit)) {
            fail("<integer> " + raw.substr(0, 64) + " is out of range");
        }
        // Negated while unsigned, where wrapping is defined: 5 becomes 2^64 - 5, which converts to
        // -5. Negating after the cast would overflow for 2^63.
        if (negative) return Value::integer(static_cast<std::int64_t>(0 - magnitude));
        // Signed is preferred, and unsigned is used just for 2^63 and above.
        if (magnitude >= int64Limit) return Value::unsignedInteger(magnitude);
        return Value::integer(static_cast<std::int64_t>(magnitude));
    }

    Value real(const std::string& raw) {
        std::string_view digits = trimmed(raw);
        // from_chars accepts a leading minus but no plus, so the plus is removed by hand.
        if (digits.starts_with("+")) digits.remove_prefix(1);
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A size that differs from the trimmed text means a plus was removed; a minus after it
        // ("+-1") would otherwise parse.
        if (digits.empty() || digits.starts_with("+") || (digits.size() != trimmed(raw).size() && digits[0] == '-') ||
            error == std::errc::invalid_argument ||
            end != digits.data() + digits.size()) {
            fail("<real> holds \"" + raw.substr(0, 64) + "\", no number");
        }
        if (error == std::errc::result_out_of_range) fail("<real> " + raw.substr(0, 64) + " is out of range");
        return Value::float64(value);
    }

    Value date(const std::string& raw) {
        const std::string_view t = trimmed(raw);
        // Reads a fixed-width number and demands that every character of it is a digit. It does
        // not check the length of the text, so it may be called only after the layout test below.
        auto field = [&](std::size_t at, std::size_t width, unsigned low, unsigned high) {
            unsigned v = 0;
            const auto [end, error] = std::from_chars(t.data() + at, t.data() + at + width, v);
            if (error != std::errc() || end != t.data() + at + width || v < low || v > high) {
                fail("<date> holds \"" + raw.substr(0, 64) + "\", no date of the form YYYY-MM-DDTHH:MM:SSZ");
            }
            return v;
        };
        // The exact length makes all the fixed offsets valid, and the separators are checked here
        // because field() looks only at digits.
        if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' ||
            t[19] != 'Z') {
            fail("<date> holds \"" + raw.substr(0, 64) + "\", no date of the form YYYY-MM-DDTHH:MM:SSZ");
        }
        const unsigned year = field(0, 4, 0, 9999), month = field(5, 2, 1, 12), day = field(8, 2, 1, 31);
        const unsigned hour = field(11, 2, 0, 23), minute = field(14, 2, 0, 59), second = field(17, 2, 0, 59);
        const std::int64_t days = daysFromCivil(year, month, day);
        // For 2001-01-01T00:00:00Z the day count is 11323, giving 978307200 seconds. Dates before
        // 1970 come out negative.
        const double unix = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
        return Value::date(Date::fromUnixTime(unix));
    }

    Value data(const std::string& raw) {
        std::vector<std::uint8_t> bytes;
        // An upper bound for the decoded size, as white space and padding only make the result
        // smaller.
        bytes.reserve(raw.size() / 4 * 3 + 3);
        std::uint32_t group = 0;
        int filled = 0;
        bool padding = false;
        for (const char c : raw) {
            if (isSpace(c)) continue;
            // Padding marks the end of the digits and adds no bits; how many bytes remain is
            // worked out from `filled` instead.
            if (c == '=') {
                padding = true;
                continue;
            }
            const int v = base64Value(c);
            if (v < 0 || padding) fail("<data> holds a character that is no base64");
            // Four digits of 6 bits make three bytes: "TWFu" gives 19, 22, 5, 46, so the group is
            // 0x4D616E and the bytes are 4D 61 6E. The casts below keep the low 8 bits of each
            // shift.
            group = (group << 6) | static_cast<std::uint32_t>(v);
            if (++filled == 4) {
                bytes.push_back(static_cast<std::uint8_t>(group >> 16));
                bytes.push_back(static_cast<std::uint8_t>(group >> 8));
                bytes.push_back(static_cast<std::uint8_t>(group));
                group = 0;
                filled = 0;
            }
        }
        // A single leftover digit carries 6 bits, too few for a byte.
        if (filled == 1) fail("<data> ends in the middle of a byte");
        // Two digits hold 12 bits, of which the low 4 are filler: "TQ==" gives 1232, and 1232 >> 4
        // is 4D.
        if (filled == 2) bytes.push_back(static_cast<std::uint8_t>(group >> 4));
        // Three digits hold 18 bits, two bytes and 2 bits of filler: "TWE=" gives 4D 61.
        if (filled == 3) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 10));
            bytes.push_back(static_cast<std::uint8_t>(group >> 2));
        }
        return Value::data(std::move(bytes));
    }

    // Kept for fail() alone, which counts lines from here; parsing itself needs the cursor and the
    // end.
    const char* begin_;
    const char* p_;
    const char* end_;
    // Containers open at the moment. It is not wound back when an error is thrown, which ends the
    // read anyway.
    unsigned depth_ = 0;
};

}  // namespace

Value readXmlPropertyList(std::span<const std::uint8_t> bytes) {
    return XmlReader(bytes).read();
}

// The result views either `bytes` or `storage`, so the caller must keep both alive and unchanged
// while using it. For input that is already binary, `storage` is left as it was.
std::span<const std::uint8_t> binaryPropertyListBytes(std::span<const std::uint8_t> bytes,
                                                      std::vector<std::uint8_t>& storage) {
    constexpr std::string_view magic = "bplist";
    if (bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0) return bytes;
    // Assigned only after reading and writing have both succeeded, so an error leaves the earlier
    // contents of `storage` in place.
    storage = writeBinaryPropertyList(readXmlPropertyList(bytes));
    return storage;
}

}  // namespace platform
