#pragma once
// Draws the waveform: bars of the measured levels left of a fixed red playhead 64.5 points from
// the right edge, faint dots for the time to come right of it.
#include <QPointer>
#include <QQuickPaintedItem>

#include "waveform_painter_state.h"

namespace app {

class WaveformPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        app::WaveformPainterState* waveformState READ waveformState WRITE setWaveformState NOTIFY waveformStateChanged)
    Q_PROPERTY(qreal maxBarHeight MEMBER maxBarHeight_ NOTIFY geometryChanged)
    Q_PROPERTY(qreal minBarHeight MEMBER minBarHeight_ NOTIFY geometryChanged)
    Q_PROPERTY(qreal spacing MEMBER spacing_ NOTIFY geometryChanged)

public:
    static constexpr qreal kPlayheadInset = 64.5;

    struct Picture {
        QList<qreal> amplitudes;
        qreal scrollOffset = 0;
        int currentIndex = 0;
        qreal spacing = WaveformPainterState::kSpacing;
        qreal maxBarHeight = 20;
        qreal minBarHeight = 1;
    };

    explicit WaveformPainter(QQuickItem* parent = nullptr);

    WaveformPainterState* waveformState() const { return state_; }
    void setWaveformState(WaveformPainterState* state);
    void paint(QPainter* painter) override;

    static void paintWaveform(QPainter& painter, const QSizeF& size, const Picture& picture);

signals:
    void waveformStateChanged();
    void geometryChanged();

private:
    QPointer<WaveformPainterState> state_;
    qreal maxBarHeight_ = 20;
    qreal minBarHeight_ = 1;
    qreal spacing_ = WaveformPainterState::kSpacing;
};

}  // namespace app
