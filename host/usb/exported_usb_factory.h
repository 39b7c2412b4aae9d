#pragma once
// The one UsbFactory behind the exported serial functions (usb_bridge.h).
#include <string>

namespace host {

class UsbFactory;

// Created at the first call, exactly once also when several threads call together; never released.
UsbFactory& exportedUsbFactory();
// Null until exportedUsbFactory() has run.
UsbFactory* exportedUsbFactoryIfCreated();
// A device was removed: the exports' descriptor for it is stale and is closed.
void closeExportedPortAfterRemoval(const std::string& path);

}  // namespace host
