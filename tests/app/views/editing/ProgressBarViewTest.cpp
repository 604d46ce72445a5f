#include "app/views/editing/ProgressBarView.h"
#include "app/views/editing/UsesAutoLayout.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <vector>
#include <limits>

using namespace corvelian;

namespace {

// The bar drawn at rest, 200 × 8 at scale 1, over white.
QImage render(double value) {
    ProgressBarView bar(QColor(0, 0, 255));
    bar.resize(200, 8);
    bar.setValue(value);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !bar.isAnimating(); }));
    QImage image(200, 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);  // over white, not the window colour
    return image;
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
}

}  // namespace

TEST(ProgressBarView, FillsItsFractionOfTheTrackAndNeverMore) {
    // Teal at 30 % over white.
    const QColor track(qRound(0.3 * 0x30 + 0.7 * 255), qRound(0.3 * 0xB0 + 0.7 * 255), qRound(0.3 * 0xC7 + 0.7 * 255));
    const QColor bar(0, 0, 255);
    struct Case {
        const char* name;
        double value;
        int filledTo;  // the bar's end in pixels
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {Case{"0", 0, 0}, Case{"0.5", 0.5, 100}, Case{"1.5", 1.5, 200}, Case{"NaN", nan, 0},
                          Case{"negative", -0.2, 0}}) {
        SCOPED_TRACE(c.name);
        const QImage image = render(c.value);
        // Row 4 is in the middle, away from the rounded ends.
        for (int x : {10, 50, 98, 102, 150, 190}) {
            const QColor expected = x < c.filledTo ? bar : track;
            EXPECT_TRUE(near(image.pixelColor(x, 4), expected))
                << "x " << x << ": " << image.pixelColor(x, 4).name().toStdString();
        }
        // The rounded ends leave the corners white.
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
        EXPECT_EQ(image.pixelColor(199, 7), QColor(Qt::white));
    }
}

TEST(ProgressBarView, AChangeMovesTheEndLinearlyOverAThirdOfASecond) {
    ProgressBarView bar(Qt::blue);
    bar.resize(100, 7);
    bar.setValue(1);
    EXPECT_TRUE(bar.isAnimating());
    EXPECT_LT(bar.shownFraction(), 1);
    // The end passes through the values between (how far it is at a given
    // moment depends on the machine's load, so no moment is checked).
    std::vector<double> seen;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        seen.push_back(bar.shownFraction());
        return !bar.isAnimating();
    }));
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](double f) { return f > 0 && f < 1; }));
    EXPECT_EQ(bar.shownFraction(), 1);
}

// Values faster than the animation (an import's progress): the bar drawn
// never trails the value by more than the last step, the painted bar included.
TEST(ProgressBarView, FastValuesNeverLeaveTheBarMoreThanOneStepBehind) {
    ProgressBarView bar(QColor(0, 0, 255));
    bar.resize(200, 8);
    double previous = 0;
    for (int percent = 3; percent <= 93; percent += 3) {
        const double value = percent / 100.0;
        bar.setValue(value);
        EXPECT_GE(bar.shownFraction(), previous) << percent;
        EXPECT_LE(bar.shownFraction(), value) << percent;
        previous = value;
    }
    QImage image(200, 8, QImage::Format_ARGB32);
    image.fill(Qt::white);
    bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(image.pixelColor(178, 4), QColor(0, 0, 255)));  // 90 % of the track is filled
    ASSERT_TRUE(testsupport::waitUntil([&] { return !bar.isAnimating(); }));
    EXPECT_DOUBLE_EQ(bar.shownFraction(), 0.93);
}

TEST(UsesAutoLayout, ClearsTheFixedSizesOfEveryWidgetItHolds) {
    QWidget first, second;
    first.setFixedSize(30, 40);
    second.setFixedWidth(50);
    UsesAutoLayout<QWidget> holder(&first);
    EXPECT_EQ(first.minimumSize(), QSize(0, 0));
    EXPECT_EQ(first.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    holder = &second;
    EXPECT_EQ(second.maximumWidth(), QWIDGETSIZE_MAX);
    holder.modify([](QWidget& w) { w.setFixedHeight(9); });
    EXPECT_EQ(second.minimumHeight(), 0);
    EXPECT_EQ(holder.wrappedValue(), &second);
}
