/*
 * Checks the texts that the power, volt and time formatters write for axis labels, first through
 * free functions taking an optional number, then through the LabelFormatter classes taking a
 * QVariant. The tables fix the exact text on both sides of each change of unit or notation,
 * including where float and double arithmetic would round differently. A last test changes Qt's
 * process-wide default locale for a moment and shows that the texts keep their decimal point.
 */
#include "Tessel/AxisFormatters.h"

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVariant>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PowerFormatter, WritesIntegersOrMantissaTimesPowerOfTen) {
    struct Case {
        double value;
        const char* text;
    };
    // 2500 has exponent 3 and mantissa 2.5. A positive value whose mantissa shows as 1 drops it,
    // so 1005 gives 10³, while -1000 keeps its -1. From 1 up to 100 the number is cut, not
    // rounded: 99.99 gives 99 and -5.7 gives -5. With 0.999 the exponent stays -1 although the
    // mantissa 9.99 rounds to 10.0.
    const Case cases[] = {
        {2500, "2.5∙10³"},    {150, "1.5∙10²"},   {12345, "1.2∙10⁴"}, {-1000, "-1∙10³"},
        {-250, "-2.5∙10²"},   {3020, "3∙10³"},    // just above a whole mantissa: the decimal goes
        {2970, "3.0∙10³"},                        // just below: it stays and rounds up
        {0.999, "10.0∙10⁻¹"}, {0.5, "5.0∙10⁻¹"},  // 10^(log10 0.5 + 1) is 4.999…: the decimal stays
        {1000, "10³"},        {1005, "10³"},      {0.001, "10⁻³"},    {99.99, "99"},
        {100, "10²"},         {1, "1"},           {-5.7, "-5"},       {99.7, "99"},
        {-1, "-1"},           {0.25, "2.5∙10⁻¹"}, {-0.0, "0"},        {0, "0"},
        {kNaN, "NaN"},        {1e12, "10¹²"},     {kInf, "∞"},        {-kInf, "-∞"},
        {-0.001, "-1∙10⁻³"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tessel::powerFormatterText(c.value), c.text) << c.value;
    // A missing number gives an empty text, unlike zero, which gives "0".
    EXPECT_EQ(tessel::powerFormatterText(std::nullopt), "");
}

// The values are floats so that they reach the formatters without a further conversion that could
// move them across a threshold.
struct UnitCase {
    float value;
    const char* volt;
    const char* time;
};

TEST(VoltAndTimeFormatters, WriteVoltsMillivoltsOrMicrovolts) {
    const float inf = std::numeric_limits<float>::infinity();
    // Precision follows size: 0.25 prints whole millivolts, 0.025 one decimal, 0.0025 two. The
    // time column differs from the volt column between 0.001 and 0.01, where it already uses
    // microvolts (0.0025 gives 2500µV), and for NaN.
    const UnitCase cases[] = {
        {2.5f, "2.5V", "2.5V"},
        {1, "1.0V", "1.0V"},
        {0.25f, "250mV", "250mV"},
        {0.1f, "100mV", "100mV"},  // the float threshold: 0.1f itself is in the mV row
        {0.025f, "25.0mV", "25.0mV"},
        {0.0025f, "2.50mV", "2500µV"},
        {0.00025f, "250µV", "250µV"},
        {0.005f, "5.00mV", "5000µV"},
        {-0.5f, "-500000µV", "-500000µV"},  // negative values all fall to µV
        {inf, "infV", "infV"},
        {-inf, "-infµV", "-infµV"},
        {std::nanf(""), "", "nanµV"},
        {0, "", ""},
        {-0.0f, "", ""},
        {0.0999999f, "100.0mV", "100.0mV"},  // just below 0.1f: the "%.1f" row, rounded up
        {0.00999f, "9.99mV", "9990µV"},
        {0.01f, "10.0mV", "10.0mV"},  // thresholds are floats: 0.01f lies below the double 0.01
        {0.001f, "1.00mV", "1000µV"},
        {0.005725f, "5.72mV", "5725µV"},  // products are floats: in double 5.725000054 prints 5.73
        {0.0003785f, "378µV", "378µV"},   // and 378.50000081 prints 379
    };
    for (const UnitCase& c : cases) {
        EXPECT_EQ(tessel::voltFormatterText(c.value), c.volt) << c.value;
        EXPECT_EQ(tessel::timeFormatterText(c.value), c.time) << c.value;
    }
    EXPECT_EQ(tessel::voltFormatterText(std::nullopt), "");
    EXPECT_EQ(tessel::timeFormatterText(std::nullopt), "");
}

TEST(LabelFormatters, TakeIntegerAndFloatingValuesAndNothingElse) {
    const tessel::EmptyFormatter empty;
    const tessel::PowerFormatter power;
    const tessel::VoltFormatter volt;
    const tessel::TimeFormatter time;
    struct Case {
        const char* name;
        QVariant value;
        const char* power;
        const char* volt;
    };
    // QVariant can convert a numeric string or a bool to double, so their empty texts show that
    // the stored type decides. A null double still has a numeric type and reads as 0.
    const Case cases[] = {
        {"double", QVariant(2500.0), "2.5∙10³", "2500.0V"},
        {"float", QVariant(0.1f), "10⁻¹", "100mV"},
        {"double 0.1 narrowed to float", QVariant(0.1), "10⁻¹", "100mV"},
        {"int", QVariant(int(-250)), "-2.5∙10²", "-250000000µV"},
        {"unsigned", QVariant(7u), "7", "7.0V"},
        {"long long", QVariant(qlonglong(1000)), "10³", "1000.0V"},
        {"unsigned long long", QVariant(qulonglong(150)), "1.5∙10²", "150.0V"},
        {"short", QVariant::fromValue<short>(42), "42", "42.0V"},
        {"unsigned char", QVariant::fromValue<unsigned char>(3), "3", "3.0V"},
        {"string of a number", QVariant(QStringLiteral("2500")), "", ""},
        {"bool", QVariant(true), "", ""},
        {"date", QVariant(QDate(2024, 1, 2)), "", ""},
        {"date and time", QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4))), "", ""},
        {"invalid", QVariant(), "", ""},
        {"null double", QVariant::fromValue(QVariant(QMetaType::fromType<double>())), "0", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(empty.stringForObjectValue(c.value), QString()) << c.name;
        // A null QString compares equal to an empty one, so the line above could not tell them
        // apart.
        EXPECT_FALSE(empty.stringForObjectValue(c.value).isNull()) << c.name;
        EXPECT_EQ(power.stringForObjectValue(c.value), QString::fromUtf8(c.power)) << c.name;
        EXPECT_EQ(volt.stringForObjectValue(c.value), QString::fromUtf8(c.volt)) << c.name;
        EXPECT_EQ(time.stringForObjectValue(c.value), QString::fromUtf8(c.volt)) << c.name;
    }
    // Called through the base class, with a value that tells the formatters apart: the volt
    // formatter would write 2.50mV here.
    std::unique_ptr<tessel::LabelFormatter> through = std::make_unique<tessel::TimeFormatter>();
    EXPECT_EQ(through->stringForObjectValue(QVariant(0.0025)), QStringLiteral("2500µV"));
}

// Qt's default locale is what QString::arg and QLocale() use; none of the texts may follow it.
TEST(LabelFormatters, IgnoreQtsDefaultLocale) {
    const QLocale saved;
    // German writes a decimal comma, so a text that followed the default locale would read 2,5
    // instead of 2.5.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const std::string power = tessel::powerFormatterText(2500);
    const std::string volt = tessel::voltFormatterText(0.025f);
    const std::string time = tessel::timeFormatterText(2.5f);
    const QString label = tessel::PowerFormatter().stringForObjectValue(QVariant(0.25));
    // The default locale belongs to the whole process, so it is put back before the checks and
    // later tests do not inherit it.
    QLocale::setDefault(saved);
    EXPECT_EQ(power, "2.5∙10³");
    EXPECT_EQ(volt, "25.0mV");
    EXPECT_EQ(time, "2.5V");
    EXPECT_EQ(label, QStringLiteral("2.5∙10⁻¹"));
}

}  // namespace
