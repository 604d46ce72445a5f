// A seeded random walk of gestures through the application's windows: menu
// items chosen by their texts (Quit, Settings, About and Check for Updates
// among them), the sheets' fields typed into, copied and pasted, their pickers
// turned and the sheets closed, right clicks, double clicks and the wheel on
// the plot and the list, tabs dragged along the tab bar, the settings window's
// pickers and boxes, keys on the focused widget, a document's file rewritten
// or deleted behind the application's back, and the program started a second
// time to hand a file over to the walk's run. After each step the
// walk checks what must always hold: every document settles, the window
// answers, nothing asks a question that nobody answers, a saved file reads
// back as the document shows it, undoing every step of a document brings back
// what it had when it opened, a file changed on disk is overwritten only
// after the question whether to save over it was answered so, and Quit keeps
// in each file what its document showed when the answer was to save it.
//
// A seed gives the same walk every time (the gestures wait for the states
// the application reports, never for time). The ctest entry walks a few
// fixed seeds; scripts/monkey.sh walks many, with CORVELIAN_MONKEY_SEEDS
// ("1-500" or "3,17,40") and CORVELIAN_MONKEY_STEPS. A failure prints the
// seed and the steps that led to it.

#include "app/shell/ShellUiSupport.h"

#include "Paneware/TabBarView.h"
#include "app/common/SingleInstance.h"
#include "app/common/Updater.h"
#include "app/shell/DataView.h"
#include "app/shell/SettingsWindow.h"
#include "app/viewmodels/Fly2ImportModel.h"
#include "app/viewmodels/SimulationListModel.h"
#include "app/views/editing/DocumentSheets.h"
#include "app/views/editing/Fly2ImportSheet.h"
#include "app/views/editing/ProjectDialog.h"
#include "app/views/editing/SimulationDialog.h"
#include "app/views/editing/SimulationListView.h"
#include "support/ContextMenuGesture.h"
#include "support/MenuItem.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUndoStack>
#include <QWheelEvent>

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
    // 24 and 29 drag tabs, save over a file changed on disk and quit saving.
    if (given.isEmpty()) return {1, 2, 3, 4, 5, 6, 24, 29};
    std::vector<unsigned> seeds;
    for (const QString& part : given.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList range = part.split(QLatin1Char('-'));
        const unsigned first = range.front().toUInt();
        const unsigned last = range.size() > 1 ? range.back().toUInt() : first;
        for (unsigned seed = first; seed <= last; ++seed)
            seeds.push_back(seed);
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
    for (float v : values.geometry.ionSensor.location)
        parts << QString::number(v);
    for (const auto& simulation : values.simulations) {
        const SimulationParameters p = simulation->parameters();
        parts << QStringLiteral("[") << p.title << QString::number(p.mass) << QString::number(p.energy)
              << QString::number(p.accelerationVoltage) << QString::number(p.reflectronVoltage)
              << QString::number(p.energyStep) << QString::number(p.azimuthStep) << QString::number(p.elevationStep)
              << QString::number(p.useTofRange) << QString::number(simulation->numberOfIons());
        for (float v : p.userTofRange)
            parts << QString::number(v);
    }
    return parts.join(QLatin1Char('|'));
}

// A file's bytes, or none when there is no file.
std::optional<QByteArray> bytesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

// The wheel turned a notch over `at` of the widget: the event goes to the
// widget under the pointer there, as the window system would send it.
void turnWheel(QWidget& widget, QPoint at, int delta) {
    QWidget* top = widget.window();
    const QPoint inTop = widget.mapTo(top, at);
    QWidget* under = top->childAt(inTop);
    if (!under) under = top;
    const QPoint local = under->mapFrom(top, inTop);
    QWheelEvent event(local, under->mapToGlobal(local), {}, {0, delta}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(under, &event);
}

QPoint somewhereIn(const QWidget& widget, unsigned x, unsigned y) {
    return {int(x) * widget.width() / 100, int(y) * widget.height() / 100};
}

class Walk {
public:
    Walk(unsigned seed, const testsupport::TempDir& dir) : random_(seed), dir_(dir) {
        shellui::writeAnalysisTwins(dir / "two.qnf", {QStringLiteral("a"), QStringLiteral("b")});
        shellui::writeRecording(dir / "recording.dat", 12);
        // A Quorset project of a description item (tag 105) only.
        testsupport::writeFile(dir / "project.dat", std::vector<std::uint8_t>{0x00, 0x69, 0x00, 0x03, 'm', 'k', 'y'});
        // What a file changed behind the application's back holds: another document.
        shellui::writeAnalysisTwins(dir / "other.qnf", {QStringLiteral("c")});
        otherBytes_ = bytesOf(shellui::qpath(dir / "other.qnf")).value_or(QByteArray());
        saved_.push_back(shellui::qpath(dir / "two.qnf"));
        // This run answers a second start of the program whose settings live under config/.
        instance_ = std::make_unique<SingleInstance>(
            SingleInstance::serverNameFor(shellui::qpath(dir / "config" / "corvelian.org" / "Corvelian.conf")));
        if (instance_->start({}) == SingleInstance::Role::primary)
            QObject::connect(instance_.get(), &SingleInstance::openRequested, s_.shell.get(),
                             &ShellApplication::openHandedOver);
        else
            instance_.reset();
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
            if (!QApplication::activeWindow() && !s_.shell->containers().empty())
                s_.shell->containers().back()->activateWindow();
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
            // A file the walk deleted cannot be opened again (Open, Open Recent, the reopen at a start).
            static const char* missing[] = {"could not be opened.", "could not be found.", "could not be reopened."};
            if (std::any_of(deleted_.begin(), deleted_.end(),
                            [&](const QString& name) {
                                return std::any_of(std::begin(missing), std::end(missing), [&](const char* end) {
                                    return alert.title == QStringLiteral("The document \u201C%1\u201D ").arg(name) +
                                                              QLatin1String(end);
                                });
                            }) ||
                (!deleted_.empty() && alert.title.endsWith(QLatin1String(" documents could not be reopened."))))
                continue;
            ++alertsSeen_;
            return QStringLiteral("an alert: ") + alert.title + QStringLiteral(" — ") +
                   alert.message.value_or(QString());
        }
        verified_ = false;
        if (QApplication::activePopupWidget()) return QStringLiteral("a popup menu stayed open");
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            return QStringLiteral("a message box stayed open: ") + box->text();
        // A file changed on disk is written over only once the question whether to save over it was
        // answered so; a deleted one may be written again.
        for (auto entry = disk_.begin(); entry != disk_.end();) {
            // A document opened on the file since reads it as it is now: it is its own again.
            const auto& open = s_.shell->documents().sessions();
            const auto reader = std::find_if(open.begin(), open.end(), [&](const DocumentSession* session) {
                return session->filePath() == entry->first;
            });
            if (reader != open.end() && *reader != entry->second.holder) {
                entry = disk_.erase(entry);
                continue;
            }
            if (bytesOf(entry->first) == entry->second.bytes) {
                ++entry;
                continue;
            }
            const QString name = QFileInfo(entry->first).fileName();
            if (entry->second.bytes && !overwriteGranted_.count(entry->first))
                return QStringLiteral("%1, changed on disk, was written over without asking").arg(name);
            entry = disk_.erase(entry);
        }
        overwriteGranted_.clear();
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
                   (QApplication::activeWindow() ? QStringLiteral("; the active window: ") +
                                                       QApplication::activeWindow()->metaObject()->className()
                                                 : QStringLiteral("; no active window"));
        // The current tab of the active window shows the current document.
        if (auto* active = qobject_cast<TabContainer*>(QApplication::activeWindow());
            active && active->currentDocumentWindow()) {
            const DocumentSession* shown = &active->currentDocumentWindow()->session();
            if (shown != s_.shell->documents().currentSession())
                return QStringLiteral("the active window shows %1, but the current document is %2")
                    .arg(shown->displayName(), s_.shell->documents().currentSession()
                                                   ? s_.shell->documents().currentSession()->displayName()
                                                   : QStringLiteral("none"));
        }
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
        for (DocumentSession* session : s_.shell->documents().sessions())
            before_[session] = stateOf(*session);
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
        if (SettingsWindow* settings = s_.shell->settingsWindow(); settings && settings->isVisible())
            return onSettings(*settings);
        using Gesture = QString (Walk::*)();
        // Each gesture with its weight: the documents that open empty (New,
        // Quorset) come seldom, so that most steps act on simulations.
        static const std::pair<Gesture, unsigned> gestures[] = {
            {&Walk::newDocument, 1},   {&Walk::openDocument, 3},   {&Walk::save, 2},
            {&Walk::saveAs, 2},        {&Walk::close, 2},          {&Walk::undo, 3},
            {&Walk::redo, 2},          {&Walk::undoAll, 2},        {&Walk::importFly2, 3},
            {&Walk::importQuorset, 1}, {&Walk::project, 2},        {&Walk::simulationEditor, 3},
            {&Walk::pickPlot, 3},      {&Walk::rightClickPlot, 3}, {&Walk::rightClickList, 4},
            {&Walk::key, 4},           {&Walk::nextTab, 2},        {&Walk::category, 2},
            {&Walk::clickRow, 3},      {&Walk::openRecent, 2},     {&Walk::theme, 1},
            {&Walk::moveTab, 1},       {&Walk::mergeWindows, 1},   {&Walk::quit, 1},
            {&Walk::settings, 1},      {&Walk::about, 1},          {&Walk::updates, 1},
            {&Walk::wheel, 3},         {&Walk::doubleClick, 3},    {&Walk::dragTab, 2},
            {&Walk::changeOnDisk, 2},  {&Walk::handOver, 1},
        };
        unsigned total = 0;
        for (const auto& [g, weight] : gestures)
            total += weight;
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
        const std::size_t questions = s_.dialogs.changedFileQuestions.size();
        if (!choose("File", menu)) return "File › " + menu + " (off)";
        s_.dialogs.saveAnswers.clear();
        const QString written = asks ? path : session.filePath();
        // "Cancel" to the question whether to save over a file changed on disk: no save.
        const bool declined = s_.dialogs.changedFileQuestions.size() > questions && !granted(written);
        if (declined) return "File › " + menu + " " + QFileInfo(written).fileName() + ", not over the changed file";
        if (!testsupport::waitUntil([&] { return !done.isEmpty() || s_.dialogs.alerts.size() > alertsSeen_; }))
            failure_ = "the save of " + written + " never ended";
        else if (!done.isEmpty() && done.front().at(0).toBool()) {
            if (asks) saved_.push_back(path);
            check(written, session);
        }
        return "File › " + menu + " " + QFileInfo(written).fileName();
    }
    void check(const QString& path, DocumentSession& session) { check(path, fingerprint(session.project())); }
    void check(const QString& path, const QString& shown) {
        try {
            auto reopened = CorvelianDocument::open(path, PreferenceManager::shared());
            for (const auto& simulation : reopened->project().simulations())
                simulation->extractIons(false);
            const QString read = fingerprint(reopened->project());
            ++readBack_;
            if (shown != read)
                failure_ = "the saved file " + QFileInfo(path).fileName() + " reads back otherwise:\n  shown " + shown +
                           "\n  read  " + read;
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
               (answer == SaveChangesAnswer::save     ? "Save"
                : answer == SaveChangesAnswer::cancel ? "Cancel"
                                                      : "Don't Save") +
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
        return choose("Product", "Simulation Editor") ? "Product › Simulation Editor"
                                                      : "Product › Simulation Editor (off)";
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
        switch (pick(8)) {
            case 0:
            case 1: {
                if (fields.isEmpty()) break;
                static const char* entries[] = {"1", "0", "-3", "2.5", "abc", "", "1e9", "Monkey", "300"};
                QLineEdit* field = fields[pick(fields.size())];
                const QString entry = QString::fromLatin1(entries[pick(std::size(entries))]);
                QTest::mouseClick(field, Qt::LeftButton);
                QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
                if (entry.isEmpty())
                    QTest::keyClick(field, Qt::Key_Delete);
                else
                    QTest::keyClicks(field, entry);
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
            case 3: {
                QList<QComboBox*> pickers;
                for (QComboBox* picker : open->findChildren<QComboBox*>())
                    if (picker->isVisible() && picker->isEnabled()) pickers << picker;
                if (pickers.isEmpty()) break;
                return open->metaObject()->className() + QStringLiteral(": ") +
                       turnPicker(*pickers[pick(pickers.size())]);
            }
            case 4: {
                // One field's text copied (Ctrl+A, Ctrl+C) and pasted over another's (Ctrl+A, Ctrl+V).
                if (fields.isEmpty()) break;
                QLineEdit* from = fields[pick(fields.size())];
                QLineEdit* to = fields[pick(fields.size())];
                QTest::mouseClick(from, Qt::LeftButton);
                QTest::keyClick(from, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(from, Qt::Key_C, Qt::ControlModifier);
                const QString copied = from->text();
                if (!copied.isEmpty() && QGuiApplication::clipboard()->text() != copied)
                    failure_ = "Ctrl+C in a field does not copy its text \"" + copied + "\"";
                QTest::mouseClick(to, Qt::LeftButton);
                QTest::keyClick(to, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(to, Qt::Key_V, Qt::ControlModifier);
                return open->metaObject()->className() + QStringLiteral(": copied \"%1\" from %2 into %3")
                                                             .arg(copied)
                                                             .arg(fields.indexOf(from))
                                                             .arg(fields.indexOf(to));
            }
            case 5: {
                const auto bars = open->findChildren<paneware::TabBarView*>();
                if (bars.isEmpty()) break;
                paneware::TabBarView& tabs = *bars[pick(bars.size())];
                const int index = int(pick(tabs.tabNumber()));
                QWidget* tab = tabs.tabItem(index);
                if (!tab || !tab->isVisible()) break;
                QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
                return open->metaObject()->className() + QStringLiteral(": tab \"") + tabs.tabText().value(index) +
                       "\"";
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
                if (candidate->text() == QLatin1String("OK") || candidate->text() == QLatin1String("Import"))
                    button = candidate;
        const QString text = button->text();
        const QString name = QString::fromLatin1(open->metaObject()->className());
        QPointer<Fly2ImportSheet> importSheet = qobject_cast<Fly2ImportSheet*>(open);
        // A button that asks for a file gets the recording.
        s_.dialogs.openAnswers = {shellui::qpath(dir_ / "recording.dat")};
        QTest::mouseClick(button, Qt::LeftButton);
        s_.dialogs.openAnswers.clear();
        // An import runs on: it has ended when its sheet is gone or says why not.
        if (importSheet)
            testsupport::waitUntil(
                [&] { return !importSheet || sheet() != importSheet || !importSheet->model().isImporting(); });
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
        return (picker == data->categoryCombo() ? QStringLiteral("category picker ")
                                                : QStringLiteral("plane picker ")) +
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
        testsupport::onPopup(
            [&] { testsupport::rightClick(view, at); },
            [&](QMenu& first) {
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
                    // What the item acts on may take the menu and its items away: its submenu is known before.
                    QPointer<QMenu> sub = action->menu();
                    QTest::mouseMove(menu, menu->actionGeometry(action).center());
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                    if (!sub || !testsupport::waitUntil([&sub] { return !sub || sub->isVisible(); }) || !sub) break;
                    menu = sub;
                }
                while (auto* left = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
                    left->close();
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
        QTest::mouseClick(list.list()->viewport(), Qt::LeftButton, {},
                          list.list()->visualRect(list.model().index(row)).center());
        return QStringLiteral("click on row %1").arg(row);
    }

    // A key on the widget with the focus: the list's Delete removes a simulation.
    QString key() {
        static const Qt::Key keys[] = {Qt::Key_Tab,    Qt::Key_Return, Qt::Key_Escape,
                                       Qt::Key_Delete, Qt::Key_Down,   Qt::Key_Up};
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
            if (!entry->isSeparator() && entry->isEnabled() && entry->text() != QLatin1String("Clear Menu"))
                entries << entry;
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
        return choose("Window", "Merge All Windows") ? "Window › Merge All Windows"
                                                     : "Window › Merge All Windows (off)";
    }

    QString nextTab() {
        return choose("Window", "Show Next Tab") ? "Window › Show Next Tab" : "Window › Show Next Tab (off)";
    }

    // Whether the walk answered "Save Anyway" to the question about the file
    // (the answer taken from the queue): the file may then be written over.
    bool granted(const QString& path) {
        const bool yes = grantAnswered_ && s_.dialogs.changedFileAnswers.empty();
        if (yes) overwriteGranted_.insert(path);
        grantAnswered_ = false;
        s_.dialogs.changedFileAnswers.clear();
        return yes;
    }

    // The file of the current document rewritten with another document or
    // deleted; then the document saved or closed at once, or left to the
    // steps that follow (their Save asks first, their Close keeps it).
    QString changeOnDisk() {
        DocumentSession& session = window()->session();
        if (session.isUntitled()) return "a file changed on disk (off: untitled)";
        const QString path = session.filePath();
        const QString name = QFileInfo(path).fileName();
        QString what;
        if (pick(3) == 0) {
            QFile::remove(path);
            disk_[path] = {std::nullopt, &session};
            deleted_.insert(name);
            what = name + " deleted on disk";
        } else {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(otherBytes_) != otherBytes_.size()) {
                failure_ = "cannot rewrite " + name;
                return "rewrite " + name;
            }
            file.close();
            disk_[path] = {otherBytes_, &session};
            what = name + " rewritten on disk";
        }
        const bool anyway = pick(2) == 0;
        const QString answer = anyway ? ", Save Anyway" : ", Cancel";
        switch (pick(3)) {
            case 0:
                return what;
            case 1:
                s_.dialogs.changedFileAnswers = {anyway ? ChangedFileAnswer::saveAnyway : ChangedFileAnswer::cancel};
                grantAnswered_ = anyway;
                what += ", then " + saveTo("Save", false) + answer;
                granted(path);
                return what;
            default: {
                const bool modified = session.isModified();
                const std::size_t questions = s_.dialogs.changedFileQuestions.size();
                QPointer<DocumentSession> open(&session);
                s_.dialogs.changedFileAnswers = {anyway ? ChangedFileAnswer::saveAnyway : ChangedFileAnswer::cancel};
                grantAnswered_ = anyway;
                s_.dialogs.saveChangesAnswers = {SaveChangesAnswer::save};
                const QString shown = fingerprint(session.project());
                choose("File", "Close");
                s_.dialogs.saveChangesAnswers.clear();
                const bool asked = s_.dialogs.changedFileQuestions.size() > questions;
                const bool writes = granted(path);
                // A modified document whose changed file is not saved over stays open.
                if (modified && asked && !writes && !open) failure_ = "Close lost " + name + ": not saved, yet closed";
                if (modified && writes && !impatient_) check(path, shown);
                return what + ", then File › Close, Save" + (asked ? answer : QString());
            }
        }
    }

    // File › Quit, every question about unsaved changes answered alike; the
    // files of the documents it saved, and of those it closed unmodified,
    // hold what the documents showed.
    QString quit() {
        static const SaveChangesAnswer answers[] = {SaveChangesAnswer::dontSave, SaveChangesAnswer::cancel,
                                                    SaveChangesAnswer::save};
        const SaveChangesAnswer answer = answers[pick(3)];
        std::vector<std::pair<QString, QString>> kept;
        for (DocumentSession* session : s_.shell->documents().sessions()) {
            s_.dialogs.saveChangesAnswers.push_back(answer);
            s_.dialogs.saveAnswers.push_back(freshPath("quit", ".qnf"));
            if (!session->isUntitled() && !disk_.count(session->filePath()) &&
                (!session->isModified() || answer == SaveChangesAnswer::save))
                kept.emplace_back(session->filePath(), fingerprint(session->project()));
        }
        const QStringList paths = [&] {
            QStringList all;
            for (const auto& path : s_.dialogs.saveAnswers)
                all << *path;
            return all;
        }();
        const bool chosen = choose("File", "Quit");
        s_.dialogs.saveChangesAnswers.clear();
        s_.dialogs.saveAnswers.clear();
        const bool ended = s_.shell->documents().sessions().empty();
        // An impatient walk quits while simulations still unpack: what they showed then is not all they hold.
        if (ended && !impatient_)
            for (const auto& [path, shown] : kept)
                check(path, shown);
        for (const QString& path : paths)
            if (QFileInfo::exists(path)) saved_.push_back(path);
        return QStringLiteral("File › Quit, ") +
               (answer == SaveChangesAnswer::save     ? "Save"
                : answer == SaveChangesAnswer::cancel ? "Cancel"
                                                      : "Don't Save") +
               (ended ? "" : ", documents kept") + (chosen ? "" : " (off)");
    }

    QString about() {
        const std::size_t before = s_.dialogs.abouts.size();
        if (!choose("Help", "About Corvelian")) return "Help › About Corvelian (off)";
        if (s_.dialogs.abouts.size() != before + 1) failure_ = "Help › About Corvelian shows no About panel";
        return "Help › About Corvelian";
    }

    // A check for updates, from the menu or the settings window: it answers
    // with a notice or an offer (which the walk leaves without an answer).
    QString checkForUpdates(const std::function<void()>& ask, const QString& where) {
        if (!testsupport::waitUntil([&] { return s_.shell->updates().sharedUpdater() != nullptr; })) {
            failure_ = "the updater never started";
            return where;
        }
        auto& dialogs = s_.dialogs;
        const std::size_t notices = dialogs.updateNotices.size();
        const int offers = dialogs.updateOffers;
        ask();
        if (!testsupport::waitUntil(
                [&] { return dialogs.updateNotices.size() > notices || dialogs.updateOffers > offers; })) {
            failure_ = where + " gives no answer";
            return where;
        }
        if (*dialogs.updateChecksOpen != 0) failure_ = where + " leaves \"Checking for updates\u2026\" open";
        return where + ": " +
               (dialogs.updateNotices.size() > notices ? dialogs.updateNotices.back().headline
                                                       : QStringLiteral("an offer"));
    }
    QString updates() {
        QAction* action = item("Help", "Check for Updates");
        if (!action || !action->isEnabled()) return "Help › Check for Updates (off)";
        return checkForUpdates([action] { action->trigger(); }, "Help › Check for Updates");
    }

    QString settings() { return choose("Edit", "Settings...") ? "Edit › Settings..." : "Edit › Settings... (off)"; }

    // In the settings window: a picker turned with a key or the wheel, a box
    // ticked, a tab chosen, the check for updates asked, or the window closed.
    QString onSettings(SettingsWindow& settings) {
        // The user turns to the settings window first (the desktop may have given the focus elsewhere).
        if (!settings.isActiveWindow()) {
            settings.activateWindow();
            if (!testsupport::waitUntil([&] { return settings.isActiveWindow(); })) {
                failure_ = "the settings window does not take the focus";
                return "Settings: activated";
            }
        }
        QList<QComboBox*> pickers;
        for (QComboBox* picker : settings.findChildren<QComboBox*>())
            if (picker->isVisible() && picker->isEnabled()) pickers << picker;
        QList<QCheckBox*> boxes;
        for (QCheckBox* box : settings.findChildren<QCheckBox*>())
            if (box->isVisible() && box->isEnabled()) boxes << box;
        switch (pick(7)) {
            case 0:
            case 1:
                if (!pickers.isEmpty())
                    return QStringLiteral("Settings: ") + turnPicker(*pickers[pick(pickers.size())]);
                break;
            case 2:
                if (!boxes.isEmpty()) {
                    QCheckBox* box = boxes[pick(boxes.size())];
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
                    return QStringLiteral("Settings: clicked \"") + box->text() + "\"";
                }
                break;
            case 3: {
                paneware::TabBarView& tabs = *settings.tabs();
                const int index = int(pick(tabs.tabNumber()));
                if (QWidget* tab = tabs.tabItem(index)) {
                    QTest::mouseClick(tab, Qt::LeftButton, {}, tab->rect().center());
                    return QStringLiteral("Settings: tab \"") + tabs.tabText().value(index) + "\"";
                }
                break;
            }
            case 4:
                if (QPushButton* button = settings.checkForUpdatesButton(); button->isVisible() && button->isEnabled())
                    return checkForUpdates([button] { QTest::mouseClick(button, Qt::LeftButton); },
                                           "Settings: Check for Updates");
                break;
            default:
                break;
        }
        QTest::keyClick(&settings, Qt::Key_Escape);
        if (settings.isVisible())
            failure_ =
                QStringLiteral("Escape leaves the settings window open (active: %1, focus: %2)")
                    .arg(
                        QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none",
                        QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        return QStringLiteral("Settings: Escape");
    }

    // A picker turned a step with a key (Down, Up) or the wheel.
    QString turnPicker(QComboBox& picker) {
        const QString name = picker.objectName().isEmpty() ? picker.currentText() : picker.objectName();
        switch (pick(3)) {
            case 0:
                picker.setFocus();
                QTest::keyClick(&picker, Qt::Key_Down);
                return "picker " + name + " Down";
            case 1:
                picker.setFocus();
                QTest::keyClick(&picker, Qt::Key_Up);
                return "picker " + name + " Up";
            default: {
                const int delta = pick(2) == 0 ? 120 : -120;
                turnWheel(picker, picker.rect().center(), delta);
                return "wheel on picker " + name + (delta > 0 ? " up" : " down");
            }
        }
    }

    // The wheel over the plot, the list, a picker or the tab bar.
    QString wheel() {
        DataView* data = window()->dataView();
        QTabBar* bar = container()->tabs()->tabBar();
        std::vector<std::pair<QWidget*, QString>> targets = {
            {data->plotView(), "the plot"},
            {window()->simulationList()->list()->viewport(), "the list"},
            {data->categoryCombo(), "the category picker"},
            {data->mapCombo(), "the plane picker"},
            {bar, "the tab bar"}};
        std::erase_if(targets,
                      [](const auto& target) { return !target.first->isVisible() || !target.first->isEnabled(); });
        if (targets.empty()) return "wheel (off)";
        const auto& [target, name] = targets[pick(targets.size())];
        const int delta = pick(2) == 0 ? 120 : -120;
        turnWheel(*target, somewhereIn(*target, pick(100), pick(100)), delta);
        return "wheel " + QString(delta > 0 ? "up" : "down") + " over " + name;
    }

    // A double click on a row of the list, the plot, or a tab.
    QString doubleClick() {
        SimulationListView& list = *window()->simulationList();
        QTabBar* bar = container()->tabs()->tabBar();
        switch (pick(3)) {
            case 0: {
                const int rows = list.model().rowCount();
                if (rows == 0) break;
                const int row = int(pick(rows));
                QTest::mouseDClick(list.list()->viewport(), Qt::LeftButton, {},
                                   list.list()->visualRect(list.model().index(row)).center());
                return QStringLiteral("double click on row %1").arg(row);
            }
            case 1:
                if (!bar->isVisible()) break;
                {
                    const int tab = int(pick(bar->count()));
                    QTest::mouseDClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
                    return QStringLiteral("double click on tab %1").arg(tab);
                }
            default:
                break;
        }
        QWidget* plot = window()->dataView()->plotView();
        QTest::mouseDClick(plot, Qt::LeftButton, {}, somewhereIn(*plot, pick(100), pick(100)));
        return QStringLiteral("double click on the plot");
    }

    // A tab dragged along the tab bar onto another tab's place.
    QString dragTab() {
        QTabBar* bar = container()->tabs()->tabBar();
        if (!bar->isVisible() || bar->count() < 2) return "drag a tab (off)";
        const int from = int(pick(bar->count()));
        int to = int(pick(bar->count() - 1));
        if (to >= from) ++to;
        const QPoint start = bar->tabRect(from).center();
        const QPoint end = bar->tabRect(to).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 8; ++i)
            QTest::mouseMove(bar, start + (end - start) * i / 8);
        QTest::mouseRelease(bar, Qt::LeftButton, {}, end);
        return QStringLiteral("drag tab %1 onto tab %2").arg(from).arg(to);
    }

    // The program started a second time (the real one, as a user would from
    // the desktop), with one of the walk's files or none: it hands them over
    // and ends, and the file opens here as the current document (without
    // one, the current document stays, or a new one opens).
    QString handOver() {
        if (!instance_) return "a second start (off: this run does not listen)";
        const bool withFile = pick(4) != 0;
        const QString path = withFile ? saved_[pick(saved_.size())] : QString();
        QProcess second;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), shellui::qpath(dir_ / "config"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        second.setProcessEnvironment(environment);
        second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        second.start(QStringLiteral(CORVELIAN_BIN_DIR "/corvelian"), withFile ? QStringList{path} : QStringList{});
        const QString done = "a second start" + (withFile ? " with " + QFileInfo(path).fileName() : QString());
        if (!testsupport::waitUntil([&] { return second.state() == QProcess::NotRunning; })) {
            second.kill();
            second.waitForFinished();
            failure_ = done + " did not end";
            return done;
        }
        if (second.exitStatus() != QProcess::NormalExit || second.exitCode() != 0) {
            failure_ = done + QStringLiteral(" ended with status %1").arg(second.exitCode());
            return done;
        }
        if (withFile && QFileInfo::exists(path)) {
            const bool opened = testsupport::waitUntil([&] {
                const DocumentSession* current = s_.shell->documents().currentSession();
                return current && current->filePath() == QFileInfo(path).absoluteFilePath();
            });
            if (!opened) failure_ = done + " did not open it here as the current document";
        } else if (!withFile && s_.shell->documents().sessions().empty()) {
            failure_ = done + " left no document open";
        }
        return done;
    }
    std::mt19937 random_;
    const testsupport::TempDir& dir_;
    shellui::Shell s_;
    std::unique_ptr<SingleInstance> instance_;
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
    QByteArray otherBytes_;
    // The files the walk changed (their bytes) or deleted (none), until the application writes them.
    struct Changed {
        std::optional<QByteArray> bytes;   // none: deleted
        QPointer<DocumentSession> holder;  // the document open on it when it changed
    };
    std::map<QString, Changed> disk_;
    // The names of the files the walk deleted, even those written again since:
    // an impatient walk looks at the alerts of earlier steps.
    std::set<QString> deleted_;
    std::set<QString> overwriteGranted_;  // changed files the walk let a save write over in this step
    bool grantAnswered_ = false;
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
        EXPECT_TRUE(broken.isEmpty()) << "seed " << seed << ", after " << log.size()
                                      << " steps: " << broken.toStdString() << "\n  " << log.join("\n  ").toStdString();
        if (qEnvironmentVariableIsSet("CORVELIAN_MONKEY_VERBOSE"))
            std::fprintf(stderr, "seed %u: %s (%d saved files read back, %d documents undone to their start)\n", seed,
                         broken.isEmpty() ? "ok" : "FAILED", readBack, undoneToStart);
    }
}
