/*
 * Connects the File menu to the document controller, the current document window and the shell.
 * Choosing an item runs whyNot() and then, if that is empty, act(), which passes the work on in a
 * single call. Two commands keep more going: "Open Recent" rebuilds its submenu whenever the list
 * of recent documents reports a change, and "Quit" watches the application's events to lend its
 * action to sheets.
 */
#include "app/shell/actions/FileCommands.h"

#include "app/documents/DocumentController.h"
#include "app/documents/RecentDocuments.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/actions/CommandHost.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>

namespace corvelian {

NewDocumentCommand::NewDocumentCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("New"), parent) {
    setKeys(QKeySequence::New);
}

void NewDocumentCommand::act() {
    shell().documents().newDocument();
}

OpenDocumentCommand::OpenDocumentCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Open..."), parent) {
    setKeys(QKeySequence::Open);
}

QString OpenDocumentCommand::whyNot() const {
    return whyNotWhileSaving();
}

void OpenDocumentCommand::act() {
    shell().documents().openWithPanel();
}

// The submenu is created without a parent, and an action does not own its menu, so this command
// deletes it in its destructor.
OpenRecentCommand::OpenRecentCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Open Recent"), parent), menu_(new QMenu) {
    menu_->setTitle(action()->text());
    menu_->setToolTipsVisible(true);
    action()->setMenu(menu_);
    if (RecentDocuments* recent = shell.documents().recentDocuments())
        connect(recent, &RecentDocuments::changed, this, &OpenRecentCommand::rebuild);
    // Fills the submenu once by hand, since the signal only reports later changes.
    rebuild();
}

OpenRecentCommand::~OpenRecentCommand() {
    // The action is a child object and outlives this body, so it is detached before its menu is
    // deleted.
    action()->setMenu(static_cast<QMenu*>(nullptr));
    delete menu_;
}

void OpenRecentCommand::rebuild() {
    // The item chosen may be what changed the list: its action goes once it is done.
    for (QAction* old : menu_->actions()) {
        // actions() returned a copy, so removing items does not disturb the loop. Removal takes
        // effect at once, while the object itself lives until control is back in the event loop.
        menu_->removeAction(old);
        old->deleteLater();
    }
    RecentDocuments* recent = shell().documents().recentDocuments();
    const QStringList paths = recent ? recent->paths() : QStringList();
    for (const QString& path : paths) {
        // A file's name is shown as it is: an "&" in it marks no shortcut.
        QString title = RecentDocuments::title(path);
        // A file titled "a&b" is passed on as "a&&b", which the menu draws as "a&b".
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = menu_->addAction(title);
        item->setToolTip(RecentDocuments::folder(path));
        // The path is captured by value because the list it comes from is gone when the item is
        // chosen.
        connect(item, &QAction::triggered, this, [this, path] { shell().documents().openRecent(path); });
    }
    if (!paths.isEmpty()) menu_->addSeparator();
    QAction* clear = menu_->addAction(QStringLiteral("Clear Menu"));
    connect(clear, &QAction::triggered, this, [this] {
        // The list is asked for again at the time of the click; without one, "Clear Menu" does
        // nothing.
        if (RecentDocuments* recent = shell().documents().recentDocuments()) recent->clear();
    });
}

CloseDocumentCommand::CloseDocumentCommand(CommandHost& shell, QObject* parent)
    : DocumentCommand(shell, QStringLiteral("Close"), parent) {
    setKeys(QKeySequence::Close);
}

// session() dereferences the current session, which the inherited whyNot() has just found to
// exist.
void CloseDocumentCommand::act() {
    shell().documents().close(session());
}

SaveDocumentCommand::SaveDocumentCommand(CommandHost& shell, QObject* parent)
    : DocumentCommand(shell, QStringLiteral("Save"), parent) {
    setKeys(QKeySequence::Save);
}

void SaveDocumentCommand::act() {
    shell().documents().save(session());
}

SaveDocumentAsCommand::SaveDocumentAsCommand(CommandHost& shell, QObject* parent)
    : DocumentCommand(shell, QStringLiteral("Save As..."), parent) {
    setKeys(QKeySequence::SaveAs, QKeySequence(QStringLiteral("Ctrl+Shift+S")));
}

void SaveDocumentAsCommand::act() {
    shell().documents().saveAs(session());
}

ExportPdfCommand::ExportPdfCommand(CommandHost& shell, QObject* parent)
    : DocumentWindowCommand(shell, QStringLiteral("Export to PDF..."), parent) {}

QString ExportPdfCommand::whyNot() const {
    // The base check comes first because the lines below use currentWindow() without a null test.
    if (QString reason = DocumentWindowCommand::whyNot(); !reason.isEmpty()) return reason;
    if (currentWindow()->canExportPdf()) return {};
    // A simulation is shown, but its plot is empty: there is no page to write.
    if (currentWindow()->canEditSimulation())
        return tr("“%1” has nothing to write: the plot of this simulation is empty.").arg(itemText());
    return tr("“%1” needs a plot of a simulation: select a simulation in the list.").arg(itemText());
}

void ExportPdfCommand::act() {
    currentWindow()->exportPdf();
}

QuitCommand::QuitCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Quit"), parent) {
    setKeys(QKeySequence::Quit, QKeySequence(QStringLiteral("Ctrl+Q")));
    action()->setMenuRole(QAction::QuitRole);
    // Installed on the application object, the filter sees the events of all its objects in the
    // main thread, hence the quick exit for anything but a Show.
    qApp->installEventFilter(this);
}

bool QuitCommand::eventFilter(QObject* watched, QEvent* event) {
    // A sheet shown over this command's window takes the action, and with it its keys.
    if (event->type() != QEvent::Show) return false;
    auto* sheet = qobject_cast<QDialog*>(watched);
    const auto* menu = qobject_cast<QWidget*>(parent());
    // Only a window-modal dialog qualifies, and only if its parent lies in the same top-level
    // window as the widget that holds this command's menu. With two windows open, each with its
    // own "Quit", a sheet thus gets the action of its own window only.
    if (sheet == nullptr || menu == nullptr || sheet->windowModality() != Qt::WindowModal ||
        sheet->parentWidget() == nullptr || menu->parentWidget() == nullptr ||
        sheet->parentWidget()->window() != menu->parentWidget()->window())
        return false;
    // A sheet that is hidden and shown again sends another Show, so the action is added only if it
    // is not there yet.
    if (!sheet->actions().contains(action())) sheet->addAction(action());
    // The event is never consumed; the sheet still has to handle its own Show.
    return false;
}

QString QuitCommand::whyNot() const {
    return whyNotWhileSaving();
}

void QuitCommand::act() {
    shell().quit();
}

}  // namespace corvelian
