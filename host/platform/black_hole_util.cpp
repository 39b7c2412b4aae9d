/*
 * Checks for the loopback null sink, loads it, makes it the default output and unloads it again,
 * all through the shared PulseConnection. The file-local ownedModule ties these together:
 * checkAndInstallDriver sets it when it loads the module, and takeOverLeftLoopback sets it when it
 * adopts a matching one. unloadOwnedLoopback acts only on that index, so it never unloads a sink
 * of the same name that another client loaded.
 */
#include "black_hole_util.h"

#include "audio_device_util.h"
#include "logger/logger.h"
#include "pulse_connection.h"

namespace host {
namespace {
constexpr const char* kBlackHoleUtilTag = "blackHoleUtil";
// The module index of the loopback this process owns. Used on the main thread only.
std::optional<uint32_t> ownedModule;
}  // namespace

bool BlackHoleUtil::isBlackHoleInstalled() {
    auto connection = PulseConnection::shared();
    return connection && connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName).has_value();
}

int BlackHoleUtil::checkAndInstallDriver(const std::string& bundlePath) {
    Logger::shared().infoWithTag(kBlackHoleUtilTag, "Loopback bundle path (not used on this system): " + bundlePath);
    auto connection = PulseConnection::shared();
    if (!connection) {
        Logger::shared().errorWithTag(kBlackHoleUtilTag, "No sound server, the loopback device cannot be installed");
        return -1;
    }
    // An existing sink is used as it is and is not recorded as owned, whoever loaded it.
    if (connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().infoWithTag(kBlackHoleUtilTag, "BlackHole is installed, skipping installation...");
        return 0;
    }
    Logger::shared().infoWithTag(kBlackHoleUtilTag, "BlackHole is not installed, beginning installation...");
    auto index = connection->loadModule(kModuleName, kModuleArguments);
    if (index) ownedModule = *index;
    // On failure the server's error code is returned, forced to -1 when that code reads 0, so a
    // failed load never returns the success value.
    int status = index ? 0 : pa_context_errno(connection->context());
    if (!index && status == 0) status = -1;
    Logger::shared().info(kBlackHoleUtilTag, "load-module %s result: %d", kModuleName, status);
    return status;
}

bool BlackHoleUtil::isCurrentOutputDeviceBlackHole() {
    auto connection = PulseConnection::shared();
    auto info = connection ? connection->serverInfo() : std::nullopt;
    if (!info || info->defaultSinkName.empty()) {
        Logger::shared().errorWithTag(kBlackHoleUtilTag, "Failed to get default output device");
        return false;
    }
    // An exact comparison with the loopback's sink name.
    bool isLoopback = info->defaultSinkName == AudioDeviceUtil::kLoopbackDeviceName;
    Logger::shared().info(kBlackHoleUtilTag, "Current output device: %s, isBlackHole: %s",
                          info->defaultSinkName.c_str(), isLoopback ? "YES" : "NO");
    return isLoopback;
}

bool BlackHoleUtil::setOutputDeviceToBlackHole() {
    auto connection = PulseConnection::shared();
    // The sink's existence is checked first, so a missing loopback is logged apart from a refused
    // switch.
    if (!connection || !connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().errorWithTag(kBlackHoleUtilTag, "BlackHole device not found");
        return false;
    }
    if (!connection->setDefaultSink(AudioDeviceUtil::kLoopbackDeviceName)) {
        Logger::shared().errorWithTag(kBlackHoleUtilTag, "Failed to set default output device to BlackHole");
        return false;
    }
    Logger::shared().infoWithTag(kBlackHoleUtilTag, "Successfully set system output to BlackHole");
    return true;
}

void BlackHoleUtil::takeOverLeftLoopback() {
    auto connection = PulseConnection::shared();
    auto sink = connection ? connection->sinkByName(AudioDeviceUtil::kLoopbackDeviceName) : std::nullopt;
    auto module = sink ? connection->moduleInfo(sink->ownerModule) : std::nullopt;
    // Both the module name and the full argument string must match, so a same-named sink loaded by
    // another client with other arguments stays unowned.
    if (!module || module->name != kModuleName || module->arguments != kModuleArguments) return;
    ownedModule = module->index;
    Logger::shared().info(kBlackHoleUtilTag, "Took over the loopback left by an earlier run (module %u)",
                          module->index);
}

void BlackHoleUtil::unloadOwnedLoopback() {
    if (!ownedModule) return;
    uint32_t index = *ownedModule;
    // The index is cleared before the unload, so it is forgotten even when unloading fails and a
    // later call does nothing.
    ownedModule.reset();
    auto connection = PulseConnection::shared();
    bool unloaded = connection && connection->unloadModule(index);
    Logger::shared().info(kBlackHoleUtilTag, "unload-module %u result: %s", index, unloaded ? "ok" : "failed");
}

}  // namespace host
