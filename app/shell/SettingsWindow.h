#pragma once

#include <QWidget>
#include <memory>

#include "app/common/DialogService.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QRect;
class QUndoStack;

class QAction;

namespace paneware {
class TabBarView;
}

namespace corvelian {

class PreferenceManager;
class PreferenceViewModel;

// The settings window: "General" (updates and the update feed, reopening
// documents at start, data handling, reporting, plot theme) and "Resources"
// (the folder of the user's Python scripts), over one PreferenceViewModel.
// Each row but the buttons is undoable on the window's own undo stack
// (Ctrl+Z, Ctrl+Shift+Z), under names of its own ("Check for Updates", "Check
// for Betas", "Reopen documents at start", "Compression Method", "Keep
// compressed data", "Reporting level", "Theme"). The "Check for Updates" button triggers the
// action it is given: the shell's own check-for-updates command, the kind that
// Help › "Check for Updates …" holds. The window takes the size of the tab
// shown and cannot be resized; on a screen with less room than that, it takes
// the room and the tab's form scrolls. The model's alert shows on the window with "OK".
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScriptsFieldWidth = 250;

    SettingsWindow(PreferenceManager& preferences, DialogService& dialogs, QAction& checkForUpdates,
                   QWidget* parent = nullptr);
    ~SettingsWindow() override;

    PreferenceViewModel& model() const { return *model_; }
    paneware::TabBarView* tabs() const { return tabs_; }
    QUndoStack* undoStack() const { return undoStack_; }

    QCheckBox* automaticUpdatesBox() const { return automaticUpdates_; }
    QCheckBox* betaUpdatesBox() const { return betaUpdates_; }
    QLineEdit* updateFeedField() const { return updateFeed_; }
    QPushButton* checkForUpdatesButton() const { return checkForUpdates_; }
    QCheckBox* reopensDocumentsBox() const { return reopensDocuments_; }
    QComboBox* compressionCombo() const { return compression_; }
    QCheckBox* keepCompressedBox() const { return keepCompressed_; }
    QComboBox* reportingCombo() const { return reporting_; }
    QComboBox* themeCombo() const { return theme_; }
    QLabel* versionFooter() const { return versionFooter_; }
    QLineEdit* scriptsField() const { return scriptsField_; }
    QToolButton* folderButton() const { return folderButton_; }
    // Whether the pre-release row is shown (only while automatic checks are on).
    bool isBetaRowShown() const;
    // Takes the size of the tab shown, at most the size of `room` (a screen's
    // available geometry); the window does so on its own screen whenever the
    // tab changes.
    void fitInto(const QRect& room);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeGeneralPage(QAction& checkForUpdates);
    QWidget* makeResourcesPage();
    void chooseScriptsDirectory();
    void fitToPage();

    DialogService& dialogs_;
    // The dialogs the model asks for, shown over this window.
    WindowDialogService windowDialogs_;
    std::unique_ptr<PreferenceViewModel> model_;
    QUndoStack* undoStack_;
    paneware::TabBarView* tabs_ = nullptr;
    QFormLayout* updatesForm_ = nullptr;
    QCheckBox* automaticUpdates_ = nullptr;
    QCheckBox* betaUpdates_ = nullptr;
    QLineEdit* updateFeed_ = nullptr;
    QLabel* feedRefusal_ = nullptr;  // why the address typed is refused
    QPushButton* checkForUpdates_ = nullptr;
    QCheckBox* reopensDocuments_ = nullptr;
    QComboBox* compression_ = nullptr;
    QCheckBox* keepCompressed_ = nullptr;
    QComboBox* reporting_ = nullptr;
    QComboBox* theme_ = nullptr;
    QLabel* versionFooter_ = nullptr;
    QLineEdit* scriptsField_ = nullptr;
    QToolButton* folderButton_ = nullptr;
};

// "You are running version V, build B."
QString versionText();

}  // namespace corvelian
