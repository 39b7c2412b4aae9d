/*
 * Registers one shared DeviceState with the Registry, passing true to put.
 */
#include "index.h"

#include "device_state.h"
#include "registry.h"

namespace app {

void Store::init() { Registry::put(std::make_shared<DeviceState>(), true); }

}  // namespace app
