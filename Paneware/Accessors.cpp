/*
 * Both constructors make the widget inert, then queue a single binding write with the widget
 * itself as context object.
 */
#include "Paneware/Accessors.h"

#include <QMetaObject>

namespace paneware {

namespace {

void makeInvisible(QWidget& w) {
    w.setFixedSize(0, 0);
    w.setAttribute(Qt::WA_TransparentForMouseEvents);
    w.setFocusPolicy(Qt::NoFocus);
}

}  // namespace

WindowAccessor::WindowAccessor(Binding<QWidget*> window, QWidget* parent) : QWidget(parent), window_(std::move(window)) {
    makeInvisible(*this);
    // Queued because window() during construction gives only the topmost ancestor so far, which
    // may yet be placed inside another window.
    QMetaObject::invokeMethod(
        this, [this] { window_.set(parentWidget() != nullptr ? this->window() : nullptr); }, Qt::QueuedConnection);
}

NSViewAccessor::NSViewAccessor(Binding<QWidget*> view, QWidget* parent) : QWidget(parent), view_(std::move(view)) {
    makeInvisible(*this);
    QMetaObject::invokeMethod(this, [this] { view_.set(this); }, Qt::QueuedConnection);
}

}  // namespace paneware
