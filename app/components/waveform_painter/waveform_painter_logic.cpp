/*
 * A 20 ms timer moves the scroll offset on by 0.5 per tick, and every 16 ticks (320 ms) the
 * current slot moves one step round the 200-slot ring. PCM blocks arrive from the event bus. For
 * each slot, only the first block sets a level: its peak is shaped by levelOf, smoothed, stored,
 * and then used to seed the next two slots. onInit must run before any block is heard, and onClose
 * stops both the timer and the listener.
 */
#include "waveform_painter_logic.h"

#include <cmath>
#include <cstdint>

#include "models/usb/pcm_data_event.h"

namespace app {
namespace {
constexpr int kSlots = WaveformPainterState::kSlots;
}

WaveformPainterLogic::WaveformPainterLogic(QObject* parent)
    : QObject(parent), state_(std::make_unique<WaveformPainterState>()) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &WaveformPainterLogic::tick);
}

std::shared_ptr<WaveformPainterLogic> WaveformPainterLogic::ensureRegistered() {
    // Repeated calls return the same controller rather than making a second one.
    if (auto existing = Registry::find<WaveformPainterLogic>()) return existing;
    return Registry::put(std::make_shared<WaveformPainterLogic>());
}

void WaveformPainterLogic::onInit() {
    // After init, every slot accepts a new level again.
    isAmplitudeFixed_.fill(false);
    timer_.start();  // restarting cancels an earlier tick
    pcmSubscription_.cancel();
    pcmSubscription_ =
        EventUtil::listenEvent<PcmDataEvent>([this](const PcmDataEvent& event) { handlePcm(event.data); });
}

void WaveformPainterLogic::onClose() {
    timer_.stop();
    pcmSubscription_.cancel();
}

void WaveformPainterLogic::tick() {
    if (!running_) return;
    qreal offset = state_->scrollOffset() + kScrollStep;
    // Starting at 0, sixteen steps of 0.5 reach 8, so the index advances on every sixteenth tick.
    if (offset >= kSlotWidth) {
        offset = 0;
        const int next = (state_->currentIndex() + 1) % kSlots;
        // The flag is cleared before the slot becomes current, so the first block heard in it can
        // replace the foretaste left there by prefilling.
        isAmplitudeFixed_[size_t(next)] = false;
        state_->setCurrentIndex(next);
    }
    state_->setScrollOffset(offset);
}

qreal WaveformPainterLogic::peakOf(const QByteArray& block) {
    int peak = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.constData());
    for (qsizetype i = 0; i + 1 < block.size(); i += 2) {
        // The low byte comes first; going through uint16 to int16 gives the signed sample. For
        // example, bytes 0x00, 0x80 give -32768, whose magnitude yields a peak of 1.0.
        const int sample = int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8));
        peak = std::max(peak, std::abs(sample));
    }
    return peak / 32768.0;
}

qreal WaveformPainterLogic::levelOf(qreal peak) {
    // A peak of 0.0003 is raised to 0.0005, which gives about 0.048, so faint sound still shows. A
    // peak of 0.25 gives about 0.57.
    if (peak < 0.0002) return 0;
    return std::pow(std::max(peak, 0.0005), 0.4);
}

qreal WaveformPainterLogic::applyTemporalSmoothing(qreal level) {
    history_.push_back(level);
    // Weights run 1, 2, 3 from oldest to newest. A history of 0, 0, 0.6 gives 1.8 / 6 = 0.3. The
    // first call returns the level unchanged.
    if (history_.size() > 3) history_.pop_front();
    qreal sum = 0, weights = 0, weight = 1;
    for (qreal h : history_) {
        sum += h * weight;
        weights += weight;
        weight += 1;
    }
    return sum / weights;
}

void WaveformPainterLogic::prefillUpcomingPositions(qreal level) {
    // Silence seeds nothing ahead.
    if (level <= 0) return;
    const std::pair<int, qreal> ahead[] = {{1, 0.7}, {2, 0.4}};
    for (auto [step, factor] : ahead) {
        const int slot = (state_->currentIndex() + step) % kSlots;
        if (isAmplitudeFixed_[size_t(slot)]) continue;
        const qreal candidate = factor * level;
        const qreal present = state_->amplitudes()[slot];
        // A slot that already holds a level keeps the smaller value. A level of 0.5 offers 0.35
        // and 0.2.
        state_->setAmplitude(slot, present > 0 ? std::min(present, candidate) : candidate);
    }
}

void WaveformPainterLogic::handlePcm(const QByteArray& block) {
    // A one-byte block is not empty. It gives level 0 and still fixes the slot.
    if (block.isEmpty()) return;
    const int slot = state_->currentIndex();
    // Later blocks in the same slot are dropped and never reach the smoothing history.
    if (isAmplitudeFixed_[size_t(slot)]) return;
    const qreal level = applyTemporalSmoothing(levelOf(peakOf(block)));
    state_->setAmplitude(slot, level);
    isAmplitudeFixed_[size_t(slot)] = true;
    prefillUpcomingPositions(level);
}

}  // namespace app
