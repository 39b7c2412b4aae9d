#pragma once
// The one UsbFactory behind the exported serial functions (usb_bridge.h).
#include <functional>
#include <string>

namespace host {

class UsbFactory;

// Created at the first call, exactly once also when several threads call together; never released.
UsbFactory& exportedUsbFactory();
// Null until exportedUsbFactory() has run.
UsbFactory* exportedUsbFactoryIfCreated();
// Where a device that the exports' I/O found gone is reported (the channel that watches devices);
// an empty listener gives it back to the exports' own watcher.
using PortLostListener = std::function<void(const std::string& path)>;
void setExportedPortLostListener(PortLostListener listener);
// A device was removed: the exports' descriptor for it is stale and is closed.
void closeExportedPortAfterRemoval(const std::string& path);

}  // namespace host
