#include "event_util.h"

#include <QCoreApplication>
#include <map>
#include <vector>

namespace app {
namespace {

struct Listener {
    std::shared_ptr<bool> active;
    std::function<void(const std::any&)> deliver;
};

struct Bus {
    std::map<std::type_index, std::any> lastEvents;  // replaced, never removed
    std::map<std::type_index, std::vector<Listener>> listeners;
};

Bus& bus() {
    static Bus instance;
    return instance;
}

void later(std::function<void()> step) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
}

}  // namespace

void EventUtil::publish(std::type_index type, std::any event) {
    bus().lastEvents[type] = event;
    auto& list = bus().listeners[type];
    std::erase_if(list, [](const Listener& l) { return !*l.active; });
    // The event goes to the listeners present now; one that subscribes later gets it only
    // through its replay. A listener cancelled meanwhile gets nothing.
    later([current = list, event = std::move(event)] {
        for (const Listener& listener : current)
            if (*listener.active) listener.deliver(event);
    });
}

EventSubscription EventUtil::listen(std::type_index type, Deliver deliver) {
    auto active = std::make_shared<bool>(true);
    if (bus().lastEvents.count(type)) {
        // The replay reads the last event when it runs, not now.
        later([type, active, deliver] {
            auto it = bus().lastEvents.find(type);
            if (*active && it != bus().lastEvents.end()) deliver(it->second);
        });
    }
    bus().listeners[type].push_back({active, std::move(deliver)});
    return EventSubscription(active);
}

void EventUtil::resetForTest() {
    for (auto& [type, list] : bus().listeners)
        for (Listener& l : list) *l.active = false;
    bus() = Bus();
}

}  // namespace app
