#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

namespace paneware {

// A two-way handle on a value that lives elsewhere: a getter, a setter and an
// optional guard object. While the guard lives (or when none was given) the
// binding reads and writes the value; once the guard is destroyed, reads give
// nothing and writes are dropped, so a binding never reaches a dead object.
//
// An empty (default-made) binding is never valid.
template <class T>
class Binding {
public:
    using Getter = std::function<T()>;
    using Setter = std::function<void(const T&)>;

    Binding() = default;
    Binding(Getter get, Setter set, QObject* guard = nullptr)
        : get_(std::move(get)), set_(std::move(set)), guard_(guard), guarded_(guard != nullptr) {}

    bool isValid() const { return get_ && set_ && (!guarded_ || !guard_.isNull()); }

    // The current value, or nothing when the binding is not valid.
    std::optional<T> get() const {
        if (!isValid()) return std::nullopt;
        return get_();
    }

    // Writes the value; returns false (and writes nothing) when the binding is not valid.
    bool set(const T& value) const {
        if (!isValid()) return false;
        set_(value);
        return true;
    }

private:
    Getter get_;
    Setter set_;
    QPointer<QObject> guard_;
    bool guarded_ = false;
};

// A binding on a plain variable; `guard` should own or outlive it.
template <class T>
Binding<T> bindVariable(T& variable, QObject* guard = nullptr) {
    return Binding<T>([&variable] { return variable; }, [&variable](const T& value) { variable = value; }, guard);
}

// A binding, guarded by `object`, on a property of it read by `get` and
// written by `set` (member functions, or anything std::invoke takes with the
// object), its value converted to and from T.
template <class T, class Object, class Get, class Set>
Binding<T> propertyBinding(Object* object, Get get, Set set) {
    return Binding<T>([object, get] { return static_cast<T>(std::invoke(get, object)); },
                      [object, set](const T& value) { std::invoke(set, object, value); }, object);
}

}  // namespace paneware
