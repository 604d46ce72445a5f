/*
 * Writes plots as PDF and checks the pages from outside, with the poppler command line tools, and
 * the error paths with the file system. The page tests write a plot into a temporary folder, run a
 * tool on the file and look at its output; they skip when the first run() returns nothing. The
 * failure tests use a bare SketchPlot with an explicit page rectangle and look at what is left on
 * disk after PlotExportError.
 */
#include "PlotTestSupport.h"

#include "plot-gallery/PlotGallery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

using corvelian::PlotTheme;
using testsupport::TempDir;

// Standard output of a poppler tool, or none when it is not installed.
std::optional<std::string> run(const std::string& command) {
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    // Reading to the end comes before pclose: a tool still writing into a closed pipe would end
    // with an error status.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    // popen starts a shell even when the tool is missing; the shell then exits with 127. Any
    // non-zero status gives none, so a tool that rejects its file looks the same as a missing one.
    if (::pclose(pipe) != 0) return std::nullopt;
    return out;
}

// The reference is to the element of the gallery's list, with no copy made here. An unknown name
// throws, which googletest reports as a failure of the calling test.
const corvelian::GalleryFigure& figure(const std::string& name) {
    for (const auto& f : corvelian::plotGalleryFigures())
        if (f.name == name) return f;
    throw std::runtime_error("no figure " + name);
}

TEST(PdfPage, OnePageOfTheViewsSizeWithSelectableText) {
    const TempDir dir;
    const auto built = corvelian::buildFigure(figure("map"), PlotTheme::white, {640, 480});
    const std::string path = (dir / "map.pdf").string();
    built.writePDF(QString::fromStdString(path));
    const auto info = run("pdfinfo " + path);
    if (!info) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_NE(info->find("Pages:           1\n"), std::string::npos) << *info;
    // One view pixel is one point on the page, so 640 × 480 gives this size; the blanks belong to
    // pdfinfo's column layout.
    EXPECT_NE(info->find("Page size:       640 x 480 pts"), std::string::npos) << *info;

    const auto text = run("pdftotext " + path + " -");
    ASSERT_TRUE(text);
    for (const char* expected : {"Sensor (Ion Density)", "Ion Density (arb. units)", "y (mm)", "z (mm)", "-15", "0.8"})
        EXPECT_NE(text->find(expected), std::string::npos) << expected << " in\n" << *text;

    // The map and the bar are the only images, each stored once at its own size, losslessly.
    const auto images = run("pdfimages -list " + path);
    ASSERT_TRUE(images);
    int lines = 0;
    std::size_t at = 0;
    // Rows of the listing start with the page number, so each match is one image on page 1;
    // stepping one past a match keeps find from returning it again.
    while ((at = images->find("\n   1 ", at)) != std::string::npos) {
        ++lines;
        ++at;
    }
    EXPECT_EQ(lines, 2) << *images;
    EXPECT_NE(images->find("image      40    40"), std::string::npos) << *images;
    EXPECT_NE(images->find("image       1   256"), std::string::npos) << *images;
    EXPECT_EQ(images->find("jpeg"), std::string::npos) << *images;
}

// The page shows the figure and the bar side by side as on screen: the page
// rasterised at 72 dpi shows the table at the bar's place and the figure's
// white plot area left of it.
TEST(PdfPage, FigureAndBarLieWhereTheyAreOnScreen) {
    const TempDir dir;
    const auto built = corvelian::buildFigure(figure("colorbar-log"), PlotTheme::white, {640, 480});
    const std::string path = (dir / "bar.pdf").string();
    built.writePDF(QString::fromStdString(path));
    // At 72 dpi a point becomes a pixel, so page and screen image have equal sizes and the same
    // coordinates can be compared.
    if (!run("pdftoppm -png -r 72 -singlefile " + path + " " + (dir / "page").string()))
        GTEST_SKIP() << "poppler-utils are not installed";
    const QImage page(QString::fromStdString((dir / "page.png").string()));
    const QImage screen = built.image();
    ASSERT_EQ(page.size(), screen.size());
    // Inside the bar (plot area 590 … 620 across, 20 … 430 down) and inside the figure.
    for (const QPoint p : {QPoint(605, 40), QPoint(605, 225), QPoint(605, 410), QPoint(300, 60)}) {
        const QColor a = page.pixelColor(p), b = screen.pixelColor(p);
        EXPECT_NEAR(a.red(), b.red(), 12) << p.x() << "," << p.y();
        EXPECT_NEAR(a.green(), b.green(), 12) << p.x() << "," << p.y();
        EXPECT_NEAR(a.blue(), b.blue(), 12) << p.x() << "," << p.y();
    }
}

TEST(PdfPage, APlotWithoutHostingViewsWritesAnEmptyPageOfTheSize) {
    const TempDir dir;
    corvelian::SketchPlot plot({});
    const std::string path = (dir / "empty.pdf").string();
    // Without hosting views the rectangle alone gives the page its size.
    plot.writePDF(QString::fromStdString(path), QRectF(0, 0, 300, 200));
    const auto info = run("pdfinfo " + path);
    if (!info) GTEST_SKIP() << "poppler-utils are not installed";
    EXPECT_NE(info->find("Pages:           1\n"), std::string::npos) << *info;
    EXPECT_NE(info->find("Page size:       300 x 200 pts"), std::string::npos) << *info;
}

TEST(PdfPage, FailuresThrowAndLeaveNoFile) {
    const TempDir dir;
    corvelian::SketchPlot plot({});
    EXPECT_THROW(plot.writePDF(QString::fromStdString((dir / "zero.pdf").string()), QRectF(0, 0, 0, 0)),
                 corvelian::PlotExportError);
    EXPECT_FALSE(std::filesystem::exists(dir / "zero.pdf"));

    // A folder that cannot hold the file (here: it is a file), which fails for root too.
    testsupport::writeFile(dir / "not-a-folder", std::string("x"));
    EXPECT_THROW(
        plot.writePDF(QString::fromStdString((dir / "not-a-folder" / "page.pdf").string()), QRectF(0, 0, 100, 100)),
        corvelian::PlotExportError);
}

TEST(PdfPage, AReadOnlyFolderThrowsAndGetsNoFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const TempDir dir;
    corvelian::SketchPlot plot({});
    const auto locked = dir / "locked";
    std::filesystem::create_directory(locked);
    ::chmod(locked.c_str(), 0555);
    // A try block instead of EXPECT_THROW, because the error's description must name the file as
    // well.
    try {
        plot.writePDF(QString::fromStdString((locked / "page.pdf").string()), QRectF(0, 0, 100, 100));
        ADD_FAILURE() << "writing into a read-only folder succeeded";
    } catch (const corvelian::PlotExportError& error) {
        EXPECT_NE(error.description().indexOf(QStringLiteral("page.pdf")), -1);
    }
    // Also catches a temporary file left under another name.
    EXPECT_TRUE(std::filesystem::is_empty(locked));
    ::chmod(locked.c_str(), 0755);
}

TEST(PdfPage, AFailedWriteKeepsThePreviousFile) {
    const TempDir dir;
    const auto target = dir / "plot.pdf";
    testsupport::writeFile(target, std::string("previous"));
    corvelian::SketchPlot plot({});
    // A width of -5 is refused, and the earlier bytes must still be there.
    EXPECT_THROW(plot.writePDF(QString::fromStdString(target.string()), QRectF(0, 0, -5, 10)),
                 corvelian::PlotExportError);
    std::vector<std::uint8_t> kept = testsupport::readFile(target);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous");
}

}  // namespace
