#include "app/common/AlertPresenter.h"

#include "app/common/DialogService.h"

#include <QPointer>
#include <QTimer>

namespace corvelian {

AlertPresenter::AlertPresenter(Source source, DialogService& dialogs, std::function<QWidget*()> parent,
                               QObject* owner)
    : QObject(owner), source_(std::move(source)), dialogs_(dialogs), parent_(std::move(parent)) {}

void AlertPresenter::schedule() {
    if (source_.alert()) QTimer::singleShot(0, this, &AlertPresenter::present);
}

void AlertPresenter::present() {
    // The alert on screen shows the next one once it is dismissed.
    if (presenting_) return;
    const std::optional<AppAlert> alert = source_.alert();
    if (!alert) return;
    presenting_ = true;
    const QPointer<AlertPresenter> alive(this);
    dialogs_.showAlert(*alert, parent_ ? parent_() : nullptr);
    // The model (and the presenter with it) may have gone while the alert was up.
    if (!alive) return;
    presenting_ = false;
    const std::optional<AppAlert> now = source_.alert();
    if (!now) return;
    if (now->id == alert->id)
        source_.clear();
    else
        schedule();  // raised while this one was shown
}

}  // namespace corvelian
