// A seeded random walk of gestures through the application's windows: menu
// items chosen by their texts, the sheets' fields typed into and closed,
// right clicks on the plot and the list, keys on the focused widget. After
// each step the walk checks what must always hold: every document settles,
// the window answers, nothing asks a question that nobody answers, a saved
// file reads back as the document shows it, and undoing every step of a
// document brings back what it had when it opened.
//
// A seed gives the same walk every time (the gestures wait for the states
// the application reports, never for time). The ctest entry walks a few
// fixed seeds; scripts/monkey.sh walks many, with CORVELIAN_MONKEY_SEEDS
// ("1-500" or "3,17,40") and CORVELIAN_MONKEY_STEPS. A failure prints the
// seed and the steps that led to it.

#include "app/shell/ShellUiSupport.h"

#include "app/shell/DataView.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/SimulationListView.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "support/ContextMenuGesture.h"
#include "support/MenuItem.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

using namespace corvelian;

namespace {

// The seeds and the length of a walk: the environment's, or the few fixed
// ones the suite walks.
std::vector<unsigned> seedsToWalk() {
    const QString given = qEnvironmentVariable("CORVELIAN_MONKEY_SEEDS");
    if (given.isEmpty()) return {1, 2, 3, 4, 5, 6};
    std::vector<unsigned> seeds;
    for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        const unsigned first = range.front().toUInt();
        const unsigned last = range.size() > 1 ? range.back().toUInt() : first;
        for (unsigned seed = first; seed <= last; ++seed) seeds.push_back(seed);
    }
    return seeds;
}

int stepsToWalk() {
    bool ok = false;
    const int steps = qEnvironmentVariableIntValue("CORVELIAN_MONKEY_STEPS", &ok);
    return ok && steps > 0 ? steps : 40;
}

// What a document shows that a save must keep: the project's values and each
// simulation's title, settings and ions, in the list's order.
QString fingerprint(const Project& project) {
    const ProjectValues values = project.storedValues();
    QStringList parts;
    parts << values.projectName << values.projectDescription << QString::number(int(values.spectrometerType))
          << QString::number(values.accelerationRegion) << QString::number(values.driftRegion)
          << QString::number(values.mapBins) << QString::number(int(values.energyDistribution.kind()));
    for (float v : values.geometry.ionSensor.location) parts << QString::number(v);
    for (const auto& simulation : values.simulations) {
        const SimulationParameters p = simulation->parameters();
        parts << QStringLiteral("[") << p.title << QString::number(p.mass) << QString::number(p.energy)
              << QString::number(p.accelerationVoltage) << QString::number(p.reflectronVoltage)
              << QString::number(p.energyStep) << QString::number(p.azimuthStep) << QString::number(p.elevationStep)
              << QString::number(p.useTofRange) << QString::number(simulation->numberOfIons());
        for (float v : p.userTofRange) parts << QString::number(v);
    }
    return parts.join(QLatin1Char('|'));
}

class Walk {
public:
    Walk(unsigned seed, const testsupport::TempDir& dir) : random_(seed), dir_(dir) {
        shellui::writeAnalysisTwins(dir / "two.qnf", {QStringLiteral("a"), QStringLiteral("b")});
        shellui::writeRecording(dir / "recording.dat", 12);
        // A Quorset project of a description item (tag 105) only.
        testsupport::writeFile(dir / "project.dat", std::vector<std::uint8_t>{0x00, 0x69, 0x00, 0x03, 'm', 'k', 'y'});
        saved_.push_back(shellui::qpath(dir / "two.qnf"));
        s_.shell->start({saved_.front()});
    }

    // Runs `steps` gestures; the first broken invariant, or nothing.
    QString run(int steps) {
        if (QString broken = settle(); !broken.isEmpty()) return broken;
        for (int step = 0; step < steps; ++step) {
            remember();
            const QString done = gesture();
            log_ << done;
            // Each step as it is made: a crash leaves the walk that led to it.
            if (verbose_) std::fprintf(stderr, "  step %d: %s\n", step + 1, qPrintable(done));
            if (QString broken = settle(); !broken.isEmpty()) return broken;
            if (!failure_.isEmpty()) return failure_;
        }
        return {};
    }
    const QStringList& log() const { return log_; }
    // How often the walk compared a saved file read back, and a document undone to its start.
    int readBack() const { return readBack_; }
    int undoneToStart() const { return undoneToStart_; }

private:
    // A name in the temporary folder that no file had yet.
    QString freshPath(const char* stem, const char* suffix) {
        return shellui::qpath(dir_ / (stem + std::to_string(++names_) + suffix));
    }
    unsigned pick(std::size_t n) { return n == 0 ? 0 : unsigned(random_() % n); }

    DocumentWindow* window() const { return s_.shell->currentDocumentWindow(); }
    TabContainer* container() const {
        DocumentWindow* w = window();
        return w ? qobject_cast<TabContainer*>(w->window()) : nullptr;
    }
    QDialog* sheet() const {
        DocumentWindow* w = window();
        return w ? w->sheets().currentSheet() : nullptr;
    }
    QAction* item(const QString& menu, const QString& text) const {
        TabContainer* c = container();
        return c ? testsupport::menuItem(c->menuBar(), menu, text) : nullptr;
    }
    bool choose(const QString& menu, const QString& text) {
        QAction* action = item(menu, text);
        if (!action || !action->isEnabled()) return false;
        action->trigger();
        return true;
    }

    // Every document idle, every alert answered, and the event loop turning.
    // An impatient walk goes on while documents still work (all but every
    // tenth step), as a user who does not wait would; what it then meets
    // depends on timing, so it is for long runs only, never for the suite.
    QString settle() {
        if (impatient_ && ++sinceIdle_ % 10 != 0) {
            bool turned = false;
            QTimer::singleShot(0, [&turned] { turned = true; });
            if (!testsupport::waitUntil([&] { return turned; })) return QStringLiteral("the window does not answer");
            if (QApplication::activePopupWidget()) return QStringLiteral("a popup menu stayed open");
            if (!QApplication::activeWindow() && !s_.shell->containers().empty()) s_.shell->containers().back()->activateWindow();
            return {};
        }
        const bool idle = testsupport::waitUntil([&] {
            for (DocumentSession* session : s_.shell->documents().sessions())
                if (!session->dataModel().isIdle()) return false;
            return true;
        });
        if (!idle) return QStringLiteral("a document did not settle");
        bool turned = false;
        QTimer::singleShot(0, [&turned] { turned = true; });
        if (!testsupport::waitUntil([&] { return turned; })) return QStringLiteral("the window does not answer");
        if (s_.shell->appModel().alert())
            return QStringLiteral("an alert is left unanswered: ") + s_.shell->appModel().alert()->title;
        // "Verify" tells a simulation that does not match its recording in an
        // alert; any other alert says something failed.
        for (; alertsSeen_ < s_.dialogs.alerts.size(); ++alertsSeen_) {
            const AppAlert& alert = s_.dialogs.alerts[alertsSeen_];
            if (verified_ && alert.title == QLatin1String(alertTitles::simulationDidNotPassVerification)) continue;
            ++alertsSeen_;
            return QStringLiteral("an alert: ") + alert.title + QStringLiteral(" — ") + alert.message.value_or(QString());
        }
        verified_ = false;
        if (QApplication::activePopupWidget()) return QStringLiteral("a popup menu stayed open");
        // The desktop gives the focus to another window when the one that had it goes.
        if (!QApplication::activeWindow() && !s_.shell->containers().empty()) {
            TabContainer* next = s_.shell->containers().back();
            next->activateWindow();
            if (!testsupport::waitUntil([next] { return next->isActiveWindow(); }))
                return QStringLiteral("a window does not take the focus");
        }
        if (!s_.shell->documents().sessions().empty() && !window())
            return QStringLiteral("%1 documents open in %2 windows of %3 tabs, none of them current")
                .arg(s_.shell->documents().sessions().size())
                .arg(s_.shell->containers().size())
                .arg(s_.shell->documentWindows().size()) +
                   (QApplication::activeWindow() ? QStringLiteral("; the active window: ") + QApplication::activeWindow()->metaObject()->className() : QStringLiteral("; no active window"));
        follow();
        return {};
    }

    // What each document held before a step, and where its undo stack stood.
    struct Before {
        QString values;
        int index = 0;
        int count = 0;
    };
    Before stateOf(DocumentSession& session) const {
        DocumentWindow* w = s_.shell->windowOfSession(session);
        QUndoStack* stack = w ? w->undoStack() : nullptr;
        return {fingerprint(session.project()), stack ? stack->index() : 0, stack ? stack->count() : 0};
    }
    void remember() {
        before_.clear();
        for (DocumentSession* session : s_.shell->documents().sessions()) before_[session] = stateOf(*session);
    }
    // The state that undoing everything must give back: what a document held
    // when it opened, or after a change that is not undone (the project's
    // values): such a change with undoable steps before it leaves nothing to
    // compare with.
    void follow() {
        const auto& open = s_.shell->documents().sessions();
        const auto gone = [&](const DocumentSession* session) {
            return std::find(open.begin(), open.end(), session) == open.end();
        };
        std::erase_if(start_, [&](const auto& entry) { return gone(entry.first); });
        std::erase_if(mixed_, gone);
        for (DocumentSession* session : open) {
            const Before now = stateOf(*session);
            const auto was = before_.find(session);
            if (was == before_.end()) {
                start_[session] = now.values;  // opened by this step
                continue;
            }
            if (now.values == was->second.values || now.count != was->second.count || now.index != was->second.index)
                continue;
            if (now.index == 0)
                start_[session] = now.values;
            else
                start_.erase(session), mixed_.insert(session);
        }
    }

    QString gesture() {
        if (s_.shell->documents().sessions().empty()) {
            // Every document closed: the application starts again with a new one.
            s_.shell->start({});
            return QStringLiteral("start");
        }
        if (!window()) {
            testsupport::waitUntil([&] { return window() != nullptr || s_.shell->documents().sessions().empty(); });
            if (!window()) return QStringLiteral("no window");
        }
        if (QDialog* open = sheet()) return onSheet(open);
        using Gesture = QString (Walk::*)();
        // Each gesture with its weight: the documents that open empty (New,
        // Quorset) come seldom, so that most steps act on simulations.
        static const std::pair<Gesture, unsigned> gestures[] = {
            {&Walk::newDocument, 1},    {&Walk::openDocument, 3},   {&Walk::save, 2},
            {&Walk::saveAs, 2},         {&Walk::close, 2},          {&Walk::undo, 3},
            {&Walk::redo, 2},           {&Walk::undoAll, 2},        {&Walk::importFly2, 3},
            {&Walk::importQuorset, 1},  {&Walk::project, 2},        {&Walk::simulationEditor, 3},
            {&Walk::pickPlot, 3},       {&Walk::rightClickPlot, 3}, {&Walk::rightClickList, 4},
            {&Walk::key, 4},            {&Walk::nextTab, 2},        {&Walk::category, 2},
            {&Walk::clickRow, 3},       {&Walk::openRecent, 2},     {&Walk::theme, 1},
            {&Walk::moveTab, 1},        {&Walk::mergeWindows, 1},
        };
        unsigned total = 0;
        for (const auto& [g, weight] : gestures) total += weight;
        unsigned at = pick(total);
        for (const auto& [g, weight] : gestures) {
            if (at < weight) return (this->*g)();
            at -= weight;
        }
        return {};
    }

    QString newDocument() { return choose("File", "New") ? "File › New" : "File › New (off)"; }

    QString openDocument() {
        const QString path = saved_[pick(saved_.size())];
        s_.dialogs.openAnswers = {path};
        const bool chosen = choose("File", "Open...");
        s_.dialogs.openAnswers.clear();
        return QStringLiteral("File › Open... ") + QFileInfo(path).fileName() + (chosen ? "" : " (off)");
    }

    // A save into the temporary folder, then the file read back.
    QString saveTo(const QString& menu, bool fresh) {
        DocumentSession& session = window()->session();
        const QString path = freshPath("saved", ".qnf");
        const bool asks = fresh || session.isUntitled();
        if (asks) s_.dialogs.saveAnswers = {path};
        QSignalSpy done(&session, &DocumentSession::saved);
        if (!choose("File", menu)) return "File › " + menu + " (off)";
        s_.dialogs.saveAnswers.clear();
        const QString written = asks ? path : session.filePath();
        if (!testsupport::waitUntil([&] { return !done.isEmpty() || s_.dialogs.alerts.size() > alertsSeen_; }))
            failure_ = "the save of " + written + " never ended";
        else if (!done.isEmpty() && done.front().at(0).toBool()) {
            if (asks) saved_.push_back(path);
            check(written, session);
        }
        return "File › " + menu + " " + QFileInfo(written).fileName();
    }
    void check(const QString& path, DocumentSession& session) {
        try {
            auto reopened = CorvelianDocument::open(path, PreferenceManager::shared());
            for (const auto& simulation : reopened->project().simulations()) simulation->extractIons(false);
            const QString shown = fingerprint(session.project());
            const QString read = fingerprint(reopened->project());
            ++readBack_;
            if (shown != read) failure_ = "the saved file reads back otherwise:\n  shown " + shown + "\n  read  " + read;
        } catch (const std::exception& e) {
            failure_ = "the saved file does not reopen: " + QString::fromUtf8(e.what());
        }
    }
    QString save() { return saveTo("Save", false); }
    QString saveAs() { return saveTo("Save As...", true); }

    QString close() {
        static const SaveChangesAnswer answers[] = {SaveChangesAnswer::dontSave, SaveChangesAnswer::cancel,
                                                    SaveChangesAnswer::save};
        const SaveChangesAnswer answer = answers[pick(3)];
        s_.dialogs.saveChangesAnswers = {answer};
        s_.dialogs.saveAnswers = {freshPath("closed", ".qnf")};
        const bool chosen = choose("File", "Close");
        s_.dialogs.saveChangesAnswers.clear();
        s_.dialogs.saveAnswers.clear();
        return QStringLiteral("File › Close, ") +
               (answer == SaveChangesAnswer::save ? "Save" : answer == SaveChangesAnswer::cancel ? "Cancel" : "Don't Save") +
               (chosen ? "" : " (off)");
    }

    QString undo() { return choose("Edit", "Undo") ? "Edit › Undo" : "Edit › Undo (off)"; }
    QString redo() { return choose("Edit", "Redo") ? "Edit › Redo" : "Edit › Redo (off)"; }

    // Edit › Undo until there is nothing left to undo: the document is as it opened.
    QString undoAll() {
        DocumentSession& session = window()->session();
        QUndoStack* stack = window()->undoStack();
        int undone = 0;
        while (stack->canUndo() && undone < 500) {
            if (!choose("Edit", "Undo")) break;
            ++undone;
            if (!testsupport::waitUntil([&] { return session.dataModel().isIdle(); })) break;
        }
        if (!impatient_ && stack->index() == 0 && start_.count(&session) && !mixed_.count(&session)) {
            ++undoneToStart_;
            const QString now = fingerprint(session.project());
            if (now != start_[&session])
                failure_ = "undoing everything does not give the opened document:\n  opened " + start_[&session] +
                           "\n  now    " + now;
        }
        return QStringLiteral("Edit › Undo ×%1").arg(undone);
    }

    QString importFly2() {
        if (!choose("Import", "SimIon Fly2 Data")) return "Import › SimIon Fly2 Data (off)";
        auto* importSheet = qobject_cast<Fly2ImportSheet*>(sheet());
        if (!importSheet) return "Import › SimIon Fly2 Data: no sheet";
        s_.dialogs.openAnswers = {shellui::qpath(dir_ / "recording.dat")};
        QTest::mouseClick(importSheet->folderButton(), Qt::LeftButton);
        s_.dialogs.openAnswers.clear();
        return "Import › SimIon Fly2 Data, recording chosen";
    }

    QString importQuorset() {
        s_.dialogs.openAnswers = {shellui::qpath(dir_ / "project.dat")};
        const bool chosen = choose("Import", "Quorset Data...");
        s_.dialogs.openAnswers.clear();
        return chosen ? "Import › Quorset Data..." : "Import › Quorset Data... (off)";
    }

    QString project() { return choose("Product", "Project") ? "Product › Project" : "Product › Project (off)"; }
    QString simulationEditor() {
        return choose("Product", "Simulation Editor") ? "Product › Simulation Editor" : "Product › Simulation Editor (off)";
    }

    // On an open sheet: an entry typed into one of its fields (one it takes or
    // one it refuses), a key, or its own buttons.
    QString onSheet(QDialog* open) {
        QList<QLineEdit*> fields;
        for (QLineEdit* field : open->findChildren<QLineEdit*>())
            if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) fields << field;
        QList<QAbstractButton*> buttons;
        for (QAbstractButton* button : open->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->isEnabled() && !button->text().isEmpty()) buttons << button;
        switch (pick(5)) {
        case 0:
        case 1: {
            if (fields.isEmpty()) break;
            static const char* entries[] = {"1", "0", "-3", "2.5", "abc", "", "1e9", "Monkey", "300"};
            QLineEdit* field = fields[pick(fields.size())];
            const QString entry = QString::fromLatin1(entries[pick(std::size(entries))]);
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            if (entry.isEmpty()) QTest::keyClick(field, Qt::Key_Delete);
            else QTest::keyClicks(field, entry);
            return open->metaObject()->className() + QStringLiteral(": typed \"") + entry + "\" into " +
                   (field->objectName().isEmpty() ? QString::number(fields.indexOf(field)) : field->objectName());
        }
        case 2: {
            static const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Backtab};
            const Qt::Key k = keys[pick(std::size(keys))];
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : open;
            QTest::keyClick(target, k);
            return open->metaObject()->className() + QStringLiteral(": key ") + QKeySequence(k).toString();
        }
        default:
            break;
        }
        if (buttons.isEmpty()) {
            QTest::keyClick(open, Qt::Key_Escape);
            return open->metaObject()->className() + QStringLiteral(": Escape");
        }
        // The sheet's own "OK" or "Import" half of the time: most sheets end taken.
        QAbstractButton* button = buttons[pick(buttons.size())];
        if (pick(2) == 0)
            for (QAbstractButton* candidate : buttons)
                if (candidate->text() == QLatin1String("OK") || candidate->text() == QLatin1String("Import")) button = candidate;
        const QString text = button->text();
        const QString name = QString::fromLatin1(open->metaObject()->className());
        QPointer<Fly2ImportSheet> importSheet = qobject_cast<Fly2ImportSheet*>(open);
        // A button that asks for a file gets the recording.
        s_.dialogs.openAnswers = {shellui::qpath(dir_ / "recording.dat")};
        QTest::mouseClick(button, Qt::LeftButton);
        s_.dialogs.openAnswers.clear();
        // An import runs on: it has ended when its sheet is gone or says why not.
        if (importSheet)
            testsupport::waitUntil([&] { return !importSheet || sheet() != importSheet || !importSheet->model().isImporting(); });
        return name + QStringLiteral(": clicked \"") + text + "\"";
    }

    // The category picker or the plane picker moved with the keyboard.
    QString pickPlot() {
        DataView* data = window()->dataView();
        QComboBox* picker = pick(2) == 0 || !data->mapCombo()->isVisible() ? data->categoryCombo() : data->mapCombo();
        if (!picker->isVisible() || !picker->isEnabled()) return "picker (off)";
        picker->setFocus();
        const Qt::Key k = pick(2) == 0 ? Qt::Key_Down : Qt::Key_Up;
        QTest::keyClick(picker, k);
        return (picker == data->categoryCombo() ? QStringLiteral("category picker ") : QStringLiteral("plane picker ")) +
               (k == Qt::Key_Down ? "Down" : "Up");
    }

    QString category() {
        static const char* names[] = {"Mass Line", "Energy Distribution", "Ion Beam", "Temperature Dependence"};
        const QString name = QString::fromLatin1(names[pick(std::size(names))]);
        TabContainer* c = container();
        for (QAction* top : c->menuBar()->actions()) {
            if (!top->menu() || top->text().remove('&') != "View") continue;
            for (QAction* sub : top->menu()->actions())
                if (sub->menu())
                    for (QAction* row : sub->menu()->actions())
                        if (row->text().remove('&') == name && row->isEnabled()) {
                            row->trigger();
                            return "View › Categories › " + name;
                        }
        }
        return "View › Categories › " + name + " (off)";
    }

    // A right click, and one of the items of the menu it opens chosen (or the
    // menu closed); a save panel it asks writes into the temporary folder.
    QString rightClickOn(QWidget& view, QPoint at, const QString& where) {
        QString chosen = QStringLiteral("nothing");
        s_.dialogs.saveAnswers = {freshPath("plot", ".pdf")};
        testsupport::onPopup([&] { testsupport::rightClick(view, at); }, [&](QMenu& first) {
            QPointer<QMenu> menu = &first;
            while (menu) {
                QList<QAction*> items;
                for (QAction* action : menu->actions())
                    if (!action->isSeparator() && action->isEnabled() && action->isVisible()) items << action;
                const unsigned choice = pick(items.size() + 1);
                if (choice == unsigned(items.size())) {
                    QTest::keyClick(menu, Qt::Key_Escape);
                    chosen = QStringLiteral("Escape");
                    break;
                }
                QAction* action = items[int(choice)];
                chosen = action->text();
                QTest::mouseMove(menu, menu->actionGeometry(action).center());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                QMenu* sub = action->menu();
                if (!sub || !testsupport::waitUntil([sub] { return sub->isVisible(); })) break;
                menu = sub;
            }
            while (auto* left = qobject_cast<QMenu*>(QApplication::activePopupWidget())) left->close();
        });
        s_.dialogs.saveAnswers.clear();
        if (chosen == QLatin1String("Verify")) verified_ = true;
        return QStringLiteral("right click on ") + where + QStringLiteral(", chose ") + chosen;
    }

    QString rightClickPlot() {
        QWidget* plot = window()->dataView()->plotView();
        const QPoint at(int(pick(100)) * plot->width() / 100, int(pick(100)) * plot->height() / 100);
        return rightClickOn(*plot, at, QStringLiteral("the plot"));
    }

    QString rightClickList() {
        SimulationListView& list = *window()->simulationList();
        const int rows = list.model().rowCount();
        QPoint at = list.list()->viewport()->rect().bottomRight() - QPoint(2, 2);
        if (rows > 0 && pick(4) != 0) at = list.list()->visualRect(list.model().index(int(pick(rows)))).center();
        return rightClickOn(*list.list()->viewport(), at, QStringLiteral("the list"));
    }

    QString clickRow() {
        SimulationListView& list = *window()->simulationList();
        const int rows = list.model().rowCount();
        if (rows == 0) return "click on a row (off)";
        const int row = int(pick(rows));
        QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {}, list.list()->visualRect(list.model().index(row)).center());
        return QStringLiteral("click on row %1").arg(row);
    }

    // A key on the widget with the focus: the list's Delete removes a simulation.
    QString key() {
        static const Qt::Key keys[] = {Qt::Key_Tab, Qt::Key_Return, Qt::Key_Escape, Qt::Key_Delete, Qt::Key_Down, Qt::Key_Up};
        const Qt::Key k = keys[pick(std::size(keys))];
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != window()->window()) target = window()->simulationList()->list();
        target->setFocus();
        QTest::keyClick(target, k);
        return QStringLiteral("key ") + QKeySequence(k).toString() + " on " + target->metaObject()->className();
    }

    // File › Open Recent: one of its entries.
    QString openRecent() {
        QAction* recent = item("File", "Open Recent");
        if (!recent || !recent->menu()) return "File › Open Recent (off)";
        QList<QAction*> entries;
        for (QAction* entry : recent->menu()->actions())
            if (!entry->isSeparator() && entry->isEnabled() && entry->text() != QLatin1String("Clear Menu")) entries << entry;
        if (entries.isEmpty()) return "File › Open Recent (empty)";
        QAction* entry = entries[pick(entries.size())];
        const QString text = entry->text();
        entry->trigger();
        return "File › Open Recent › " + text;
    }

    QString theme() {
        QTest::mouseClick(window()->dataView()->themeSwitch(), Qt::LeftButton);
        return QStringLiteral("theme switch");
    }
    QString moveTab() {
        return choose("Window", "Move Tab to New Window") ? "Window › Move Tab to New Window"
                                                          : "Window › Move Tab to New Window (off)";
    }
    QString mergeWindows() {
        return choose("Window", "Merge All Windows") ? "Window › Merge All Windows" : "Window › Merge All Windows (off)";
    }

    QString nextTab() {
        return choose("Window", "Show Next Tab") ? "Window › Show Next Tab" : "Window › Show Next Tab (off)";
    }

    std::mt19937 random_;
    const testsupport::TempDir& dir_;
    shellui::Shell s_;
    std::vector<QString> saved_;  // documents on the disk, to open again
    std::map<const DocumentSession*, QString> start_;
    std::map<const DocumentSession*, Before> before_;
    std::set<const DocumentSession*> mixed_;
    std::size_t alertsSeen_ = 0;
    bool verified_ = false;  // a simulation verified since the last look at the alerts
    QString failure_;
    QStringList log_;
    int names_ = 0;
    int readBack_ = 0;
    int undoneToStart_ = 0;
    const bool verbose_ = qEnvironmentVariableIsSet("CORVELIAN_MONKEY_VERBOSE");
    const bool impatient_ = qEnvironmentVariableIsSet("CORVELIAN_MONKEY_IMPATIENT");
    int sinceIdle_ = 0;
};

}  // namespace

TEST(Monkey, SeededWalksKeepEveryInvariant) {
    const int steps = stepsToWalk();
    for (const unsigned seed : seedsToWalk()) {
        testsupport::TempDir dir;
        QString broken;
        QStringList log;
        int readBack = 0;
        int undoneToStart = 0;
        if (qEnvironmentVariableIsSet("CORVELIAN_MONKEY_VERBOSE")) std::fprintf(stderr, "seed %u\n", seed);
        {
            Walk walk(seed, dir);
            broken = walk.run(steps);
            log = walk.log();
            readBack = walk.readBack();
            undoneToStart = walk.undoneToStart();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(broken.isEmpty()) << "seed " << seed << ", after " << log.size() << " steps: "
                                      << broken.toStdString() << "\n  " << log.join("\n  ").toStdString();
        if (qEnvironmentVariableIsSet("CORVELIAN_MONKEY_VERBOSE"))
            std::fprintf(stderr, "seed %u: %s (%d saved files read back, %d documents undone to their start)\n", seed,
                         broken.isEmpty() ? "ok" : "FAILED", readBack, undoneToStart);
    }
}
