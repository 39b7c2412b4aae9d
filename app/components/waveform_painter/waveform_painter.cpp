#include "waveform_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

const QColor kPastBar = QColor::fromRgba(0x990571E7);
const QColor kPlayhead = QColor::fromRgba(0xFFE24D51);

QColor comingDot() {
    QColor c = QColor::fromRgb(0x0571E7);
    c.setAlphaF(0.3f);
    return c;
}

void bar(QPainter& p, qreal x, qreal centre, qreal height, const QColor& colour) {
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(x - 1, centre - height / 2, 2, height), 4, 4);
}

}  // namespace

WaveformPainter::WaveformPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &WaveformPainter::geometryChanged, this, [this] { update(); });
}

void WaveformPainter::setWaveformState(WaveformPainterState* state) {
    if (state_ == state) return;
    if (state_) state_->disconnect(this);
    state_ = state;
    if (state_) {
        // A new picture whenever the bars move or a level changes.
        connect(state_, &WaveformPainterState::scrollOffsetChanged, this, [this] { update(); });
        connect(state_, &WaveformPainterState::currentIndexChanged, this, [this] { update(); });
        connect(state_, &WaveformPainterState::amplitudesChanged, this, [this] { update(); });
    }
    emit waveformStateChanged();
    update();
}

void WaveformPainter::paint(QPainter* painter) {
    if (!state_) return;
    paintWaveform(
        *painter, size(),
        {state_->amplitudes(), state_->scrollOffset(), state_->currentIndex(), spacing_, maxBarHeight_, minBarHeight_});
}

void WaveformPainter::paintWaveform(QPainter& p, const QSizeF& size, const Picture& picture) {
    const qreal w = size.width(), h = size.height();
    const qreal playhead = w - kPlayheadInset;
    const qreal centre = h / 2;
    const qreal pitch = picture.spacing + WaveformPainterState::kBarWidth;
    const int slotCount = int(picture.amplitudes.size());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    auto clampHeight = [&](qreal height) {
        return std::clamp(height, picture.minBarHeight, std::max(picture.minBarHeight, picture.maxBarHeight));
    };
    for (int i = 0; slotCount > 0 && i < slotCount; ++i) {
        const qreal x = playhead - picture.scrollOffset - i * pitch;
        if (x <= 0) break;
        const int slot = ((picture.currentIndex - i) % slotCount + slotCount) % slotCount;
        bar(p, x, centre, clampHeight(std::abs(picture.amplitudes[slot]) * h), kPastBar);
    }
    for (qreal x = playhead; x < w; x += pitch) bar(p, x, centre, picture.minBarHeight, comingDot());

    p.setPen(QPen(kPlayhead, 1.5));
    p.drawLine(QPointF(playhead, 0), QPointF(playhead, h));
    p.setPen(Qt::NoPen);
    p.setBrush(kPlayhead);
    p.drawPolygon(QPolygonF({QPointF(playhead, 4), QPointF(playhead - 5, 0), QPointF(playhead + 5, 0)}));
    p.drawPolygon(QPolygonF({QPointF(playhead, h - 4), QPointF(playhead - 5, h), QPointF(playhead + 5, h)}));
    p.restore();
}

}  // namespace app
