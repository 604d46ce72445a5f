// axis-titles: draws the analysis views' rich axis titles at 11 and 13 points
// into a PNG, flat and turned as on a y axis, for a reviewer to look at.

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "Command.h"
#include "QtApplication.h"
#include "Tessel/AxisTitle.h"
#include "Tessel/FileWriting.h"
#include "Tessel/TitleLayout.h"

namespace {

// Works in two passes over the same layouts. The first lays out each title at each size against a
// tiny probe image and keeps the largest extents, which set the grid steps and the size of the
// picture. The second paints each layout twice, flat on a baseline and turned by -90 degrees, with
// its bounding rectangle drawn around it for comparison.
constexpr const char* kUsage = "OUT.png";
constexpr double kSizes[] = {11, 13};
// 5669 dots per metre times 0.0254 metres per inch is 143.99 dpi, and a point is 1/72 inch, hence
// two pixels. kPixelsPerPoint has to change together with this value.
constexpr int kDotsPerMeter = 5669;  // 144 dpi: two pixels per point
constexpr double kPixelsPerPoint = 2;

// Returns the same titles in the same order for each size. The grid depends on this: the row count
// is taken from the first size alone and then used to index the layouts of both.
std::vector<tessel::AttributedTitle> titles(double size) {
    using tessel::FontWeight;
    const QColor ink(Qt::black);
    return {
        tessel::attributedAxisTitle("p(v", "x", ")", size, FontWeight::regular, ink),
        tessel::attributedAxisTitle("Speed (v", "x", "/σ)", size, FontWeight::regular, ink),
        tessel::attributedAxisTitle("m/Δm", "", ink, size, FontWeight::regular),
        tessel::attributedAxisTitle("Δt", "", ink, size, FontWeight::regular),
        tessel::attributedAxisTitle(-3, ink, size),
        tessel::attributedAxisTitle("v", "z", ink, size, FontWeight::semibold),
    };
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.size() != 1) return tool::usageError(self, "expected OUT.png");
    // Qt needs the application object before fonts can be used, so it is made ahead of the first
    // layout and held until run returns.
    const std::unique_ptr<QGuiApplication> app = tool::makeDrawingApplication<QGuiApplication>();

    // The size of the real image follows from the layouts, yet a layout needs a device to measure
    // against. This one pixel image serves for that and must have the same resolution as the image
    // painted later, or the measured rectangles would not fit the text.
    QImage probe(1, 1, QImage::Format_ARGB32);
    probe.setDotsPerMeterX(kDotsPerMeter);
    probe.setDotsPerMeterY(kDotsPerMeter);

    // Columns: each size flat, then each size turned; one row per title.
    const double margin = 12 * kPixelsPerPoint;
    const double header = 14 * kPixelsPerPoint;
    std::vector<std::vector<tessel::TitleLayout>> layouts;
    double flatWidth = 0, rowHeight = 0, turnedWidth = 0, turnedHeight = 0;
    for (const double size : kSizes) {
        // The reference points into layouts and is good only until the next emplace_back there, so
        // it is used within this pass alone.
        auto& column = layouts.emplace_back();
        for (const auto& title : titles(size)) {
            const auto& layout = column.emplace_back(title, &probe);
            flatWidth = std::max(flatWidth, layout.boundingRect().width());
            rowHeight = std::max(rowHeight, layout.boundingRect().height());
            // A quarter turn swaps the sides: a title 176 wide and 36 high needs a turned column
            // 36 wide and 176 high.
            turnedWidth = std::max(turnedWidth, layout.boundingRect().height());
            turnedHeight = std::max(turnedHeight, layout.boundingRect().width());
        }
    }
    const std::size_t rows = layouts.front().size();
    const double columnWidth = flatWidth + margin;
    const double rowStep = rowHeight + margin;
    const double turnedStep = turnedWidth + margin;
    const auto sizes = static_cast<double>(std::size(kSizes));
    const auto rowCount = static_cast<double>(rows);
    // With a margin of 24, a flat width of 176 and a turned width of 36, the steps are 200 and 60.
    // Two sizes of six titles then take 24 + 2 * 200 + 2 * 6 * 60 = 1144 pixels. Each step
    // includes its own margin, which also leaves the gap at the right edge.
    const double width = margin + sizes * columnWidth + sizes * rowCount * turnedStep;
    const double height = header + margin + std::max(rowCount * rowStep, turnedHeight + margin);

    QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that it has finished with the image before
        // writeImage reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont caption = tessel::titleFont(8, tessel::FontWeight::regular);
        painter.setFont(caption);
        for (std::size_t s = 0; s < std::size(kSizes); ++s) {
            const double flatLeft = margin + static_cast<double>(s) * columnWidth;
            // The turned titles start after both flat columns, one block of rowCount columns per
            // size. With the steps 200 and 60 the blocks begin at 424 and 784.
            const double turnedLeft = margin + sizes * columnWidth + static_cast<double>(s) * rowCount * turnedStep;
            const QString label = QString::number(kSizes[s]) + " pt";
            painter.setPen(Qt::darkGray);
            painter.drawText(QPointF(flatLeft, header), label);
            painter.drawText(QPointF(turnedLeft, header), label + ", y axis");
            for (std::size_t r = 0; r < rows; ++r) {
                const tessel::TitleLayout& layout = layouts[s][r];
                // Flat: on a light baseline, so the raised and lowered runs show, in its bounding rect.
                const double baseline =
                    header + margin + static_cast<double>(r) * rowStep - layout.boundingRect().top();
                painter.setPen(QColor(210, 210, 210));
                painter.drawLine(QPointF(flatLeft, baseline), QPointF(flatLeft + flatWidth, baseline));
                painter.setPen(QColor(235, 200, 200));
                // The rectangle is relative to the drawing origin, so the shift that places the
                // text places its frame as well. A top of -20 in row 0 gives a baseline of 28 + 24
                // + 20 = 72 and puts the frame's top at 52, the start of the row.
                painter.drawRect(layout.boundingRect().translated(flatLeft, baseline));
                layout.draw(painter, QPointF(flatLeft, baseline));
                // Turned, centred in its own column as on a left y axis, in its turned bounding rect.
                const QPointF center(turnedLeft + static_cast<double>(r) * turnedStep + turnedWidth / 2,
                                     header + margin + turnedHeight / 2);
                const QRectF b = layout.boundingRect();
                painter.setPen(QColor(210, 210, 210));
                // Width and height are exchanged around the centre, which is the frame the flat
                // rectangle has after the turn.
                painter.drawRect(
                    QRectF(center.x() - b.height() / 2, center.y() - b.width() / 2, b.height(), b.width()));
                layout.drawCentered(painter, center, -90);
            }
        }
    }
    tessel::writeImage(image, QString::fromStdString(args[0]), "PNG");
    return 0;
}

}  // namespace

static tool::Registration axisTitlesReg{
    tool::Command{"axis-titles", kUsage, "draws the rich axis titles at 11 and 13 pt into a PNG",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"axis-titles", kUsage, "", {}};
                      return run(self, args);
                  }}};
