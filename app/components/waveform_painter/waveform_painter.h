#pragma once
// Draws the waveform: bars of the measured levels left of a fixed red playhead 64.5 points from
// the right edge, faint dots for the time to come right of it. The bars (2 px wide, no blended
// edges) are painted into one texture, so a scroll step costs the scene graph one node; a step
// that only moves them moves that texture, and it is painted again when a level or the index
// changes. The dots (rectangle nodes) and the playhead (a small texture) change only with the
// item's size.
#include <QImage>
#include <QPointer>
#include <QPolygonF>
#include <QQuickItem>

#include "waveform_painter_state.h"

class QPainter;
class QSGImageNode;

namespace app {

class WaveformPainter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        app::WaveformPainterState* waveformState READ waveformState WRITE setWaveformState NOTIFY waveformStateChanged)
    Q_PROPERTY(qreal maxBarHeight MEMBER maxBarHeight_ NOTIFY geometryChanged)
    Q_PROPERTY(qreal minBarHeight MEMBER minBarHeight_ NOTIFY geometryChanged)
    Q_PROPERTY(qreal spacing MEMBER spacing_ NOTIFY geometryChanged)

public:
    static constexpr qreal kPlayheadInset = 64.5;
    static constexpr qreal kPlayheadWidth = 1.5;

    struct Picture {
        QList<qreal> amplitudes;
        qreal scrollOffset = 0;
        int currentIndex = 0;
        qreal spacing = WaveformPainterState::kSpacing;
        qreal maxBarHeight = 20;
        qreal minBarHeight = 1;
    };

    // What is drawn, in item coordinates.
    struct Shapes {
        QList<QRectF> pastBars;    // the measured levels, newest right
        QList<QRectF> comingDots;  // the time to come, right of the playhead
        QRectF playhead;           // the red line, 1.5 wide
        QPolygonF topMark;         // the red triangles at its ends
        QPolygonF bottomMark;
    };

    static const QColor& pastBarColour();
    static const QColor& comingDotColour();
    static const QColor& playheadColour();

    explicit WaveformPainter(QQuickItem* parent = nullptr);

    WaveformPainterState* waveformState() const { return state_; }
    void setWaveformState(WaveformPainterState* state);

    static Shapes shapesOf(const QSizeF& size, const Picture& picture);
    // The bars of Shapes::pastBars; with `cutAtLeftEdge` false a bar that sticks out left of the
    // item stays whole.
    static QList<QRectF> pastBarsOf(const QSizeF& size, const Picture& picture, bool cutAtLeftEdge);
    // The same picture through a painter (an image of it).
    static void paintWaveform(QPainter& painter, const QSizeF& size, const Picture& picture);

signals:
    void waveformStateChanged();
    void geometryChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    static constexpr QImage::Format kBarsFormat = QImage::Format_ARGB32_Premultiplied;
    static void paintPlayhead(QPainter& painter, const Shapes& shapes);
    static QList<QRect> barPixels(const QList<QRectF>& bars, qreal ratio);
    Picture picture() const;
    void paintBars(QQuickWindow* window, QSGImageNode* node, const QList<QRect>& wholeBars, const QList<QRect>& shown);
    bool placeBarsImage(QSGImageNode* node, const QList<QRect>& shown, qreal ratio);
    void barsMoved();
    void layoutChanged();

    QPointer<WaveformPainterState> state_;
    qreal maxBarHeight_ = 20;
    qreal minBarHeight_ = 1;
    qreal spacing_ = WaveformPainterState::kSpacing;
    bool layoutDirty_ = true;   // the dots and the playhead need new geometry
    bool stale_ = false;        // the bars moved while hidden
    QImage barsImage_;          // the bars' pixels, reused from change to change
    QList<QRect> imageBars_;    // the bars in that image, whole, where they stood when painted
    QRect imageArea_;           // the device pixels the image covered then
    qreal imageRatio_ = 0;      // the device pixel ratio it was painted for
    QList<QRect> paintedBars_;  // the bars last shown, in device pixels
};

}  // namespace app
