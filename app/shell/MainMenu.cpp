#include "app/shell/MainMenu.h"

#include "app/common/About.h"
#include "app/documents/CorvelianAppModel.h"
#include "app/documents/DocumentController.h"
#include "app/documents/DocumentSession.h"
#include "app/documents/QuorsetImportCommand.h"
#include "app/shell/SettingsWindow.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/TabContainer.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QUndoGroup>
#include <functional>

namespace corvelian {

namespace {

QAction* item(QMenu* menu, const QString& text, std::function<void()> action,
              QKeySequence::StandardKey key = QKeySequence::UnknownKey, const QKeySequence& fallback = {}) {
    QAction* added = menu->addAction(text);
    if (key != QKeySequence::UnknownKey) added->setShortcuts(key);
    // Where the platform names no key for a standard item, the usual one.
    if (added->shortcuts().isEmpty() && !fallback.isEmpty()) added->setShortcut(fallback);
    QObject::connect(added, &QAction::triggered, menu, [action = std::move(action)] { action(); });
    return added;
}

// The edit commands go to the widget with the keyboard focus, when it has them.
void sendToFocus(const char* method) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    const QMetaObject* meta = focus->metaObject();
    if (meta->indexOfMethod(QMetaObject::normalizedSignature((QByteArray(method) + "()").constData())) >= 0)
        QMetaObject::invokeMethod(focus, method);
}

}  // namespace

void buildMainMenu(QMainWindow& window, ShellApplication& shell) {
    QMenuBar* bar = window.menuBar();
    CorvelianAppModel& appModel = shell.appModel();
    DocumentController& documents = shell.documents();
    QWidget* self = &window;
    const auto current = [&documents]() { return documents.currentSession(); };

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    item(file, QStringLiteral("New"), [&documents] { documents.newDocument(); }, QKeySequence::New);
    item(file, QStringLiteral("Open..."), [&documents] { documents.openWithPanel(); }, QKeySequence::Open);
    file->addSeparator();
    item(file, QStringLiteral("Close"), [current, &documents] {
        if (auto* session = current()) documents.close(*session);
    }, QKeySequence::Close);
    item(file, QStringLiteral("Save"), [current, &documents] {
        if (auto* session = current()) documents.save(*session);
    }, QKeySequence::Save);
    item(file, QStringLiteral("Save As..."), [current, &documents] {
        if (auto* session = current()) documents.saveAs(*session);
    }, QKeySequence::SaveAs, QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    file->addSeparator();
    item(file, QStringLiteral("Export to PDF..."),
         [&appModel] { appModel.raise(CorvelianAppModel::Request::pdfExportDialog); });
    file->addSeparator();
    QAction* quit = item(file, QStringLiteral("Quit"), [&shell] { shell.quit(); }, QKeySequence::Quit,
                         QKeySequence(QStringLiteral("Ctrl+Q")));
    quit->setMenuRole(QAction::QuitRole);

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    QAction* undo = shell.undoGroup().createUndoAction(edit, QStringLiteral("Undo"));
    undo->setShortcuts(QKeySequence::Undo);
    edit->addAction(undo);
    QAction* redo = shell.undoGroup().createRedoAction(edit, QStringLiteral("Redo"));
    redo->setShortcuts(QKeySequence::Redo);
    edit->addAction(redo);
    edit->addSeparator();
    item(edit, QStringLiteral("Cut"), [] { sendToFocus("cut"); }, QKeySequence::Cut);
    item(edit, QStringLiteral("Copy"), [] { sendToFocus("copy"); }, QKeySequence::Copy);
    item(edit, QStringLiteral("Paste"), [] { sendToFocus("paste"); }, QKeySequence::Paste);
    item(edit, QStringLiteral("Delete"), [] {
        // Text fields delete the selection on the key itself.
        if (QWidget* focus = QApplication::focusWidget()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
            QApplication::sendEvent(focus, &press);
        }
    }, QKeySequence::Delete);
    item(edit, QStringLiteral("Select All"), [] { sendToFocus("selectAll"); }, QKeySequence::SelectAll);
    edit->addSeparator();
    QAction* settings = item(edit, QStringLiteral("Settings..."), [&shell] { shell.showSettings(); },
                             QKeySequence::Preferences);
    settings->setMenuRole(QAction::PreferencesRole);

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    QMenu* categories = view->addMenu(QStringLiteral("Categories"));
    for (Category category : allCategories)
        item(categories, QString::fromLatin1(title(category).data()),
             [&appModel, category] { appModel.sendCategory(category); });
    view->addSeparator();

    QMenu* import = bar->addMenu(QStringLiteral("&Import"));
    item(import, QStringLiteral("Quorset Data..."),
         [&shell, self] { importQuorsetCommand(shell.appModel(), shell.dialogs(), self); });
    item(import, QStringLiteral("SimIon Fly2 Data"),
         [&appModel] { appModel.raise(CorvelianAppModel::Request::fly2ImportDialog); });
    import->addSeparator();

    QMenu* product = bar->addMenu(QStringLiteral("&Product"));
    item(product, QStringLiteral("Project"), [&appModel] { appModel.raise(CorvelianAppModel::Request::projectDialog); });
    item(product, QStringLiteral("Simulation Editor"),
         [&appModel] { appModel.raise(CorvelianAppModel::Request::simulationDialog); });

    QMenu* windows = bar->addMenu(QStringLiteral("&Window"));
    item(windows, QStringLiteral("Minimize"), [self] { self->showMinimized(); });
    windows->addSeparator();
    auto* container = qobject_cast<TabContainer*>(&window);
    item(windows, QStringLiteral("Show Previous Tab"), [container] {
        if (container) container->showPreviousTab();
    }, QKeySequence::PreviousChild);
    item(windows, QStringLiteral("Show Next Tab"), [container] {
        if (container) container->showNextTab();
    }, QKeySequence::NextChild);
    item(windows, QStringLiteral("Move Tab to New Window"), [&shell, container] {
        if (container) shell.moveTabToNewWindow(*container);
    });
    item(windows, QStringLiteral("Merge All Windows"), [&shell, container] {
        if (container) shell.mergeAllWindows(*container);
    });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    QAction* about = item(help, QStringLiteral("About Corvelian"), [&shell, self] { shell.showAbout(self); });
    about->setMenuRole(QAction::AboutRole);
    item(help, QStringLiteral("Check for Updates \u2026"), [&shell] { shell.checkForUpdates(); });

    // A new menu bar: the update commands are made again.
    shell.menuBarBuilt();
}

namespace {

void describe(const QMenu& menu, int depth, QString& out) {
    const QString indent(qsizetype{depth} * 2, QLatin1Char(' '));
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out += indent + QStringLiteral("---\n");
            continue;
        }
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        const QString keys = action->shortcuts().isEmpty()
                                 ? QStringLiteral("-")
                                 : QKeySequence::listToString(action->shortcuts(), QKeySequence::PortableText);
        if (action->menu()) {
            out += indent + text + QStringLiteral(" >\n");
            describe(*action->menu(), depth + 1, out);
            continue;
        }
        out += indent + text + QStringLiteral(" | ") + keys + QStringLiteral(" | ") +
               (action->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled")) + QLatin1Char('\n');
    }
}

}  // namespace

QString menuTreeText(const QMenuBar& menuBar) {
    QString out;
    for (const QAction* action : menuBar.actions()) {
        if (!action->menu()) continue;
        QString text = action->text();
        text.remove(QLatin1Char('&'));
        out += text + QLatin1Char('\n');
        describe(*action->menu(), 1, out);
    }
    return out;
}

}  // namespace corvelian
