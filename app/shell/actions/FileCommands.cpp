#include "app/shell/actions/FileCommands.h"

#include "app/documents/DocumentController.h"
#include "app/shell/DocumentWindow.h"
#include "app/shell/actions/CommandHost.h"

#include <QAction>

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

void OpenDocumentCommand::act() {
    shell().documents().openWithPanel();
}

CloseDocumentCommand::CloseDocumentCommand(CommandHost& shell, QObject* parent)
    : DocumentCommand(shell, QStringLiteral("Close"), parent) {
    setKeys(QKeySequence::Close);
}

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
    if (QString reason = DocumentWindowCommand::whyNot(); !reason.isEmpty()) return reason;
    return currentWindow()->canExportPdf()
               ? QString()
               : tr("“%1” needs a plot of a simulation: select a simulation in the list.").arg(itemText());
}

void ExportPdfCommand::act() {
    currentWindow()->exportPdf();
}

QuitCommand::QuitCommand(CommandHost& shell, QObject* parent)
    : MenuCommand(shell, QStringLiteral("Quit"), parent) {
    setKeys(QKeySequence::Quit, QKeySequence(QStringLiteral("Ctrl+Q")));
    action()->setMenuRole(QAction::QuitRole);
}

void QuitCommand::act() {
    shell().quit();
}

}  // namespace corvelian
