#include "registry.h"

#include <algorithm>

namespace app {

std::map<std::type_index, Registry::Entry>& Registry::map() {
    static std::map<std::type_index, Entry> entries;
    return entries;
}

unsigned long long& Registry::sequence() {
    static unsigned long long last = 0;
    return last;
}

void Registry::dispose() {
    // Each round takes the newest entry out before closing it, so a controller that registers or
    // looks up another while it closes finds a consistent registry.
    while (!map().empty()) {
        auto newest = std::max_element(map().begin(), map().end(),
                                       [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        Entry entry = std::move(newest->second);
        map().erase(newest);
        if (entry.close) entry.close();
    }
}

bool Registry::removeType(std::type_index type, bool force) {
    auto& entries = map();
    auto it = entries.find(type);
    if (it == entries.end() || (it->second.permanent && !force)) return false;
    Entry entry = std::move(it->second);
    entries.erase(it);
    if (entry.close) entry.close();
    return true;
}

std::shared_ptr<void> Registry::findType(std::type_index type) {
    auto it = map().find(type);
    return it == map().end() ? nullptr : it->second.instance;
}

void Registry::clear() { map().clear(); }

}  // namespace app
