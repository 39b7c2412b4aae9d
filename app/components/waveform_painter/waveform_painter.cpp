#include "waveform_painter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

// The node's children, in drawing order: containers of rectangle nodes, then the playhead.
enum Child { PastBars, ComingDots, Playhead, ChildCount };

// One rectangle node per rectangle, reused from tick to tick.
void placeRects(QQuickWindow* window, QSGNode* container, const QList<QRectF>& rects, const QColor& colour) {
    // childCount() walks the list: count once.
    for (qsizetype count = container->childCount(); count != rects.size();) {
        if (count > rects.size()) {
            QSGNode* last = container->lastChild();
            container->removeChildNode(last);
            delete last;
            --count;
        } else {
            QSGRectangleNode* node = window->createRectangleNode();
            node->setColor(colour);
            container->appendChildNode(node);
            ++count;
        }
    }
    int i = 0;
    for (QSGNode* child = container->firstChild(); child; child = child->nextSibling(), ++i)
        static_cast<QSGRectangleNode*>(child)->setRect(rects[i]);
}

}  // namespace

// The red line with its marks, smooth-edged.
void WaveformPainter::paintPlayhead(QPainter& p, const Shapes& shapes) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(playheadColour(), kPlayheadWidth));
    const qreal x = shapes.playhead.center().x();
    p.drawLine(QPointF(x, shapes.playhead.top()), QPointF(x, shapes.playhead.bottom()));
    p.setPen(Qt::NoPen);
    p.setBrush(playheadColour());
    p.drawPolygon(shapes.topMark);
    p.drawPolygon(shapes.bottomMark);
    p.restore();
}

const QColor& WaveformPainter::pastBarColour() {
    static const QColor colour = QColor::fromRgba(0x990571E7);
    return colour;
}

const QColor& WaveformPainter::comingDotColour() {
    static const QColor colour = [] {
        QColor c = QColor::fromRgb(0x0571E7);
        c.setAlphaF(0.3f);
        return c;
    }();
    return colour;
}

const QColor& WaveformPainter::playheadColour() {
    static const QColor colour = QColor::fromRgba(0xFFE24D51);
    return colour;
}

WaveformPainter::WaveformPainter(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    connect(this, &WaveformPainter::geometryChanged, this, &WaveformPainter::layoutChanged);
}

void WaveformPainter::setWaveformState(WaveformPainterState* state) {
    if (state_ == state) return;
    if (state_) state_->disconnect(this);
    state_ = state;
    if (state_) {
        // The bars move whenever they scroll or a level changes.
        connect(state_, &WaveformPainterState::scrollOffsetChanged, this, &WaveformPainter::barsMoved);
        connect(state_, &WaveformPainterState::currentIndexChanged, this, &WaveformPainter::barsMoved);
        connect(state_, &WaveformPainterState::amplitudesChanged, this, &WaveformPainter::barsMoved);
    }
    emit waveformStateChanged();
    barsMoved();
}

// A hidden waveform (a recording screen holds a large and a small one, one of them hidden) does
// no work per tick; it catches up when it is shown.
void WaveformPainter::barsMoved() {
    if (isVisible())
        update();
    else
        stale_ = true;
}

void WaveformPainter::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged && value.boolValue && stale_) {
        stale_ = false;
        update();
    }
}

void WaveformPainter::layoutChanged() {
    layoutDirty_ = true;
    update();
}

void WaveformPainter::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) layoutChanged();
}

WaveformPainter::Shapes WaveformPainter::shapesOf(const QSizeF& size, const Picture& picture) {
    Shapes shapes;
    const qreal w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return shapes;
    const qreal playhead = w - kPlayheadInset;
    const qreal centre = h / 2;
    const qreal pitch = picture.spacing + WaveformPainterState::kBarWidth;
    const qreal half = WaveformPainterState::kBarWidth / 2;
    const QRectF bounds(0, 0, w, h);
    // A bar at an edge is cut there, like everything drawn.
    auto bar = [&](qreal x, qreal height) {
        return QRectF(x - half, centre - height / 2, 2 * half, height).intersected(bounds);
    };
    auto clampHeight = [&](qreal height) {
        return std::clamp(height, picture.minBarHeight, std::max(picture.minBarHeight, picture.maxBarHeight));
    };
    const int slotCount = int(picture.amplitudes.size());
    for (int i = 0; slotCount > 0 && i < slotCount; ++i) {
        const qreal x = playhead - picture.scrollOffset - i * pitch;
        if (x <= 0) break;
        const int slot = ((picture.currentIndex - i) % slotCount + slotCount) % slotCount;
        shapes.pastBars.append(bar(x, clampHeight(std::abs(picture.amplitudes[slot]) * h)));
    }
    if (pitch > 0)
        for (qreal x = playhead; x < w; x += pitch) shapes.comingDots.append(bar(x, picture.minBarHeight));
    shapes.playhead = QRectF(playhead - kPlayheadWidth / 2, 0, kPlayheadWidth, h);
    shapes.topMark = QPolygonF({QPointF(playhead, 4), QPointF(playhead - 5, 0), QPointF(playhead + 5, 0)});
    shapes.bottomMark = QPolygonF({QPointF(playhead, h - 4), QPointF(playhead - 5, h), QPointF(playhead + 5, h)});
    return shapes;
}

void WaveformPainter::paintWaveform(QPainter& p, const QSizeF& size, const Picture& picture) {
    const Shapes shapes = shapesOf(size, picture);
    p.save();
    p.setPen(Qt::NoPen);
    for (const auto& [rects, colour] :
         {std::pair{&shapes.pastBars, pastBarColour()}, std::pair{&shapes.comingDots, comingDotColour()}}) {
        p.setBrush(colour);
        for (const QRectF& r : *rects) p.drawRect(r);
    }
    paintPlayhead(p, shapes);
    p.restore();
}

QSGNode* WaveformPainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* w = window();
    if (!w) return old;
    QSGNode* root = old;
    if (!root) {
        root = new QSGNode;
        root->appendChildNode(new QSGNode);
        root->appendChildNode(new QSGNode);
        QSGImageNode* playhead = w->createImageNode();
        playhead->setOwnsTexture(true);
        root->appendChildNode(playhead);
        layoutDirty_ = true;
    }
    static_assert(ChildCount == 3);
    Picture picture{{}, 0, 0, spacing_, maxBarHeight_, minBarHeight_};
    if (state_) {
        picture.amplitudes = state_->amplitudes();
        picture.scrollOffset = state_->scrollOffset();
        picture.currentIndex = state_->currentIndex();
    }
    const Shapes shapes = shapesOf(size(), picture);
    placeRects(w, root->childAtIndex(PastBars), shapes.pastBars, pastBarColour());
    if (layoutDirty_) {
        layoutDirty_ = false;
        placeRects(w, root->childAtIndex(ComingDots), shapes.comingDots, comingDotColour());
        // The playhead with its marks, drawn once per size into a texture of device pixels.
        auto* playhead = static_cast<QSGImageNode*>(root->childAtIndex(Playhead));
        const QRectF marks = shapes.topMark.boundingRect().united(shapes.playhead);
        // Whole pixels, so the texture is not resampled.
        const QRectF area(QPointF(std::floor(marks.left()), 0), QPointF(std::ceil(marks.right()), marks.bottom()));
        const qreal ratio = w->effectiveDevicePixelRatio();
        QImage image((area.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        if (!area.isEmpty()) {
            QPainter p(&image);
            p.scale(ratio, ratio);
            p.translate(-area.topLeft());
            paintPlayhead(p, shapes);
        }
        playhead->setTexture(w->createTextureFromImage(image));
        playhead->setRect(area);
        playhead->setFiltering(QSGTexture::Linear);
    }
    return root;
}

}  // namespace app
