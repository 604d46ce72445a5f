#include "app/analysis/Fly2Reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <unistd.h>
#include <vector>

#include <QStringList>

#include "Tessel/NumberText.h"
#include "Tessel/StreamReader.h"
#include "app/analysis/Fly2Lines.h"
#include "app/analysis/ParallelFor.h"
#include "app/model/Ion.h"
#include "app/model/Simulation.h"
#include "app/common/Log.h"
#include "platform/RegularFile.h"
#include "platform/detail/HugePages.h"

namespace corvelian {

namespace {

constexpr std::string_view kCountMarker = "Number of Ions to Fly";
constexpr std::size_t kRecordNumbers = 14;
// The shortest launch record: 14 one-character numbers, 13 commas and a line end.
constexpr std::uintmax_t kShortestLaunchRecord = 28;
constexpr const char* kFunction = "importFly2(from:progress:)";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Whether a field starts with what the number reading rejects up front.
bool beginsWithBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == '\0';
}

// For a literal that does not fit a Float: whether it is too large (else too
// small). Its order of magnitude is the position of its first non-zero digit
// plus its exponent; only the sign of that matters this far from 1.
bool isTooLarge(std::string_view body, bool hex) {
    const int digitWeight = hex ? 4 : 1;
    const char exponentMark = hex ? 'p' : 'e';
    std::size_t i = 0;
    long long magnitude = 0;
    bool seenNonZero = false;
    bool afterPoint = false;
    for (; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (!(hex ? isHexDigit(c) : isDigit(c))) break;
        if (c != '0') seenNonZero = true;
        if (!afterPoint && seenNonZero) magnitude += digitWeight;
        if (afterPoint && !seenNonZero) magnitude -= digitWeight;
    }
    long long exponent = 0;
    if (i < body.size() && (body[i] == exponentMark || body[i] == exponentMark - 'a' + 'A')) {
        ++i;
        bool negative = false;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) negative = body[i++] == '-';
        for (; i < body.size() && isDigit(body[i]); ++i)
            exponent = std::min(exponent * 10 + (body[i] - '0'), 1LL << 40);
        if (negative) exponent = -exponent;
    }
    return magnitude + exponent > 0;
}

// The numbers of a line, up to the first kRecordNumbers.
struct LineNumbers {
    std::array<float, kRecordNumbers> value{};
    std::size_t count = 0;
    // The place (from 1) of the first field before the last number kept that is
    // no number; 0 when there is none.
    std::size_t firstText = 0;
    std::size_t fields = 0;  // of the whole line: its commas and one
};

// The common decimal literal, digits with an optional point and exponent, when
// its value is a Float times or over an exact power of ten: then one rounding
// gives the correctly rounded value. Returns where the literal ends, or none
// when the literal is of another kind (from_chars then reads it).
std::optional<const char*> scanShortDecimal(const char* q, const char* const end, float& value) {
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    std::uint64_t mantissa = 0;
    const char* const first = q;
    for (; q != end && isDigit(*q); ++q)
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
    std::ptrdiff_t digits = q - first;
    int scale = 0;
    if (q != end && *q == '.') {
        const char* const fraction = ++q;
        for (; q != end && isDigit(*q); ++q)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*q - '0');
        scale = -static_cast<int>(q - fraction);
        digits += q - fraction;
    }
    // Up to 19 digits the mantissa cannot overflow.
    if (digits == 0 || digits > 19) return std::nullopt;
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char* e = q + 1;
        bool negative = false;
        if (e != end && (*e == '+' || *e == '-')) negative = *e++ == '-';
        if (e != end && isDigit(*e)) {
            int exponent = 0;
            for (; e != end && isDigit(*e); ++e) {
                if (exponent > 1000) return std::nullopt;
                exponent = exponent * 10 + (*e - '0');
            }
            scale += negative ? -exponent : exponent;
            q = e;
        }
    }
    if (mantissa > (1u << 24)) return std::nullopt;
    if (mantissa == 0) {
        value = 0;
    } else if (scale < 0 && scale >= -10) {
        value = static_cast<float>(mantissa) / kPowers[-scale];
    } else if (scale >= 0 && scale <= 10) {
        value = static_cast<float>(mantissa) * kPowers[scale];
    } else {
        return std::nullopt;
    }
    return q;
}

// Reads the literal at the start of [p, end) into value; returns where it ends
// (p when there is none there). The text after it is not looked at.
const char* scanNumber(const char* const p, const char* const end, float& value) {
    if (p == end || beginsWithBlank(*p)) return p;
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (q == end) return p;
    const bool hex = end - q >= 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X');
    if (hex) {
        q += 2;
        if (q == end || !(isHexDigit(*q) || *q == '.')) return p;
    } else if (!(isDigit(*q) || *q == '.' || *q == 'i' || *q == 'I' || *q == 'n' || *q == 'N')) {
        return p;
    }
    if (!hex && *q != 'i' && *q != 'I' && *q != 'n' && *q != 'N') {
        if (const auto last = scanShortDecimal(q, end, value)) {
            if (negative) value = -value;
            return *last;
        }
    }
    const auto [last, error] =
        std::from_chars(q, end, value, hex ? std::chars_format::hex : std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        value = isTooLarge(std::string_view(q, static_cast<std::size_t>(last - q)), hex)
                    ? std::numeric_limits<float>::infinity()
                    : 0.0f;
    } else if (error != std::errc()) {
        return p;
    }
    if (negative) value = -value;
    return last;
}

// The field at q when it is the common kind, an optional sign and digits with
// an optional point running up to the field's end (a comma or the line's end),
// whose value scanShortDecimal gives by one rounding; read here in one go, as
// scanNumber would read it. Returns where the field ends, or nullptr for any
// other field (scanNumber then reads it).
const char* scanPlainField(const char* q, const char* const end, float& value) {
    static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    if (q == end) return nullptr;
    const bool negative = *q == '-';
    if (negative || *q == '+') ++q;
    const char* const first = q;
    const char* point = nullptr;
    std::uint64_t mantissa = 0;
    for (; q != end; ++q) {
        const unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*q)) - '0';
        if (digit < 10) {
            mantissa = mantissa * 10 + digit;
        } else if (*q == '.' && !point) {
            point = q;
        } else {
            break;
        }
    }
    if (q != end && *q != ',') return nullptr;
    const std::ptrdiff_t digits = (q - first) - (point ? 1 : 0);
    const std::ptrdiff_t scale = point ? q - point - 1 : 0;
    // Up to 19 digits the mantissa cannot overflow.
    if (digits == 0 || digits > 19 || scale > 10 || mantissa > (1u << 24)) return nullptr;
    const float magnitude = mantissa == 0 ? 0.0f : static_cast<float>(mantissa) / kPowers[scale];
    value = negative ? -magnitude : magnitude;
    return q;
}

// The numbers of a line, up to the first kRecordNumbers, and its count of
// fields: each field is read in place, and it is a number when its literal
// runs up to the next comma.
void collectNumbers(std::string_view line, LineNumbers& numbers) {
    numbers.count = 0;
    numbers.firstText = 0;
    const char* p = line.data();
    const char* const end = p + line.size();
    for (std::size_t field = 1;; ++field) {
        float value = 0;
        const char* stop = scanPlainField(p, end, value);
        if (!stop) stop = scanNumber(p, end, value);
        if (stop != p && (stop == end || *stop == ',')) {
            numbers.value[numbers.count++] = value;
        } else {
            if (numbers.firstText == 0) numbers.firstText = field;
            stop = static_cast<const char*>(std::memchr(stop, ',', static_cast<std::size_t>(end - stop)));
            if (!stop) stop = end;
        }
        if (stop == end) {
            numbers.fields = field;
            return;
        }
        if (numbers.count == kRecordNumbers) {
            // The fields after the last number kept are only counted.
            numbers.fields = field + 1 + static_cast<std::size_t>(std::count(stop + 1, end, ','));
            return;
        }
        p = stop + 1;
    }
}

// The line without double quotes and carriage returns (a view of the line itself
// when it has none, else of scratch).
std::string_view withoutQuotes(std::string_view line, std::string& scratch) {
    if (!std::memchr(line.data(), '"', line.size()) && !std::memchr(line.data(), '\r', line.size())) return line;
    scratch.clear();
    for (char c : line)
        if (c != '"' && c != '\r') scratch += c;
    return scratch;
}

std::optional<std::int64_t> wholeNumber(float value) {
    // The 64-bit range: -2^63 is a Float, 2^63 is the first Float above it.
    if (!std::isfinite(value) || value < -9223372036854775808.0f || value >= 9223372036854775808.0f)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The record of a line's numbers (at least one).
Fly2Record recordOf(const LineNumbers& numbers, std::int64_t lineNumber) {
    if (numbers.count < kRecordNumbers) throw Fly2ImportError::malformedRecord(lineNumber);
    const auto& v = numbers.value;
    const auto id = wholeNumber(v[0]);
    const auto event = wholeNumber(v[1]);
    if (!id || !event) throw Fly2ImportError::malformedRecord(lineNumber);
    if (*id < 0) throw Fly2ImportError::negativeIonNumber(lineNumber, *id);
    // The stored form keeps an ion number in 32 bits.
    if (*id > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max()))
        throw Fly2ImportError::ionNumberTooLarge(lineNumber, *id);
    Fly2Record r;
    r.id = *id;
    r.event = *event;
    r.time = v[2];
    r.mass = v[3];
    r.position = {v[5], v[6], v[7]};
    r.azimuth = v[8];
    r.elevation = v[9];
    r.velocity = {v[10], v[11], v[12]};
    r.energy = v[13];
    return r;
}

std::optional<Fly2Record> recordOf(std::string_view line, std::int64_t lineNumber, std::string& scratch) {
    LineNumbers numbers;
    collectNumbers(withoutQuotes(line, scratch), numbers);
    if (numbers.count == 0) return std::nullopt;
    return recordOf(numbers, lineNumber);
}

bool isSupportedEvent(std::int64_t code) {
    switch (code) {
        case fly2Event::launch:
        case fly2Event::hitElectrode:
        case fly2Event::exceededTimeLimit:
        case fly2Event::killedByExternalProgram:
        case fly2Event::endOfFlight:
        case fly2Event::turningPoint:
        case fly2Event::xPlaneCrossing:
        case fly2Event::yPlaneCrossing:
        case fly2Event::zPlaneCrossing:
            return true;
        default:
            return false;
    }
}

// The columns the records are read from, by position; the fifth (the charge)
// may be any, its number is not read.
constexpr std::array<std::string_view, kRecordNumbers> kReadColumns = {
    "Ion N", "Events", "TOF", "Mass", "Charge", "X", "Y", "Z", "Azm", "Elv", "Vx", "Vy", "Vz", "KE"};
constexpr std::size_t kAnyColumn = 4;
// Bounds of what a row of titles keeps and an alert shows of it.
constexpr std::size_t kKeptTitles = 24;
constexpr std::size_t kTitleLength = 32;
constexpr std::size_t kShownLayouts = 3;
constexpr std::size_t kShownLine = 64;

// The start of a text as an alert quotes it: control characters but the tab
// become "?", and a cut is marked.
QString shownText(std::string_view text, std::size_t length) {
    QString shown;
    for (char c : text.substr(0, length))
        shown += (c == '\t' || (c >= ' ' && c != 0x7F)) ? QChar::fromLatin1(c) : QChar(u'?');
    if (text.size() > length) shown += QChar(0x2026);
    return shown;
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool sameTitle(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Calls f with each comma-separated field of a line, in order, until f returns false.
template <typename F>
void forEachField(std::string_view line, F&& f) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = line.find(',', start);
        if (!f(line.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start))) return;
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

// A row of column titles as SIMION writes it before the records.
struct ColumnTitles {
    std::int64_t line = 0;
    std::size_t count = 0;     // fields of the row
    QStringList titles;        // the first kKeptTitles, trimmed, each cut to kTitleLength
    bool readable = false;     // the columns the records are read by
    bool eventsFirst = false;  // "Ion N" and "Events" are its first two titles

    bool sameLayout(const ColumnTitles& other) const { return count == other.count && titles == other.titles; }

    // The titles as an alert lists them.
    QString text() const {
        QStringList shown = titles;
        if (count > static_cast<std::size_t>(titles.size())) shown << QString(QChar(0x2026));
        return shown.join(QStringLiteral(", "));
    }
};

// Whether a line that holds fewer numbers than a record has more fields of
// other text than of numbers, as a row of titles would.
bool mostlyText(std::size_t fields, const LineNumbers& numbers) {
    if (numbers.count >= kRecordNumbers) return false;
    return fields - numbers.count > numbers.count;
}

// Whether a row names most of the read columns in their places (the fifth
// aside): a row of the read titles with a title misspelt, which is no row of
// other text that SIMION writes after the count line ("Changes:", "YES", "NO").
bool resemblesReadTitles(std::string_view clean) {
    constexpr std::size_t kNamedColumns = kRecordNumbers - 1;
    std::size_t i = 0;
    std::size_t same = 0;
    forEachField(clean, [&](std::string_view field) {
        if (i != kAnyColumn && sameTitle(trimmed(field), kReadColumns[i])) ++same;
        return ++i < kRecordNumbers;
    });
    return same > kNamedColumns / 2;
}

// The titles of a mostly textual line, when it is a row of column titles: one
// of its fields is "Ion N" and another "Events" (blanks around them and the case
// aside), or it resembles the read titles.
std::optional<ColumnTitles> columnTitlesOf(std::string_view clean, std::int64_t lineNumber) {
    bool ionNumber = false;
    bool events = false;
    forEachField(clean, [&](std::string_view field) {
        field = trimmed(field);
        ionNumber = ionNumber || sameTitle(field, kReadColumns[0]);
        events = events || sameTitle(field, kReadColumns[1]);
        return !(ionNumber && events);
    });
    if ((!ionNumber || !events) && !resemblesReadTitles(clean)) return std::nullopt;
    ColumnTitles row;
    row.line = lineNumber;
    bool readable = true;
    bool eventsFirst = true;
    forEachField(clean, [&](std::string_view field) {
        field = trimmed(field);
        const std::size_t i = row.count++;
        const bool expected = i >= kRecordNumbers || i == kAnyColumn || sameTitle(field, kReadColumns[i]);
        readable = readable && expected;
        if (i < 2) eventsFirst = eventsFirst && expected;
        if (i < kKeptTitles) row.titles << shownText(field, kTitleLength);
        return true;
    });
    row.readable = readable && row.count >= kRecordNumbers;
    row.eventsFirst = eventsFirst && row.count >= 2;
    return row;
}

// What the rows of column titles met so far say of the records.
class RecordLayout {
public:
    // A row of titles: the records after it are checked against it.
    void titles(ColumnTitles row) {
        if (firstLine_ == 0) firstLine_ = row.line;
        if (!row.readable) {
            const bool known = std::any_of(wrong_.begin(), wrong_.end(),
                                           [&](const ColumnTitles& seen) { return seen.sameLayout(row); });
            if (!known) {
                if (wrong_.size() < kShownLayouts)
                    wrong_.push_back(row);
                else
                    ++moreWrong_;
            }
        }
        current_ = std::move(row);
    }

    // Checks a record's line against the current titles. Returns whether the
    // record is read; a record under other columns than the ones read is only
    // checked (its event code when the titles name it), never read.
    bool check(std::size_t fields, const LineNumbers& numbers, std::int64_t lineNumber) const {
        if (!current_) return true;
        if (fields != current_->count)
            throw Fly2ImportError::fieldCount(lineNumber, fields, current_->line, current_->count);
        if (!current_->readable) {
            if (current_->eventsFirst && numbers.count >= 2 && (numbers.firstText == 0 || numbers.firstText > 2)) {
                const auto event = wholeNumber(numbers.value[1]);
                if (event && !isSupportedEvent(*event)) throw Fly2ImportError::unsuportedEvent(*event, lineNumber);
            }
            return false;
        }
        if (numbers.firstText != 0) {
            throw Fly2ImportError::fieldNotANumber(lineNumber, numbers.firstText,
                                                   current_->titles[static_cast<qsizetype>(numbers.firstText - 1)]);
        }
        return true;
    }

    // Whether records of `fields` fields each, without text before their last
    // number kept, pass check() (fields 0: never, unless there are no titles).
    bool passes(std::size_t fields) const {
        return !current_ || (current_->readable && fields != 0 && fields == current_->count);
    }

    // After the last line: fails when a row of titles named other columns.
    void finish() const {
        if (wrong_.empty()) return;
        // Each layout names its first line, but for the file's first row of titles.
        QStringList layouts;
        for (const ColumnTitles& row : wrong_) {
            QString layout;
            if (row.line != firstLine_) layout = QStringLiteral("from line %1: ").arg(row.line);
            layouts << layout + row.text();
        }
        QString text = layouts.join(QStringLiteral("; "));
        if (moreWrong_ > 0) text += QStringLiteral("; and %1 more column layouts").arg(QString::number(moreWrong_));
        throw Fly2ImportError::wrongColumns(text);
    }

private:
    std::int64_t firstLine_ = 0;  // of the first row of titles
    std::optional<ColumnTitles> current_;
    std::vector<ColumnTitles> wrong_;  // the first kShownLayouts distinct layouts of other columns
    std::size_t moreWrong_ = 0;
};

// The announced count of a count line: the last " = " piece as a decimal integer
// with an optional sign and nothing else.
std::optional<std::int64_t> countOf(std::string_view line, std::string& piece) {
    std::string scratch;
    const std::string_view clean = withoutQuotes(line, scratch);
    // The pieces are cut at each " = " from the left, so " = = 5" leaves "= 5".
    std::size_t start = 0;
    for (std::size_t at = clean.find(" = "); at != std::string_view::npos; at = clean.find(" = ", at + 3))
        start = at + 3;
    piece.assign(clean.substr(start));
    const char* first = piece.data();
    const char* last = first + piece.size();
    if (first != last && *first == '+') ++first;
    // from_chars takes a "-" but no "+"; after a "+" no second sign may follow.
    if (first != last && *first == '-' && first != piece.data()) return std::nullopt;
    std::int64_t count = 0;
    const auto [end, error] = std::from_chars(first, last, count);
    if (error != std::errc() || end != last) return std::nullopt;
    return count;
}

// Finds the count line; throws when there is none, its count is no integer or
// the count is negative.
std::int64_t readCount(Fly2Lines& lines) {
    while (auto line = lines.next()) {
        if (line->empty() || line->find(kCountMarker) == std::string_view::npos) continue;
        lines.requireLineFeedEnds(*line);
        std::string piece;
        if (auto count = countOf(*line, piece)) {
            if (*count < 0) throw Fly2ImportError::negativeIonCount(*count);
            return *count;
        }
        // The alert quotes the count; a line of megabytes is shown by its start.
        constexpr std::size_t kShownCount = 64;
        QString shown = QString::fromLatin1(piece.data(), static_cast<qsizetype>(std::min(piece.size(), kShownCount)));
        if (piece.size() > kShownCount) shown += QChar(0x2026);
        throw Fly2ImportError::invalidIonCount(shown);
    }
    throw Fly2ImportError::missingIonCount();
}

template <typename T>
void reserveVector(std::vector<T>& v, std::size_t capacity) {
    if (v.capacity() < capacity) v.reserve(capacity);
}

// Asks for huge pages under a column's reserved room: the columns of a large
// recording are hundreds of megabytes filled ion by ion on one thread.
template <typename T>
void adviseHugePages(std::vector<T>& column) {
    platform::detail::adviseHugePages(column.data(), column.capacity() * sizeof(T));
}
void adviseHugePages(OptionalFloatColumn& column) {
    adviseHugePages(column.value);
    adviseHugePages(column.present);
}
template <std::size_t N>
void adviseHugePages(VecColumn<N>& column) {
    for (auto& component : column.component)
        adviseHugePages(component);
    adviseHugePages(column.size);
}

// The reserved room of one column: where it lies, and the bytes of an ion.
struct ColumnRoom {
    char* data = nullptr;
    std::size_t ionBytes = 0;
    std::size_t capacity = 0;  // ions
};

template <typename T>
void addRoom(std::vector<T>& column, std::vector<ColumnRoom>& rooms) {
    if (column.capacity() > 0)
        rooms.push_back({reinterpret_cast<char*>(column.data()), sizeof(T), column.capacity()});
}
void addRoom(OptionalFloatColumn& column, std::vector<ColumnRoom>& rooms) {
    addRoom(column.value, rooms);
    addRoom(column.present, rooms);
}
template <std::size_t N>
void addRoom(VecColumn<N>& column, std::vector<ColumnRoom>& rooms) {
    for (auto& component : column.component)
        addRoom(component, rooms);
    addRoom(column.size, rooms);
}

// Has the kernel fault in the pages under ions [from, to) of the rooms, without
// changing what they hold, so that the thread that fills the columns does not
// stop at every new page. A room may have been let go meanwhile (a column that
// outgrew it): faulting in memory changes nothing, and a range no longer mapped
// only fails the advice, which is ignored.
void faultInRooms(const std::vector<ColumnRoom>& rooms, std::size_t from, std::size_t to) {
    const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    for (const ColumnRoom& room : rooms) {
        const std::size_t end = std::min(to, room.capacity);
        if (from >= end) continue;
        const auto first = reinterpret_cast<std::uintptr_t>(room.data + from * room.ionBytes) & ~(pageSize - 1);
        const auto last = reinterpret_cast<std::uintptr_t>(room.data + end * room.ionBytes);
        // The address is rounded down to its page, inside the mapping it came from.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    }
}

// The columns of the ions being read. Launches append; every other event changes
// the last ion. The optional columns are made when their first value arrives,
// with room for the expected count, so they grow as little as the others.
class IonBuilder {
public:
    explicit IonBuilder(std::size_t expected) : expected_(expected) {
        c_.reserve(expected);
        forEachPlainIonField([&](auto field) {
            adviseHugePages(c_.*decltype(field)::column);
            addRoom(c_.*decltype(field)::column, rooms_);
        });
    }

    // Ions of one piece of the recording, read on a thread of their own into
    // columns kept from an earlier piece (emptied here, their room kept).
    struct Piece {};
    IonBuilder(Piece, IonColumns columns) : expected_(0), c_(std::move(columns)) {
        forEachPlainIonField([&](auto field) { clearColumn(c_.*decltype(field)::column); });
    }

    std::size_t count() const { return c_.id.size(); }
    std::int64_t lastID() const { return c_.id.back(); }
    float lastLaunchEnergy() const { return c_.launchEnergy.back(); }

    // A new ion with the launch record's values; the others blank until its
    // later records come.
    void launch(const Fly2Record& r) {
        IonPlainValues ion;
        ion.id = r.id;
        ion.launchVelocity = Vec3{r.velocity[0], r.velocity[1], r.velocity[2]};
        ion.launchEnergy = r.energy;
        ion.azimuth = r.azimuth;
        ion.elevation = r.elevation;
        // An ion whose end the recording never gives keeps a zero impact
        // position and velocity, as its time of flight and impact energy are 0:
        // the stored form needs three components of each.
        ion.impactPosition = Vec3{0, 0, 0};
        ion.impactVelocity = Vec3{0, 0, 0};
        c_.append(ion);
    }

    void end(const Fly2Record& r, std::optional<EndOfLife> endOfLife) {
        const std::size_t i = count() - 1;
        if (endOfLife) c_.endOfLife[i] = *endOfLife;
        c_.timeOfFlight[i] = r.time;
        setVec(c_.impactPosition, Vec3{r.position[0], r.position[1], r.position[2]});
        setVec(c_.impactVelocity, Vec3{r.velocity[0], r.velocity[1], r.velocity[2]});
        c_.impactEnergy[i] = r.energy;
    }

    void turn(const Fly2Record& r) {
        setOptional(c_.timeAtTurn, r.time);
        setVec(c_.positionAtTurn, Vec3{r.position[0], r.position[1], r.position[2]});
    }

    void cross(OptionalFloatColumn& time, Vec2Column& point, float t, Vec2 at) {
        setOptional(time, t);
        setVec(point, at);
    }

    IonColumns& columns() { return c_; }
    // The columns, for a builder of a piece.
    IonColumns release() { return std::move(c_); }

    // Appends ions [from, to) of a piece's columns (read by a builder of a piece
    // from a launch record on), as if their records had come one by one: an
    // optional column is made when its first value comes, as setOptional and
    // setVec make it, and grows with blanks once made.
    void append(const IonColumns& piece, std::size_t from, std::size_t to) {
        const std::size_t before = count();
        forEachPlainIonField([&](auto field) {
            using F = decltype(field);
            appendRange<isOptional(F::presence)>(c_.*F::column, piece.*F::column, from, to, before);
        });
    }

    // Faults in the room of ions [from, to) in the columns reserved so far; for
    // the reading's other threads.
    void faultIn(std::size_t from, std::size_t to) const {
        std::vector<ColumnRoom> rooms;
        {
            const std::lock_guard hold(roomsLock_);
            rooms = rooms_;
        }
        faultInRooms(rooms, from, to);
    }

    // The ions read so far, with new results: launch speed 0, no hit, weight,
    // Jacobian, dj, dr and dn 1.
    IonArray take() {
        // The result columns as IonArray would make them, their pages faulted in on all cores.
        const std::size_t n = count();
        IonResultColumns results;
        for (std::size_t c = 0; c < results.floats.size(); ++c)
            results.floats[c] = analysis::filledColumn(n, IonResults::initialValue(static_cast<IonResults::Column>(c)));
        results.hits = analysis::filledColumn<std::uint8_t>(n, 0);
        IonArray ions(std::move(c_), std::move(results));
        c_ = IonColumns();
        return ions;
    }

private:
    std::size_t capacity() const { return std::max(expected_, count()); }

    template <std::size_t N>
    void setVec(VecColumn<N>& column, const FloatVec<N>& v) {
        const std::size_t n = count();
        if (column.isEmpty()) {
            reserveVector(column.size, capacity());
            for (auto& component : column.component)
                reserveVector(component, capacity());
            adviseHugePages(column);
            addRooms(column);
            column.allocate(n);
        }
        column.set(n - 1, v, n);
    }

    void setOptional(OptionalFloatColumn& column, float value) {
        const std::size_t n = count();
        if (column.isEmpty()) {
            reserveVector(column.value, capacity());
            reserveVector(column.present, capacity());
            adviseHugePages(column);
            addRooms(column);
        }
        column.set(n - 1, value, n);
    }

    template <typename T>
    static void clearColumn(std::vector<T>& column) {
        column.clear();
    }
    static void clearColumn(OptionalFloatColumn& column) {
        column.value.clear();
        column.present.clear();
    }
    template <std::size_t N>
    static void clearColumn(VecColumn<N>& column) {
        for (auto& component : column.component)
            component.clear();
        column.size.clear();
    }

    template <typename T>
    static void appendSlice(std::vector<T>& to, const std::vector<T>& from, std::size_t first, std::size_t last) {
        to.insert(to.end(), from.begin() + static_cast<std::ptrdiff_t>(first),
                  from.begin() + static_cast<std::ptrdiff_t>(last));
    }

    template <bool Optional, typename T>
    void appendRange(std::vector<T>& to, const std::vector<T>& from, std::size_t first, std::size_t last,
                     std::size_t) {
        appendSlice(to, from, first, last);
    }

    // Whether ions [first, last) of a made column hold a value.
    static bool holdsValue(const OptionalFloatColumn& column, std::size_t first, std::size_t last) {
        return std::any_of(column.present.begin() + static_cast<std::ptrdiff_t>(first),
                           column.present.begin() + static_cast<std::ptrdiff_t>(last),
                           [](std::uint8_t p) { return p != 0; });
    }
    template <std::size_t N>
    static bool holdsValue(const VecColumn<N>& column, std::size_t first, std::size_t last) {
        return std::any_of(column.size.begin() + static_cast<std::ptrdiff_t>(first),
                           column.size.begin() + static_cast<std::ptrdiff_t>(last),
                           [](std::uint8_t n) { return n != 0; });
    }
    static void makeRoom(OptionalFloatColumn& column, std::size_t capacity) {
        reserveVector(column.value, capacity);
        reserveVector(column.present, capacity);
    }
    template <std::size_t N>
    static void makeRoom(VecColumn<N>& column, std::size_t capacity) {
        reserveVector(column.size, capacity);
        for (auto& component : column.component)
            reserveVector(component, capacity);
    }
    static void appendBlanks(OptionalFloatColumn& column, std::size_t count) {
        column.value.resize(column.value.size() + count, 0.0f);
        column.present.resize(column.present.size() + count, 0);
    }
    template <std::size_t N>
    static void appendBlanks(VecColumn<N>& column, std::size_t count) {
        for (auto& component : column.component)
            component.resize(component.size() + count, 0.0f);
        column.size.resize(column.size.size() + count, 0);
    }
    static void appendSlices(OptionalFloatColumn& to, const OptionalFloatColumn& from, std::size_t first,
                             std::size_t last) {
        appendSlice(to.value, from.value, first, last);
        appendSlice(to.present, from.present, first, last);
    }
    template <std::size_t N>
    static void appendSlices(VecColumn<N>& to, const VecColumn<N>& from, std::size_t first, std::size_t last) {
        for (std::size_t c = 0; c < N; ++c)
            appendSlice(to.component[c], from.component[c], first, last);
        appendSlice(to.size, from.size, first, last);
    }

    // A column of optional values or vectors: `before` ions are in the builder.
    template <bool Optional, typename Column>
    void appendRange(Column& to, const Column& from, std::size_t first, std::size_t last, std::size_t before) {
        if (from.isEmpty()) {
            if (!to.isEmpty()) appendBlanks(to, last - first);
            return;
        }
        if (to.isEmpty()) {
            if (!holdsValue(from, first, last)) return;
            makeRoom(to, std::max(expected_, before + (last - first)));
            if constexpr (Optional) {
                adviseHugePages(to);
                addRooms(to);
            }
            appendBlanks(to, before);
        }
        appendSlices(to, from, first, last);
    }

    template <typename Column>
    void addRooms(Column& column) {
        const std::lock_guard hold(roomsLock_);
        addRoom(column, rooms_);
    }

    std::size_t expected_;
    IonColumns c_;
    mutable std::mutex roomsLock_;
    std::vector<ColumnRoom> rooms_;  // the columns' reserved room, as it was reserved
};

std::vector<float> unitVector(const std::array<float, 3>& v, float sign) {
    float sum = 0;
    for (float c : v)
        sum += c * c;
    const float length = std::sqrt(sum);
    return {sign * v[0] / length, sign * v[1] / length, sign * v[2] / length};
}

void logMessage(const std::string& message, long line) {
    logging::logMessage(LogChannel::Simulation, message, kFunction, line);
}

// Reads the lines after the count line, in order, into the builder and the
// simulation's fields. The lines may come whole (line), or as the numbers that
// were collected from them elsewhere (record) when they hold a number and are
// not mostly text: what the line would have come to, the same either way.
//
// The fields it sets are those of a Simulation, or of PieceFields when a
// thread of the reading reads the records of a piece ahead of the order (then
// it logs nothing: the reading in order logs what it takes of them).
struct PieceFields {
    float mass = 0;
    std::vector<float> launchPosition;
    std::optional<float> xPlanePosition;
    std::optional<float> yPlanePosition;
    std::optional<float> zPlanePosition;
    bool hasTurningData = false;
    std::vector<float> normalLaunchDirection;
    std::vector<float> normalSensorDirection;
    std::vector<float> normalSensorPosition;
};

template <typename Fields>
class RecordReading {
    static constexpr bool kLogs = std::is_same_v<Fields, Simulation>;

public:
    RecordReading(Fields& simulation, IonBuilder& ions, std::int64_t announced, const Fly2Progress& progress)
        : simulation_(simulation), ions_(ions), announced_(announced), progress_(progress) {
        send(0);
    }

    // A line that Fly2Lines gave, with its number.
    void line(std::string_view line, std::int64_t number) {
        if (line.empty()) return;
        if (hasLoneCarriageReturn(line)) throw Fly2ImportError::carriageReturnLineEnds(number);
        const std::string_view clean = withoutQuotes(line, scratch_);
        collectNumbers(clean, numbers_);
        const std::size_t fields = numbers_.fields;
        if (numbers_.count == 0 || mostlyText(fields, numbers_)) {
            if (auto titles = columnTitlesOf(clean, number)) {
                layout_.titles(std::move(*titles));
                return;
            }
        }
        if (numbers_.count == 0) {
            if (!sawRecord_ && !otherForm_ && std::any_of(clean.begin(), clean.end(), isDigit))
                otherForm_.emplace(number, shownText(clean, kShownLine));
            return;
        }
        record(numbers_, fields, number);
    }

    // A line of `fields` fields with at least one number and no more text
    // fields than numbers.
    void record(const LineNumbers& numbers, std::size_t fields, std::int64_t number) {
        sawRecord_ = true;
        if (!layout_.check(fields, numbers, number)) return;
        const Fly2Record r = recordOf(numbers, number);
        switch (r.event) {
            case fly2Event::launch: {
                if (ions_.count() == 0) {
                    simulation_.mass = r.mass;
                    simulation_.launchPosition.assign(r.position.begin(), r.position.end());
                }
                if (ions_.count() % 50 == 0) send(ions_.count());
                ions_.launch(r);
                if (simulation_.normalLaunchDirection.empty() && r.id >= 2 && r.energy > 0) {
                    simulation_.normalLaunchDirection = unitVector(r.velocity, 1);
                    if constexpr (kLogs)
                        logMessage("normal launch direction is (hopefully) " +
                                   tessel::arrayText(simulation_.normalLaunchDirection),
                               __LINE__);
                }
                break;
            }
            case fly2Event::hitElectrode:
                requireLastIon(r, number);
                ions_.end(r, EndOfLife::hitElectrode);
                if (simulation_.normalSensorDirection.empty() && r.id >= 2 && ions_.lastLaunchEnergy() > 0) {
                    simulation_.normalSensorDirection = unitVector(r.velocity, -1);
                    simulation_.normalSensorPosition.assign(r.position.begin(), r.position.end());
                    if constexpr (kLogs)
                        logMessage("normal sensor direction is (hopefully) " +
                                   tessel::arrayText(simulation_.normalSensorDirection),
                               __LINE__);
                }
                break;
            case fly2Event::exceededTimeLimit:
                requireLastIon(r, number);
                ions_.end(r, EndOfLife::exceededTimeLimit);
                break;
            case fly2Event::killedByExternalProgram:
                requireLastIon(r, number);
                ions_.end(r, EndOfLife::killedByExternalProgram);
                break;
            case fly2Event::endOfFlight:
                requireLastIon(r, number);
                ions_.end(r, std::nullopt);
                break;
            case fly2Event::turningPoint:
                requireLastIon(r, number);
                if (!(r.time < 0.1f)) {
                    ions_.turn(r);
                    simulation_.hasTurningData = true;
                }
                break;
            case fly2Event::xPlaneCrossing: {
                requireLastIon(r, number);
                IonColumns& c = ions_.columns();
                ions_.cross(c.timeAtXPlaneCrossing, c.xPlaneCrossingPoint, r.time, Vec2{r.position[1], r.position[2]});
                if (!simulation_.xPlanePosition) simulation_.xPlanePosition = r.position[0];
                break;
            }
            case fly2Event::yPlaneCrossing: {
                requireLastIon(r, number);
                IonColumns& c = ions_.columns();
                ions_.cross(c.timeAtYPlaneCrossing, c.yPlaneCrossingPoint, r.time, Vec2{r.position[0], r.position[2]});
                if (!simulation_.yPlanePosition) simulation_.yPlanePosition = r.position[1];
                break;
            }
            case fly2Event::zPlaneCrossing: {
                requireLastIon(r, number);
                IonColumns& c = ions_.columns();
                ions_.cross(c.timeAtZPlaneCrossing, c.zPlaneCrossingPoint, r.time, Vec2{r.position[0], r.position[1]});
                if (!simulation_.zPlanePosition) simulation_.zPlanePosition = r.position[2];
                break;
            }
            default:
                throw Fly2ImportError::unsuportedEvent(r.event, number);
        }
    }

    // Whether records of `fields` fields each, none with text before its last
    // number kept (fields 0: a piece of records of several field counts, or with
    // such text), pass the check against the current titles as they are.
    bool passesLayout(std::size_t fields) const { return layout_.passes(fields); }

    // The ions that a thread read from a piece's records, from a launch record
    // on, and the fields those records set: what the records would have come to
    // one by one, when they passed the layout's check (passesLayout). The
    // progress goes out before every 50th launched ion, as it would one by
    // one; then the ions go in at once. A progress call that throws (a
    // cancelled import) leaves the ions before it in, as one by one.
    void records(const IonColumns& piece, const PieceFields& fields) {
        sawRecord_ = true;
        const std::size_t before = ions_.count();
        const std::size_t n = piece.size();
        std::size_t k = (50 - before % 50) % 50;
        try {
            for (; k < n; k += 50)
                send(before + k);
        } catch (...) {
            ions_.append(piece, 0, k);
            throw;
        }
        ions_.append(piece, 0, n);
        if (n == 0) return;
        if (before == 0) {
            simulation_.mass = fields.mass;
            simulation_.launchPosition = fields.launchPosition;
        }
        if (simulation_.normalLaunchDirection.empty() && !fields.normalLaunchDirection.empty()) {
            simulation_.normalLaunchDirection = fields.normalLaunchDirection;
            logMessage("normal launch direction is (hopefully) " + tessel::arrayText(simulation_.normalLaunchDirection),
                       __LINE__);
        }
        if (simulation_.normalSensorDirection.empty() && !fields.normalSensorDirection.empty()) {
            simulation_.normalSensorDirection = fields.normalSensorDirection;
            simulation_.normalSensorPosition = fields.normalSensorPosition;
            logMessage("normal sensor direction is (hopefully) " + tessel::arrayText(simulation_.normalSensorDirection),
                       __LINE__);
        }
        if (!simulation_.xPlanePosition) simulation_.xPlanePosition = fields.xPlanePosition;
        if (!simulation_.yPlanePosition) simulation_.yPlanePosition = fields.yPlanePosition;
        if (!simulation_.zPlanePosition) simulation_.zPlanePosition = fields.zPlanePosition;
        if (fields.hasTurningData) simulation_.hasTurningData = true;
    }

    // After the last line.
    void finish() const {
        layout_.finish();
        if (!sawRecord_ && otherForm_) throw Fly2ImportError::noCommaRecords(otherForm_->first, otherForm_->second);
    }

private:
    void send(std::size_t launched) const {
        if (progress_) progress_(static_cast<double>(launched) / static_cast<double>(announced_));
    }

    void requireLastIon(const Fly2Record& r, std::int64_t number) const {
        if (ions_.count() == 0 || ions_.lastID() != r.id) throw Fly2ImportError::wrongIonID(number);
    }

    Fields& simulation_;
    IonBuilder& ions_;
    std::int64_t announced_;
    const Fly2Progress& progress_;
    std::string scratch_;
    LineNumbers numbers_;
    RecordLayout layout_;
    bool sawRecord_ = false;
    // The first line after the count line that looks like a record in another
    // form, while no comma-separated record came.
    std::optional<std::pair<std::int64_t, QString>> otherForm_;
};

// The lines of one piece as its thread leaves them for the reading in order:
// the numbers of each record, and the text of every other line.
struct ReadPiece {
    struct Entry {
        std::int64_t index = 0;     // among the piece's lines
        std::size_t fields = 0;     // of a record
        std::size_t textStart = 0;  // of another line, in text
        std::size_t textLength = 0;
        bool isRecord = false;
        LineNumbers numbers;  // of a record
    };
    std::vector<Entry> entries;  // the lines that are not empty, in order
    std::string text;
    std::size_t launches = 0;  // records with the launch event, read or not
    Fly2PieceLines lines;
    std::exception_ptr failure;  // of the thread itself (memory)

    // When every line is a record and those from the first launch on read
    // without fault on their own: the entries before that launch (the records
    // of the ion the piece begins in), the ions of the records from it on and
    // the fields they set, and their common count of fields (0: several, or
    // text before a record's last number kept). Else `read` is false and the
    // reading in order takes the entries one by one.
    bool read = false;
    std::size_t head = 0;
    IonColumns ions;
    PieceFields fields;
    std::size_t fieldsEach = 0;
};

// Reads the piece's records from its first launch on into piece.ions and
// piece.fields, when every line is a record and they read without fault.
void readAhead(ReadPiece& piece) {
    piece.read = false;
    const auto& entries = piece.entries;
    if (piece.launches == 0 || piece.lines.stop ||
        std::any_of(entries.begin(), entries.end(), [](const ReadPiece::Entry& e) { return !e.isRecord; }))
        return;
    const auto first = std::find_if(entries.begin(), entries.end(), [](const ReadPiece::Entry& e) {
        return e.numbers.count >= 2 && wholeNumber(e.numbers.value[1]) == fly2Event::launch;
    });
    if (first == entries.end()) return;
    piece.head = static_cast<std::size_t>(first - entries.begin());
    piece.fieldsEach = first->fields;
    piece.fields = PieceFields();
    IonBuilder ions(IonBuilder::Piece{}, std::move(piece.ions));
    static const Fly2Progress kNoProgress;
    try {
        RecordReading<PieceFields> reading(piece.fields, ions, 1, kNoProgress);
        for (auto e = first; e != entries.end(); ++e) {
            if (e->fields != piece.fieldsEach || e->numbers.firstText != 0) piece.fieldsEach = 0;
            reading.record(e->numbers, e->fields, e->index);
        }
        piece.read = true;
    } catch (const Fly2ImportError&) {
        // The reading in order meets the fault on its line.
    }
    piece.ions = ions.release();
}

// Reads a piece into `piece`, whose buffers are kept from an earlier piece so
// that they are not allocated and faulted in anew for every piece. A piece keeps
// at most one line for every kShortestLaunchRecord bytes, as many as records of
// that length would give: an entry takes far more memory than a line of a few
// bytes, and the pieces waiting for the reading must not hold many times the
// file. The lines past that are left to the reading (ReadPiece::lines.rest).
void readPiece(int descriptor, std::uint64_t origin, std::uint64_t begin, std::uint64_t end, std::string& buffer,
               ReadPiece& piece) {
    const std::size_t maximumEntries = static_cast<std::size_t>((end - begin) / kShortestLaunchRecord) + 1;
    piece.entries.clear();
    // Room for lines of 64 characters on average (the records of a recording are
    // longer), so that the first pieces do not grow their entries step by step.
    piece.entries.reserve(static_cast<std::size_t>(end - begin) / 64);
    piece.text.clear();
    piece.launches = 0;
    piece.lines = {};
    piece.failure = nullptr;
    try {
        std::string scratch;
        piece.lines = readFly2Piece(descriptor, origin, begin, end, buffer, [&](std::int64_t index, std::string_view line) {
            if (line.empty()) return true;
            if (piece.entries.size() == maximumEntries) return false;
            ReadPiece::Entry& entry = piece.entries.emplace_back();
            entry.index = index;
            const std::string_view clean = withoutQuotes(line, scratch);
            collectNumbers(clean, entry.numbers);
            entry.fields = entry.numbers.fields;
            entry.isRecord = entry.numbers.count > 0 && !mostlyText(entry.fields, entry.numbers);
            if (entry.isRecord && entry.numbers.count >= 2 && wholeNumber(entry.numbers.value[1]) == fly2Event::launch)
                ++piece.launches;
            if (!entry.isRecord) {
                entry.textStart = piece.text.size();
                entry.textLength = line.size();
                piece.text.append(line);
            }
            return true;
        });
        readAhead(piece);
    } catch (...) {
        piece.failure = std::current_exception();
    }
}

// Reads the lines from `origin` (after the count line, line `countLine`) in
// pieces of the file side by side, and hands them to the reading in order. A
// thread reads a piece only while fewer than a few pieces wait for the reading,
// so what waits stays small whatever the file's size. Meanwhile the threads
// fault in the room of the ions that the pieces read can give at most, ahead
// of the reading (faultInIons(from, to), ions from 0).
void readPieces(const std::filesystem::path& path, std::uint64_t origin, std::int64_t countLine,
                RecordReading<Simulation>& reading, const Fly2Pieces& options,
                const std::function<void(std::size_t, std::size_t)>& faultInIons) {
    const platform::OpenedFile file = platform::openRegularFile(path);
    if (file.descriptor < 0) {
        if (file.kind == platform::FileKind::other) throw Fly2ImportError::notRegularFile();
        throw Fly2ImportError::fileAccessError();
    }
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{file.descriptor};
    struct stat info {};
    if (::fstat(file.descriptor, &info) != 0) throw Fly2ImportError::readError(countLine);
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (origin >= size) return;
    const std::uint64_t pieceSize = std::max<std::size_t>(options.size, 1);
    const std::uint64_t count = (size - origin + pieceSize - 1) / pieceSize;
    const unsigned cores = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = static_cast<std::size_t>(std::min<std::uint64_t>(cores, count));
    const std::uint64_t window = 2 * threads;

    std::vector<std::optional<ReadPiece>> done(static_cast<std::size_t>(count));
    std::vector<ReadPiece> spare;  // pieces the reading is done with, their buffers kept
    std::uint64_t next = 0;        // the first piece no thread has taken
    std::uint64_t taken = 0;       // the pieces the reading has taken
    std::deque<std::pair<std::size_t, std::size_t>> faults;  // ion ranges to fault in
    std::size_t launchesTaken = 0;  // of the pieces the reading has taken
    std::size_t faulted = 0;        // the ions whose room is faulted in or asked for
    bool stop = false;
    std::mutex lock;
    std::condition_variable changed;
    auto work = [&] {
        std::string buffer;
        for (;;) {
            std::uint64_t k = 0;
            ReadPiece piece;
            {
                std::unique_lock hold(lock);
                changed.wait(hold, [&] { return stop || !faults.empty() || next >= count || next < taken + window; });
                if (stop) return;
                if (!faults.empty()) {
                    const auto [from, to] = faults.front();
                    faults.pop_front();
                    hold.unlock();
                    faultInIons(from, to);
                    continue;
                }
                if (next >= count) return;
                k = next++;
                if (!spare.empty()) {
                    piece = std::move(spare.back());
                    spare.pop_back();
                }
            }
            const std::uint64_t begin = origin + k * pieceSize;
            readPiece(file.descriptor, origin, begin, std::min(size, begin + pieceSize), buffer, piece);
            {
                const std::lock_guard hold(lock);
                done[static_cast<std::size_t>(k)] = std::move(piece);
            }
            changed.notify_all();
        }
    };
    std::vector<std::jthread> pool;
    // Stops the threads however the reading ends.
    struct Stopper {
        std::vector<std::jthread>& pool;
        bool& stop;
        std::mutex& lock;
        std::condition_variable& changed;
        ~Stopper() {
            {
                const std::lock_guard hold(lock);
                stop = true;
            }
            changed.notify_all();
            pool.clear();
        }
    } stopper{pool, stop, lock, changed};
    pool.reserve(threads);
    try {
        for (std::size_t t = 0; t < threads; ++t)
            pool.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones running read, or this one alone.
    }

    std::int64_t firstLine = countLine + 1;
    std::string buffer;
    ReadPiece piece;
    for (std::uint64_t k = 0; k < count; ++k) {
        if (options.consumed && k > 0)
            options.consumed(static_cast<double>(k * pieceSize) / static_cast<double>(size - origin));
        if (pool.empty()) {
            const std::uint64_t begin = origin + k * pieceSize;
            readPiece(file.descriptor, origin, begin, std::min(size, begin + pieceSize), buffer, piece);
        } else {
            std::unique_lock hold(lock);
            if (k > 0) spare.push_back(std::move(piece));
            changed.wait(hold, [&] { return done[static_cast<std::size_t>(k)].has_value(); });
            piece = std::move(*done[static_cast<std::size_t>(k)]);
            done[static_cast<std::size_t>(k)].reset();
            taken = k + 1;
            launchesTaken += piece.launches;
            std::size_t ahead = launchesTaken;
            for (std::uint64_t j = taken; j < count && done[static_cast<std::size_t>(j)]; ++j)
                ahead += done[static_cast<std::size_t>(j)]->launches;
            if (faultInIons && ahead > faulted) {
                faults.emplace_back(faulted, ahead);
                faulted = ahead;
            }
        }
        changed.notify_all();
        if (piece.failure) std::rethrow_exception(piece.failure);
        if (piece.read && reading.passesLayout(piece.fieldsEach)) {
            for (std::size_t i = 0; i < piece.head; ++i) {
                const ReadPiece::Entry& entry = piece.entries[i];
                reading.record(entry.numbers, entry.fields, firstLine + entry.index);
            }
            reading.records(piece.ions, piece.fields);
            firstLine += piece.lines.count;
            continue;
        }
        for (const ReadPiece::Entry& entry : piece.entries) {
            if (entry.isRecord)
                reading.record(entry.numbers, entry.fields, firstLine + entry.index);
            else
                reading.line(std::string_view(piece.text).substr(entry.textStart, entry.textLength),
                             firstLine + entry.index);
        }
        if (piece.lines.stop) throw fly2LineError(*piece.lines.stop, firstLine);
        firstLine += piece.lines.count;
        if (piece.lines.rest) {
            // The lines the piece had no room for, read here in order.
            const std::uint64_t end = std::min(size, origin + (k + 1) * pieceSize);
            const Fly2PieceLines rest = readFly2Piece(file.descriptor, origin, *piece.lines.rest, end, buffer,
                                                      [&](std::int64_t index, std::string_view line) {
                                                          reading.line(line, firstLine + index);
                                                          return true;
                                                      });
            if (rest.stop) throw fly2LineError(*rest.stop, firstLine);
            firstLine += rest.count;
        }
    }
    if (options.consumed) options.consumed(1);
}

// What tells whether a file changed: its size and its time of last change.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> stampOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// Between reading the header and reading the records.
tessel::OneShotStep<const std::filesystem::path&>& beforeFly2Read() {
    static tessel::OneShotStep<const std::filesystem::path&> point;
    return point;
}

// Opens the recording and reads its header up to the count line.
struct Header {
    std::filesystem::path path;
    Fly2Lines lines;
    std::optional<FileStamp> opened;  // the file as the reading found it
    std::int64_t announced;
    std::size_t expected;  // the ions to make room for

    explicit Header(const std::filesystem::path& p)
        : path(p), lines(p), opened(stampOf(p)), announced(readCount(lines)) {
        // Room for the announced ions, but never for more than the file can hold.
        const std::uintmax_t possible = opened ? opened->size / kShortestLaunchRecord + 1 : 0;
        expected = static_cast<std::size_t>(
            std::min<std::uintmax_t>(static_cast<std::uintmax_t>(std::max<std::int64_t>(announced, 0)), possible));
        beforeFly2Read().pass(path);
    }

    // Fails when another program cut the file short, wrote on it, put another
    // in its place or took it away since it was opened (what was read then is
    // no recording), saying which: gone from its place, or changed there.
    void failIfChanged() const {
        const std::optional<FileStamp> now = stampOf(path);
        if (now == opened) return;
        if (!now && opened) throw Fly2ImportError::removedWhileRead();
        throw Fly2ImportError::changedWhileRead();
    }
};

// Reads the records with `read(reading)` into the simulation's new ions; what
// was read stays in the simulation when the reading fails.
template <typename Read>
void readIons(Simulation& simulation, const Header& header, const Fly2Progress& progress, Read&& read) {
    simulation.setIons(IonArray());
    IonBuilder ions(header.expected);
    try {
        RecordReading<Simulation> reading(simulation, ions, header.announced, progress);
        read(reading, ions);
        reading.finish();
        header.failIfChanged();
    } catch (const Fly2ImportError&) {
        simulation.setIons(ions.take());
        // A file cut short or written on meanwhile fails on what it holds now;
        // the cause to tell is that it changed.
        header.failIfChanged();
        throw;
    } catch (...) {
        simulation.setIons(ions.take());
        throw;
    }
    if (ions.count() == 0) throw Fly2ImportError::noIons();
    simulation.setIons(ions.take());
    // The simulation takes its mass from the first launch; a stored document
    // refuses one that is no finite number, so the import must not make one.
    if (!std::isfinite(simulation.mass)) throw Fly2ImportError::invalidMass(simulation.mass);
}

}  // namespace

std::optional<float> parseFly2Number(std::string_view field) {
    const char* const end = field.data() + field.size();
    float value = 0;
    const char* stop = scanNumber(field.data(), end, value);
    if (stop == field.data() || stop != end) return std::nullopt;
    return value;
}

std::optional<Fly2Record> parseFly2Record(std::string_view line, std::int64_t lineNumber) {
    std::string scratch;
    return recordOf(line, lineNumber, scratch);
}

std::optional<std::int64_t> readFly2IonCount(tessel::StreamReader& reader) {
    for (auto line = reader.nextLineView(); line; line = reader.nextLineView()) {
        if (line->empty() || line->find(kCountMarker) == std::string_view::npos) continue;
        std::string piece;
        return countOf(*line, piece);
    }
    return std::nullopt;
}

ScopedBeforeFly2Read::ScopedBeforeFly2Read(std::function<void(const std::filesystem::path&)> step)
    : Scoped(beforeFly2Read(), std::move(step)) {}

void importFly2(Simulation& simulation, const std::filesystem::path& path, const Fly2Progress& progress,
                const Fly2Pieces& pieces) {
    Header header(path);
    const std::uint64_t origin = header.lines.offset();
    const std::int64_t countLine = header.lines.number();
    readIons(simulation, header, progress, [&](RecordReading<Simulation>& reading, IonBuilder& ions) {
        readPieces(path, origin, countLine, reading, pieces,
                   [&ions](std::size_t from, std::size_t to) { ions.faultIn(from, to); });
    });
}

void importFly2Sequentially(Simulation& simulation, const std::filesystem::path& path, const Fly2Progress& progress) {
    Header header(path);
    readIons(simulation, header, progress, [&](RecordReading<Simulation>& reading, IonBuilder&) {
        while (auto line = header.lines.next())
            reading.line(*line, header.lines.number());
    });
}

}  // namespace corvelian
