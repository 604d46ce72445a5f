#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace corvelian {

// Holds a widget and keeps it ready for layout management: whenever a widget
// is stored (made with one, assigned one, or changed in place through
// modify), its fixed minimum and maximum sizes are cleared, so its layout
// decides its size.
template <class W>
class UsesAutoLayout {
public:
    explicit UsesAutoLayout(W* widget) { assign(widget); }

    W* wrappedValue() const { return widget_; }
    UsesAutoLayout& operator=(W* widget) {
        assign(widget);
        return *this;
    }
    // Changes the stored widget; prepares it again when the change ends.
    void modify(const std::function<void(W&)>& change) {
        if (!widget_) return;
        change(*widget_);
        prepare(widget_);
    }

private:
    void assign(W* widget) {
        widget_ = widget;
        prepare(widget);
    }
    static void prepare(W* widget) {
        if (!widget) return;
        widget->setMinimumSize(0, 0);
        widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }

    QPointer<W> widget_;
};

}  // namespace corvelian
