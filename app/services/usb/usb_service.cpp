#include "usb_service.h"

namespace app {

UsbService& UsbService::instance() {
    static UsbService service;
    return service;
}

void UsbService::init() {}

}  // namespace app
