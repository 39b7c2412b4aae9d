#pragma once
// The loopback device: a null sink named "VelmoraRecorder" whose monitor carries what the system
// plays while it is the default output. Loading it needs no privilege.
#include <string>

namespace host {

class BlackHoleUtil {
public:
    static bool isBlackHoleInstalled();
    // Loads the loopback sink when it is missing. 0 when it exists afterwards, otherwise the
    // sound server's error code (-1 when no server answers). The bundle path is only logged.
    static int checkAndInstallDriver(const std::string& bundlePath);
    static bool isCurrentOutputDeviceBlackHole();
    static bool setOutputDeviceToBlackHole();
    // A loopback with exactly our module arguments that an earlier run left behind (it ended
    // without unloading it) becomes this process's own, to be unloaded at its exit.
    static void takeOverLeftLoopback();
    // At exit: unloads the loopback when this process loaded it or took it over; one loaded by
    // anyone else stays.
    static void unloadOwnedLoopback();

    // Fixed: nothing from outside goes into the module's arguments.
    static constexpr const char* kModuleName = "module-null-sink";
    static constexpr const char* kModuleArguments =
        "sink_name=VelmoraRecorder rate=44100 channels=2 format=s16le "
        "sink_properties=device.description=VelmoraRecorder";
};

}  // namespace host
