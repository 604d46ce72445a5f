/*
 * Connects form controls to bindings so that user edits pass through UndoProvider::write, which
 * records a step and then sets the value. Values travel back to the control through refresh().
 * Each factory must keep those two directions apart, or merely showing a value would record a new
 * step.
 */
#include "Paneware/UndoProvider.h"

#include "Paneware/NumberField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>

#include <memory>

namespace paneware {

// The search starts at the widget itself and the nearest stack wins. parentWidget() also crosses
// from a dialog to its parent, which lets a sheet find the window's stack.
QUndoStack* environmentUndoStack(const QWidget* widget) {
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* stack = w->findChild<QUndoStack*>(QString(), Qt::FindDirectChildrenOnly)) return stack;
    }
    return nullptr;
}

UndoProviderBase::UndoProviderBase(QWidget* control) : QObject(control), control_(control) {
    control->installEventFilter(this);
}

void UndoProviderBase::refresh() {
    // Restoring the earlier value, not false, keeps the flag set when a refresh runs inside
    // another.
    const bool was = std::exchange(refreshing_, true);
    showValue();
    refreshing_ = was;
}

bool UndoProviderBase::eventFilter(QObject* watched, QEvent* event) {
    // The environment is taken at Show because the control may get its final parent only after the
    // provider is built.
    if (watched == control_ && event->type() == QEvent::Show) {
        takeEnvironment();
        refresh();
    }
    return QObject::eventFilter(watched, event);
}

UndoProvider<bool>* makeUndoable(QCheckBox* box, Binding<bool> binding, std::optional<QString> action) {
    auto* provider = new UndoProvider<bool>(box, std::move(binding), std::move(action),
                                            [box](const bool& on) { box->setChecked(on); });
    // clicked, unlike toggled, is not emitted by setChecked, so showing a value writes nothing
    // back.
    QObject::connect(box, &QAbstractButton::clicked, provider, [provider](bool on) { provider->write(on); });
    return provider;
}

UndoProvider<int>* makeUndoable(QComboBox* box, Binding<int> binding, std::optional<QString> action) {
    auto* provider = new UndoProvider<int>(box, std::move(binding), std::move(action),
                                           [box](const int& index) { box->setCurrentIndex(index); });
    // activated comes only from the user's choice, not from setCurrentIndex.
    QObject::connect(box, &QComboBox::activated, provider, [provider](int index) { provider->write(index); });
    return provider;
}

UndoProvider<QDateTime>* makeUndoable(QDateTimeEdit* edit, Binding<QDateTime> binding, std::optional<QString> action) {
    auto* provider = new UndoProvider<QDateTime>(edit, std::move(binding), std::move(action),
                                                 [edit](const QDateTime& value) { edit->setDateTime(value); });
    // dateTimeChanged also fires for setDateTime, and editingFinished also without a change, so
    // neither suffices alone. Both lambdas share this flag.
    auto edited = std::make_shared<bool>(false);
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, provider, [provider, edited] {
        if (!provider->isRefreshing()) *edited = true;
    });
    QObject::connect(edit, &QAbstractSpinBox::editingFinished, provider, [provider, edit, edited] {
        // Clears the flag while testing it: Return after three changes records one step, and the
        // focus loss that follows records none.
        if (!std::exchange(*edited, false)) return;
        provider->write(edit->dateTime());
    });
    return provider;
}

UndoProvider<double>* makeUndoable(NumberField* field, Binding<double> binding, std::optional<QString> action) {
    auto* provider = new UndoProvider<double>(field, std::move(binding), std::move(action),
                                              [field](const double& value) { field->setValue(value); });
    QObject::connect(field, &NumberField::valueEdited, provider, [provider](double value) { provider->write(value); });
    return provider;
}

}  // namespace paneware
