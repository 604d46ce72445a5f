/*
 * These tests cover asking the user for one value: the view model that turns a parameter into a
 * start text and the typed text back into a parameter, and the dialog and the panel built around
 * such a form. The conversions are checked from tables without any window. The dialog and panel
 * tests type into the field, press a button and look at what the completion received. The panel
 * tests run in a fixture that redirects the settings, because the panel stores an entry there.
 */
#include "Paneware/PrimaryButton.h"
#include "Paneware/SingleParameter.h"
#include "support/TestSupport.h"

#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace paneware;
using Model = SingleParameterPanelViewModel;
using Parameter = Model::Parameter;
using Kind = Parameter::Kind;

namespace {

const std::optional<NumberFormatter> none;
// Shows whole numbers with a unit: 7 becomes "7 mm".
const std::optional<NumberFormatter> mm = NumberFormatter(QStringLiteral("# mm"));

// Gives kind and value as text, such as "int 12", or "int -" when there is no value. Tests compare
// these texts because two parameters are already equal when their kinds match. An empty string
// value gives "string " and so stays distinct from "string -".
std::string describe(const Parameter& p) {
    switch (p.kind()) {
        case Kind::intParameter: return p.intValue() ? "int " + std::to_string(*p.intValue()) : "int -";
        case Kind::floatParameter: return p.floatValue() ? "float " + QString::number(*p.floatValue(), 'f', 6).toStdString() : "float -";
        case Kind::doubleParameter: return p.doubleValue() ? "double " + QString::number(*p.doubleValue(), 'f', 6).toStdString() : "double -";
        case Kind::stringParameter: return p.stringValue() ? "string " + p.stringValue()->toStdString() : "string -";
    }
    // Reached only for a kind outside the four above.
    return {};
}

// Keeps the settings of these tests in a temporary folder.
class SettingsInTemp : public ::testing::Test {
protected:
    void SetUp() override {
        // Both calls are needed: the default format makes a plain QSettings() use INI files, and
        // the path moves those files. A path applies only to settings objects created after it is
        // set, so this runs before any panel exists.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir_.path().string()));
    }
    testsupport::TempDir dir_;
};

}  // namespace

TEST(SingleParameter, StartTexts) {
    struct Case {
        Parameter parameter;
        std::optional<NumberFormatter> formatter;
        const char* text;
    };
    // Without a formatter, floating-point values get six decimals, so 1e7 / 3 reads
    // 3333333.333333. With "# mm" the fraction goes and 2.5 reads "2 mm". A missing value and a
    // NaN both start as an empty text.
    const Case cases[] = {
        {Parameter::intParameter(7), none, "7"},
        {Parameter::intParameter(std::numeric_limits<std::int64_t>::min()), none, "-9223372036854775808"},
        {Parameter::doubleParameter(0.5), none, "0.500000"},
        {Parameter::floatParameter(0.5f), none, "0.500000"},
        {Parameter::doubleParameter(1e7 / 3), none, "3333333.333333"},
        {Parameter::intParameter(std::nullopt), none, ""},
        {Parameter::stringParameter(QStringLiteral("abc")), none, "abc"},
        {Parameter::stringParameter(QStringLiteral("abc")), mm, ""},  // a string edit with a formatter starts empty
        {Parameter::intParameter(7), mm, "7 mm"},
        {Parameter::doubleParameter(2.5), mm, "2 mm"},
        {Parameter::doubleParameter(std::nan("")), mm, ""},
    };
    for (const Case& c : cases) {
        // The formatter is the fourth argument; the other optional ones stay empty because they
        // have no part in the start text.
        Model model(c.parameter, std::nullopt, std::nullopt, c.formatter, std::nullopt);
        EXPECT_EQ(model.text(), QString::fromUtf8(c.text)) << describe(c.parameter);
    }
}

TEST(SingleParameter, ResultOfOK) {
    struct Case {
        Kind kind;
        const char* text;
        std::optional<NumberFormatter> formatter;
        std::string expected;
    };
    // Without a formatter the whole text must be a number: a sign is accepted, a space or a unit
    // is not. 9223372036854775807 is the largest 64-bit integer, so one more gives no value. With
    // the formatter the unit may follow, with or without a space. A string is taken as typed in
    // either case, and an empty one is still a value.
    const Case cases[] = {
        {Kind::intParameter, "12", none, "int 12"},
        {Kind::intParameter, "+12", none, "int 12"},
        {Kind::intParameter, "-12", none, "int -12"},
        {Kind::intParameter, " 12", none, "int -"},
        {Kind::intParameter, "12 ", none, "int -"},
        {Kind::intParameter, "", none, "int -"},
        {Kind::intParameter, "12.5", none, "int -"},
        {Kind::intParameter, "+-12", none, "int -"},
        {Kind::intParameter, "9223372036854775807", none, "int 9223372036854775807"},
        {Kind::intParameter, "9223372036854775808", none, "int -"},
        {Kind::floatParameter, "1e3", none, "float 1000.000000"},
        {Kind::floatParameter, " 1", none, "float -"},
        {Kind::floatParameter, "1,5", none, "float -"},
        {Kind::doubleParameter, "0.25", none, "double 0.250000"},
        {Kind::doubleParameter, "2.5 mm", none, "double -"},
        {Kind::stringParameter, "", none, "string "},
        {Kind::stringParameter, "any text", mm, "string any text"},
        {Kind::intParameter, "12 mm", mm, "int 12"},
        {Kind::intParameter, "12.5", mm, "int -"},          // an integer refuses a fraction
        {Kind::intParameter, "1e30", mm, "int -"},          // and what 64 bits cannot hold
        {Kind::doubleParameter, "2.5mm", mm, "double 2.500000"},
        {Kind::floatParameter, "0.1", mm, "float 0.100000"},  // the nearest float
        {Kind::floatParameter, "1e300", mm, "float -"},
        {Kind::doubleParameter, "abc", mm, "double -"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe(Model::resultOfOK(QString::fromUtf8(c.text), c.kind, c.formatter)), c.expected)
            << "\"" << c.text << "\"" << (c.formatter ? " with a formatter" : "");
    }
    // Compared exactly, because describe() prints six decimals and would hide a detour through
    // float: 0.1f is about 0.1000000015 and also prints as 0.100000.
    EXPECT_EQ(Model::resultOfOK(QStringLiteral("0.1"), Kind::doubleParameter, mm).doubleValue(), 0.1);
}

TEST(SingleParameter, ParametersAreEqualByKindOnly) {
    EXPECT_TRUE(Parameter::intParameter(1) == Parameter::intParameter(2));
    // Even a parameter without a value equals one that has a value, so == cannot serve to detect a
    // changed value.
    EXPECT_TRUE(Parameter::intParameter(1) == Parameter::intParameter(std::nullopt));
    EXPECT_FALSE(Parameter::intParameter(1) == Parameter::floatParameter(1));
    // Reading a parameter as another kind gives nothing, though 1 would fit an integer.
    EXPECT_FALSE(Parameter::doubleParameter(1).intValue());
}

// The completion takes a plain optional number, so nullopt has to stand for both outcomes. The
// panel further down passes an optional parameter and can keep them apart.
TEST(SingleParameter, DialogCompletionCannotTellCancelFromAnUnconvertibleOK) {
    struct Case {
        const char* name;
        const char* typed;    // nullptr: keep the start text
        bool pressOK;         // else "Cancel"
        std::optional<std::int64_t> received;
    };
    const Case cases[] = {
        {"OK", "42", true, 42},
        {"OK with the start text", nullptr, true, 7},
        {"OK, unconvertible", "abc", true, std::nullopt},
        {"Cancel", "42", false, std::nullopt},
    };
    for (const Case& c : cases) {
        QWidget window;
        bool presented = true;
        int calls = 0;
        // Starts at -1, a value no case expects, so a nullopt received later must have come from
        // the completion.
        std::optional<std::int64_t> received = -1;
        auto* dialog = SingleParameterDialog::forInt(
            bindVariable(presented), 7, QStringLiteral("Count:"), QStringLiteral("ions"), std::nullopt,
            [&](std::optional<std::int64_t> v) {
                ++calls;
                received = v;
                EXPECT_FALSE(presented) << "the flag falls before the completion runs";
            },
            &window);
        window.show();
        dialog->open();
        EXPECT_EQ(dialog->form()->field()->text(), QStringLiteral("7"));
        if (c.typed != nullptr) {
            // Typing replaces a selection. Without this, "42" would be added to the start text 7.
            dialog->form()->field()->selectAll();
            QTest::keyClicks(dialog->form()->field(), QString::fromUtf8(c.typed));
        }
        QTest::keyClick(dialog->form()->field(), Qt::Key_Return);
        // A Return that pressed OK would complete here already, and the click below would then no
        // longer be what ends the dialog.
        EXPECT_EQ(calls, 0) << c.name << ": Return does nothing of its own";
        QTest::mouseClick(c.pressOK ? dialog->form()->okButton() : dialog->form()->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(received, c.received) << c.name;
        EXPECT_FALSE(dialog->isVisible()) << c.name;
    }
}

TEST(SingleParameter, DialogEscapeIsCancel) {
    QWidget window;
    int calls = 0;
    // Starts with a text so that the nullopt checked below proves the completion was given one.
    std::optional<QString> received = QStringLiteral("unset");
    auto* dialog = SingleParameterDialog::forString({}, QStringLiteral("start"), std::nullopt, std::nullopt, std::nullopt,
                                                    [&](std::optional<QString> v) {
                                                        ++calls;
                                                        received = v;
                                                    },
                                                    &window);
    window.show();
    dialog->open();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(received, std::nullopt);
    EXPECT_FALSE(dialog->isVisible());
}

// The completion gets an optional parameter: nothing at all for Cancel, and a parameter without a
// value for an OK whose text does not convert. For a typed "x" that reads "double -", while Cancel
// reads "-".
TEST_F(SettingsInTemp, PanelTellsCancelFromAnUnconvertibleOKAndCompletesOnce) {
    struct Case {
        const char* name;
        const char* typed;
        bool pressOK;
        std::string received;  // "-" for nothing
    };
    const Case cases[] = {
        {"OK", "3.5", true, "double 3.500000"},
        {"OK, unconvertible", "x", true, "double -"},
        {"Cancel", "3.5", false, "-"},
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(500, 300);
        window.show();
        SingleParameterPanel panel(Parameter::doubleParameter(1.0), QStringLiteral("Width:"), QStringLiteral("mm"),
                                   std::nullopt, QStringLiteral("Width"), 320);
        // Collects a text for each call, so a second completion would show up as a size of 2.
        std::vector<std::string> received;
        panel.beginSheet(&window, [&](const std::optional<Parameter>& p) { received.push_back(p ? describe(*p) : "-"); });
        QDialog* sheet = panel.viewWindow();
        EXPECT_TRUE(sheet->isVisible()) << c.name;
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        // The width is the last constructor argument.
        EXPECT_EQ(sheet->size(), QSize(320, 100));
        EXPECT_EQ(panel.form()->field()->text(), QStringLiteral("1.000000"));
        // Selects the start text so that the typed text replaces it.
        panel.form()->field()->selectAll();
        QTest::keyClicks(panel.form()->field(), QString::fromUtf8(c.typed));
        QTest::mouseClick(c.pressOK ? panel.form()->okButton() : panel.form()->cancelButton(), Qt::LeftButton);
        EXPECT_FALSE(sheet->isVisible()) << c.name << ": the sheet is ended";
        // The subscription ended with the first result.
        panel.viewModel()->ok();
        ASSERT_EQ(received.size(), 1u) << c.name;
        EXPECT_EQ(received[0], c.received) << c.name;
    }
    // Built with the default format and path from SetUp(), so this looks in the temporary folder,
    // where the panels above stored their entry.
    EXPECT_TRUE(QSettings().contains(QStringLiteral("Single Parameter Panel")));
}

TEST_F(SettingsInTemp, ReleasingThePanelEndsItsWindowWithoutACompletion) {
    QWidget window;
    window.show();
    int calls = 0;
    // Held by pointer so that the test can destroy the panel while its sheet is still open.
    auto panel = std::make_unique<SingleParameterPanel>(Parameter::intParameter(1), std::nullopt, std::nullopt,
                                                        std::nullopt, std::nullopt, 200);
    panel->beginSheet(&window, [&](const std::optional<Parameter>&) { ++calls; });
    // A QPointer turns null when its dialog is destroyed, where a plain pointer would dangle. No
    // events are processed between the reset and the check, so the dialog has to go at once and
    // not through a deferred delete.
    QPointer<QDialog> sheet = panel->viewWindow();
    ASSERT_TRUE(sheet);
    panel.reset();
    EXPECT_TRUE(sheet.isNull()) << "no sheet is left blocking the window";
    EXPECT_EQ(calls, 0);
}
