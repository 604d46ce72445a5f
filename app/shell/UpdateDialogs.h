#pragma once

#include "app/common/DialogService.h"
#include "app/updates/LinkOpener.h"

#include <QDialog>
#include <QTextBrowser>
#include <functional>
#include <memory>

class QLabel;
class QMessageBox;
class QProgressBar;
class QPushButton;

namespace corvelian {

class PreferenceManager;
class Updater;
class UpdateOfferModel;

// The application's icon as its dialogs show it beside their text: 64 by 64.
QPixmap dialogIconPixmap();

// Release notes from a feed: rendered HTML that loads nothing (no image, no
// style sheet, no file, local or remote); a clicked link goes to
// `anchorClicked` and is never followed here.
class ReleaseNotesView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);
    QVariant loadResource(int type, const QUrl& name) override;
};

// The window that offers a new version, over its model: the application's icon,
// the headline, the message, the release notes and the buttons "Skip This
// Version", "Remind Me Later" and "Download" (only enabled for an https://
// download). Each button gives the model its answer; the window closes when
// the model has one.
class UpdateOfferDialog final : public QDialog {
    Q_OBJECT
public:
    explicit UpdateOfferDialog(UpdateOfferModel& model, QWidget* parent = nullptr);

    QLabel* headlineLabel() const { return headline_; }
    QLabel* messageLabel() const { return message_; }
    ReleaseNotesView* notesView() const { return notes_; }
    QPushButton* skipButton() const { return skip_; }
    QPushButton* remindButton() const { return remind_; }
    QPushButton* downloadButton() const { return download_; }

private:
    QLabel* headline_;
    QLabel* message_;
    ReleaseNotesView* notes_;
    QPushButton* skip_;
    QPushButton* remind_;
    QPushButton* download_;
};

// The notice of a check on demand ("You're up to date!", the failure, no feed),
// unshown. Its texts are shown as written, never as HTML.
QMessageBox* makeUpdateNoticeBox(const UpdateNotice& notice, QWidget* parent);

// "Checking for updates…" with a busy bar and "Cancel", over the window it
// belongs to without blocking it. "Cancel", Escape or closing the window calls
// `cancel` and closes it.
class UpdateCheckWindow final : public QDialog {
    Q_OBJECT
public:
    UpdateCheckWindow(std::function<void()> cancel, QWidget* parent);

    QLabel* textLabel() const { return text_; }
    QProgressBar* busyBar() const { return bar_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    QLabel* text_;
    QProgressBar* bar_;
    QPushButton* cancel_;
};

// The window of QtDialogService::showUpdateCheck, shown; it closes when the
// returned one goes.
std::unique_ptr<OpenWindow> showUpdateCheckWindow(std::function<void()> cancel, QWidget* parent);

// Hands links to the desktop's browser (QDesktopServices), https:// ones only.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& link) override;
};

// The application's updater: the release feed's, with the given dialogs (which
// outlive it) and the browser.
std::unique_ptr<Updater> makeApplicationUpdater(PreferenceManager& preferences, DialogService& dialogs);

}  // namespace corvelian
