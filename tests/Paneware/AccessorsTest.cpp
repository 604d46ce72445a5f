/*
 * Checks that the accessor widgets write a QWidget pointer through a Binding once, and only after
 * the event loop has turned. The tests build an accessor, look at the receiver before and after
 * processEvents, and count writes as well as comparing the pointer. They also delete either end,
 * accessor or receiver, while the hand-over is still pending.
 */
#include "Paneware/Accessors.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace paneware;

namespace {

// Target of the bindings. Counting setter calls reveals a second write even when it repeats the
// same pointer.
struct Receiver : QObject {
    QWidget* value = nullptr;
    int writes = 0;
    // Both lambdas hold a raw this, so the receiver is also passed as the third argument, which
    // ties the binding to its lifetime.
    Binding<QWidget*> binding() {
        return Binding<QWidget*>([this] { return value; },
                                 [this](QWidget* const& w) {
                                     value = w;
                                     ++writes;
                                 },
                                 this);
    }
};

}  // namespace

TEST(Accessors, HandOverOnceAfterOneEventLoopTurn) {
    // A non-null starting value tells a written nullptr, expected from the accessor without a
    // parent, from no write at all.
    QWidget earlier;  // what the binding held before
    struct Case {
        const char* name;
        std::function<QWidget*(Receiver&, QWidget* window, QWidget* content)> make;  // returns the accessor
        std::function<QWidget*(QWidget* window, QWidget* accessor)> expected;
    };
    const Case cases[] = {
        {"window accessor in a window",
         [](Receiver& r, QWidget*, QWidget* content) { return new WindowAccessor(r.binding(), content); },
         [](QWidget* window, QWidget*) { return window; }},
        {"window accessor without a parent",
         [](Receiver& r, QWidget*, QWidget*) { return new WindowAccessor(r.binding()); },
         [](QWidget*, QWidget*) -> QWidget* { return nullptr; }},
        {"view accessor", [](Receiver& r, QWidget*, QWidget* content) { return new NSViewAccessor(r.binding(), content); },
         [](QWidget*, QWidget* accessor) { return accessor; }},
    };
    for (const Case& c : cases) {
        QWidget window;
        auto* content = new QWidget(&window);
        Receiver receiver;
        receiver.value = &earlier;
        std::unique_ptr<QWidget> owned;
        QWidget* accessor = c.make(receiver, &window, content);
        // An accessor with a parent is deleted by that parent; only the one without goes to the
        // unique_ptr, which avoids a double delete.
        if (accessor->parentWidget() == nullptr) owned.reset(accessor);
        EXPECT_EQ(accessor->size(), QSize(0, 0)) << c.name;
        EXPECT_EQ(receiver.value, &earlier) << c.name << ": nothing before the turn";

        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.value, c.expected(&window, accessor)) << c.name;
        EXPECT_EQ(receiver.writes, 1) << c.name;

        // Later moves are not reported.
        QWidget other;
        // From here other owns the accessor and deletes it at the end of the iteration, before
        // window goes.
        if (accessor->parentWidget() != nullptr) accessor->setParent(&other);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(receiver.writes, 1) << c.name;
    }
}

TEST(Accessors, DeletedBeforeItsTurnWritesNothing) {
    Receiver receiver;
    QWidget window;
    delete new WindowAccessor(receiver.binding(), &window);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.writes, 0);

    // A receiver gone before the turn is not written to.
    auto gone = std::make_unique<Receiver>();
    // The accessor belongs to window and outlives the receiver, so its turn still comes with
    // nothing left to write to.
    new NSViewAccessor(gone->binding(), &window);
    gone.reset();
    QCoreApplication::processEvents();
}
