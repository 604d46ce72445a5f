/*
 * Asks the user for one number or one text, in a dialog or in a window-modal panel, and hands the
 * answer to a completion. The view model holds the edited text: startText makes it from the
 * starting parameter, setText follows the field, and resultOfOK turns it back into a parameter
 * when ok() runs. The view ties the field and the two buttons to that model, whose result signal
 * leads to the dialog or panel; these close the window and call the completion. A result of
 * nothing means cancelled, while a numeric parameter without a value means OK was pressed on text
 * that could not be read.
 */
#include "Paneware/SingleParameter.h"

#include "Paneware/PrimaryButton.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QSettings>
#include <QVBoxLayout>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace paneware {

namespace {

using Parameter = SingleParameterPanelViewModel::Parameter;
using Kind = Parameter::Kind;

// The settings key under which finish() stores the window geometry and beginSheet() looks it up;
// panels share it, whatever their parameter.
constexpr const char* kPanelGeometryKey = "Single Parameter Panel";

// Made on the first call and kept for the life of the process. Passing it explicitly keeps the
// decimal point a point even where the process locale uses a comma.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> parseInteger(const QByteArray& text) {
    const char* first = text.constData();
    const char* last = first + text.size();
    if (first == last) return std::nullopt;
    // std::from_chars takes a minus but no plus, so the plus is skipped by hand. The second test
    // refuses "+" alone and "+-5", which would otherwise be read as -5.
    if (*first == '+') {
        ++first;
        if (first == last || *first == '-') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto result = std::from_chars(first, last, value, 10);
    // Overflow sets ec, and trailing characters leave ptr short of the end: "12a" stops at the "a"
    // and gives nothing.
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

// The C library's floating-point syntax in the C locale, over the whole text, no leading blank.
template <class F>
std::optional<F> parseFloating(const QByteArray& text) {
    // strtod would skip leading blanks and accept " 5", so they are refused beforehand.
    if (text.isEmpty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    F value;
    if constexpr (std::is_same_v<F, float>) {
        // A float is read directly rather than through double, so it is rounded only once.
        value = strtof_l(text.constData(), &end, cLocale());
    } else {
        value = strtod_l(text.constData(), &end, cLocale());
    }
    // The number must reach the end of the text: "1.5x" stops after "1.5" and is refused, as is
    // text with no number in it.
    if (end != text.constData() + text.size()) return std::nullopt;
    return value;
}

// A parameter that keeps its kind but has no value. resultOfOK returns it for unreadable text, so
// that the result still differs from a cancelled one.
Parameter emptyOfKind(Kind kind) {
    switch (kind) {
        case Kind::intParameter: return Parameter::intParameter(std::nullopt);
        case Kind::floatParameter: return Parameter::floatParameter(std::nullopt);
        case Kind::doubleParameter: return Parameter::doubleParameter(std::nullopt);
        case Kind::stringParameter: break;
    }
    return Parameter::stringParameter(std::nullopt);
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace

bool SingleParameterPanelViewModel::Parameter::hasValue() const {
    // Each alternative of value_ is an optional, so one generic lambda serves whichever kind is
    // held.
    return std::visit([](const auto& value) { return value.has_value(); }, value_);
}

// The start text is computed from the members parameter_ and formatter_, because the arguments
// have been moved from by then. Both must therefore stay declared before text_.
SingleParameterPanelViewModel::SingleParameterPanelViewModel(Parameter parameter, std::optional<QString> parameterName,
                                                             std::optional<QString> unitName,
                                                             std::optional<NumberFormatter> formatter,
                                                             std::optional<QString> title, QObject* parent)
    : QObject(parent), parameter_(std::move(parameter)), parameterName_(std::move(parameterName)),
      unitName_(std::move(unitName)), formatter_(std::move(formatter)), title_(std::move(title)),
      text_(startText(parameter_, formatter_).value_or(QString())) {}

SingleParameterPanelViewModel* SingleParameterPanelViewModel::sample(QObject* parent) {
    // bounded(20) gives 0 to 19.
    const auto value = static_cast<std::int64_t>(QRandomGenerator::global()->bounded(20));
    return new SingleParameterPanelViewModel(Parameter::intParameter(value), QStringLiteral("Parameter:"),
                                             QStringLiteral("Unit"), std::nullopt, std::nullopt, parent);
}

void SingleParameterPanelViewModel::setText(const QString& text) {
    // Stopping on equal text keeps the field and the model from signalling each other without
    // need.
    if (text == text_) return;
    text_ = text;
    emit textChanged(text_);
}

// The text the field starts with, or nothing when the parameter has no value; the constructor
// turns nothing into an empty field. A formatter, when given, replaces the plain number notation.
std::optional<QString> SingleParameterPanelViewModel::startText(const Parameter& parameter,
                                                                const std::optional<NumberFormatter>& formatter) {
    if (!parameter.hasValue()) return std::nullopt;
    if (formatter) {
        std::optional<double> number;
        switch (parameter.kind()) {
            case Kind::intParameter: number = static_cast<double>(*parameter.intValue()); break;
            case Kind::floatParameter: number = static_cast<double>(*parameter.floatValue()); break;
            case Kind::doubleParameter: number = *parameter.doubleValue(); break;
            // Formatters work on numbers only, so a string parameter combined with one has no
            // start text.
            case Kind::stringParameter: return std::nullopt;
        }
        const QString text = formatter->format(*number);
        if (text.isEmpty()) return std::nullopt;
        return text;
    }
    switch (parameter.kind()) {
        case Kind::intParameter: return QString::number(*parameter.intValue());
        // "%f" writes six decimals and no exponent: 0.5 starts as "0.500000" and 0.1234567 as
        // "0.123457". OK reads this text, not the starting value.
        case Kind::floatParameter: return QString::asprintf("%f", static_cast<double>(*parameter.floatValue()));
        case Kind::doubleParameter: return QString::asprintf("%f", *parameter.doubleValue());
        case Kind::stringParameter: break;
    }
    return parameter.stringValue();
}

// The way back from text to a parameter of the given kind. A string is taken as it stands, so an
// emptied field gives an empty string, not a missing value. For numbers, unreadable text gives a
// parameter without a value.
Parameter SingleParameterPanelViewModel::resultOfOK(const QString& text, Kind kind,
                                                    const std::optional<NumberFormatter>& formatter) {
    if (kind == Kind::stringParameter) return Parameter::stringParameter(text);
    if (formatter) {
        const std::optional<double> number = formatter->parse(text);
        if (!number) return emptyOfKind(kind);
        switch (kind) {
            case Kind::intParameter: {
                // Only a whole number within 64 bits; 2^63 itself is out of range.
                constexpr double limit = 9223372036854775808.0;
                // The cast below is defined only for values that fit, so everything else is
                // refused first. 2.5 differs from its truncation 2, NaN differs even from itself,
                // and infinity fails the range test. The lower bound -2^63 is itself allowed.
                if (*number != std::trunc(*number) || *number >= limit || *number < -limit) return emptyOfKind(kind);
                return Parameter::intParameter(static_cast<std::int64_t>(*number));
            }
            case Kind::floatParameter: {
                const auto value = static_cast<float>(*number);
                // A finite number too large for a float, such as 1e39, becomes infinite in the
                // cast and is refused. An infinity that the formatter itself returned is kept.
                if (std::isinf(value) && !std::isinf(*number)) return emptyOfKind(kind);
                return Parameter::floatParameter(value);
            }
            case Kind::doubleParameter: return Parameter::doubleParameter(*number);
            case Kind::stringParameter: break;
        }
        return emptyOfKind(kind);
    }
    const QByteArray bytes = text.toUtf8();
    switch (kind) {
        // Blanks are not trimmed and fractions not accepted: "42" gives 42, but " 42" and "42.0"
        // give no value.
        case Kind::intParameter: return Parameter::intParameter(parseInteger(bytes));
        case Kind::floatParameter: return Parameter::floatParameter(parseFloating<float>(bytes));
        case Kind::doubleParameter: return Parameter::doubleParameter(parseFloating<double>(bytes));
        case Kind::stringParameter: break;
    }
    return emptyOfKind(kind);
}

// The kind comes from the starting parameter, which typing never changes. The text is parsed only
// here, so unreadable input shows up in the result and does not keep the window open.
void SingleParameterPanelViewModel::ok() { emit result(resultOfOK(text_, parameter_.kind(), formatter_)); }

void SingleParameterPanelViewModel::cancel() { emit result(std::nullopt); }

SingleParameterPanelView::SingleParameterPanelView(SingleParameterPanelViewModel* viewModel, Binding<bool> isPresented,
                                                   QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), isPresented_(std::move(isPresented)), field_(new QLineEdit(this)),
      ok_(new PrimaryButton(tr("OK"), PrimaryButtonStyle::confirm(), this)),
      cancel_(new PrimaryButton(tr("Cancel"), PrimaryButtonStyle::cancel(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addSpacing(5);
    layout->addStretch(1);
    layout->addWidget(divider(this));

    auto* row = new QHBoxLayout;
    row->setSpacing(5);
    // The names are read once, here; without a parameter or unit name its label is left out and
    // the field takes the space.
    if (viewModel->parameterName()) row->addWidget(new QLabel(*viewModel->parameterName(), this));
    row->addWidget(field_, 1);
    if (viewModel->unitName()) row->addWidget(new QLabel(*viewModel->unitName(), this));
    layout->addLayout(row);

    layout->addWidget(divider(this));
    layout->addSpacing(3);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    buttons->addStretch(1);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addSpacing(3);
    layout->addStretch(1);
    setFixedHeight(100);

    // Filled before the connections are made, so the start text causes no signals between field
    // and model.
    field_->setText(viewModel->text());
    // textEdited fires for the user's edits but not for setText, so text coming from the model is
    // not sent back to it.
    connect(field_, &QLineEdit::textEdited, viewModel, &SingleParameterPanelViewModel::setText);
    connect(viewModel, &SingleParameterPanelViewModel::textChanged, field_, [this](const QString& text) {
        // After typing, the model announces the text the field already shows; setting it again
        // would throw the cursor to the end. Only a change made elsewhere passes this test.
        if (field_->text() != text) field_->setText(text);
    });
    connect(ok_, &QAbstractButton::clicked, this, [this] {
        // The binding is cleared first because ok() runs the completion before it returns, and the
        // completion should find the presentation already ended.
        isPresented_.set(false);
        viewModel_->ok();
    });
    connect(cancel_, &QAbstractButton::clicked, this, [this] {
        isPresented_.set(false);
        viewModel_->cancel();
    });
}

// --- dialog

SingleParameterDialog::SingleParameterDialog(Parameter start, Binding<bool> isPresented,
                                             std::optional<QString> parameterName, std::optional<QString> unitName,
                                             std::optional<NumberFormatter> formatter, Completion completion,
                                             QWidget* parent)
    : QDialog(parent),
      viewModel_(new SingleParameterPanelViewModel(std::move(start), std::move(parameterName), std::move(unitName),
                                                   std::move(formatter), std::nullopt, this)),
      form_(new SingleParameterPanelView(viewModel_, isPresented, this)), isPresented_(std::move(isPresented)),
      completion_(std::move(completion)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    connect(viewModel_, &SingleParameterPanelViewModel::result, this, [this](const std::optional<Parameter>& result) {
        // Only the first result counts. finished_ is set before the completion runs, so a second
        // result arriving during that call is ignored.
        if (finished_) return;
        finished_ = true;
        if (completion_) completion_(result);
        // Closes after the completion has returned. OK on unreadable text still counts as
        // Accepted, since the result then holds a parameter, though one without a value.
        QDialog::done(result ? Accepted : Rejected);
    });
}

// Escape and the window's close button count as "Cancel".
void SingleParameterDialog::reject() {
    // The answer has been delivered, so there is nothing left to report and the base class just
    // closes the dialog.
    if (finished_) {
        QDialog::reject();
        return;
    }
    // Same steps as the Cancel button. The dialog is closed by the result handler through done(),
    // not here.
    isPresented_.set(false);
    viewModel_->cancel();
}

namespace {

// Hands a value completion the parameter's value of its kind, or nothing.
template <class T>
std::function<void(const std::optional<Parameter>&)> typed(std::function<void(std::optional<T>)> completion,
                                                          std::optional<T> (Parameter::*value)() const) {
    // An empty completion must stay empty: wrapped in a lambda it would pass the dialog's test for
    // one and throw when called.
    if (!completion) return {};
    return [completion = std::move(completion), value](const std::optional<Parameter>& result) {
        // A cancelled dialog and an OK on an unreadable number both reach the completion as
        // nothing.
        completion(result ? ((*result).*value)() : std::nullopt);
    };
}

}  // namespace

// The kind chosen here decides how the text is parsed, and the accessor given to typed() must
// match it. Starting from 5, typing 12 and pressing OK calls onDismissInt with 12.
SingleParameterDialog* SingleParameterDialog::forInt(Binding<bool> isPresented, std::optional<std::int64_t> value,
                                                     std::optional<QString> parameterName,
                                                     std::optional<QString> unitName,
                                                     std::optional<NumberFormatter> formatter,
                                                     std::function<void(std::optional<std::int64_t>)> onDismissInt,
                                                     QWidget* parent) {
    return new SingleParameterDialog(Parameter::intParameter(value), std::move(isPresented), std::move(parameterName),
                                     std::move(unitName), std::move(formatter),
                                     typed(std::move(onDismissInt), &Parameter::intValue), parent);
}

SingleParameterDialog* SingleParameterDialog::forFloat(Binding<bool> isPresented, std::optional<float> value,
                                                       std::optional<QString> parameterName,
                                                       std::optional<QString> unitName,
                                                       std::optional<NumberFormatter> formatter,
                                                       std::function<void(std::optional<float>)> onDismissFloat,
                                                       QWidget* parent) {
    // Same path as forInt, with the float kind and its accessor.
    return new SingleParameterDialog(Parameter::floatParameter(value), std::move(isPresented), std::move(parameterName),
                                     std::move(unitName), std::move(formatter),
                                     typed(std::move(onDismissFloat), &Parameter::floatValue), parent);
}

SingleParameterDialog* SingleParameterDialog::forDouble(Binding<bool> isPresented, std::optional<double> value,
                                                        std::optional<QString> parameterName,
                                                        std::optional<QString> unitName,
                                                        std::optional<NumberFormatter> formatter,
                                                        std::function<void(std::optional<double>)> onDismissDouble,
                                                        QWidget* parent) {
    return new SingleParameterDialog(Parameter::doubleParameter(value), std::move(isPresented), std::move(parameterName),
                                     std::move(unitName), std::move(formatter),
                                     typed(std::move(onDismissDouble), &Parameter::doubleValue), parent);
}

SingleParameterDialog* SingleParameterDialog::forString(Binding<bool> isPresented, std::optional<QString> value,
                                                        std::optional<QString> parameterName,
                                                        std::optional<QString> unitName,
                                                        std::optional<NumberFormatter> formatter,
                                                        std::function<void(std::optional<QString>)> onDismissString,
                                                        QWidget* parent) {
    // Here nothing means cancelled only, because OK on an empty field gives an empty string.
    return new SingleParameterDialog(Parameter::stringParameter(std::move(value)), std::move(isPresented),
                                     std::move(parameterName), std::move(unitName), std::move(formatter),
                                     typed(std::move(onDismissString), &Parameter::stringValue), parent);
}

// --- panel

namespace {

// The panel's window: Escape and the close button go to the panel as "Cancel".
class PanelWindow final : public QDialog {
public:
    std::function<bool()> onReject;  // true when handled

    void reject() override {
        // When the panel has taken the rejection, finish() closes the window through done(), so
        // the base class must not reject it as well.
        if (onReject && onReject()) return;
        QDialog::reject();
    }
};

}  // namespace

SingleParameterPanel::SingleParameterPanel(Parameter parameter, std::optional<QString> parameterName,
                                           std::optional<QString> unitName, std::optional<NumberFormatter> formatter,
                                           std::optional<QString> title, int width, QObject* parent)
    : QObject(parent),
      viewModel_(new SingleParameterPanelViewModel(std::move(parameter), std::move(parameterName), std::move(unitName),
                                                   std::move(formatter), std::move(title), this)),
      width_(width) {
    // Created without a parent; beginSheet() later places it under the window it is shown on.
    auto* window = new PanelWindow;
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    window->onReject = [this] {
        // The connection is valid only from beginSheet() until finish(). Outside that time nobody
        // waits for a result, and the window simply closes.
        if (!subscription_) return false;
        isPresented_ = false;
        viewModel_->cancel();
        return true;
    };
    viewWindow_ = window;
    form_ = new SingleParameterPanelView(viewModel_, bindVariable(isPresented_, this), window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);
    window->setFixedSize(width_, kHeight);
}

SingleParameterPanel::~SingleParameterPanel() {
    // Disconnected first, so that no result reaches finish() during destruction. The window's
    // onReject refers to this panel, so the window must go too; if its parent has already deleted
    // it, the pointer is null and delete does nothing.
    QObject::disconnect(subscription_);
    delete viewWindow_.data();
}

void SingleParameterPanel::beginSheet(QWidget* parent, Completion completion) {
    // The window belongs to the parent of an earlier sheet and may have been deleted with it. In
    // that case nothing is shown and the completion is not called.
    if (viewWindow_.isNull()) return;
    sheetParent_ = parent;
    completion_ = std::move(completion);
    // Starting again before a result has come replaces the completion; without this disconnect,
    // one result would call finish() twice.
    QObject::disconnect(subscription_);
    subscription_ = connect(viewModel_, &SingleParameterPanelViewModel::result, this,
                            [this](const std::optional<Parameter>& result) { finish(result); });
    // setParent without flags would turn the window into an embedded child widget, so its flags
    // are read first and passed along.
    const Qt::WindowFlags flags = viewWindow_->windowFlags();
    viewWindow_->setParent(parent, flags);
    viewWindow_->setWindowModality(Qt::WindowModal);
    const QByteArray geometry = QSettings().value(QLatin1String(kPanelGeometryKey)).toByteArray();
    if (!geometry.isEmpty()) viewWindow_->restoreGeometry(geometry);
    // Restored geometry includes a size, so the fixed size is set again after it; in effect only
    // the position is remembered.
    viewWindow_->setFixedSize(width_, kHeight);
    // Returns at once; the answer comes later through finish().
    viewWindow_->open();
}

void SingleParameterPanel::finish(const std::optional<Parameter>& result) {
    // If the parent or the window is gone there is no geometry to save and nothing to close, but
    // the completion below still runs.
    if (!sheetParent_.isNull() && !viewWindow_.isNull()) {
        QSettings().setValue(QLatin1String(kPanelGeometryKey), viewWindow_->saveGeometry());
        // The code is Accepted even after Cancel; the outcome travels in the completion's
        // argument.
        viewWindow_->done(QDialog::Accepted);
    }
    QObject::disconnect(subscription_);
    // An empty connection tells onReject that no sheet is waiting.
    subscription_ = {};
    // Taken out of the member before the call, so the completion may itself call beginSheet() and
    // its new completion is not overwritten here.
    Completion completion = std::move(completion_);
    completion_ = nullptr;
    if (completion) completion(result);
}

}  // namespace paneware
