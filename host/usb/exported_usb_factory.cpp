#include "exported_usb_factory.h"

#include <atomic>
#include <mutex>

#include "usb_factory.h"

namespace host {
namespace {
std::atomic<UsbFactory*> g_instance{nullptr};
std::mutex g_exportedLostLock;
PortLostListener g_lostListener;

// A port of the exports found its device gone: the listener (the watching channel) reports it;
// without one, the exports' own watcher does when it runs.
void exportedPortLost(const std::string& path) {
    PortLostListener listener;
    {
        std::lock_guard g(g_exportedLostLock);
        listener = g_lostListener;
    }
    if (listener)
        listener(path);
    else if (UsbFactory* factory = g_instance.load())
        factory->reportPortLost(path);
}
}  // namespace

UsbFactory& exportedUsbFactory() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto* factory = new UsbFactory();
        factory->setPortLostHandler(exportedPortLost);
        g_instance.store(factory);
    });
    return *g_instance.load();
}

void setExportedPortLostListener(PortLostListener listener) {
    std::lock_guard g(g_exportedLostLock);
    g_lostListener = std::move(listener);
}

UsbFactory* exportedUsbFactoryIfCreated() { return g_instance.load(); }

void closeExportedPortAfterRemoval(const std::string& path) {
    if (UsbFactory* factory = g_instance.load()) factory->close(path);
}

}  // namespace host
