#include "Paneware/NumberField.h"
#include "Paneware/NumberFormatter.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using paneware::NumberField;
using paneware::NumberFormatter;

TEST(NumberFormatter, FormatsWithThePatternsUnitAndDigits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* pattern;
        int minimumFractionDigits;
        double value;
        const char* text;
    };
    const Case cases[] = {
        {"#V", 0, 2500, "2500V"},
        {"#V", 0, 2500.5, "2500V"},       // half to even
        {"#V", 0, 2501.5, "2502V"},
        {"#eV", 2, 0.2, "0.20eV"},
        {"# mm", 1, 15, "15.0 mm"},
        {"#", 3, 1, "1.000"},
        {"#.# µs", 3, 5, "5.000 µs"},
        {"#°", 0, 45, "45°"},
        {"#.#", 0, 5, "5"},               // '#' digits only when not zero
        {"#.#", 0, 5.25, "5.2"},          // 5.25 is exact: half to even
        {"#.##", 0, 0.125, "0.12"},
        {"#.#", 0, 0.15, "0.2"},          // rounds the shortest decimal form, not the binary value 0.1499…
        {"#.##", 0, 2.675, "2.68"},
        {"#", 1, 9.96, "10.0"},           // the carry runs into the integer part
        {"#", 0, 999.5, "1000"},
        {"# mm", 1, -3.25, "-3.2 mm"},
        {"#", 0, -0.4, "0"},              // no sign on a value shown as zero
        {"#", 2, 1e-7, "0.00"},
        {"#", 0, 1e21, "1000000000000000000000"},
        {"0000", 0, 42, "0042"},
        {"#,##0.00", 0, 1234567.891, "1234567.89"},  // never grouped
        {"#V", 0, nan, ""},
        {"# mm", 1, inf, ""},
    };
    QLocale::setDefault(QLocale(QLocale::German));  // the process locale must not matter
    for (const Case& c : cases) {
        const NumberFormatter formatter(QString::fromUtf8(c.pattern), 1, c.minimumFractionDigits);
        EXPECT_EQ(formatter.format(c.value), QString::fromUtf8(c.text)) << c.pattern << " / " << c.minimumFractionDigits << ": " << c.value;
    }
    QLocale::setDefault(QLocale::c());
}

TEST(NumberFormatter, ParsesTheNumberWithOrWithoutItsUnit) {
    struct Case {
        const char* pattern;
        const char* text;
        std::optional<double> value;
    };
    const Case cases[] = {
        {"#V", "120", 120},
        {"#V", "120V", 120},
        {"#V", " 120 V ", 120},
        {"#V", "120u", std::nullopt},
        {"#V", "abc", std::nullopt},
        {"#V", "", std::nullopt},
        {"#V", "V", std::nullopt},
        {"# mm", "15.5 mm", 15.5},
        {"# mm", "15.5mm", 15.5},
        {"# mm", "-2", -2},
        {"# mm", "+.5", 0.5},
        {"# mm", "1e3", 1000},
        {"# mm", "1e", std::nullopt},
        {"# mm", "1,5", std::nullopt},       // C locale: a comma is no decimal point
        {"# mm", "1 500", std::nullopt},
        {"# mm", "1e999", std::nullopt},     // out of range
        {"# mm", "1e-999", 0},               // too close to zero for a double
        {"# mm", "-1e-999 mm", 0},
        {"# mm", "nan", std::nullopt},
        {"# mm", "inf", std::nullopt},
        {"# mm", "0x10", std::nullopt},
        {"#.# µs", "5.000 µs", 5},
        {"#eV", "0.20eV", 0.2},
    };
    for (const Case& c : cases) {
        const NumberFormatter formatter(QString::fromUtf8(c.pattern));
        EXPECT_EQ(formatter.parse(QString::fromUtf8(c.text)), c.value) << c.pattern << " <- \"" << c.text << "\"";
    }
}

TEST(NumberFormatter, MultiplierAndWholeNumbers) {
    const NumberFormatter percent(QStringLiteral("# %"), 100);
    EXPECT_EQ(percent.format(0.25), QStringLiteral("25 %"));
    EXPECT_EQ(percent.parse(QStringLiteral("25 %")), 0.25);
    const NumberFormatter whole(QStringLiteral("#"), 1, 0, false);
    EXPECT_EQ(whole.parse(QStringLiteral("12")), 12);
    EXPECT_EQ(whole.parse(QStringLiteral("12.5")), std::nullopt);
}

// A number beyond the doubles is told apart from text that is no number.
TEST(NumberFormatter, TellsANumberBeyondTheDoublesFromNoNumber) {
    struct Case {
        const char* text;
        double multiplier;
        bool allowsFloats;
        int beyond;
        bool reads;  // whether parse gives a value
    };
    const Case cases[] = {
        {"1e400", 1, true, 1, false},
        {"-1e400", 1, true, -1, false},
        {"+1E400 mm", 1, true, 1, false},
        {"0.00012e320", 1, true, 1, false},
        {"1e400", 1, false, 1, false},
        {"1e308", 1e-3, true, 1, false},  // beyond the doubles only through the multiplier
        {"-1e308", 1e-3, true, -1, false},
        {"1e308", 1, true, 0, true},
        {"1e-400", 1, true, 0, true},
        {"0e400", 1, true, 0, true},
        {"abc", 1, true, 0, false},
        {"1e400x", 1, true, 0, false},
        {"inf", 1, true, 0, false},
    };
    for (const Case& c : cases) {
        const NumberFormatter formatter(QStringLiteral("# mm"), c.multiplier, 0, c.allowsFloats);
        EXPECT_EQ(formatter.beyondRange(QString::fromUtf8(c.text)), c.beyond) << c.text << " / " << c.multiplier;
        EXPECT_EQ(formatter.parse(QString::fromUtf8(c.text)).has_value(), c.reads) << c.text << " / " << c.multiplier;
    }
    // A long run of digits is as large as its exponent says.
    const NumberFormatter plain(QStringLiteral("#"));
    EXPECT_EQ(plain.beyondRange(QString(400, QLatin1Char('9'))), 1);
    EXPECT_EQ(plain.beyondRange(QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1e100")), 0);
}

// Every shown text reads back as the value it shows.
TEST(NumberFormatter, ShownTextReadsBack) {
    const NumberFormatter formatter(QStringLiteral("#.# µs"), 1, 3);
    for (double v : {0.0, 0.0005, 1.2345, -7.5, 123456.789}) {
        const QString text = formatter.format(v);
        const auto back = formatter.parse(text);
        ASSERT_TRUE(back) << text.toStdString();
        EXPECT_EQ(formatter.format(*back), text);
    }
}

TEST(NumberField, CommitsAnAllowedEditAndMarksARefusedOne) {
    NumberField field(NumberFormatter(QStringLiteral("# mm"), 1, 1));
    field.setRule({[](double v) { return v > 0; }, [] { return QStringLiteral("Takes a number above 0 mm."); }});
    field.setToolTip(QStringLiteral("Radius"));
    field.setValue(15);
    EXPECT_EQ(field.text(), QStringLiteral("15.0 mm"));
    QSignalSpy edited(&field, &NumberField::valueEdited);

    struct Step {
        const char* typed;
        double value;         // the value afterwards
        const char* shown;    // the text afterwards
        int signals_;         // valueEdited so far
        const char* refusal;  // the refusal afterwards; the tooltip says it
    };
    const Step steps[] = {
        {"20", 20, "20.0 mm", 1, ""},
        {"abc", 20, "abc", 1, "“abc” is not a number. Takes a number above 0 mm."},
        {"1,5", 20, "1,5", 1, "“1,5” is not a number. Decimals take a point: 1.5, not 1,5. Takes a number above 0 mm."},
        {"-1", 20, "-1", 1, "“-1” is refused. Takes a number above 0 mm."},
        {"1e400", 20, "1e400", 1, "“1e400” is too large. Takes a number above 0 mm."},
        {"-1e400 mm", 20, "-1e400 mm", 1, "“-1e400 mm” is too small. Takes a number above 0 mm."},
        {"1e-400", 20, "1e-400", 1, "“1e-400” is refused. Takes a number above 0 mm."},  // read as 0
        {"20.0 mm", 20, "20.0 mm", 2, ""},  // an equal value is still an edit, and ends the refusal
        {"7.25mm", 7.25, "7.25 mm", 3, ""},  // shown as kept: one decimal would show 7.2
    };
    for (const Step& s : steps) {
        field.selectAll();
        QTest::keyClicks(&field, QString::fromUtf8(s.typed));
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_EQ(field.value(), s.value) << s.typed;
        EXPECT_EQ(field.text(), QString::fromUtf8(s.shown)) << s.typed;
        EXPECT_EQ(edited.count(), s.signals_) << s.typed;
        EXPECT_EQ(field.refusal(), QString::fromUtf8(s.refusal)) << s.typed;
        EXPECT_EQ(field.toolTip(), *s.refusal ? QString::fromUtf8(s.refusal) : QStringLiteral("Radius")) << s.typed;
    }
    // Return without a change reports nothing.
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(edited.count(), 3);

    // A value shown from elsewhere ends a refusal.
    field.selectAll();
    QTest::keyClicks(&field, QStringLiteral("x"));
    QTest::keyClick(&field, Qt::Key_Return);
    ASSERT_FALSE(field.refusal().isEmpty());
    field.setValue(3);
    EXPECT_TRUE(field.refusal().isEmpty());
    EXPECT_EQ(field.text(), QStringLiteral("3.0 mm"));

    // A field of whole numbers says so of a fraction.
    NumberField bins(NumberFormatter(QStringLiteral("#"), 1, 0, false));
    bins.selectAll();
    QTest::keyClicks(&bins, QStringLiteral("1.5"));
    QTest::keyClick(&bins, Qt::Key_Return);
    EXPECT_EQ(bins.refusal(), QStringLiteral("“1.5” is not a whole number."));
}

// A value is never shown as another: the formatter's digits, and more where
// they would lose it.
TEST(NumberField, ShowsAValueAsItIsKept) {
    const struct {
        const char* pattern;
        int fraction;
        double value;
        const char* shown;
    } cases[] = {
        {"#eV", 2, 0.0001, "0.0001eV"},
        {"#eV", 2, 1, "1.00eV"},
        {"#eV", 2, static_cast<float>(0.1), "0.10eV"},  // single precision's 0.1 is 0.1
        {"#u", 0, static_cast<float>(100.4), "100.4u"},
        {"#u", 0, 100, "100u"},
        {"# mm", 1, static_cast<float>(297.35), "297.4 mm"},  // within 0.05 %
        {"#V", 0, -2500, "-2500V"},
    };
    for (const auto& c : cases) {
        NumberField field(NumberFormatter(QString::fromUtf8(c.pattern), 1, c.fraction));
        field.setValue(c.value);
        EXPECT_EQ(field.text(), QString::fromUtf8(c.shown)) << c.value;
    }
}
