#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <deque>
#include <optional>
#include <utility>

// Sheets shown one after the other, in the order they were asked for.
//
// A sheet is a value of the caller's type with an identity and a way to make
// its dialog:
//
//     struct MySheet {
//         int which;
//         int id() const { return which; }
//         QDialog* sheetView(QWidget* window) const;   // a new dialog, child of window
//     };
//
// SheetCoordinator queues requests and publishes the sheet to show now as
// currentSheet. A SheetPresenter shows currentSheet as a window-modal dialog
// (QDialog::open) on its window; when the dialog finishes it clears
// currentSheet, calls sheetDismissed (which publishes the next waiting sheet,
// if any) and deletes the dialog.
namespace paneware {

template <class S>
concept SheetEnum = std::copy_constructible<S> && requires(const S& sheet, QWidget* window) {
    sheet.id();
    { sheet.sheetView(window) } -> std::convertible_to<QDialog*>;
};

class SheetCoordinatorBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // currentSheet was written (also when set to the same sheet again).
    void currentSheetChanged();
};

template <SheetEnum Sheet>
class SheetCoordinator final : public SheetCoordinatorBase {
public:
    explicit SheetCoordinator(QObject* parent = nullptr) : SheetCoordinatorBase(parent) {}

    const std::optional<Sheet>& currentSheet() const { return currentSheet_; }
    void setCurrentSheet(std::optional<Sheet> sheet) {
        currentSheet_ = std::move(sheet);
        emit currentSheetChanged();
    }

    // The requested sheets, oldest first; while one is shown it is the first.
    const std::deque<Sheet>& sheetStack() const { return sheetStack_; }

    // Queues a sheet; on an idle coordinator it becomes the current sheet at once.
    void presentSheet(const Sheet& sheet) {
        sheetStack_.push_back(sheet);
        if (sheetStack_.size() == 1) setCurrentSheet(sheet);
    }

    // The shown sheet was closed: the next waiting one becomes current. On an
    // empty queue this does nothing; the coordinator never clears currentSheet.
    void sheetDismissed() {
        if (sheetStack_.empty()) return;
        sheetStack_.pop_front();
        if (!sheetStack_.empty()) setCurrentSheet(sheetStack_.front());
    }

private:
    std::optional<Sheet> currentSheet_;
    std::deque<Sheet> sheetStack_;
};

// Shows a coordinator's current sheet on `window`. A child of the window.
template <SheetEnum Sheet>
class SheetPresenter final : public QObject {
public:
    SheetPresenter(SheetCoordinator<Sheet>* coordinator, QWidget* window)
        : QObject(window), coordinator_(coordinator), window_(window) {
        QObject::connect(coordinator, &SheetCoordinatorBase::currentSheetChanged, this, [this] { present(); });
        present();
    }

    // The dialog on show, or null.
    QDialog* currentDialog() const { return dialog_; }

private:
    void present() {
        if (!dialog_.isNull() || coordinator_.isNull() || !coordinator_->currentSheet()) return;
        QDialog* dialog = coordinator_->currentSheet()->sheetView(window_);
        if (dialog == nullptr) return;
        dialog_ = dialog;
        dialog->setWindowModality(Qt::WindowModal);
        QObject::connect(dialog, &QDialog::finished, this, [this, dialog] {
            dialog_ = nullptr;
            dialog->deleteLater();
            if (coordinator_.isNull()) return;
            coordinator_->setCurrentSheet(std::nullopt);
            coordinator_->sheetDismissed();
        });
        dialog->open();
    }

    QPointer<SheetCoordinator<Sheet>> coordinator_;
    QWidget* window_;
    QPointer<QDialog> dialog_;
};

}  // namespace paneware
