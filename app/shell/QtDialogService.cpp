/*
 * Asks the user through modal Qt dialogs and turns the outcome into the service's own answers. The
 * make functions only build a dialog; the service methods show it with exec, which returns once
 * the user has closed it, read the role of the pressed button where an answer is wanted, and
 * delete it. Roles, not button texts, carry the answer, so a role changed in a make function
 * changes what the caller reports. A cancelled file dialog comes back as no value.
 */
#include "app/shell/QtDialogService.h"

#include "app/shell/UpdateDialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace corvelian {

namespace {

// Qt's static file dialogs return an empty path when the user cancels; callers get nullopt for it.
std::optional<QString> chosen(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    return path;
}

// Shows the question until it is answered; the role of the button pressed.
QMessageBox::ButtonRole answerOf(QMessageBox* box) {
    box->exec();
    // The role has to be read before the delete, since the buttons belong to the box. Escape
    // counts as a press of the box's escape button when it has one; without a pressed button the
    // role is InvalidRole.
    const QMessageBox::ButtonRole role = box->buttonRole(box->clickedButton());
    delete box;
    return role;
}

}  // namespace

std::optional<QString> QtDialogService::openFile(const FileDialogOptions& options, QWidget* parent) {
    // Qt takes the filters as one string split at ";;": "Text (*.txt)" and "All (*)" become "Text
    // (*.txt);;All (*)".
    return chosen(QFileDialog::getOpenFileName(parent, options.title, options.directory,
                                               options.nameFilters.join(QStringLiteral(";;"))));
}

std::optional<QString> QtDialogService::chooseDirectory(const FileDialogOptions& options, QWidget* parent) {
    return chosen(QFileDialog::getExistingDirectory(parent, options.title, options.directory));
}

std::optional<QString> QtDialogService::saveFile(const FileDialogOptions& options, QWidget* parent) {
    // A dialog object, since the static getSaveFileName has no parameter for a default suffix.
    // With the suffix "txt", a typed "run" comes back as "run.txt", while a name that has a suffix
    // is kept.
    QFileDialog dialog(parent, options.title, options.directory);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!options.nameFilters.isEmpty()) dialog.setNameFilters(options.nameFilters);
    if (!options.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(options.defaultSuffix);
    if (!options.proposedName.isEmpty()) dialog.selectFile(options.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return chosen(dialog.selectedFiles().constFirst());
}

QMessageBox* makeSaveChangesBox(const QString& documentName, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvelian"));
    box->setText(saveChangesQuestion(documentName));
    box->setInformativeText(QStringLiteral("Your changes will be lost if you don\u2019t save them."));
    QPushButton* save = box->addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
    // As the one button with RejectRole, this is also what Escape and the close button press.
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    return box;
}

SaveChangesAnswer QtDialogService::askToSaveChanges(const QString& documentName, QWidget* parent) {
    switch (answerOf(makeSaveChangesBox(documentName, parent))) {
        case QMessageBox::AcceptRole:
            return SaveChangesAnswer::save;
        case QMessageBox::DestructiveRole:
            return SaveChangesAnswer::dontSave;
        // Covers Cancel and an unexpected role, so saving or dropping the changes takes one of the
        // two explicit buttons.
        default:
            return SaveChangesAnswer::cancel;
    }
}

// Two buttons and no way out but one of them: Escape and the window's close
// button do nothing, so unsaved work is never thrown away by a stray key.
QMessageBox* makeRecoveryBox(const QString& documentName, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvelian"));
    box->setText(recoveryQuestion(documentName));
    // Neither button has RejectRole or NoRole, so Qt finds no escape button among the two; adding
    // a button with such a role would open that way out.
    QPushButton* recover = box->addButton(QStringLiteral("Recover"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    box->setDefaultButton(recover);
    return box;
}

RecoveryAnswer QtDialogService::askToRecover(const QString& documentName, QWidget* parent) {
    // Only Discard discards; another role counts as Recover, the answer that keeps the work.
    return answerOf(makeRecoveryBox(documentName, parent)) == QMessageBox::DestructiveRole ? RecoveryAnswer::discard
                                                                                           : RecoveryAnswer::recover;
}

// "Cancel" is the default: Return keeps the other program's changes.
QMessageBox* makeChangedFileBox(const QString& documentName, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Corvelian"));
    box->setText(changedFileQuestion(documentName));
    box->setInformativeText(QStringLiteral("Saving replaces the other program\u2019s changes. Save As keeps both."));
    box->addButton(QStringLiteral("Save Anyway"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    return box;
}

ChangedFileAnswer QtDialogService::askToSaveOverChangedFile(const QString& documentName, QWidget* parent) {
    return answerOf(makeChangedFileBox(documentName, parent)) == QMessageBox::DestructiveRole
               ? ChangedFileAnswer::saveAnyway
               : ChangedFileAnswer::cancel;
}

QMessageBox* makeAlertBox(const QString& title, const QString& message, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    // The title is the text as well, because macOS shows no window title on a message box.
    box->setText(title);
    box->setInformativeText(message);
    box->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    return box;
}

void QtDialogService::showAlert(const AppAlert& alert, QWidget* parent) {
    // A missing message becomes an empty string, for which Qt shows no informative line.
    QMessageBox* box = makeAlertBox(alert.title, alert.message.value_or(QString()), parent);
    box->exec();
    delete box;
}

void QtDialogService::showMessage(const QString& title, const QString& text, QWidget* parent) {
    QMessageBox* box = makePlainAlert(title, text, parent);
    // makePlainAlert sets no window title and adds no button; Qt supplies an OK button when a box
    // without buttons is shown.
    box->setWindowTitle(title);
    box->exec();
    delete box;
}

QMessageBox* makePlainAlert(const QString& message, const std::optional<QString>& informative, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Information);
    box->setText(message);
    if (informative) box->setInformativeText(*informative);
    return box;
}

QMessageBox* makeQuestionAlert(const QString& message, const std::optional<QString>& informative, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setIcon(QMessageBox::Information);
    box->addButton(QStringLiteral("Yes"), QMessageBox::YesRole);
    // The single NoRole button is what Escape presses, so closing the box amounts to No.
    box->addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box->setText(message);
    if (informative) box->setInformativeText(*informative);
    return box;
}

QDialog* makeAboutDialog(const AboutContent& content, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(QStringLiteral("About ") + content.applicationName);
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(6);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(dialogIconPixmap());
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    auto* name = new QLabel(content.applicationName, dialog);
    QFont nameFont = name->font();
    nameFont.setBold(true);
    // Scales with the dialog's font: 10 points become 13.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.3);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignHCenter);
    layout->addWidget(name);
    auto* version = new QLabel(content.versionText, dialog);
    version->setAlignment(Qt::AlignHCenter);
    layout->addWidget(version);
    auto* credits = new QTextBrowser(dialog);
    credits->setObjectName(QStringLiteral("credits"));
    // Links open in the desktop's browser; without this the text browser would try to load them in
    // place of the credits.
    credits->setOpenExternalLinks(true);
    credits->setHtml(content.creditsHtml);
    credits->setMinimumSize(320, 140);
    layout->addWidget(credits, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    return dialog;
}

void QtDialogService::showAbout(const AboutContent& content, QWidget* parent) {
    QDialog* dialog = makeAboutDialog(content, parent);
    dialog->exec();
    // With a parent the dialog would otherwise stay until the parent is deleted, and without one
    // it would not be freed.
    delete dialog;
}

std::unique_ptr<OpenWindow> QtDialogService::showUpdateCheck(std::function<void()> cancel, QWidget* parent) {
    // The caller owns the returned window, unlike the dialogs above, which are gone when their
    // call returns.
    return showUpdateCheckWindow(std::move(cancel), parent);
}

void QtDialogService::showUpdateOffer(UpdateOfferModel& offer, QWidget* parent) {
    UpdateOfferDialog dialog(offer, parent);
    dialog.exec();
}

void QtDialogService::showUpdateNotice(const UpdateNotice& notice, QWidget* parent) {
    std::unique_ptr<QMessageBox> box(makeUpdateNoticeBox(notice, parent));
    box->exec();
}

}  // namespace corvelian
