#include "black_hole_util.h"

#include "audio_device_util.h"
#include "logger/logger.h"
#include "pulse_connection.h"

namespace host {
namespace {
constexpr const char* kTag = "blackHoleUtil";
}

bool BlackHoleUtil::isBlackHoleInstalled() {
    auto connection = PulseConnection::shared();
    return connection && connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName).has_value();
}

int BlackHoleUtil::checkAndInstallDriver(const std::string& bundlePath) {
    Logger::shared().infoWithTag(kTag, "Loopback bundle path (not used on this system): " + bundlePath);
    auto connection = PulseConnection::shared();
    if (!connection) {
        Logger::shared().errorWithTag(kTag, "No sound server, the loopback device cannot be installed");
        return -1;
    }
    if (connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().infoWithTag(kTag, "BlackHole is installed, skipping installation...");
        return 0;
    }
    Logger::shared().infoWithTag(kTag, "BlackHole is not installed, beginning installation...");
    auto index = connection->loadModule(kModuleName, kModuleArguments);
    int status = index ? 0 : pa_context_errno(connection->context());
    if (!index && status == 0) status = -1;
    Logger::shared().info(kTag, "load-module %s result: %d", kModuleName, status);
    return status;
}

bool BlackHoleUtil::isCurrentOutputDeviceBlackHole() {
    auto connection = PulseConnection::shared();
    auto info = connection ? connection->serverInfo() : std::nullopt;
    if (!info || info->defaultSinkName.empty()) {
        Logger::shared().errorWithTag(kTag, "Failed to get default output device");
        return false;
    }
    bool isLoopback = info->defaultSinkName == AudioDeviceUtil::kLoopbackDeviceName;
    Logger::shared().info(kTag, "Current output device: %s, isBlackHole: %s", info->defaultSinkName.c_str(),
                          isLoopback ? "YES" : "NO");
    return isLoopback;
}

bool BlackHoleUtil::setOutputDeviceToBlackHole() {
    auto connection = PulseConnection::shared();
    if (!connection || !connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().errorWithTag(kTag, "BlackHole device not found");
        return false;
    }
    if (!connection->setDefaultSink(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().errorWithTag(kTag, "Failed to set default output device to BlackHole");
        return false;
    }
    Logger::shared().infoWithTag(kTag, "Successfully set system output to BlackHole");
    return true;
}

}  // namespace host
