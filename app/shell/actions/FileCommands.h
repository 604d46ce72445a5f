#pragma once

#include "app/shell/actions/MenuCommand.h"

class QMenu;

namespace corvelian {

// The File menu's commands.

// "New": a new untitled document.
class NewDocumentCommand final : public MenuCommand {
    Q_OBJECT
public:
    NewDocumentCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

// "Open...": a project file chosen in the open panel.
class OpenDocumentCommand final : public MenuCommand {
    Q_OBJECT
public:
    OpenDocumentCommand(CommandHost& shell, QObject* parent);

    QString whyNot() const override;

protected:
    void act() override;
};

// "Open Recent": a submenu of the documents opened or saved last (each by its
// file's name, its folder as tooltip), most recent first, then "Clear Menu".
// It follows the list as it changes; choosing a document opens it (one that
// has gone is taken out of the list with an alert). Without a list the
// submenu holds "Clear Menu" only.
class OpenRecentCommand final : public MenuCommand {
    Q_OBJECT
public:
    OpenRecentCommand(CommandHost& shell, QObject* parent);
    ~OpenRecentCommand() override;

    QMenu* menu() const { return menu_; }

protected:
    // The item itself only opens its submenu.
    void act() override {}

private:
    void rebuild();

    QMenu* menu_;
};

// "Close": the current document, asking about unsaved changes.
class CloseDocumentCommand final : public DocumentCommand {
    Q_OBJECT
public:
    CloseDocumentCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

// "Save": the current document into its file (Save As for an untitled one).
class SaveDocumentCommand final : public DocumentCommand {
    Q_OBJECT
public:
    SaveDocumentCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

// "Save As...": the current document into a file chosen in the save panel.
class SaveDocumentAsCommand final : public DocumentCommand {
    Q_OBJECT
public:
    SaveDocumentAsCommand(CommandHost& shell, QObject* parent);

protected:
    void act() override;
};

// "Export to PDF...": the plot the current document window shows, when it
// shows one of a simulation.
class ExportPdfCommand final : public DocumentWindowCommand {
    Q_OBJECT
public:
    ExportPdfCommand(CommandHost& shell, QObject* parent);
    QString whyNot() const override;

protected:
    void act() override;
};

// "Quit": closes every document (asking about changes), then the application.
// Its keys work in a sheet of its window too (the import sheet, the project and
// simulation dialogs), which keeps the window's menu bar from the keyboard
// while it is up: the sheet goes with its document (a running import stops).
class QuitCommand final : public MenuCommand {
    Q_OBJECT
public:
    QuitCommand(CommandHost& shell, QObject* parent);

    QString whyNot() const override;

protected:
    void act() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvelian
