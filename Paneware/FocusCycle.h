#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace paneware {

// The Return-key order of a dialog's fields. Return (or Enter) in field i lets
// the field handle the key first (a line edit commits its text), then moves the
// keyboard focus to field i+1 (skipping fields that are hidden or disabled);
// the last field wraps to the first. The key goes
// no further, so Return never presses a dialog's button. Keep the dialog's
// push buttons neither default nor autoDefault (PrimaryButton is neither).
//
// The cycle is a child of `parent` and watches the fields while they live.
class FocusCycle : public QObject {
    Q_OBJECT
public:
    FocusCycle(const QList<QWidget*>& fields, QObject* parent);

    int size() const { return static_cast<int>(fields_.size()); }
    QWidget* field(int index) const { return fields_.value(index); }
    // The field after `field` in the cycle, or null when it is not in the cycle.
    QWidget* next(const QWidget* field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> fields_;
};

}  // namespace paneware
