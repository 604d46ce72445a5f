/*
 * Runs the tool's widget-gallery command as a separate process and checks the pictures it leaves
 * on disk. The output folder is emptied first, then the tool fills it, and gallery.txt tells which
 * pictures to open and what size each must have. The names gathered on the way are finally
 * compared with the expected pairs of component and theme.
 */
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTextStream>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The environment variable wins over the compiled-in folder, so the test can be pointed at another
// build of the tool.
std::string toolPath() {
    if (const char* tool = std::getenv("CORVELIAN_TOOL")) return tool;
    return std::string(CORVELIAN_BIN_DIR) + "/corvelian-tool";
}

}  // namespace

// The gallery stays in build/screenshots/paneware/ for a person to look at.
TEST(WidgetGallery, RendersEveryComponentInBothPalettes) {
    const QString out = QDir::cleanPath(QStringLiteral(CORVELIAN_BIN_DIR "/../screenshots/paneware"));
    // Pictures left by an earlier run could otherwise pass for ones the tool no longer writes.
    QDir(out).removeRecursively();
    const std::string command = "'" + toolPath() + "' widget-gallery '" + out.toStdString() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    QFile manifest(out + QStringLiteral("/gallery.txt"));
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    QSet<QString> files;
    QTextStream lines(&manifest);
    while (!lines.atEnd()) {
        const QStringList fields = lines.readLine().split(QLatin1Char(' '));
        // A line holds file name, width and height, so a name cannot contain a space.
        ASSERT_EQ(fields.size(), 3);
        const QString& file = fields[0];
        files << file;
        const QImage image(out + QLatin1Char('/') + file);
        ASSERT_FALSE(image.isNull()) << file.toStdString();
        EXPECT_EQ(image.size(), QSize(fields[1].toInt(), fields[2].toInt())) << file.toStdString();
        EXPECT_GE(image.width(), 100);
        EXPECT_GE(image.height(), 50);
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; ++y) {
            for (int x = 0; x < image.width() && !varied; ++x) varied = image.pixel(x, y) != first;
        }
        EXPECT_TRUE(varied) << file.toStdString() << " is one flat colour";
    }
    for (const char* component : {"primary-buttons", "undo-rows", "tab-bar-top", "tab-bar-bottom", "text-editor",
                                  "search-field", "single-parameter", "moving-highlight", "symbols"}) {
        for (const char* theme : {"light", "dark"}) {
            EXPECT_TRUE(files.contains(QStringLiteral("%1-%2.png").arg(QLatin1String(component), QLatin1String(theme))))
                << component << " " << theme;
        }
    }
}
