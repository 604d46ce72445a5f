#pragma once

#include "Paneware/Binding.h"

#include <QWidget>

namespace paneware {

// Zero-size widgets that tell their caller which window (or which widget) they
// ended up in. Place one in a view; one turn of the event loop after it is
// made, it writes once through its binding: WindowAccessor its window(),
// NSViewAccessor itself. A WindowAccessor without a parent widget then writes
// null (it is in no window). Until then the binding keeps its earlier value;
// later moves to another window are not reported. Deleted before its turn, an
// accessor writes nothing.
class WindowAccessor : public QWidget {
    Q_OBJECT
public:
    explicit WindowAccessor(Binding<QWidget*> window, QWidget* parent = nullptr);

private:
    Binding<QWidget*> window_;
};

class NSViewAccessor : public QWidget {
    Q_OBJECT
public:
    explicit NSViewAccessor(Binding<QWidget*> view, QWidget* parent = nullptr);

private:
    Binding<QWidget*> view_;
};

}  // namespace paneware
