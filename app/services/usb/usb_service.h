#pragma once

namespace app {

// The recorder presence service.
class UsbService {
public:
    static UsbService& instance();
    void init();
};

}  // namespace app
