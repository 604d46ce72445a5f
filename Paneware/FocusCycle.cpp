#include "Paneware/FocusCycle.h"

#include <QKeyEvent>

namespace paneware {

FocusCycle::FocusCycle(const QList<QWidget*>& fields, QObject* parent) : QObject(parent) {
    for (QWidget* field : fields) {
        fields_.append(field);
        field->installEventFilter(this);
    }
}

QWidget* FocusCycle::next(const QWidget* field) const {
    const int n = size();
    for (int i = 0; i < n; ++i) {
        if (fields_[i] != field) continue;
        // Skip fields that are gone, hidden or disabled; come back to the field itself at worst.
        for (int step = 1; step <= n; ++step) {
            QWidget* candidate = fields_[(i + step) % n];
            if (candidate != nullptr && candidate->isEnabled() && candidate->isVisibleTo(candidate->window())) return candidate;
        }
        return nullptr;
    }
    return nullptr;
}

bool FocusCycle::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return QObject::eventFilter(watched, event);
    auto* field = qobject_cast<QWidget*>(watched);
    // The field handles the key first (a line edit commits on Return). Handed to
    // the field alone: a key the field ignores must not reach the dialog.
    QPointer<QWidget> guard(field);
    static_cast<QObject*>(field)->event(event);
    // … then the focus moves on, and the key stops here (accepted, or the
    // application hands it on to the dialog).
    if (!guard.isNull()) {
        if (QWidget* target = next(field)) target->setFocus(Qt::TabFocusReason);
    }
    event->accept();
    return true;
}

}  // namespace paneware
