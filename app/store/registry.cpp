#include "registry.h"

namespace app {

std::map<std::type_index, Registry::Entry>& Registry::map() {
    static std::map<std::type_index, Entry> entries;
    return entries;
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
