#pragma once

#include "app/updates/UpdateDialogService.h"

#include <QDialog>
#include <QTextBrowser>
#include <memory>

class QLabel;
class QMessageBox;
class QPushButton;

namespace corvelian {

class PreferenceManager;
class Updater;
class UpdateOfferModel;

// Release notes from a feed: rendered HTML that loads nothing (no image, no
// style sheet, no file); a clicked link goes to `linkClicked` and is never
// followed here.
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

// The notice of a check on demand ("You're up to date!", the failure, no feed), unshown.
QMessageBox* makeUpdateNoticeBox(const UpdateNotice& notice, QWidget* parent);

// The update dialogs as windows, modal on the active window.
class QtUpdateDialogs final : public UpdateDialogService {
public:
    void showUpdateOffer(UpdateOfferModel& model) override;
    void showNotice(const UpdateNotice& notice) override;
};

// Hands links to the desktop's browser (QDesktopServices), https:// ones only.
class DesktopLinkOpener final : public LinkOpener {
public:
    bool open(const QUrl& link) override;
};

// The application's updater: the release feed's, with these windows and the browser.
std::unique_ptr<Updater> makeApplicationUpdater(PreferenceManager& preferences);

}  // namespace corvelian
