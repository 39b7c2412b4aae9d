#pragma once
// The seven texts the host shows; the library replaces them all with `init`. Main thread only.
#include <string>

namespace host {

struct HostTexts {
    std::string applicationName;
    std::string menuAbout;
    std::string menuUpdate;
    std::string menuSettings;
    std::string menuOpen;
    std::string menuExit;
    std::string menuAboutCopyrightTip;

    static HostTexts defaults();
    static HostTexts& current();
};

}  // namespace host
