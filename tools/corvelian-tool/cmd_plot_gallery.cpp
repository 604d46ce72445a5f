// plot-gallery: draws one figure per builder of the shared plot layer, in the
// black and the white theme, as PNGs, a one-page PDF of each (white, as an
// export) and a contact sheet of them all, for a reviewer to look at.

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDir>

#include "Command.h"
#include "QtApplication.h"
#include "Tessel/FileWriting.h"
#include "plot-gallery/PlotGallery.h"

namespace {

// Turns each gallery figure into image files and ends with one sheet that shows them side by side.
// Arguments are checked before the Qt application and the directory are made. Each figure is built
// afresh for each theme, and its image is both written at once and kept in a list, from which the
// contact sheet is drawn after the loop.
constexpr const char* kUsage = "OUT_DIR [--size WxH]";

bool parseSize(const std::string& text, QSize& size) {
    const auto x = text.find('x');
    if (x == std::string::npos) return false;
    try {
        std::size_t used = 0;
        const int width = std::stoi(text.substr(0, x), &used);
        if (used != x) return false;
        const int height = std::stoi(text.substr(x + 1), &used);
        // Both numbers must use up their whole part: "640x480" passes, while in "640x480px" stoi
        // reads 3 characters of 5 and the text is refused. The caller's size changes only on
        // success.
        if (used != text.size() - x - 1) return false;
        if (width < 100 || height < 100 || width > 8000 || height > 8000) return false;
        size = QSize(width, height);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    std::string out;
    QSize size(640, 480);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--size") {
            // The index moves on to the value only if there is one, since the first test cuts the
            // second short.
            if (i + 1 >= args.size() || !parseSize(args[++i], size))
                return tool::usageError(self, "--size takes WxH, each from 100 to 8000");
        } else if (args[i].starts_with('-')) {
            return tool::usageError(self, "unknown option " + args[i]);
        } else if (out.empty()) {
            out = args[i];
        } else {
            return tool::usageError(self, "unexpected argument " + args[i]);
        }
    }
    if (out.empty()) return tool::usageError(self, "expected OUT_DIR");

    // Made before anything is drawn and declared before the images, so it outlives them.
    const std::unique_ptr<QApplication> app = tool::makeDrawingApplication<QApplication>();
    const QDir dir(QString::fromStdString(out));
    // mkpath also makes missing parents and succeeds when the directory is already there.
    if (!QDir().mkpath(dir.path())) {
        std::cerr << "plot-gallery: cannot make " << out << "\n";
        return 1;
    }

    std::vector<std::pair<QString, QImage>> sheet;
    for (const corvelian::GalleryFigure& figure : corvelian::plotGalleryFigures()) {
        const QString name = QString::fromStdString(figure.name);
        for (const auto& [theme, suffix] :
             {std::pair{corvelian::PlotTheme::black, "black"}, std::pair{corvelian::PlotTheme::white, "white"}}) {
            const corvelian::BuiltFigure built = corvelian::buildFigure(figure, theme, size);
            const QImage image = built.image();
            const QString file = dir.filePath(name + "-" + suffix + ".png");
            tessel::writeImage(image, file);
            // QImage shares its pixels, so keeping the image here does not copy them.
            sheet.emplace_back(name + " (" + suffix + ")", image);
            if (theme == corvelian::PlotTheme::white) {
                built.writePDF(dir.filePath(name + ".pdf"));
            }
        }
        std::cout << figure.name << ": " << figure.summary << "\n";
    }
    const QImage contact = corvelian::contactSheet(sheet, QSize(320, 240), 4);
    tessel::writeImage(contact, dir.filePath("contact-sheet.png"));
    // No event loop runs in this command, so objects handed to deleteLater are deleted here, while
    // the application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}

}  // namespace

static tool::Registration plotGalleryReg{tool::Command{
    "plot-gallery", kUsage, "draws a gallery of the plot builders' figures (PNG per theme, PDF, contact sheet)",
    [](const std::vector<std::string>& args) {
        static const tool::Command self{"plot-gallery", kUsage, "", {}};
        return run(self, args);
    }}};
