#pragma once

#include "app/common/DialogService.h"

class QDialog;
class QMessageBox;

namespace corvelian {

// The application's dialogs: QFileDialog panels and QMessageBox alerts and
// questions, modal on the given window (on the application without one).
class QtDialogService final : public DialogService {
public:
    std::optional<QString> openFile(const FileDialogOptions& options, QWidget* parent) override;
    std::optional<QString> chooseDirectory(const FileDialogOptions& options, QWidget* parent) override;
    std::optional<QString> saveFile(const FileDialogOptions& options, QWidget* parent) override;
    SaveChangesAnswer askToSaveChanges(const QString& documentName, QWidget* parent) override;
    RecoveryAnswer askToRecover(const QString& documentName, QWidget* parent) override;
    ChangedFileAnswer askToSaveOverChangedFile(const QString& documentName, QWidget* parent) override;
    void showAlert(const AppAlert& alert, QWidget* parent) override;
    void showMessage(const QString& title, const QString& text, QWidget* parent) override;
    void showAbout(const AboutContent& content, QWidget* parent) override;
    std::unique_ptr<OpenWindow> showUpdateCheck(std::function<void()> cancel, QWidget* parent) override;
    void showUpdateOffer(UpdateOfferModel& offer, QWidget* parent) override;
    void showUpdateNotice(const UpdateNotice& notice, QWidget* parent) override;
};

// The dialogs themselves, unshown, for the window code and the screenshots.
QMessageBox* makeSaveChangesBox(const QString& documentName, QWidget* parent);
QMessageBox* makeRecoveryBox(const QString& documentName, QWidget* parent);
QMessageBox* makeChangedFileBox(const QString& documentName, QWidget* parent);
QMessageBox* makeAlertBox(const QString& title, const QString& message, QWidget* parent);
// A plain alert: the informational style, the message text and, when one is
// given, the informative text; no buttons of its own, so it shows the
// platform's one default button ("OK").
QMessageBox* makePlainAlert(const QString& message, const std::optional<QString>& informative, QWidget* parent);
// A question: the same, with the two buttons "Yes" and "No", in this order.
QMessageBox* makeQuestionAlert(const QString& message, const std::optional<QString>& informative, QWidget* parent);
QDialog* makeAboutDialog(const AboutContent& content, QWidget* parent);

}  // namespace corvelian
