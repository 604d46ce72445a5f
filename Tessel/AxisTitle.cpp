/*
 * Builds axis titles as a list of styled runs, each with its own font, colour and vertical offset.
 * The title functions assemble their runs through small constructors for plain, raised and lowered
 * text, which share one font function so that the parts match. Runs are stored in reading order.
 */
#include "Tessel/AxisTitle.h"

#include <cmath>
#include <utility>

namespace tessel {

QFont::Weight qFontWeight(FontWeight weight) {
    // Relies on the order of the enumerators: regular is at index 3 and gives 400. Inserting or
    // moving one shifts the weights after it.
    return static_cast<QFont::Weight>(100 * (static_cast<int>(weight) + 1));
}

QFont titleFont(double points, FontWeight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Qt expects a point size above zero.
    font.setPointSizeF(points);
    font.setWeight(qFontWeight(weight));
    return font;
}

double smallTitleSize(double size) {
    return std::round(0.75 * size);
}

namespace {

// Appending an empty run adds nothing, as with any attributed text: an empty
// subscript leaves no trace in the title or its measured height.
void append(AttributedTitle& title, TitleRun run) {
    if (!run.text.isEmpty()) title.push_back(std::move(run));
}

}  // namespace

TitleRun plainTitleRun(const QString& text, const QColor& color, double size, FontWeight weight) {
    return TitleRun{text, titleFont(size, weight), 0, color};
}

TitleRun superscriptTitleRun(const QString& text, const QColor& color, double size, FontWeight weight) {
    // The offset comes from the full size, not the reduced one: size 12 gives a 9-point font
    // raised by 6, and a subscript of that size is lowered by 4.
    return TitleRun{text, titleFont(smallTitleSize(size), weight), 0.5 * size, color};
}

TitleRun subscriptTitleRun(const QString& text, const QColor& color, double size, FontWeight weight) {
    return TitleRun{text, titleFont(smallTitleSize(size), weight), -size / 3, color};
}

AttributedTitle attributedAxisTitle(std::int64_t exponent, const QColor& color, double size) {
    if (exponent == 0) return {};
    AttributedTitle title{plainTitleRun(QStringLiteral("10"), color, size, FontWeight::regular)};
    // QString::number writes plain digits whatever the locale, so -3 becomes "-3".
    if (exponent != 1) append(title, superscriptTitleRun(QString::number(exponent), color, size, FontWeight::regular));
    return title;
}

AttributedTitle attributedAxisTitle(const QString& base, const QString& subscript, const QColor& color, double size,
                                    FontWeight weight) {
    AttributedTitle title;
    append(title, plainTitleRun(base, color, size, weight));
    append(title, subscriptTitleRun(subscript, color, size, weight));
    return title;
}

AttributedTitle attributedAxisTitle(const QString& base, const QString& subscript, const QString& suffix, double size,
                                    FontWeight weight, const QColor& color) {
    // Calls the overload without a suffix, where the colour comes before the size, then adds the
    // suffix back at full size on the baseline.
    AttributedTitle title = attributedAxisTitle(base, subscript, color, size, weight);
    append(title, plainTitleRun(suffix, color, size, weight));
    return title;
}

QString plainText(const AttributedTitle& title) {
    QString text;
    // Offsets are lost here, so "10" with a raised "-3" reads "10-3".
    for (const TitleRun& run : title)
        text += run.text;
    return text;
}

}  // namespace tessel
