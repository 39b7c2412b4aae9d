#pragma once

namespace app {

class Store {
public:
    // Registers the global stores (the device state) for the process.
    static void init();
};

}  // namespace app
