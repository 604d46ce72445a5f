/*
 * These tests render the named icons into pixmaps and inspect the pixels: size, tint, how much is
 * covered and which half of a circle is filled. The last one asks for names that do not resolve
 * and counts the warnings, which a message handler collects in a global list for the length of the
 * calls.
 */
#include "Paneware/Symbols.h"

#include <QImage>
#include <QtGlobal>
#include <gtest/gtest.h>

using namespace paneware;

namespace {

// Global because a Qt message handler is a plain function and cannot capture anything.
QStringList warnings;
void capture(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg) warnings << message;
}

}  // namespace

TEST(Symbols, EveryNamedSymbolRendersInItsTint) {
    const QStringList required = {
        "gearshape", "folder", "magnifyingglass", "xmark.circle.fill", "plus.square", "minus.square",
        "slider.horizontal.3", "wand.and.stars", "wrench.and.screwdriver", "bolt", "pc",
        "circle.lefthalf.filled", "circle.righthalf.filled"};
    for (const QString& name : required) EXPECT_TRUE(symbolNames().contains(name)) << name.toStdString();
    // The three channels differ, so a mix-up of red and blue would show.
    const QColor tint(200, 30, 90, 255);
    for (const QString& name : symbolNames()) {
        const QPixmap pixmap = symbolPixmap(name, 20, tint, 2.0);
        ASSERT_FALSE(pixmap.isNull()) << name.toStdString();
        // 20 points at a ratio of 2.0 make 40 pixels a side.
        EXPECT_EQ(pixmap.size(), QSize(40, 40)) << name.toStdString();
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(20, 20));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        int covered = 0, opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 0) continue;
                ++covered;
                // Pixels on a soft edge are counted as covered but not compared, since rounding
                // with partial alpha can shift their colour.
                if (c.alpha() < 255) continue;
                ++opaque;
                EXPECT_EQ(c.rgb(), tint.rgb()) << name.toStdString() << " at " << x << "," << y;
            }
        }
        EXPECT_GT(opaque, 40) << name.toStdString() << ": drawn";
        // 40 * 40 * 3 / 4 is 1200 of the 1600 pixels.
        EXPECT_LT(covered, 40 * 40 * 3 / 4) << name.toStdString() << ": a line icon, not a block";
    }
}

TEST(Symbols, AHalfFilledCircleIsFilledOnItsSide) {
    const QImage left = symbolPixmap(QStringLiteral("circle.lefthalf.filled"), 24, Qt::black).toImage();
    const QImage right = symbolPixmap(QStringLiteral("circle.righthalf.filled"), 24, Qt::black).toImage();
    // Columns 8 and 16 lie four to either side of the middle of a 24-point icon.
    EXPECT_GT(qAlpha(left.pixel(8, 12)), 200);
    EXPECT_LT(qAlpha(left.pixel(16, 12)), 50);
    EXPECT_GT(qAlpha(right.pixel(16, 12)), 200);
    EXPECT_LT(qAlpha(right.pixel(8, 12)), 50);
}

TEST(Symbols, AnUnknownNameGivesAnEmptyPixmapAndOneWarning) {
    // A name warns once per process: every run of the test (--gtest_repeat)
    // asks for names of its own, the path still naming the gearshape's file.
    static int run = 0;
    ++run;
    const QString unknown = QStringLiteral("no.such.symbol.%1").arg(run);
    // Run 1 asks for "../icons/gearshape", run 2 for "../icons/./gearshape", and so on: a new name
    // each time for the same path.
    const QString outside = QStringLiteral("../icons/%1gearshape").arg(QStringLiteral("./").repeated(run - 1));
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    const QPixmap a = symbolPixmap(unknown, 20, Qt::black);
    // The same name again in another size and colour must stay silent, so the three calls make two
    // warnings.
    const QPixmap b = symbolPixmap(unknown, 16, Qt::red);
    const QPixmap c = symbolPixmap(outside, 16, Qt::red);
    // Put back before the checks, because a failing ASSERT leaves the test early and would
    // otherwise leave capture() installed.
    qInstallMessageHandler(previous);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(c.isNull());
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].contains(unknown));
    EXPECT_TRUE(warnings[1].contains(outside));
}
