#pragma once
// The sound server's outputs as the recording sees them: the default output (sink), the loopback
// sink, a sink's rate and volume. Devices are named by their sink names; an absent device is an
// empty optional. Failures give neutral values after logging.
#include <pulse/volume.h>

#include <optional>
#include <string>

namespace host {

struct PulseSinkInfo;

class AudioDeviceUtil {
public:
    static constexpr const char* kLoopbackDeviceName = "VelmoraRecorder";

    static std::optional<std::string> getCurrentOutputDeviceID();
    static std::optional<std::string> getBlackHoleDeviceID();
    static bool setOutputDevice(const std::string& device);
    // A client cannot change a sink's rate: this reports whether the sink runs at that rate.
    static bool setSampleRate(const std::string& device, double rate);
    static double getSampleRate(const std::string& device);
    // The loudest channel's volume, 1.0 being the normal volume; -1.0 when it cannot be read.
    static float getDeviceVolume(const std::string& device);
    // Scales the channels so the loudest has the volume, keeping the balance.
    static bool setDeviceVolume(const std::string& device, float volume);

    // The same on a sink already read, for callers that asked the server once for everything.
    static bool reportSampleRate(const PulseSinkInfo* sink, double rate);  // null: the sink is absent
    static float volumeOf(const PulseSinkInfo* sink);
    static pa_cvolume scaledVolume(const pa_cvolume& current, float volume);
};

}  // namespace host
