#pragma once
// The host side of `native_usb_factory`: starts and stops the watcher of the given UsbFactory,
// answers the port operations on that instance, and sends each device arrival and removal to
// the library as `onUsbDeviceChanged` from the main thread.
#include <memory>

namespace host {

class MainWindow;
class UsbFactory;

// Keeps `factory` as the window's `usbFactory` and installs the handler (registerUsbMethodChannel
// does this with a factory that watches the system's devices).
void installUsbMethodChannel(MainWindow* window, std::shared_ptr<UsbFactory> factory);

}  // namespace host
