#pragma once

#include "Paneware/Binding.h"
#include "Paneware/NumberFormatter.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

class QLineEdit;

// Asking the user for one value (an integer, a float, a double or a string)
// with an optional name before the entry field and an optional unit after it,
// and "OK" and "Cancel".
namespace paneware {

class PrimaryButton;

class SingleParameterPanelViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    // The kind of the edit and its value (nothing: no start value, or text that did not convert).
    class Parameter {
    public:
        static Parameter intParameter(std::optional<std::int64_t> value) { return Parameter(value); }
        static Parameter floatParameter(std::optional<float> value) { return Parameter(value); }
        static Parameter doubleParameter(std::optional<double> value) { return Parameter(value); }
        static Parameter stringParameter(std::optional<QString> value) { return Parameter(value); }

        enum class Kind { intParameter, floatParameter, doubleParameter, stringParameter };
        Kind kind() const { return static_cast<Kind>(value_.index()); }

        // The value when the parameter is of that kind and has one; nothing otherwise.
        std::optional<std::int64_t> intValue() const { return get<0>(); }
        std::optional<float> floatValue() const { return get<1>(); }
        std::optional<double> doubleValue() const { return get<2>(); }
        std::optional<QString> stringValue() const { return get<3>(); }
        bool hasValue() const;

        // Equal when of the same kind; the values are not compared.
        bool operator==(const Parameter& other) const { return kind() == other.kind(); }

    private:
        using Value = std::variant<std::optional<std::int64_t>, std::optional<float>, std::optional<double>,
                                   std::optional<QString>>;
        explicit Parameter(Value value) : value_(std::move(value)) {}
        template <std::size_t I>
        auto get() const -> std::variant_alternative_t<I, Value> {
            if (value_.index() != I) return std::nullopt;
            return std::get<I>(value_);
        }
        Value value_;
    };

    SingleParameterPanelViewModel(Parameter parameter, std::optional<QString> parameterName,
                                  std::optional<QString> unitName, std::optional<NumberFormatter> formatter,
                                  std::optional<QString> title, QObject* parent = nullptr);

    // A new model each time: an integer from 0 to 19, "Parameter:", "Unit", no formatter, no title.
    static SingleParameterPanelViewModel* sample(QObject* parent = nullptr);

    const Parameter& parameter() const { return parameter_; }
    const std::optional<QString>& parameterName() const { return parameterName_; }
    const std::optional<QString>& unitName() const { return unitName_; }
    const std::optional<NumberFormatter>& formatter() const { return formatter_; }
    const std::optional<QString>& title() const { return title_; }
    void setTitle(std::optional<QString> title) { title_ = std::move(title); }

    QString text() const { return text_; }
    void setText(const QString& text);

    // The text a parameter starts with (nothing: an empty field).
    static std::optional<QString> startText(const Parameter& parameter, const std::optional<NumberFormatter>& formatter);
    // What "OK" makes of `text` for an edit of `kind`: always of that kind, without a value when it does not convert.
    static Parameter resultOfOK(const QString& text, Parameter::Kind kind, const std::optional<NumberFormatter>& formatter);

    // The buttons: "OK" sends the converted text, "Cancel" sends nothing.
    void ok();
    void cancel();

signals:
    void textChanged(const QString& text);
    // The one result of the edit: a parameter after "OK", nothing after "Cancel".
    void result(const std::optional<paneware::SingleParameterPanelViewModel::Parameter>& parameter);

private:
    Parameter parameter_;
    std::optional<QString> parameterName_;
    std::optional<QString> unitName_;
    std::optional<NumberFormatter> formatter_;
    std::optional<QString> title_;
    QString text_;
};

// The form: name, entry field and unit in a row between two dividers, then
// "OK" and "Cancel" in the dialog button style. Both buttons first set
// isPresented to false (when the binding is valid), then send the result.
// Return in the entry field does nothing of its own. 100 points high.
class SingleParameterPanelView : public QWidget {
    Q_OBJECT
public:
    SingleParameterPanelView(SingleParameterPanelViewModel* viewModel, Binding<bool> isPresented,
                             QWidget* parent = nullptr);

    SingleParameterPanelViewModel* viewModel() const { return viewModel_; }
    QLineEdit* field() const { return field_; }
    PrimaryButton* okButton() const { return ok_; }
    PrimaryButton* cancelButton() const { return cancel_; }

private:
    SingleParameterPanelViewModel* viewModel_;
    Binding<bool> isPresented_;
    QLineEdit* field_;
    PrimaryButton* ok_;
    PrimaryButton* cancel_;
};

// The form as a dialog the caller opens (window-modal: open(), or exec()). Its
// completion gets the value after an "OK" whose text converted, and nothing
// after "Cancel" (or Escape, or closing the window) and after an "OK" whose
// text did not convert. The dialog closes itself after the completion ran.
class SingleParameterDialog : public QDialog {
    Q_OBJECT
public:
    using Parameter = SingleParameterPanelViewModel::Parameter;

    static SingleParameterDialog* forInt(Binding<bool> isPresented, std::optional<std::int64_t> value,
                                         std::optional<QString> parameterName, std::optional<QString> unitName,
                                         std::optional<NumberFormatter> formatter,
                                         std::function<void(std::optional<std::int64_t>)> onDismissInt,
                                         QWidget* parent = nullptr);
    static SingleParameterDialog* forFloat(Binding<bool> isPresented, std::optional<float> value,
                                           std::optional<QString> parameterName, std::optional<QString> unitName,
                                           std::optional<NumberFormatter> formatter,
                                           std::function<void(std::optional<float>)> onDismissFloat,
                                           QWidget* parent = nullptr);
    static SingleParameterDialog* forDouble(Binding<bool> isPresented, std::optional<double> value,
                                            std::optional<QString> parameterName, std::optional<QString> unitName,
                                            std::optional<NumberFormatter> formatter,
                                            std::function<void(std::optional<double>)> onDismissDouble,
                                            QWidget* parent = nullptr);
    static SingleParameterDialog* forString(Binding<bool> isPresented, std::optional<QString> value,
                                            std::optional<QString> parameterName, std::optional<QString> unitName,
                                            std::optional<NumberFormatter> formatter,
                                            std::function<void(std::optional<QString>)> onDismissString,
                                            QWidget* parent = nullptr);

    SingleParameterPanelViewModel* viewModel() const { return viewModel_; }
    SingleParameterPanelView* form() const { return form_; }

    void reject() override;

private:
    using Completion = std::function<void(const std::optional<Parameter>&)>;
    SingleParameterDialog(Parameter start, Binding<bool> isPresented, std::optional<QString> parameterName,
                          std::optional<QString> unitName, std::optional<NumberFormatter> formatter,
                          Completion completion, QWidget* parent);

    SingleParameterPanelViewModel* viewModel_;
    SingleParameterPanelView* form_;
    Binding<bool> isPresented_;
    Completion completion_;
    bool finished_ = false;
};

// The form in a window of its own, run as a sheet (window-modal) of a parent
// window. Its window is `width` × 100 points; its position is kept in the
// settings under "Single Parameter Panel". The completion runs once per
// beginSheet, after the sheet has closed: with a parameter of the edit's kind
// after "OK" (without a value when the text did not convert) and with nothing
// after "Cancel" (or Escape, or closing the window). Deleting the panel closes
// its window without running the completion.
class SingleParameterPanel : public QObject {
    Q_OBJECT
public:
    using Parameter = SingleParameterPanelViewModel::Parameter;
    using Completion = std::function<void(const std::optional<Parameter>&)>;

    static constexpr int kHeight = 100;

    SingleParameterPanel(Parameter parameter, std::optional<QString> parameterName, std::optional<QString> unitName,
                         std::optional<NumberFormatter> formatter, std::optional<QString> title, int width,
                         QObject* parent = nullptr);
    ~SingleParameterPanel() override;

    void beginSheet(QWidget* parent, Completion completion);

    SingleParameterPanelViewModel* viewModel() const { return viewModel_; }
    QDialog* viewWindow() const { return viewWindow_; }
    SingleParameterPanelView* form() const { return form_; }

private:
    void finish(const std::optional<Parameter>& result);

    SingleParameterPanelViewModel* viewModel_;
    QPointer<QDialog> viewWindow_;
    SingleParameterPanelView* form_ = nullptr;
    QPointer<QWidget> sheetParent_;
    QMetaObject::Connection subscription_;
    Completion completion_;
    bool isPresented_ = true;
    int width_;
};

}  // namespace paneware
