// widget-gallery: renders each UI component in a light and a dark palette to
// PNG files, for a person to look at, and lists them in gallery.txt.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyleFactory>
#include <QTimeZone>
#include <QVBoxLayout>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "Command.h"
#include "Paneware/Colors.h"
#include "Paneware/MacEditorTextView.h"
#include "Paneware/MovingHighlight.h"
#include "Paneware/NumberField.h"
#include "Paneware/DarkPalette.h"
#include "Paneware/PrimaryButton.h"
#include "Paneware/SearchTextField.h"
#include "Paneware/SingleParameter.h"
#include "Paneware/Symbols.h"
#include "Paneware/TabBarView.h"
#include "Paneware/UndoProvider.h"
#include "Tessel/FileWriting.h"

namespace {

using namespace paneware;

constexpr const char* kUsage = "OUT_DIR";

// The body comes before the test, so pending events are handled at least once even for 0
// milliseconds. processEvents returns early when nothing is pending, and the loop then calls it
// again until the time is up. A slow handler can make the wait longer than asked.
void runEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    } while (clock.elapsed() < milliseconds);
}

// A plain window background holding one component.
struct Page {
    // Must stay declared before layout, whose initialiser uses window.get(). The window owns the
    // layout and the widgets parented to it, so destroying the Page frees the whole exhibit.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout* layout = new QVBoxLayout(window.get());
    explicit Page(QSize size) {
        window->setAutoFillBackground(true);
        window->resize(size);
        layout->setContentsMargins(12, 12, 12, 12);
    }
};

// One picture. build fills the page while it is still hidden; afterShow runs once the window is
// shown and its first events are handled, and may be empty. The two share no variables, so
// afterShow finds widgets again through findChild.
struct Exhibit {
    const char* name;
    QSize size;
    std::function<void(Page&)> build;
    std::function<void(Page&)> afterShow;  // optional: bring the component into the state to show
};

// The placeholder colour is copied from the palette in force at this moment, so a caption has to
// be built after the theme's palette is set.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, p.color(QPalette::PlaceholderText));
    label->setPalette(p);
    return label;
}

// The page is returned without a parent; the caller must place it in a widget tree.
QWidget* pagePlaceholder(const QString& text) {
    auto* page = new QWidget;
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page);
    auto* label = new QLabel(text, page);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

// Makes new page widgets at each call. The two tab bar exhibits need their own, since a QWidget
// can have just one parent.
QList<TabBarView::Tab> projectTabs() {
    return {{QStringLiteral("General"), QStringLiteral("gearshape"), pagePlaceholder(QStringLiteral("General page"))},
            {QStringLiteral("Instrument"), QStringLiteral("wrench.and.screwdriver"), pagePlaceholder(QStringLiteral("Instrument page"))},
            {QStringLiteral("Plasma Properties"), QStringLiteral("bolt"), pagePlaceholder(QStringLiteral("Plasma page"))},
            {QStringLiteral("Simulation"), QStringLiteral("pc"), pagePlaceholder(QStringLiteral("Simulation page"))}};
}

// Calling this creates no widgets: they come into being when run calls build, under the palette of
// the current theme.
std::vector<Exhibit> exhibits() {
    return {
        {"primary-buttons", {360, 110},
         [](Page& p) {
             auto* row = new QHBoxLayout;
             row->setSpacing(20);
             // A copy of the confirm style with disabled set, so this button differs from OK by
             // that flag and its label.
             PrimaryButtonStyle gray = PrimaryButtonStyle::confirm();
             gray.disabled = true;
             row->addWidget(new PrimaryButton(QStringLiteral("OK"), PrimaryButtonStyle::confirm(), p.window.get()));
             row->addWidget(new PrimaryButton(QStringLiteral("Cancel"), PrimaryButtonStyle::cancel(), p.window.get()));
             row->addWidget(new PrimaryButton(QStringLiteral("Import"), gray, p.window.get()));
             auto* pressed = new PrimaryButton(QStringLiteral("Pressed"), PrimaryButtonStyle::confirm(), p.window.get());
             // The name is the handle by which afterShow finds this button among the four in the
             // row.
             pressed->setObjectName(QStringLiteral("pressed"));
             row->addWidget(pressed);
             p.layout->addWidget(caption(QStringLiteral("OK, Cancel, gray Import, OK held down"), p.window.get()));
             p.layout->addLayout(row);
             p.layout->addWidget(new PrimaryButton(QStringLiteral("A label much longer than the button"),
                                                   PrimaryButtonStyle::confirm(), p.window.get()));
         },
         [](Page& p) {
             auto* pressed = p.window->findChild<PrimaryButton*>(QStringLiteral("pressed"));
             const QPointF centre = QRectF(pressed->rect()).center();
             // A press with no release after it leaves the button held down for the picture. The
             // event carries the centre in both local and global coordinates. sendEvent delivers
             // it at once and does not take ownership, so it can live on the stack.
             QMouseEvent press(QEvent::MouseButtonPress, centre, pressed->mapToGlobal(centre), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(pressed, &press);
             // Waits out the button's animation plus 150 ms, so the grab shows the end state and
             // not a frame in between.
             runEventsFor(PrimaryButton::kAnimationMilliseconds + 150);
         }},
        {"undo-rows", {380, 200},
         [](Page& p) {
             auto* form = new QFormLayout;
             auto* check = new QCheckBox(p.window.get());
             check->setChecked(true);
             auto* combo = new QComboBox(p.window.get());
             combo->addItems({QStringLiteral("Print"), QStringLiteral("Screen")});
             // A fixed date in UTC keeps the picture independent of the day and the time zone of
             // the run.
             auto* date = new QDateTimeEdit(QDateTime(QDate(2024, 3, 14), QTime(9, 30), QTimeZone::utc()), p.window.get());
             date->setCalendarPopup(true);
             auto* volts = new NumberField(NumberFormatter(QStringLiteral("#V")), p.window.get());
             volts->setValue(2500);
             auto* drift = new NumberField(NumberFormatter(QStringLiteral("# mm"), 1, 1), p.window.get());
             drift->setValue(1250.25);
             auto* time = new NumberField(NumberFormatter(QStringLiteral("#.# µs"), 1, 3), p.window.get());
             time->setValue(5);
             form->addRow(QStringLiteral("Check for Updates"), check);
             form->addRow(QStringLiteral("Theme"), combo);
             form->addRow(QStringLiteral("Created"), date);
             form->addRow(QStringLiteral("Acceleration Voltage"), volts);
             form->addRow(QStringLiteral("Drift Length"), drift);
             form->addRow(QStringLiteral("Time of Flight"), time);
             p.layout->addLayout(form);
         },
         {}},
        {"tab-bar-top", {520, 260},
         [](Page& p) {
             // Without margins the tab bar reaches the edges of the window.
             p.layout->setContentsMargins(0, 0, 0, 0);
             p.layout->addWidget(new TabBarView(0, TabBarView::TabBarPosition::top, projectTabs(), 75, p.window.get()));
         },
         {}},
        {"tab-bar-bottom", {520, 260},
         [](Page& p) {
             p.layout->setContentsMargins(0, 0, 0, 0);
             p.layout->addWidget(new TabBarView(2, TabBarView::TabBarPosition::bottom, projectTabs(), 75, p.window.get()));
         },
         {}},
        {"text-editor", {360, 180},
         [](Page& p) {
             // Static because the editor is bound to this variable and is shown after the builder
             // has returned; a local string would be gone by then. The light and dark exhibits
             // share it.
             static QString text = QStringLiteral(
                 "A text editor over the caller's string. Long lines wrap at the width of the view, and a vertical "
                 "scroll bar appears once the text is taller than the view.\n\nSecond paragraph: ions are launched "
                 "from the source, accelerated, reflected and counted at the detector.\nThird line.\nFourth line.");
             p.layout->addWidget(new MacEditorTextView(bindVariable(text), true, std::nullopt, {}, {}, {}, p.window.get()));
         },
         {}},
        {"search-field", {300, 130},
         [](Page& p) {
             p.layout->setSpacing(10);
             auto* empty = new SearchTextField(p.window.get());
             auto* filled = new SearchTextField(p.window.get());
             filled->setQuery(QStringLiteral("Position 4"));
             auto* focused = new SearchTextField(p.window.get());
             focused->setObjectName(QStringLiteral("focused"));
             for (auto* f : {empty, filled, focused}) {
                 f->setFixedHeight(24);
                 p.layout->addWidget(f);
             }
         },
         [](Page& p) {
             // Keyboard focus goes to a widget in the active window, so the window is activated
             // first and given 50 ms to become so. The second wait lets the focused look be
             // painted.
             p.window->activateWindow();
             runEventsFor(50);
             p.window->findChild<SearchTextField*>(QStringLiteral("focused"))->setFocus();
             runEventsFor(50);
         }},
        {"single-parameter", {340, 100},
         [](Page& p) {
             p.layout->setContentsMargins(0, 0, 0, 0);
             // The window is passed as the model's parent, so the model lives as long as the view
             // that uses it.
             auto* model = new SingleParameterPanelViewModel(SingleParameterPanelViewModel::Parameter::doubleParameter(0.5),
                                                             QStringLiteral("Energy Step:"), QStringLiteral("eV"),
                                                             std::nullopt, std::nullopt, p.window.get());
             p.layout->addWidget(new SingleParameterPanelView(model, {}, p.window.get()));
         },
         {}},
        {"moving-highlight", {360, 140},
         [](Page& p) {
             auto* content = new QLabel(QStringLiteral("Mass Line\n(busy: the highlight sweeps over the view)"), p.window.get());
             content->setAlignment(Qt::AlignCenter);
             content->setAutoFillBackground(true);
             content->setBackgroundRole(QPalette::Base);
             content->setObjectName(QStringLiteral("content"));
             p.layout->addWidget(content);
             new MovingHighlight(content);
         },
         [](Page& p) {
             auto* highlight = p.window->findChild<MovingHighlight*>();
             highlight->setActive(true);
             // The highlight keeps moving, so this waits in short steps until its phase lies
             // between 0.35 and 0.65, near the middle of the sweep. After 3000 ms the picture is
             // taken at whatever phase it has reached.
             QElapsedTimer clock;
             clock.start();
             while (!(highlight->phase() > 0.35 && highlight->phase() < 0.65) && clock.elapsed() < 3000) runEventsFor(5);
         }},
        {"symbols", {420, 300},
         [](Page& p) {
             auto* grid = new QGridLayout;
             grid->setHorizontalSpacing(16);
             const QStringList names = symbolNames();
             for (int i = 0; i < names.size(); ++i) {
                 auto* icon = new QLabel(p.window.get());
                 // The pixmap is drawn in the window's label colour at build time, so the icons
                 // follow the theme only because the exhibit is rebuilt for each palette.
                 icon->setPixmap(symbolPixmap(names[i], 24, colors::label(*p.window)));
                 // Two symbols share a row, each taking an icon column and a name column: i = 5
                 // goes to row 2, with the icon in column 2 and the name in column 3.
                 grid->addWidget(icon, i / 2, (i % 2) * 2);
                 grid->addWidget(new QLabel(names[i], p.window.get()), i / 2, (i % 2) * 2 + 1);
             }
             grid->setColumnStretch(1, 1);
             grid->setColumnStretch(3, 1);
             p.layout->addLayout(grid);
             // Replaces the exhibit's stated height by one that grows with the symbol count. The +
             // 1 rounds up: 9 names need 5 rows and give 40 + 34 * 5 = 210.
             p.window->resize(420, 40 + 34 * ((static_cast<int>(names.size()) + 1) / 2));
         },
         {}},
    };
}

int run(const tool::Command& self, const std::vector<std::string>& args) {
    if (args.size() != 1) return tool::usageError(self, "expected OUT_DIR");
    const QString out = QString::fromStdString(args[0]);
    // Without a display, draw offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr) {
        // Has to happen before QApplication is constructed, because Qt chooses its platform plugin
        // there.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // QApplication keeps a reference to argc and uses argv for its whole life, so these are locals
    // declared before app. The tool's own arguments are not passed on to Qt.
    int argc = 1;
    char name[] = "corvelian-tool";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (!QDir().mkpath(out)) {
        std::cerr << "corvelian-tool widget-gallery: cannot make " << args[0] << "\n";
        return 1;
    }
    // The light palette comes from the Fusion style itself, so it does not depend on the desktop's
    // colours.
    const QPalette light = QApplication::style()->standardPalette();
    QString manifest;
    for (const auto& [theme, palette] : {std::pair{"light", light}, std::pair{"dark", paneware::darkPalette()}}) {
        // Must precede the builders, since captions and symbols read their colours while being
        // built.
        QApplication::setPalette(palette);
        for (const Exhibit& exhibit : exhibits()) {
            Page page(exhibit.size);
            exhibit.build(page);
            page.window->show();
            // Lets the show, layout and first paint events run before afterShow or the grab relies
            // on them.
            runEventsFor(30);
            if (exhibit.afterShow) exhibit.afterShow(page);
            const QImage image = page.window->grab().toImage();
            const QString file = QStringLiteral("%1-%2.png").arg(QLatin1String(exhibit.name), QLatin1String(theme));
            tessel::writeImage(image, QDir(out).filePath(file));
            // The size is that of the image in pixels: under a display scale of 2, a page 360 wide
            // is listed as 720. At scale 1, a line reads like "undo-rows-dark.png 380 200".
            manifest += QStringLiteral("%1 %2 %3\n").arg(file).arg(image.width()).arg(image.height());
        }
    }
    // Written after both themes, so the list names pictures whose writeImage calls have returned.
    tessel::writeFile(QDir(out).filePath(QStringLiteral("gallery.txt")), manifest.toUtf8());
    std::cout << out.toStdString() << "\n";
    return 0;
}

}  // namespace

// Registered during static initialisation, when no QApplication exists yet; run creates it when
// the command is called. The inner self serves usageError, which reads the name and usage, so its
// summary and callback stay empty.
static tool::Registration galleryReg{
    tool::Command{"widget-gallery", kUsage, "renders the UI components in light and dark palettes to PNG files",
                  [](const std::vector<std::string>& args) {
                      static const tool::Command self{"widget-gallery", kUsage, "", {}};
                      return run(self, args);
                  }}};
