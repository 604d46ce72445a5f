/*
 * Keeps observers by property key and tells them of changes, including changes that reach their
 * key through derived keys. An announcement works out the affected keys, copies the matching
 * callbacks under the lock and calls them after releasing it.
 */
#include "Calcora/Fit/PropertyObservers.h"

#include <algorithm>

namespace calcora {

PropertyObservers::Token PropertyObservers::add(std::string key, PropertyObserver observer) {
    std::lock_guard lock(mutex_);
    const Token token = next_++;
    entries_.push_back(Entry{token, std::move(key), std::move(observer)});
    return token;
}

void PropertyObservers::remove(Token token) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [token](const Entry& e) { return e.token == token; });
}

std::vector<std::string> PropertyObservers::affectedKeys(const std::string& key) const {
    std::vector<std::string> keys{key};
    if (dependencies_ == nullptr) return keys;
    // Breadth-first over the derived keys; each key once.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        for (const auto& [derived, sources] : *dependencies_) {
            if (sources.count(keys[i]) != 0 && std::find(keys.begin(), keys.end(), derived) == keys.end()) {
                keys.push_back(derived);
            }
        }
    }
    return keys;
}

void PropertyObservers::announce(const std::string& key, ChangePhase phase) {
    std::vector<std::pair<std::string, PropertyObserver>> calls;
    {
        std::lock_guard lock(mutex_);
        if (entries_.empty()) return;
        // The mutex is held here and is not recursive, so affectedKeys must not lock it.
        for (const auto& affected : affectedKeys(key)) {
            for (const auto& entry : entries_) {
                if (entry.key == affected) calls.emplace_back(entry.key, entry.observer);
            }
        }
    }
    // Calls run on copies, so an observer removed after the copying still gets this announcement.
    for (const auto& [observedKey, observer] : calls)
        observer(observedKey, phase);
}

}  // namespace calcora
