#pragma once
// Moves the waveform along every 20 ms and measures the level of the live PCM: each 320 ms slot
// takes the level of the first block that arrives during it, smoothed over the last three levels,
// and gives the next two slots a smaller foretaste of it.
#include <QByteArray>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <array>
#include <deque>
#include <memory>

#include "store/registry.h"
#include "utils/event_util.h"
#include "waveform_painter_state.h"

namespace app {

class WaveformPainterLogic : public QObject, public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("registered by the first waveform view of a recording screen")
    Q_PROPERTY(app::WaveformPainterState* state READ state CONSTANT)

public:
    static constexpr int kTickMs = 20;
    static constexpr qreal kScrollStep = 0.5;
    static constexpr qreal kSlotWidth = 8;  // the offset at which the index advances

    explicit WaveformPainterLogic(QObject* parent = nullptr);
    // A delivery of the bus still queued when the controller goes finds its listener cancelled.
    ~WaveformPainterLogic() override { pcmSubscription_.cancel(); }
    // The registered controller, registering (and so starting) a new one when there is none.
    static std::shared_ptr<WaveformPainterLogic> ensureRegistered();

    WaveformPainterState* state() const { return state_.get(); }
    bool running() const { return running_; }

    void onInit() override;
    void onClose() override;
    Q_INVOKABLE void pause() { running_ = false; }
    Q_INVOKABLE void resume() { running_ = true; }

    // One PCM block (16-bit little-endian mono) from the recording.
    void handlePcm(const QByteArray& block);
    // One tick of the scroll (the timer's step; tests drive it directly).
    void tick();

    // The loudest sample as a fraction of full scale (an odd last byte is ignored).
    static qreal peakOf(const QByteArray& block);
    // 0 below 0.0002, else max(peak, 0.0005)^0.4.
    static qreal levelOf(qreal peak);

private:
    qreal applyTemporalSmoothing(qreal level);
    void prefillUpcomingPositions(qreal level);

    std::unique_ptr<WaveformPainterState> state_;
    QTimer timer_;
    bool running_ = true;
    std::array<bool, WaveformPainterState::kSlots> isAmplitudeFixed_{};
    std::deque<qreal> history_;
    EventSubscription pcmSubscription_;
};

}  // namespace app
