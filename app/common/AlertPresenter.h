#pragma once

#include "app/common/AppAlert.h"

#include <QObject>

#include <functional>
#include <optional>

class QWidget;

namespace corvelian {

class DialogService;

// Shows the alerts a model raises through the dialog service, one at a time.
// An alert shows on a later turn than the announcement that raised it: the
// dialog runs an event loop of its own, and whoever raised the alert finishes
// its step first. Once the user has dismissed it, the model's alert is
// cleared, unless another alert took its place meanwhile: that one shows next,
// after it, never inside it and never lost. GUI thread.
class AlertPresenter final : public QObject {
public:
    // How the presenter reads the model's alert and clears it.
    struct Source {
        std::function<std::optional<AppAlert>()> alert;
        std::function<void()> clear;
    };
    // `parent` names the window an alert belongs to when it shows (null:
    // application-modal). The presenter is a child of `owner`, whose
    // lifetime bounds the source's.
    AlertPresenter(Source source, DialogService& dialogs, std::function<QWidget*()> parent, QObject* owner);

    // Shows the model's alert on a later turn, if it holds one then.
    void schedule();

private:
    void present();

    Source source_;
    DialogService& dialogs_;
    std::function<QWidget*()> parent_;
    bool presenting_ = false;
};

// Presents the alerts of a model with `alert()`, `setAlert(std::nullopt)` and
// the signal `alertChanged`, the one it holds already included. The presenter
// is the model's child.
template <class Model>
AlertPresenter* presentAlertsOf(Model& model, DialogService& dialogs, std::function<QWidget*()> parent) {
    auto* presenter = new AlertPresenter(
        {[&model]() -> std::optional<AppAlert> { return model.alert(); },
         [&model] { model.setAlert(std::nullopt); }},
        dialogs, std::move(parent), &model);
    QObject::connect(&model, &Model::alertChanged, presenter, &AlertPresenter::schedule);
    presenter->schedule();
    return presenter;
}

}  // namespace corvelian
