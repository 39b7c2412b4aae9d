/*
 * Thin queries and settings on the sound server's sinks, each made through the shared
 * PulseConnection; with no connection every call gives its failure value. The helpers that take a
 * sink already read (reportSampleRate, volumeOf, scaledVolume) hold the logic. The methods that
 * take a name look the sink up and hand it to them.
 */
#include "audio_device_util.h"

#include <syslog.h>

#include <algorithm>
#include <cmath>

#include "logger/logger.h"
#include "pulse_connection.h"

namespace host {
namespace {
constexpr const char* kAudioDeviceUtilTag = "audioDeviceUtil";
}

std::optional<std::string> AudioDeviceUtil::getCurrentOutputDeviceID() {
    auto connection = PulseConnection::shared();
    auto info = connection ? connection->serverInfo() : std::nullopt;
    // An empty default sink name counts as no default output, the same as an unanswered query.
    if (!info || info->defaultSinkName.empty()) {
        Logger::shared().errorWithTag(kAudioDeviceUtilTag, "Failed to get current output device");
        return std::nullopt;
    }
    return info->defaultSinkName;
}

std::optional<std::string> AudioDeviceUtil::getBlackHoleDeviceID() {
    auto connection = PulseConnection::shared();
    // Only the sink's existence is checked: the returned ID is the fixed loopback name itself.
    if (connection && connection->sinkByName(kLoopbackDeviceName)) return std::string(kLoopbackDeviceName);
    Logger::shared().errorWithTag(kAudioDeviceUtilTag, "BlackHole device not found");
    return std::nullopt;
}

bool AudioDeviceUtil::setOutputDevice(const std::string& device) {
    auto connection = PulseConnection::shared();
    if (connection && connection->setDefaultSink(device)) return true;
    Logger::shared().error(kAudioDeviceUtilTag, "Failed to set output device: %d",
                           connection ? pa_context_errno(connection->context()) : -1);
    return false;
}

bool AudioDeviceUtil::setSampleRate(const std::string& device, double rate) {
    auto connection = PulseConnection::shared();
    auto sink = connection ? connection->sinkByName(device) : std::nullopt;
    return reportSampleRate(sink ? &*sink : nullptr, rate);
}

bool AudioDeviceUtil::reportSampleRate(const PulseSinkInfo* sink, double rate) {
    if (!sink) {
        syslog(LOG_INFO, "[AudioDeviceUtil] Failed to set sample rate to %.0f (status: %d)", rate, -1);
        return false;
    }
    const double actual = double(sink->sampleSpec.rate);
    syslog(LOG_INFO, "[AudioDeviceUtil] Sample rate after set: %.0f (status: %d)", actual, 0);
    // A match within 1 Hz: a sink at 44100 asked for 44100.0 gives true, and asked for 48000 gives
    // false.
    return std::fabs(actual - rate) < 1.0;
}

double AudioDeviceUtil::getSampleRate(const std::string& device) {
    auto connection = PulseConnection::shared();
    auto sink = connection ? connection->sinkByName(device) : std::nullopt;
    return sink ? double(sink->sampleSpec.rate) : 0.0;
}

float AudioDeviceUtil::getDeviceVolume(const std::string& device) {
    auto connection = PulseConnection::shared();
    auto sink = connection ? connection->sinkByName(device) : std::nullopt;
    return volumeOf(sink ? &*sink : nullptr);
}

float AudioDeviceUtil::volumeOf(const PulseSinkInfo* sink) {
    // A sink without channels has no loudest channel to read, so it counts as unreadable.
    if (!sink || sink->volume.channels == 0) return -1.0f;
    return float(pa_cvolume_max(&sink->volume)) / float(PA_VOLUME_NORM);
}

bool AudioDeviceUtil::setDeviceVolume(const std::string& device, float volume) {
    // The negated comparison refuses NaN as well as negative volumes.
    if (!(volume >= 0.0f)) return false;
    auto connection = PulseConnection::shared();
    auto sink = connection ? connection->sinkByName(device) : std::nullopt;
    // The sink is read first because the new volume keeps its current channel count and balance.
    if (!sink || sink->volume.channels == 0) return false;
    return connection->setSinkVolume(device, scaledVolume(sink->volume, volume));
}

pa_cvolume AudioDeviceUtil::scaledVolume(const pa_cvolume& current, float volume) {
    pa_cvolume target = current;
    // Example: 0.5 gives half of PA_VOLUME_NORM, and pa_cvolume_scale moves the loudest channel to
    // that value and the others in proportion, so channels at NORM and NORM/2 become NORM/2 and
    // NORM/4; values above PA_VOLUME_MAX are capped.
    const pa_volume_t value = pa_volume_t(std::lround(double(volume) * PA_VOLUME_NORM));
    pa_cvolume_scale(&target, std::min<pa_volume_t>(value, PA_VOLUME_MAX));
    return target;
}

}  // namespace host
