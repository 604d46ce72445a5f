/*
 * Draws the gallery's figures in the black and the white theme and compares each drawing with a
 * stored PNG, one test per figure name. The names come from the same list the test body searches,
 * so a figure added to the gallery gets its test without a change here. A last test runs the image
 * comparison on small images built in place.
 */
#include "plot-gallery/PlotGallery.h"
#include "support/RenderCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvelian::PlotTheme;

// Every gallery figure in both themes at 480 × 360 against its reference in
// tests/fixtures/plots (CORVELIAN_UPDATE_REFERENCES=1 rewrites them).
class GalleryRender : public ::testing::TestWithParam<std::string> {};

TEST_P(GalleryRender, MatchesItsReferences) {
    for (const auto& figure : corvelian::plotGalleryFigures()) {
        if (figure.name != GetParam()) continue;
        for (const auto& [theme, suffix] :
             {std::pair{PlotTheme::black, "black"}, std::pair{PlotTheme::white, "white"}}) {
            const corvelian::BuiltFigure built = corvelian::buildFigure(figure, theme, {480, 360});
            const QImage image = built.image();
            ASSERT_EQ(image.size(), QSize(480, 360));
            EXPECT_TRUE(testsupport::matchesReference(image, "plots/" + figure.name + "-" + suffix + ".png"));
        }
        // The search ends at the figure asked for; only a name absent from the list reaches the
        // failure below.
        return;
    }
    FAIL() << "no figure " << GetParam();
}

std::vector<std::string> figureNames() {
    std::vector<std::string> names;
    for (const auto& figure : corvelian::plotGalleryFigures())
        names.push_back(figure.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Figures, GalleryRender, ::testing::ValuesIn(figureNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             // Test names may hold letters, digits and underscores only, so
                             // "colorbar-log" becomes "colorbar_log"; two names that differ just
                             // in that character would collide.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

// The check itself: a changed pixel block beyond the share fails and leaves the
// drawn and difference images behind; a small change passes.
TEST(RenderCheck, ToleranceAndOutput) {
    QImage base(100, 100, QImage::Format_ARGB32);
    base.fill(Qt::white);
    QImage slightly = base;
    slightly.setPixelColor(0, 0, QColor(230, 255, 255));  // 25 off in red, one pixel
    for (int i = 1; i < 40; ++i)
        slightly.setPixelColor(i, 0, QColor(240, 240, 240));  // within 24
    // Pixel 0 differs by 255 - 230 = 25 and counts; the 39 others differ by 15, within 24.
    const auto small = testsupport::compareImages(slightly, base, 24);
    EXPECT_TRUE(small.sameSize);
    EXPECT_EQ(small.differing, 1u);

    QImage changed = base;
    for (int i = 0; i < 60; ++i)
        changed.setPixelColor(i % 100, i / 100, QColor(Qt::black));
    const auto large = testsupport::compareImages(changed, base, 24);
    EXPECT_EQ(large.differing, 60u);
    // A counted pixel is painted pure red in the difference image.
    EXPECT_EQ(large.diff.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_FALSE(testsupport::compareImages(base.copy(0, 0, 50, 50), base, 24).sameSize);
}

}  // namespace
