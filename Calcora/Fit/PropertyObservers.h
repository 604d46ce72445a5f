#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace calcora {

enum class ChangePhase { willChange, didChange };

// Told once before (willChange) and once after (didChange) every store of an
// observed property, with the key the observer registered for.
using PropertyObserver = std::function<void(const std::string& key, ChangePhase phase)>;

// A small observer list by property key, with derived keys: a derived key
// names the keys it is computed from, and a change of any of them (directly or
// through other derived keys) is announced to the derived key's observers too.
// Observers are called on the thread that changes the property, outside the
// list's lock, so they may add or remove observers.
class PropertyObservers {
public:
    using Token = std::uint64_t;
    // derived key -> the key paths that affect it
    using Dependencies = std::map<std::string, std::set<std::string>>;

    explicit PropertyObservers(const Dependencies* dependencies = nullptr) : dependencies_(dependencies) {}
    PropertyObservers(const PropertyObservers&) = delete;
    PropertyObservers& operator=(const PropertyObservers&) = delete;

    Token add(std::string key, PropertyObserver observer);
    void remove(Token token);

    // Tells the observers of `key` and of every key derived from it.
    void announce(const std::string& key, ChangePhase phase);

    // `key` followed by every key derived from it, directly or through others.
    std::vector<std::string> affectedKeys(const std::string& key) const;

private:
    struct Entry {
        Token token;
        std::string key;
        PropertyObserver observer;
    };
    const Dependencies* dependencies_;
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    Token next_ = 1;
};

}  // namespace calcora
