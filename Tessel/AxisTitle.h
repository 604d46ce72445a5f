#pragma once

// Axis titles as rich text: runs of text, each with its own font, baseline
// offset and colour, such as "p(v" + a subscript "x" + ")" or "10" + a raised
// "-3". TitleLayout (TitleLayout.h) measures and draws them.

#include <cstdint>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>

namespace tessel {

// The nine weights of the system font, thinnest first.
enum class FontWeight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

// The QFont weight (100 … 900) of a weight.
QFont::Weight qFontWeight(FontWeight weight);

// The font titles are set in: DejaVu Sans, named explicitly so that titles look
// the same on every machine, at `points` and `weight`.
QFont titleFont(double points, FontWeight weight);

// 0.75 · size rounded to whole points, halves away from zero: 10 gives 8, 11 gives 8, 13 gives 10.
double smallTitleSize(double size);

struct TitleRun {
    QString text;
    QFont font;
    double baselineOffset = 0;  // points above the title's baseline; negative lowers the run
    QColor color;
    bool operator==(const TitleRun&) const = default;
};

// A title: its runs, drawn one after the other on one baseline.
using AttributedTitle = std::vector<TitleRun>;

// Text in the title font of `size` points on the baseline.
TitleRun plainTitleRun(const QString& text, const QColor& color, double size, FontWeight weight);
// Text in the small size, raised by size / 2.
TitleRun superscriptTitleRun(const QString& text, const QColor& color, double size, FontWeight weight);
// Text in the small size, lowered by size / 3.
TitleRun subscriptTitleRun(const QString& text, const QColor& color, double size, FontWeight weight);

// "10" with the exponent's ordinary digits ("-" for a negative one) small and raised
// by size / 2, in the regular weight; exponent 1 gives "10" alone and 0 no runs.
AttributedTitle attributedAxisTitle(std::int64_t exponent, const QColor& color, double size);
// The base text followed by the subscript text: "v" + "x".
AttributedTitle attributedAxisTitle(const QString& base, const QString& subscript, const QColor& color, double size,
                                    FontWeight weight);
// The base text, the subscript text and a plain suffix: "p(v" + "x" + ")". The colour comes last here.
AttributedTitle attributedAxisTitle(const QString& base, const QString& subscript, const QString& suffix, double size,
                                    FontWeight weight, const QColor& color);

// The title's text without its formatting ("p(vx)"), for accessibility and logs.
QString plainText(const AttributedTitle& title);

}  // namespace tessel
