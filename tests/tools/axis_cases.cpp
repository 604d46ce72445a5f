// axis_cases < CASES
//
// A helper of the Python comparison of the axis helpers and label formatters
// with a second writing of them (tests/support/axis_reference.py): reads one
// case a line, runs it through the library and prints one result line.
//
// Numbers travel as C hexadecimal floats ("0x1.8p+1", "inf", "-nan"), texts
// as the hexadecimal of their UTF-8 bytes ("-" for an empty one), so no value
// is rounded on the way. A line is an operation, then its arguments, separated
// by spaces; the width argument (32 or 64) picks the float or double form.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QGuiApplication>
#include <QVariant>

#include "Tessel/AxisFormatters.h"
#include "Tessel/AxisScale.h"
#include "Tessel/AxisTitle.h"
#include "Tessel/FileName.h"
#include "CaseText.h"

namespace {

using cases::hexNumber;
using cases::hexText;

// strtod reads the hexadecimal, "inf" and "nan" forms that "%a" writes, so a double comes back bit
// for bit unless it is a NaN; a word that is no number gives 0.
double parseNumber(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// Turns each pair of digits into one byte, so "4142" gives "AB". A single digit left at the end is
// ignored, and stoi throws on a pair that does not start with a hexadecimal digit.
std::string unhex(const std::string& text) {
    if (text == "-") return {};
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    return bytes;
}

// toStdString encodes as UTF-8, so the micro sign U+00B5 is printed as "c2b5".
std::string hexText(const QString& text) {
    return hexText(text.toStdString());
}

// Takes the hexadecimal of one UTF-8 character. Counting in UCS-4 makes a character beyond U+FFFF
// one point although QString stores it as two units: "f09f9880" gives U+1F600. An empty text or
// one of several characters gives U+FFFD.
char32_t codePoint(const std::string& hex) {
    const QString text = QString::fromStdString(unhex(hex));
    const QList<uint> points = text.toUcs4();
    return points.size() == 1 ? char32_t(points.front()) : char32_t(0xFFFD);
}

std::string optionalInt(std::optional<int> value) {
    return value ? std::to_string(*value) : "none";
}

// The number is cast without a range check, so a case has to carry the enumeration's own numeric
// value.
tessel::FontWeight weightOf(const std::string& text) {
    return static_cast<tessel::FontWeight>(std::stoi(text));
}

// Prints the number of runs, then five tokens for each: text, point size, weight, baseline offset
// and colour. The colour has its alpha first, so an opaque 12 34 56 reads "#ff123456".
std::string runsText(const tessel::AttributedTitle& title) {
    std::string out = std::to_string(title.size());
    for (const tessel::TitleRun& run : title) {
        out += ' ' + hexText(run.text) + ' ' + hexNumber(run.font.pointSizeF()) + ' ' +
               std::to_string(run.font.weight()) + ' ' + hexNumber(run.baselineOffset) + ' ' +
               run.color.name(QColor::HexArgb).toStdString();
    }
    return out;
}

template <typename T>
std::string widthCase(const std::string& op, const std::vector<std::string>& a) {
    // a[0] is the width; the values follow.
    std::vector<T> values;
    // Values are parsed as double and then narrowed to T, which loses nothing when the case
    // carries a number a float can hold. Results widen back to double in hexNumber, again without
    // loss.
    for (std::size_t i = 1; i < a.size(); ++i)
        values.push_back(static_cast<T>(parseNumber(a[i])));
    // The first two values form the span and the third is passed by itself, so "tick 64 0x0p+0
    // 0x1.4p+3 0x1.4p+2" hands over {0, 10} and 5. A case needs all three.
    if (op == "tick") return hexNumber(tessel::tickInterval(std::span<const T>(values.data(), 2), values[2]));
    if (op == "pad") {
        const auto r = tessel::paddedAxisRange<T>(values);
        return hexNumber(r[0]) + ' ' + hexNumber(r[1]);
    }
    if (op == "decade") return hexNumber(tessel::decadeScale(std::span<const T>(values)));
    if (op == "siarr") {
        // If the call leaves prefix alone, this word appears in the result as
        // "756e6368616e676564", which tells that outcome from an empty prefix, printed as "-".
        std::string prefix = "unchanged";
        const T factor = tessel::siPrefix(std::span<const T>(values), prefix);
        return hexNumber(factor) + ' ' + hexText(prefix);
    }
    if (op == "sival") {
        const auto [factor, prefix] = tessel::siPrefix(values[0]);
        return hexNumber(factor) + ' ' + hexText(prefix);
    }
    if (op == "sci") {
        const auto c = tessel::scientificComponents(values[0]);
        if (!c) return "none";
        return std::to_string(c->exponent) + ' ' + hexNumber(c->mantissa) + ' ' + hexNumber(c->factor);
    }
    return "unknown";
}

// The kind fixes the type stored in the variant, not just its value: "float" stores a float and
// "int" a 64-bit integer. Any other kind gives an invalid variant, the case of a formatter handed
// no value.
QVariant variantOf(const std::string& kind, const std::string& value) {
    if (kind == "double") return QVariant(parseNumber(value));
    if (kind == "float") return QVariant(static_cast<float>(parseNumber(value)));
    if (kind == "int") return QVariant(static_cast<qlonglong>(std::stoll(value)));
    if (kind == "string") return QVariant(QString::fromStdString(unhex(value)));
    return QVariant();
}

// Arguments are read by position without a count check, so a line must carry every argument its
// operation reads.
std::string run(const std::string& op, const std::vector<std::string>& a) {
    // One fixed colour serves all title operations, so the cases need not carry one.
    const QColor color(0x12, 0x34, 0x56);
    if (op == "power")
        return hexText(tessel::powerFormatterText(a[0] == "none" ? std::nullopt : std::optional(parseNumber(a[0]))));
    if (op == "volt" || op == "time") {
        const std::optional<float> v =
            a[0] == "none" ? std::nullopt : std::optional(static_cast<float>(parseNumber(a[0])));
        return hexText(op == "volt" ? tessel::voltFormatterText(v) : tessel::timeFormatterText(v));
    }
    if (op == "object") {  // formatter kind value
        // The value may be left out, as in "object power none", where a holds only two words.
        const QVariant object = variantOf(a[1], a.size() > 2 ? a[2] : std::string());
        if (a[0] == "empty") return hexText(tessel::EmptyFormatter().stringForObjectValue(object));
        if (a[0] == "power") return hexText(tessel::PowerFormatter().stringForObjectValue(object));
        if (a[0] == "volt") return hexText(tessel::VoltFormatter().stringForObjectValue(object));
        return hexText(tessel::TimeFormatter().stringForObjectValue(object));
    }
    // Any width other than "32" takes the double form.
    if (op == "tick" || op == "pad" || op == "decade" || op == "siarr" || op == "sival" || op == "sci")
        return a[0] == "32" ? widthCase<float>(op, a) : widthCase<double>(op, a);
    // Whole numbers travel in decimal, unlike the other numbers; strtoll clamps one beyond 64 bits
    // to the nearest limit.
    const auto integer = [&](std::size_t i) {
        return static_cast<std::int64_t>(std::strtoll(a[i].c_str(), nullptr, 10));
    };
    if (op == "supint") return hexText(tessel::superscriptString(integer(0)));
    if (op == "subint") return hexText(tessel::subscriptString(integer(0)));
    // Wrapping the number in Digit selects a different overload from the plain integer used by
    // "supint".
    if (op == "supdigit") return hexText(tessel::superscriptString(tessel::Digit{integer(0)}));
    if (op == "subdigit") return hexText(tessel::subscriptString(tessel::Digit{integer(0)}));
    if (op == "supchar") return hexText(tessel::superscriptString(codePoint(a[0])));
    if (op == "supfmt") return hexText(tessel::superscriptString(unhex(a[0]), static_cast<float>(parseNumber(a[1]))));
    if (op == "supvalue") return optionalInt(tessel::superscriptDigitValue(codePoint(a[0])));
    if (op == "subvalue") return optionalInt(tessel::subscriptDigitValue(codePoint(a[0])));
    if (op == "pot") return hexText(tessel::powerOfTenString(integer(0)));
    if (op == "base") return hexText(tessel::baseNameWithoutExtension(unhex(a[0])));
    // Here "none" means an absent path and "-" an empty one. The result keeps the same distinction
    // between no name and an empty name.
    if (op == "baseloc") {
        const auto name = tessel::baseNameWithoutExtension(
            a[0] == "none" ? std::nullopt : std::optional<std::filesystem::path>(unhex(a[0])));
        return name ? hexText(*name) : "none";
    }
    if (op == "small") return hexNumber(tessel::smallTitleSize(parseNumber(a[0])));
    if (op == "run") {  // kind text size weight
        const QString text = QString::fromStdString(unhex(a[1]));
        const double size = parseNumber(a[2]);
        const tessel::FontWeight weight = weightOf(a[3]);
        // The single run is wrapped in a title, so it prints in the same form as a full title,
        // with the count 1 in front.
        if (a[0] == "plain") return runsText({tessel::plainTitleRun(text, color, size, weight)});
        if (a[0] == "sup") return runsText({tessel::superscriptTitleRun(text, color, size, weight)});
        return runsText({tessel::subscriptTitleRun(text, color, size, weight)});
    }
    if (op == "titlepow") return runsText(tessel::attributedAxisTitle(integer(0), color, parseNumber(a[1])));
    if (op == "titlesub")
        return runsText(tessel::attributedAxisTitle(QString::fromStdString(unhex(a[0])),
                                                    QString::fromStdString(unhex(a[1])), color, parseNumber(a[2]),
                                                    weightOf(a[3])));
    if (op == "titlesuffix")
        return runsText(
            tessel::attributedAxisTitle(QString::fromStdString(unhex(a[0])), QString::fromStdString(unhex(a[1])),
                                        QString::fromStdString(unhex(a[2])), parseNumber(a[3]), weightOf(a[4]), color));
    // An unknown operation still yields a result line and the loop goes on, so later results stay
    // in step with their cases.
    return "unknown";
}

}  // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before any QFont is made, and the title runs carry fonts.
    QGuiApplication app(argc, argv);
    std::string line;
    // An empty line is a case too: its operation is empty and it prints "unknown".
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string op;
        in >> op;
        // Splitting at white space drops empty words, which is why an empty text must travel as
        // "-"; otherwise the arguments after it would move up one place.
        std::vector<std::string> args;
        for (std::string word; in >> word;)
            args.push_back(word);
        std::cout << run(op, args) << '\n';
    }
    return 0;
}
