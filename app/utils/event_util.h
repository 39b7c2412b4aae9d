#pragma once
// The application's typed event bus with a memory: every published event is kept as the last
// event of its type, and a new listener first gets that last event, then every later one.
// Delivery is always in a later step of the event loop, never inside publishEvent. Event loop
// only.
#include <QObject>
#include <any>
#include <functional>
#include <memory>
#include <typeindex>

namespace app {

// A listener's hold on the bus; cancel() stops every delivery still to come, replay included.
class EventSubscription {
public:
    EventSubscription() = default;
    explicit EventSubscription(std::shared_ptr<bool> active) : active_(std::move(active)) {}
    void cancel() {
        if (active_) *active_ = false;
    }
    bool isActive() const { return active_ && *active_; }

private:
    std::shared_ptr<bool> active_;
};

class EventUtil {
public:
    template <typename T> static void publishEvent(const T& event) { publish(typeid(T), std::any(event)); }

    template <typename T> static EventSubscription listenEvent(std::function<void(const T&)> listener) {
        return listen(typeid(T), [listener = std::move(listener)](const std::any& event) {
            if (const T* value = std::any_cast<T>(&event)) listener(*value);
        });
    }

    // Tests only: forget the last events and every listener.
    static void resetForTest();

private:
    using Deliver = std::function<void(const std::any&)>;
    static void publish(std::type_index type, std::any event);
    static EventSubscription listen(std::type_index type, Deliver deliver);
};

}  // namespace app
