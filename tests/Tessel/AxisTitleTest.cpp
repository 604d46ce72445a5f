/*
 * Checks axis titles in two stages: building a list of text runs, each with font, colour and
 * baseline offset, and then measuring and painting that list with TitleLayout. The building tests
 * compare runs directly. The painting tests draw into images of known resolution and search the
 * pixels for ink, so that positions are judged by what shows on screen. Fonts need a running
 * QGuiApplication, which the fixture provides before each test.
 */
#include "Tessel/AxisTitle.h"
#include "Tessel/TitleLayout.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

using tessel::FontWeight;

// The other tests of this binary need no GUI: the application object is made
// for the first test that asks, on the offscreen platform, and keeps the
// process locale as it was (QGuiApplication would set it from the environment).
void ensureGuiApplication() {
    // Runs before each test of the fixture, so an application that already exists is kept.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) return;
    // The environment has to be ready before the application is constructed, since the platform is
    // chosen there. Values set by the caller are left alone.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
        // The folder the Qt test main uses.
        const auto runtime = std::filesystem::temp_directory_path() / "corvelian-test-runtime";
        std::filesystem::create_directories(runtime);
        // Qt expects the runtime folder to be open to its owner only.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "tessel_tests";
    static char* argv[] = {name, nullptr};
    // Copied into a string because the buffer returned by setlocale may be overwritten by the next
    // call.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives to the end of the process
    std::setlocale(LC_ALL, locale.c_str());
    (void)app;
}

class AxisTitle : public ::testing::Test {
protected:
    void SetUp() override { ensureGuiApplication(); }
};

const QColor kInk(20, 40, 200);

TEST_F(AxisTitle, RunsHaveTheirFontsAndOffsets) {
    struct Case {
        double size, small;
    };
    // The small sizes fit three quarters of the title size, rounded to a whole point: 11 gives
    // 8.25 and so 8, while 10 gives 7.5 and so 8.
    for (const Case c : {Case{10, 8}, Case{11, 8}, Case{13, 10}, Case{12, 9}, Case{14, 11}}) {
        EXPECT_EQ(tessel::smallTitleSize(c.size), c.small) << c.size;
        const auto plain = tessel::plainTitleRun("v", kInk, c.size, FontWeight::semibold);
        const auto sup = tessel::superscriptTitleRun("2", kInk, c.size, FontWeight::semibold);
        const auto sub = tessel::subscriptTitleRun("x", kInk, c.size, FontWeight::semibold);
        EXPECT_EQ(plain.font.pointSizeF(), c.size);
        EXPECT_EQ(sup.font.pointSizeF(), c.small);
        EXPECT_EQ(sub.font.pointSizeF(), c.small);
        EXPECT_EQ(plain.baselineOffset, 0);
        // Positive offsets raise a run. Both offsets are taken from the full title size, not from
        // the small font: at 12 points a superscript rises by 6 and a subscript drops by 4.
        EXPECT_DOUBLE_EQ(sup.baselineOffset, 0.5 * c.size);
        EXPECT_DOUBLE_EQ(sub.baselineOffset, -c.size / 3);
        for (const auto* run : {&plain, &sup, &sub}) {
            EXPECT_EQ(run->font.family(), "DejaVu Sans");
            EXPECT_EQ(run->font.weight(), QFont::DemiBold);
            EXPECT_EQ(run->color, kInk);
        }
    }
    // The family checked above is only the one asked for; QFontInfo tells which font was really
    // found, and a substitute would change the measurements below.
    EXPECT_EQ(QFontInfo(tessel::titleFont(11, FontWeight::regular)).family(), "DejaVu Sans")
        << "the title font is missing: scripts/setup.sh installs fonts-dejavu-core";
}

TEST_F(AxisTitle, NineWeightsMapToQtWeights) {
    // The two lightest names are crossed: ultraLight maps to Qt's Thin, and thin to the heavier
    // ExtraLight.
    const std::pair<FontWeight, QFont::Weight> cases[] = {
        {FontWeight::ultraLight, QFont::Thin}, {FontWeight::thin, QFont::ExtraLight},
        {FontWeight::light, QFont::Light},     {FontWeight::regular, QFont::Normal},
        {FontWeight::medium, QFont::Medium},   {FontWeight::semibold, QFont::DemiBold},
        {FontWeight::bold, QFont::Bold},       {FontWeight::heavy, QFont::ExtraBold},
        {FontWeight::black, QFont::Black},
    };
    for (const auto& [weight, expected] : cases) {
        EXPECT_EQ(tessel::qFontWeight(weight), expected);
        EXPECT_EQ(tessel::titleFont(9, weight).weight(), expected);
    }
}

TEST_F(AxisTitle, SubscriptFormsJoinBaseSubscriptAndSuffix) {
    const auto title = tessel::attributedAxisTitle("p(v", "x", ")", 11, FontWeight::medium, kInk);
    ASSERT_EQ(title.size(), 3u);
    EXPECT_EQ(title[0], tessel::plainTitleRun("p(v", kInk, 11, FontWeight::medium));
    EXPECT_EQ(title[1], tessel::subscriptTitleRun("x", kInk, 11, FontWeight::medium));
    EXPECT_EQ(title[2], tessel::plainTitleRun(")", kInk, 11, FontWeight::medium));
    EXPECT_EQ(tessel::plainText(title), "p(vx)");

    // This form has no suffix and takes the colour before the size and weight, not after them.
    const auto pair = tessel::attributedAxisTitle("v", "z", Qt::red, 13, FontWeight::bold);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0], tessel::plainTitleRun("v", Qt::red, 13, FontWeight::bold));
    EXPECT_EQ(pair[1], tessel::subscriptTitleRun("z", Qt::red, 13, FontWeight::bold));

    // An empty part adds no run, so it cannot stretch the title's measured height.
    const auto plain = tessel::attributedAxisTitle("m/Δm", "", kInk, 11, FontWeight::regular);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "m/Δm");
}

TEST_F(AxisTitle, PowerOfTenRaisesOrdinaryDigits) {
    // Exponent 0 gives no runs and 1 only the base, in step with powerOfTenString.
    EXPECT_TRUE(tessel::attributedAxisTitle(0, kInk, 11).empty());

    const auto ten = tessel::attributedAxisTitle(1, kInk, 11);
    ASSERT_EQ(ten.size(), 1u);
    EXPECT_EQ(ten[0], tessel::plainTitleRun("10", kInk, 11, FontWeight::regular));

    for (const auto& [exponent, digits] : {std::pair<std::int64_t, const char*>{-3, "-3"}, {12, "12"}, {2, "2"}}) {
        const auto title = tessel::attributedAxisTitle(exponent, kInk, 13);
        ASSERT_EQ(title.size(), 2u) << exponent;
        EXPECT_EQ(title[0], tessel::plainTitleRun("10", kInk, 13, FontWeight::regular));
        // The digits stay ordinary characters, minus sign included; the smaller font and the
        // offset raise them. Unicode superscripts here would be raised twice.
        EXPECT_EQ(title[1].text, digits);
        EXPECT_EQ(title[1].font.pointSizeF(), 10);
        EXPECT_EQ(title[1].font.weight(), QFont::Normal);
        EXPECT_DOUBLE_EQ(title[1].baselineOffset, 6.5);
    }
}

// An image at 72 dpi, where one point is one pixel, or at a multiple of it.
QImage pointImage(int width, int height, int pixelsPerPoint = 1) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.setDotsPerMeterX(2835 * pixelsPerPoint);  // 72.009 dpi: Qt rounds the logical dpi to 72
    image.setDotsPerMeterY(2835 * pixelsPerPoint);
    image.fill(Qt::white);
    return image;
}

bool isInk(QRgb pixel) {
    // Grey runs from 0 for black to 255 for white, so the faint edge pixels of smoothed letters do
    // not count. The title colour kInk, at about 58, does.
    return qGray(pixel) < 160;
}

// The lowest and highest rows holding ink between two columns, if any.
std::optional<std::pair<int, int>> inkRows(const QImage& image, int fromX, int toX) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = std::max(fromX, 0); x < std::min(toX, image.width()); ++x) {
            if (!isInk(image.pixel(x, y))) continue;
            // The first row with ink sets both ends and later rows move only the second. The
            // column toX itself is not searched.
            if (!rows) rows = std::pair{y, y};
            rows->second = y;
            break;
        }
    }
    return rows;
}

// "x" sits on the baseline in any size, so the bottom of a script run's ink
// shows how far the run was moved.
TEST_F(AxisTitle, ScriptRunsSitTheirOffsetFromTheBaseline) {
    struct Case {
        const char* name;
        double size;
        bool superscript;
        int pixelsPerPoint;
        double expectedShift;  // pixels the script's ink bottom lies below the base's
    };
    // Image rows grow downwards, so a subscript has a positive shift and a superscript a negative
    // one. At 12 points these are 12 / 3 = 4 and 12 / 2 = 6 pixels, doubled when a point covers
    // two pixels.
    const Case cases[] = {
        {"subscript at 12 pt", 12, false, 1, 4},
        {"subscript at 24 pt", 24, false, 1, 8},
        {"subscript at 33 pt", 33, false, 1, 11},
        {"superscript at 12 pt", 12, true, 1, -6},
        {"superscript at 24 pt", 24, true, 1, -12},
        {"subscript at 12 pt, 144 dpi", 12, false, 2, 8},
        {"superscript at 12 pt, 144 dpi", 12, true, 2, -12},
    };
    for (const Case& c : cases) {
        const tessel::AttributedTitle title{
            tessel::plainTitleRun("x", Qt::black, c.size, FontWeight::regular),
            c.superscript ? tessel::superscriptTitleRun("x", Qt::black, c.size, FontWeight::regular)
                          : tessel::subscriptTitleRun("x", Qt::black, c.size, FontWeight::regular)};
        QImage image = pointImage(200, 120, c.pixelsPerPoint);
        // Measured against the image, so that the run rectangles are in pixels of its resolution.
        const tessel::TitleLayout layout(title, &image);
        ASSERT_EQ(layout.runRects().size(), 2u);
        {
            // The painter must be gone before the pixels are read, hence the block around it.
            QPainter painter(&image);
            layout.draw(painter, QPointF(20, 70));
        }
        const QRectF base = layout.runRects()[0].translated(20, 70);
        const QRectF script = layout.runRects()[1].translated(20, 70);
        // The columns leave a small gap where the runs meet, so that the edge of one x is not
        // taken for ink of the other.
        const auto baseInk = inkRows(image, int(base.left()), int(base.right()) - 1);
        const auto scriptInk = inkRows(image, int(script.left()) + 1, int(script.right()) + 1);
        ASSERT_TRUE(baseInk && scriptInk) << c.name;
        // Letters stand on top of the baseline at y = 70, so their lowest row is 69.
        EXPECT_NEAR(baseInk->second, 70 - 1, 1) << c.name << ": the base run sits on the baseline";
        EXPECT_NEAR(scriptInk->second - baseInk->second, c.expectedShift, 1) << c.name;
    }
}

TEST_F(AxisTitle, LayoutMeasuresRunsSideBySide) {
    QImage image = pointImage(10, 10);
    const auto title = tessel::attributedAxisTitle("Speed (v", "x", "/σ)", 11, FontWeight::regular, kInk);
    const tessel::TitleLayout layout(title, &image);
    const auto rects = layout.runRects();
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].left(), 0);
    EXPECT_DOUBLE_EQ(rects[1].left(), rects[0].right());
    EXPECT_DOUBLE_EQ(rects[2].left(), rects[1].right());
    // A run's top lies its own ascent above its own baseline. The subscript's baseline is 11 / 3
    // lower and its smaller font has less ascent, and both move its top down.
    EXPECT_NEAR(
        rects[1].top() - rects[0].top(),
        11.0 / 3 + (QFontMetricsF(title[0].font, &image).ascent() - QFontMetricsF(title[1].font, &image).ascent()),
        0.01);
    EXPECT_EQ(layout.boundingRect(), rects[0].united(rects[1]).united(rects[2]));
    EXPECT_LT(layout.boundingRect().top(), -8);
    EXPECT_GT(layout.boundingRect().bottom(), 11.0 / 3);  // the lowered subscript reaches below the base

    // An empty title can still be laid out and measures as a null rectangle, so callers need no
    // special case.
    const tessel::TitleLayout none(tessel::attributedAxisTitle(0, kInk, 11), &image);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.boundingRect().isNull());
}

// The bounding box of the pixels that are not white.
QRect inkBox(const QImage& image) {
    // Starts as a null rectangle, which leaves no trace when united with the first ink pixel;
    // without ink it stays empty.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (isInk(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(AxisTitle, TurnedTitleIsCentredAndUpright) {
    const auto title = tessel::attributedAxisTitle("p(v", "x", ")", 20, FontWeight::regular, kInk);
    QImage flat = pointImage(200, 200);
    QImage turned = pointImage(200, 200);
    // One layout serves both images because they have the same resolution.
    const tessel::TitleLayout layout(title, &flat);
    {
        QPainter painter(&flat);
        layout.drawCentered(painter, QPointF(100, 100));
    }
    {
        QPainter painter(&turned);
        // QPainter turns clockwise for positive angles, so -90 makes the text read upwards.
        layout.drawCentered(painter, QPointF(100, 100), -90);
    }
    const QRect flatInk = inkBox(flat);
    const QRect turnedInk = inkBox(turned);
    ASSERT_FALSE(flatInk.isEmpty());
    // The text must be clearly wider than high, or the swapped sizes below would prove little.
    EXPECT_GT(flatInk.width(), 2 * flatInk.height());
    // Turned a quarter counter-clockwise: the width becomes the height, the text reads upwards,
    // and the centre of the line boxes stays on the point.
    EXPECT_NEAR(turnedInk.height(), flatInk.width(), 1);
    EXPECT_NEAR(turnedInk.width(), flatInk.height(), 1);
    // The line boxes are centred, not the ink, so the ink may lie slightly off the point.
    EXPECT_NEAR(flatInk.center().x(), 100, 2);
    EXPECT_NEAR(turnedInk.center().y(), 100, 2);
    EXPECT_NEAR(turnedInk.left() - 100, flatInk.top() - 100, 1) << "the tops of the letters face left";
    // Drawn in the runs' colour.
    bool blue = false;
    for (int y = flatInk.top(); y <= flatInk.bottom() && !blue; ++y) {
        for (int x = flatInk.left(); x <= flatInk.right(); ++x) {
            // Only a pixel fully covered by a letter has the exact colour; the edges are blended
            // with white.
            if (flat.pixel(x, y) == kInk.rgba()) blue = true;
        }
    }
    EXPECT_TRUE(blue);
}

}  // namespace
