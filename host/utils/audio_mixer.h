#pragma once
// Puts the system audio and the microphone (both 16 kHz mono floats) into one stream. While the
// microphone is expected it mixes 640-sample chunks, the system audio taken 2,560 samples later
// than the microphone; otherwise system audio passes through unchanged. The system audio is one
// unbroken timeline across switches: the 2,560 samples that open each microphone period have no
// microphone samples to meet, so they pass through alone.
#include <atomic>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace host {

class AudioMixer {
public:
    using PcmCallback = std::function<void(std::span<const float>)>;

    static constexpr size_t kChunkSize = 640;             // 40 ms
    static constexpr size_t kSpeakerDelaySamples = 2560;  // 160 ms
    // How far either input may run ahead of the other before its oldest samples are dropped.
    static constexpr size_t kMaxBacklogSamples = 16000;  // 1 s

    explicit AudioMixer(bool expectMic);

    // The callback runs on the feeding thread with the mixer's lock held: it must not feed the mixer.
    void setPcmCallback(PcmCallback callback);
    void feedMicData(std::span<const float> samples);
    void feedSpeakerData(std::span<const float> samples);
    // Switching off puts out the system audio not yet mixed and forgets both inputs, so nothing
    // stale is mixed when the microphone comes back.
    void switchMicEnable(bool enable);
    bool expectMic() const { return _expectMic; }

    static float mixSample(float mic, float speaker);

private:
    void tryMix();
    void mixAlignedMic(const float* mic, const float* speaker, float* output) const;
    static void appendBounded(std::vector<float>& buffer, std::span<const float> samples, size_t limit);

    // Counts down the system samples still to pass through alone since the microphone came on.
    void passLeadingSpeakerSamples(std::span<const float>& samples);

    std::vector<float> _micBuffer;
    std::vector<float> _speakerBuffer;
    size_t _speakerLeadLeft;
    std::mutex _mutex;
    PcmCallback _pcmCallback;
    std::atomic<bool> _expectMic;
};

}  // namespace host
