#pragma once

#include "Paneware/Binding.h"

#include <QDateTime>
#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;

// Undoable form rows.
//
// A row's control edits a value that lives elsewhere (a Binding). Wrapped in an
// UndoProvider, every value the user writes is recorded as one step on the
// window's undo stack, named after the row (the action), and then written
// through the binding. Undo writes back the value the binding held just before
// the write, redo the written value again, for as many rounds as the user
// likes. Values are copied, never compared: writing the value already held
// still records a step.
//
//     auto* field = new NumberField(NumberFormatter("# mm", 1, 1), form);
//     makeUndoable(field, Binding<double>(getter, setter, model), tr("Drift Length"));
//
// The window's undo stack is a QUndoStack made a direct child of the window (or
// of any widget above the row): see environmentUndoStack. A sheet that is a
// child of the window records on the window's stack.
//
// The provider's UndoHandler keeps the binding and the stack that the steps
// use; it takes both each time the control is shown (QEvent::Show). So before
// the row was first shown, and in a window without a stack, writes reach the
// binding unrecorded. After setBinding, new writes go through the new binding
// at once, but undo and redo keep using the binding the handler took at the
// last Show until the row is shown again.
//
// A step outliving its row or its value (handler deleted, binding's guard
// deleted) writes nothing and marks itself obsolete, so the stack drops it.
//
// Everything runs on the GUI thread.
namespace paneware {

// The undo stack for `widget`: the first QUndoStack that is a direct child of
// the widget or of one of its ancestors; null when there is none.
QUndoStack* environmentUndoStack(const QWidget* widget);

class UndoHandlerBase : public QObject {
    Q_OBJECT
public:
    QUndoStack* undoStack() const { return undoStack_; }
    void setUndoStack(QUndoStack* stack) { undoStack_ = stack; }

signals:
    // A step wrote a value through the handler's binding (undo or redo).
    void valueWritten();

protected:
    explicit UndoHandlerBase(QObject* parent) : QObject(parent) {}
    QPointer<QUndoStack> undoStack_;
};

template <class T>
class UndoHandler;

// One recorded write: undo writes `restore`, redo writes `set`, both through
// the handler's binding. Never merged with other steps (id −1); its text is
// the action name, or empty.
template <class T>
class SetValueCommand final : public QUndoCommand {
public:
    SetValueCommand(UndoHandler<T>* handler, T restore, T set, const std::optional<QString>& action)
        : handler_(handler), restore_(std::move(restore)), set_(std::move(set)) {
        setText(action.value_or(QString()));
    }

    void undo() override { write(restore_); }

    // The first redo, which QUndoStack::push runs, does nothing: the row writes
    // the new value itself, through the caller's current binding.
    void redo() override {
        if (std::exchange(firstRedo_, false)) return;
        write(set_);
    }

    const T& restoreValue() const { return restore_; }
    const T& setValue() const { return set_; }

private:
    void write(const T& value) {
        if (handler_.isNull() || !handler_->write(value)) setObsolete(true);
    }

    QPointer<UndoHandler<T>> handler_;
    T restore_;
    T set_;
    bool firstRedo_ = true;
};

template <class T>
class UndoHandler final : public UndoHandlerBase {
public:
    explicit UndoHandler(QObject* parent = nullptr) : UndoHandlerBase(parent) {}

    const Binding<T>& binding() const { return binding_; }
    void setBinding(Binding<T> binding) { binding_ = std::move(binding); }

    // Records one step (restore r, set s) on the stack; without a stack nothing.
    void registerUndo(const T& restore, const T& set, const std::optional<QString>& action) {
        if (undoStack_.isNull()) return;
        undoStack_->push(new SetValueCommand<T>(this, restore, set, action));
    }

    // Writes through the handler's binding; false when it is empty or its guard is gone.
    bool write(const T& value) {
        if (!binding_.set(value)) return false;
        emit valueWritten();
        return true;
    }

private:
    Binding<T> binding_;
};

class UndoProviderBase : public QObject {
public:
    QWidget* control() const { return control_; }

    // Shows the binding's current value in the control (done at each Show and
    // after each write; call it when the value changed elsewhere).
    void refresh();
    bool isRefreshing() const { return refreshing_; }

protected:
    // Becomes a child of the control and watches its Show events.
    explicit UndoProviderBase(QWidget* control);
    bool eventFilter(QObject* watched, QEvent* event) override;
    virtual void takeEnvironment() = 0;
    virtual void showValue() = 0;

private:
    QWidget* control_;
    bool refreshing_ = false;
};

template <class T>
class UndoProvider final : public UndoProviderBase {
public:
    // Shows a value in the control.
    using Show = std::function<void(const T&)>;

    UndoProvider(QWidget* control, Binding<T> binding, std::optional<QString> action, Show show)
        : UndoProviderBase(control), binding_(std::move(binding)), action_(std::move(action)), show_(std::move(show)),
          handler_(new UndoHandler<T>(this)) {
        QObject::connect(handler_, &UndoHandlerBase::valueWritten, this, [this] { refresh(); });
        refresh();
    }

    const Binding<T>& binding() const { return binding_; }
    void setBinding(Binding<T> binding) {
        binding_ = std::move(binding);
        refresh();
    }
    const std::optional<QString>& action() const { return action_; }
    UndoHandler<T>* handler() const { return handler_; }

    // A user write of v: reads the current value u, records (restore u, set v),
    // then writes v through the binding. Nothing when the binding is not valid.
    void write(const T& value) {
        const std::optional<T> current = binding_.get();
        if (!current) return;
        handler_->registerUndo(*current, value, action_);
        binding_.set(value);
        refresh();
    }

    // A binding whose writes go through write(): for controls without a factory below.
    Binding<T> proxy() {
        return Binding<T>([this] { return binding_.get().value_or(T()); }, [this](const T& value) { write(value); },
                          this);
    }

private:
    void takeEnvironment() override {
        handler_->setBinding(binding_);
        handler_->setUndoStack(environmentUndoStack(control()));
    }
    void showValue() override {
        if (const auto value = binding_.get()) show_(*value);
    }

    Binding<T> binding_;
    std::optional<QString> action_;
    Show show_;
    UndoHandler<T>* handler_;
};

class NumberField;

// Undoable rows for the usual controls. The provider is a child of the control.
// A check box and a combo box (its current index) write at each user click; a
// date/time edit and a number field when the user finishes an edit that changed them.
UndoProvider<bool>* makeUndoable(QCheckBox* box, Binding<bool> binding, std::optional<QString> action = std::nullopt);
UndoProvider<int>* makeUndoable(QComboBox* box, Binding<int> binding, std::optional<QString> action = std::nullopt);
UndoProvider<QDateTime>* makeUndoable(QDateTimeEdit* edit, Binding<QDateTime> binding,
                                      std::optional<QString> action = std::nullopt);
UndoProvider<double>* makeUndoable(NumberField* field, Binding<double> binding,
                                   std::optional<QString> action = std::nullopt);

}  // namespace paneware
