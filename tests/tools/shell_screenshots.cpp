// shell_screenshots OUT_DIR DOCUMENT.qnf
//
// Shows the application's windows on the display (run it under xvfb-run) and
// grabs the whole screen in each state, in a light and a dark palette: the
// question to recover unsaved changes after a crash, the untitled document,
// the document of DOCUMENT.qnf under each category, two documents as tabs,
// File › Open Recent, both pages of the settings window, the About panel,
// the question to save changes and the update dialogs. Preferences live in memory, so the user's
// own stay untouched. Prints the files written.

#include "Paneware/DarkPalette.h"
#include "app/common/PreferenceManager.h"
#include "app/common/PreferenceStore.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/NavigationModel.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/QtDialogService.h"
#include "app/shell/SettingsWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"
#include "app/shell/UpdateDialogs.h"
#include "app/updates/UpdateOfferModel.h"
#include "Paneware/TabBarView.h"
#include "Tessel/FileWriting.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <iostream>
#include <memory>

using namespace corvelian;

namespace {

// Holds the target folder and one failure flag for the whole run: a picture that can't be written
// doesn't stop the pictures after it, but it does decide the exit code.
class Camera {
public:
    explicit Camera(QString folder) : folder_(std::move(folder)) {}

    void shoot(const QString& name) {
        // The theme is already part of name: "untitled-light" becomes untitled-light.png in the
        // folder.
        const QString file = QDir(folder_).filePath(name + QStringLiteral(".png"));
        try {
            // Window 0 means the whole screen, so the picture holds whatever is painted at this
            // moment. Callers must let the event loop run first, or the new window is missing or
            // half drawn.
            tessel::writeImage(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), file);
        } catch (const std::exception& error) {
            std::cerr << "shell_screenshots: " << error.what() << "\n";
            // Never set back to false. The return below also keeps the path of an unwritten file
            // out of the printed list.
            failed_ = true;
            return;
        }
        std::cout << file.toStdString() << "\n";
    }
    // Shoots the modal dialog the next call opens, then dismisses it.
    void shootNextDialog(const QString& name) {
        // Must be called before the dialog opens: a modal dialog holds its caller in a nested
        // event loop, and only a timer already started can fire there. The dialog has to be up
        // within these 600 ms, and the camera must still exist when the timer fires.
        QTimer::singleShot(600, [this, name] {
            QWidget* dialog = QApplication::activeModalWidget();
            shoot(name);
            // Rejecting counts as cancelling, which shootTheme relies on to keep its document open
            // after the question to save. A modal widget that is no QDialog is closed instead.
            if (auto* d = qobject_cast<QDialog*>(dialog)) d->reject();
            else if (dialog) dialog->close();
        });
    }
    bool failed() const { return failed_; }

private:
    QString folder_;
    bool failed_ = false;
};

// A browser that opens nothing.
class NoBrowser final : public LinkOpener {
public:
    bool open(const QUrl&) override { return false; }
};

// The offer of a new version and the answer of a check that finds none.
void shootUpdateDialogs(Camera& camera, const QString& theme) {
    Release release;
    release.build = QStringLiteral("12");
    release.versionText = QStringLiteral("1.1");
    release.download = QUrl(QStringLiteral("https://downloads.example.org/corvelian_1.1_amd64.deb"));
    release.notesHtml = QStringLiteral(
        "<h3>Corvelian 1.1</h3><ul><li>Fly2 recordings import twice as fast.</li>"
        "<li>The ion-beam map can show the y and z planes.</li>"
        "<li>Settings \u203A Updates checks a release feed.</li></ul>"
        "<p>All changes are on <a href=\"https://corvelian.example.org/releases/1.1\">the release page</a>.</p>");
    // Stands in for the desktop's browser, so this run can't launch one over the screen being
    // grabbed.
    NoBrowser browser;
    UpdateOfferModel model(release, QStringLiteral("1.0"), browser);
    UpdateOfferDialog offer(model);
    // Shown with show(), not exec(), so control comes straight back and qWait can run the event
    // loop while the dialog paints.
    offer.show();
    QTest::qWait(500);
    camera.shoot(QStringLiteral("update-offer-") + theme);
    offer.close();

    // The box gets no parent, so this pointer is its only owner here.
    std::unique_ptr<QMessageBox> upToDate(makeUpdateNoticeBox(
        {UpdateNotice::Kind::upToDate, QStringLiteral("You're up to date!"),
         QStringLiteral("Corvelian 1.0 is the newest version available.")},
        nullptr));
    upToDate->show();
    QTest::qWait(400);
    camera.shoot(QStringLiteral("update-up-to-date-") + theme);
    upToDate->close();
}

// File › Open Recent of the container, opened as a user opens it.
void shootOpenRecent(Camera& camera, TabContainer& container, const QString& theme) {
    QMenuBar* bar = container.menuBar();
    // Relies on File being the first menu of the bar; its title isn't checked.
    QAction* file = bar->actions().front();
    QMenu* menu = file->menu();
    QAction* recent = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == QStringLiteral("Open Recent")) recent = action;
    // Without an entry of exactly that text the picture is skipped, and no menu has been opened
    // yet.
    if (!recent) return;
    // popup() returns at once, where exec() would wait for a choice. The point is the lower left
    // corner of the File title, in screen coordinates.
    menu->popup(bar->mapToGlobal(bar->actionGeometry(file).bottomLeft()));
    QTest::qWait(300);
    // Highlights the entry as hovering would; the submenu is then opened by hand at the entry's
    // right edge.
    menu->setActiveAction(recent);
    recent->menu()->popup(menu->mapToGlobal(menu->actionGeometry(recent).topRight()));
    QTest::qWait(400);
    camera.shoot(QStringLiteral("open-recent-") + theme);
    recent->menu()->hide();
    menu->hide();
}

// Takes one theme's pictures in a fixed order, each state building on the one before. The theme
// only goes into the file names: the caller must have set the matching palette already.
void shootTheme(Camera& camera, const QString& theme, const QString& document) {
    {
        // The block destroys the question before the shell starts, so it can't cover the later
        // pictures.
        std::unique_ptr<QMessageBox> question(makeRecoveryBox(QStringLiteral("Reflectron v3"), nullptr));
        question->show();
        QTest::qWait(500);
        camera.shoot(QStringLiteral("recovery-question-") + theme);
    }
    // Made anew on each call, so the dark run starts from the same preferences as the light one.
    PreferenceManager preferences(std::make_shared<MemoryPreferenceStore>());
    const QString folder = QFileInfo(document).absolutePath();
    preferences.setRecentDocuments({folder + QStringLiteral("/Reflectron v3.qnf"),
                                    folder + QStringLiteral("/Calibration November.qnf")});
    QtDialogService dialogs;
    // Declared after preferences and dialogs, so an early return destroys the shell before them.
    auto shell = std::make_unique<ShellApplication>(preferences, dialogs);
    shell->start({});
    QTest::qWait(700);
    camera.shoot(QStringLiteral("untitled-") + theme);
    // Product › "Simulation Editor" without a simulation: the status line says why.
    for (QAction* menu : shell->containers().front()->menuBar()->actions()) {
        // Menu titles may carry a mnemonic mark: "&Product" is compared as "Product".
        if (!menu->menu() || menu->text().remove(QLatin1Char('&')) != QStringLiteral("Product")) continue;
        for (QAction* item : menu->menu()->actions())
            if (item->text() == QStringLiteral("Simulation Editor")) item->trigger();
        QTest::qWait(300);
        camera.shoot(QStringLiteral("why-not-") + theme);
        // Otherwise the message could still stand in the status bar of the next pictures.
        shell->containers().front()->statusBar()->clearMessage();
    }

    DocumentSession* session = shell->documents().open(document);
    if (!session) return;
    QTest::qWait(700);
    camera.shoot(QStringLiteral("two-tabs-") + theme);
    shootOpenRecent(camera, *shell->containers().front(), theme);
    // The names only label the files and needn't match the enumerators: Category::energy gives
    // category-temperature-dependence-light.png.
    const struct { Category category; const char* name; } categories[] = {
        {Category::massLine, "mass-line"},
        {Category::energyDistribution, "energy-distribution"},
        {Category::ionBeam, "ion-beam"},
        {Category::energy, "temperature-dependence"},
    };
    for (const auto& [category, name] : categories) {
        session->navigationModel().setSelectedCategory(category);
        QTest::qWait(400);
        camera.shoot(QStringLiteral("category-%1-%2").arg(QLatin1String(name), theme));
    }

    shell->showSettings();
    QTest::qWait(500);
    camera.shoot(QStringLiteral("settings-general-") + theme);
    shell->settingsWindow()->tabs()->setSelection(1);
    QTest::qWait(400);
    camera.shoot(QStringLiteral("settings-resources-") + theme);
    // Closed so that it doesn't cover the About panel's picture.
    shell->settingsWindow()->close();

    DocumentWindow* window = shell->windowOfSession(*session);
    camera.shootNextDialog(QStringLiteral("about-") + theme);
    shell->showAbout(window);

    // The unsaved change is what makes the close below ask its question.
    session->markModified();
    QTest::qWait(200);
    camera.shootNextDialog(QStringLiteral("prompt-") + theme);
    shell->documents().close(*session);  // the question is cancelled: the document stays
    // Takes the application's windows off the screen before the update dialogs are shot. session
    // and window come from the shell and must not be used after this.
    shell.reset();
    QTest::qWait(100);
    shootUpdateDialogs(camera, theme);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Checked after QApplication is built, which removes the options Qt knows, such as -platform,
    // from argc.
    if (argc != 3) {
        std::cerr << "usage: shell_screenshots OUT_DIR DOCUMENT.qnf\n";
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(out)) {
        std::cerr << "shell_screenshots: cannot make " << argv[1] << "\n";
        return 1;
    }
    // Must come before the palettes, since the light one is read from the style in force.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    initShellResources();
    Camera camera(out);
    QApplication::setPalette(QApplication::style()->standardPalette());
    shootTheme(camera, QStringLiteral("light"), QString::fromLocal8Bit(argv[2]));
    QApplication::setPalette(paneware::darkPalette());
    shootTheme(camera, QStringLiteral("dark"), QString::fromLocal8Bit(argv[2]));
    return camera.failed() ? 1 : 0;
}
