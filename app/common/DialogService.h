#pragma once

#include "app/common/AppAlert.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace corvelian {

class UpdateOfferModel;

// What an open or save panel offers.
struct FileDialogOptions {
    QString title;
    // Filters in QFileDialog's form ("Corvelian Project (*.qnf)"); empty: any file.
    QStringList nameFilters;
    // The folder shown first; empty: the panel's own choice.
    QString directory;
    // The name a save panel proposes (without folder).
    QString proposedName;
    // The extension a save panel appends when the typed name has none ("qnf").
    QString defaultSuffix;
};

// The three answers to the question whether to save a modified document.
enum class SaveChangesAnswer { save, dontSave, cancel };

// The two answers to the question whether to recover a document's unsaved
// changes after a crash.
enum class RecoveryAnswer { recover, discard };

// The two answers to the question whether to save over a document's file that
// another program changed since it was opened or saved.
enum class ChangedFileAnswer { saveAnyway, cancel };

// The About panel's content: the application's name, the version line and the
// credits (HTML), taken from the resource the application carries.
struct AboutContent {
    QString applicationName;
    QString versionText;  // "Version 1.0 (1)"
    QString creditsHtml;
};

// What a check for updates asked by the user tells when it offers no update.
struct UpdateNotice {
    enum class Kind { upToDate, failure, noFeed };
    Kind kind;
    QString headline;  // "You're up to date!", or the failure in one sentence
    QString detail;    // a second line, or empty
};

// A window that stays open while its owner keeps this, and closes when it goes.
class OpenWindow {
public:
    virtual ~OpenWindow() = default;
};

// Every dialog the application shows goes through this interface: open and
// save panels, the question to save changes, alerts and messages. The
// application installs the implementation over QFileDialog and QMessageBox;
// tests install one that answers at once, so no test ever blocks.
//
// Each call returns when the user has answered. `parent` is the window the
// dialog belongs to (window-modal on it); null: application-modal.
class DialogService {
public:
    virtual ~DialogService() = default;

    // One existing file; none when cancelled.
    virtual std::optional<QString> openFile(const FileDialogOptions& options, QWidget* parent) = 0;
    // One existing folder; none when cancelled.
    virtual std::optional<QString> chooseDirectory(const FileDialogOptions& options, QWidget* parent) = 0;
    // Where to write a new file; none when cancelled.
    virtual std::optional<QString> saveFile(const FileDialogOptions& options, QWidget* parent) = 0;
    // "Do you want to save the changes made to the document “NAME”?" with the
    // buttons "Save", "Don't Save" and "Cancel".
    virtual SaveChangesAnswer askToSaveChanges(const QString& documentName, QWidget* parent) = 0;
    // "Corvelian quit unexpectedly. Recover the unsaved changes of 'NAME'?"
    // with the buttons "Recover" and "Discard".
    virtual RecoveryAnswer askToRecover(const QString& documentName, QWidget* parent) = 0;
    // changedFileQuestion(NAME) with the buttons "Save Anyway" and "Cancel".
    // Unless a service asks, the save is cancelled: nothing is written over a
    // file the user has not agreed to replace.
    virtual ChangedFileAnswer askToSaveOverChangedFile(const QString& documentName, QWidget* parent) {
        (void)documentName;
        (void)parent;
        return ChangedFileAnswer::cancel;
    }
    // The alert's title and message with one button, "OK".
    virtual void showAlert(const AppAlert& alert, QWidget* parent) = 0;
    // A plain message with one button, "OK".
    virtual void showMessage(const QString& title, const QString& text, QWidget* parent) = 0;
    virtual void showAbout(const AboutContent& content, QWidget* parent) = 0;

    // "Checking for updates…" with a busy bar and the button "Cancel", while a
    // check the user asked for runs. Returns at once; the window closes when
    // the returned one goes. "Cancel" (or closing the window) calls `cancel`,
    // once, and closes the window.
    virtual std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()> cancel, QWidget* parent) = 0;
    // The offer of a new version; the answer is the model's choice (skip,
    // remind later, download; none when the window was closed).
    virtual void showUpdateOffer(UpdateOfferModel& offer, QWidget* parent) = 0;
    // The end of a check the user asked for that offers nothing: up to date,
    // the failure, or that there is no feed; one button, "OK".
    virtual void showUpdateNotice(const UpdateNotice& notice, QWidget* parent) = 0;
};

// The dialogs of one window: each call asked without a window of its own
// belongs to the window `window` names at that moment (none: application-
// modal) and goes on to `dialogs`, which outlives this one. Lets a model ask
// for a dialog without knowing the window it shows in.
class WindowDialogService final : public DialogService {
public:
    WindowDialogService(DialogService& dialogs, std::function<QWidget*()> window)
        : dialogs_(dialogs), window_(std::move(window)) {}

    std::optional<QString> openFile(const FileDialogOptions& options, QWidget* parent) override {
        return dialogs_.openFile(options, owner(parent));
    }
    std::optional<QString> chooseDirectory(const FileDialogOptions& options, QWidget* parent) override {
        return dialogs_.chooseDirectory(options, owner(parent));
    }
    std::optional<QString> saveFile(const FileDialogOptions& options, QWidget* parent) override {
        return dialogs_.saveFile(options, owner(parent));
    }
    SaveChangesAnswer askToSaveChanges(const QString& documentName, QWidget* parent) override {
        return dialogs_.askToSaveChanges(documentName, owner(parent));
    }
    RecoveryAnswer askToRecover(const QString& documentName, QWidget* parent) override {
        return dialogs_.askToRecover(documentName, owner(parent));
    }
    ChangedFileAnswer askToSaveOverChangedFile(const QString& documentName, QWidget* parent) override {
        return dialogs_.askToSaveOverChangedFile(documentName, owner(parent));
    }
    void showAlert(const AppAlert& alert, QWidget* parent) override { dialogs_.showAlert(alert, owner(parent)); }
    void showMessage(const QString& title, const QString& text, QWidget* parent) override {
        dialogs_.showMessage(title, text, owner(parent));
    }
    void showAbout(const AboutContent& content, QWidget* parent) override {
        dialogs_.showAbout(content, owner(parent));
    }
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()> cancel, QWidget* parent) override {
        return dialogs_.showUpdateCheck(std::move(cancel), owner(parent));
    }
    void showUpdateOffer(UpdateOfferModel& offer, QWidget* parent) override {
        dialogs_.showUpdateOffer(offer, owner(parent));
    }
    void showUpdateNotice(const UpdateNotice& notice, QWidget* parent) override {
        dialogs_.showUpdateNotice(notice, owner(parent));
    }

private:
    QWidget* owner(QWidget* parent) const { return parent ? parent : window_ ? window_() : nullptr; }

    DialogService& dialogs_;
    std::function<QWidget*()> window_;
};

// The questions' texts, as the prompts show them.
QString saveChangesQuestion(const QString& documentName);
QString recoveryQuestion(const QString& documentName);
QString changedFileQuestion(const QString& documentName);

}  // namespace corvelian
