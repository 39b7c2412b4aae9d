#include "exported_usb_factory.h"

#include <atomic>
#include <mutex>

#include "usb_factory.h"

namespace host {
namespace {
std::atomic<UsbFactory*> g_instance{nullptr};
}

UsbFactory& exportedUsbFactory() {
    static std::once_flag once;
    std::call_once(once, [] { g_instance.store(new UsbFactory()); });
    return *g_instance.load();
}

UsbFactory* exportedUsbFactoryIfCreated() { return g_instance.load(); }

void closeExportedPortAfterRemoval(const std::string& path) {
    if (UsbFactory* factory = g_instance.load()) factory->close(path);
}

}  // namespace host
