/*
 * The logic object writes this state and views read it through its properties. The signals tell a
 * view when to repaint.
 */
#pragma once
// The live waveform: a ring of 200 levels (0 to 1), the slot the current audio fills, and how
// far the bars have scrolled since the index last advanced.
#include <QList>
#include <QObject>
#include <QQmlEngine>

namespace app {

class WaveformPainterState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by WaveformPainterLogic")
    Q_PROPERTY(QList<qreal> amplitudes READ amplitudes NOTIFY amplitudesChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(qreal scrollOffset READ scrollOffset NOTIFY scrollOffsetChanged)

public:
    static constexpr int kSlots = 200;
    static constexpr qreal kBarWidth = 2;
    static constexpr qreal kSpacing = 6;

    using QObject::QObject;

    const QList<qreal>& amplitudes() const { return amplitudes_; }
    int currentIndex() const { return currentIndex_; }
    qreal scrollOffset() const { return scrollOffset_; }

    // The slot must lie in 0 to 199, since nothing checks it. Unlike the other setters, this one
    // signals even when the level is unchanged.
    void setAmplitude(int slot, qreal level) {
        amplitudes_[slot] = level;
        emit amplitudesChanged();
    }
    void setCurrentIndex(int index) {
        if (index == currentIndex_) return;
        currentIndex_ = index;
        emit currentIndexChanged();
    }
    void setScrollOffset(qreal offset) {
        // An equal offset emits nothing. The offset changes on every running tick, though, so this
        // signals every 20 ms.
        if (offset == scrollOffset_) return;
        scrollOffset_ = offset;
        emit scrollOffsetChanged();
    }

signals:
    void amplitudesChanged();
    void currentIndexChanged();
    void scrollOffsetChanged();

private:
    // All 200 levels start at 0, so the ring begins silent.
    QList<qreal> amplitudes_ = QList<qreal>(kSlots, 0.0);
    int currentIndex_ = 0;
    qreal scrollOffset_ = 0;
};

}  // namespace app
