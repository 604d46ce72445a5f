/*
 * Compares a drawn image with a stored PNG and turns the outcome into a test result.
 * matchesReference() either rewrites the reference or loads it and passes both images to
 * compareImages(), whose count of differing pixels it holds against the allowed share. Image files
 * are written to the output folder only when the check fails.
 */
#include "support/RenderCheck.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace testsupport {

// Images of different size return at once, with `sameSize` false, zero counts and a null `diff`.
ImageDifference compareImages(const QImage& actual, const QImage& expected, int perChannel) {
    ImageDifference result;
    if (actual.size() != expected.size()) return result;
    result.sameSize = true;
    // Both images get the same 32-bit layout, which reading their lines as QRgb below depends on.
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    result.diff = QImage(a.size(), QImage::Format_ARGB32);
    result.total = static_cast<std::size_t>(a.width()) * a.height();
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(e.constScanLine(y));
        auto* pd = reinterpret_cast<QRgb*>(result.diff.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The largest difference of the four channels decides, not their sum: with a tolerance
            // of 24, a pixel off by 24 in every channel passes and one off by 25 in a single
            // channel counts.
            const int delta =
                std::max({std::abs(qRed(pa[x]) - qRed(pe[x])), std::abs(qGreen(pa[x]) - qGreen(pe[x])),
                          std::abs(qBlue(pa[x]) - qBlue(pe[x])), std::abs(qAlpha(pa[x]) - qAlpha(pe[x]))});
            if (delta > perChannel) {
                ++result.differing;
                pd[x] = qRgb(255, 0, 0);
            } else {
                // Squeezes the expected brightness into 128 to 191, so the red pixels stand out.
                const int grey = 128 + qGray(pe[x]) / 4;
                pd[x] = qRgb(grey, grey, grey);
            }
        }
    }
    return result;
}

std::string testOutputDir() {
    const std::string dir = CORVELIAN_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    return dir;
}

::testing::AssertionResult matchesReference(const QImage& actual, const std::string& reference,
                                            ImageTolerance tolerance) {
    const QString expectedPath = QString::fromStdString((fixturesDir() / reference).string());
    const char* update = std::getenv("CORVELIAN_UPDATE_REFERENCES");
    // Only the exact value "1" rewrites; with any other value the comparison runs. A rewrite
    // passes without comparing anything.
    if (update != nullptr && std::string_view(update) == "1") {
        QDir().mkpath(QFileInfo(expectedPath).path());
        if (!actual.save(expectedPath)) return ::testing::AssertionFailure() << "cannot write " << reference;
        return ::testing::AssertionSuccess() << "rewrote " << reference;
    }

    const std::filesystem::path stem = std::filesystem::path(testOutputDir()) / reference;
    std::filesystem::create_directories(stem.parent_path());
    // For "plots/themes-black.png" the base ends in "plots/themes-black", giving
    // "themes-black.actual.png" and "themes-black.diff.png" in that subfolder.
    const QString base = QString::fromStdString((stem.parent_path() / stem.stem()).string());
    const QString actualPath = base + ".actual.png";
    const QString diffPath = base + ".diff.png";

    const QImage expected(expectedPath);
    // Null when the file is missing or cannot be read as an image; the drawn image is kept so that
    // it can be looked at.
    if (expected.isNull()) {
        actual.save(actualPath);
        return ::testing::AssertionFailure()
               << "no reference " << reference << " (drawn image: " << actualPath.toStdString()
               << "; CORVELIAN_UPDATE_REFERENCES=1 writes it)";
    }
    const ImageDifference difference = compareImages(actual, expected, tolerance.perChannel);
    if (!difference.sameSize) {
        actual.save(actualPath);
        return ::testing::AssertionFailure()
               << reference << ": drawn " << actual.width() << "x" << actual.height() << ", reference "
               << expected.width() << "x" << expected.height() << " (drawn image: " << actualPath.toStdString() << ")";
    }
    // The total is not zero here, since the reference loaded and the sizes match. For 100 by 100
    // pixels and a fraction of 0.005, 50 differing pixels pass and 51 fail.
    const double share = double(difference.differing) / double(difference.total);
    if (share > tolerance.differingFraction) {
        actual.save(actualPath);
        difference.diff.save(diffPath);
        return ::testing::AssertionFailure() << reference << ": " << difference.differing << " of " << difference.total
                                             << " pixels differ by more than " << tolerance.perChannel << " (allowed "
                                             << tolerance.differingFraction * 100 << " %); see "
                                             << actualPath.toStdString() << " and " << diffPath.toStdString();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport
