#pragma once
// One dependency registry keyed by type. `put` keeps an existing entry and returns it; permanent
// entries live for the process; a route's entries are removed (and closed) when the route goes.
#include <QObject>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <typeindex>

namespace app {

// Controllers with the init/ready/close lifecycle: onInit when registered, onReady on the next
// turn of the event loop (once whoever registered it has finished, e.g. its page is built),
// onClose when removed. A controller removed before its turn never gets onReady.
class Controller {
public:
    virtual ~Controller() = default;
    virtual void onInit() {}
    virtual void onReady() {}
    virtual void onClose() {}
};

class Registry {
public:
    template <typename T> static std::shared_ptr<T> put(std::shared_ptr<T> instance, bool permanent = false) {
        auto& entries = map();
        auto it = entries.find(typeid(T));
        if (it != entries.end()) return std::static_pointer_cast<T>(it->second.instance);
        Entry e{instance, permanent, {}, ++sequence()};
        if constexpr (std::is_base_of_v<Controller, T>) {
            Controller* c = instance.get();
            e.close = [c] { c->onClose(); };
            entries.emplace(typeid(T), std::move(e));
            c->onInit();
            std::weak_ptr<T> registered = instance;
            QTimer::singleShot(0, [registered] {
                if (auto c = registered.lock(); c && find<T>() == c) c->onReady();
            });
        } else {
            entries.emplace(typeid(T), std::move(e));
        }
        return instance;
    }
    template <typename T> static std::shared_ptr<T> find() {
        auto& entries = map();
        auto it = entries.find(typeid(T));
        return it == entries.end() ? nullptr : std::static_pointer_cast<T>(it->second.instance);
    }
    template <typename T> static bool isRegistered() { return map().count(typeid(T)) > 0; }
    // Removes a non-permanent entry (closing a controller); false when absent or permanent.
    template <typename T> static bool remove() { return removeType(typeid(T), false); }
    static bool removeType(std::type_index type, bool force);
    // The registered instance of a type, or nothing.
    static std::shared_ptr<void> findType(std::type_index type);
    // At exit: closes every controller, permanent ones included, and lets every entry go, the
    // newest first (a later entry may use an earlier one while it closes).
    static void dispose();
    // Tests only.
    static void clear();

private:
    struct Entry {
        std::shared_ptr<void> instance;
        bool permanent = false;
        std::function<void()> close;
        unsigned long long order = 0;  // registration order
    };
    static std::map<std::type_index, Entry>& map();
    static unsigned long long& sequence();
};

}  // namespace app
