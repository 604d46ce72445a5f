#pragma once

#include <memory>
#include <utility>

#include "Calcora/DispatchQueue.h"

// Values that several threads may read and write: every access runs as one
// synchronous block on a serial queue. Synchronized takes the library's shared
// queue when it is made without one; SyncedProperty makes a queue of its own.
// (The document model's read-write box of the same name is another type.)
namespace calcora {

namespace detail {

template <typename T>
class QueueGuarded {
public:
    // Guarded read: a copy of the value, taken on the queue.
    T wrappedValue() const {
        return syncQueue_->sync([this] { return value_; });
    }
    // Guarded write: returns once the new value is stored.
    void setWrappedValue(T newValue) {
        syncQueue_->sync([this, &newValue] { value_ = std::move(newValue); });
    }
    // A guarded read into a copy, the caller's change to the copy, then a guarded
    // write of the copy (also when the change throws). Two visits to the queue:
    // a write from another thread in between is overwritten.
    template <typename Change>
    void modify(Change&& change) {
        T copy = wrappedValue();
        struct WriteBack {
            QueueGuarded& box;
            T& copy;
            ~WriteBack() { box.setWrappedValue(std::move(copy)); }
        } writeBack{*this, copy};
        std::forward<Change>(change)(copy);
    }
    // A copy of the value taken without visiting the queue.
    T unguardedValue() const { return value_; }

    const std::shared_ptr<DispatchQueue>& syncQueue() const { return syncQueue_; }

protected:
    QueueGuarded(std::shared_ptr<DispatchQueue> queue, T value)
        : syncQueue_(std::move(queue)), value_(std::move(value)) {}
    // A copy is a new box on the same queue holding a guarded read of the other.
    QueueGuarded(const QueueGuarded& other) : syncQueue_(other.syncQueue_), value_(other.wrappedValue()) {}
    QueueGuarded& operator=(const QueueGuarded& other) {
        if (this != &other) setWrappedValue(other.wrappedValue());
        return *this;
    }
    ~QueueGuarded() = default;

private:
    std::shared_ptr<DispatchQueue> syncQueue_;
    T value_;
};

}  // namespace detail

template <typename T>
class Synchronized : public detail::QueueGuarded<T> {
public:
    explicit Synchronized(T value) : detail::QueueGuarded<T>(synchronizedQueue(), std::move(value)) {}
    Synchronized(T value, std::shared_ptr<DispatchQueue> queue)
        : detail::QueueGuarded<T>(std::move(queue), std::move(value)) {}
};

template <typename T>
class SyncedProperty : public detail::QueueGuarded<T> {
public:
    explicit SyncedProperty(T value)
        : detail::QueueGuarded<T>(std::make_shared<DispatchQueue>("NumericsSyncQueue"), std::move(value)) {}
    SyncedProperty(T value, std::shared_ptr<DispatchQueue> queue)
        : detail::QueueGuarded<T>(std::move(queue), std::move(value)) {}
};

}  // namespace calcora
