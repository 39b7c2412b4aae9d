#pragma once

namespace app {

class Config {
public:
    // The log switch from flag.json: true only for the number 1. A missing or wrong file counts
    // as off and is rewritten with 0.
    static bool logEnable();
};

}  // namespace app
