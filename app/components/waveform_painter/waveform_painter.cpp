#include "waveform_painter.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <algorithm>
#include <cmath>

namespace app {
namespace {

// The node's children, in drawing order: the bars' image, the dots' rectangle nodes, the playhead.
enum Child { PastBars, ComingDots, Playhead, ChildCount };

// One rectangle node per rectangle (the dots: they change only with the item's size).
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
// no work per tick; it catches up when it is shown. A step that moves no device pixel (half a
// point at one pixel per point, every other tick) asks for no frame.
void WaveformPainter::barsMoved() {
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    const QQuickWindow* w = window();
    if (w && !layoutDirty_ &&
        barPixels(pastBarsOf(size(), picture(), true), w->effectiveDevicePixelRatio()) == paintedBars_)
        return;
    update();
}

WaveformPainter::Picture WaveformPainter::picture() const {
    Picture picture{{}, 0, 0, spacing_, maxBarHeight_, minBarHeight_};
    if (state_) {
        picture.amplitudes = state_->amplitudes();
        picture.scrollOffset = state_->scrollOffset();
        picture.currentIndex = state_->currentIndex();
    }
    return picture;
}

// Each edge on the nearest device pixel boundary: the pixels a fill without blended edges covers.
QList<QRect> WaveformPainter::barPixels(const QList<QRectF>& bars, qreal ratio) {
    QList<QRect> pixels;
    pixels.reserve(bars.size());
    for (const QRectF& bar : bars) {
        const QPoint topLeft(qRound(bar.left() * ratio), qRound(bar.top() * ratio));
        const QPoint bottomRight(qRound(bar.right() * ratio), qRound(bar.bottom() * ratio));
        if (bottomRight.x() > topLeft.x() && bottomRight.y() > topLeft.y())
            pixels.append(QRect(topLeft, bottomRight - QPoint(1, 1)));
    }
    return pixels;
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

QList<QRectF> WaveformPainter::pastBarsOf(const QSizeF& size, const Picture& picture, bool cutAtLeftEdge) {
    QList<QRectF> bars;
    const qreal w = size.width(), h = size.height();
    if (w <= 0 || h <= 0) return bars;
    const qreal playhead = w - kPlayheadInset;
    const qreal pitch = picture.spacing + WaveformPainterState::kBarWidth;
    const qreal half = WaveformPainterState::kBarWidth / 2;
    const int slotCount = int(picture.amplitudes.size());
    if (pitch > 0) bars.reserve(std::min(qsizetype(slotCount), qsizetype(playhead / pitch) + 1));
    // A bar at an edge is cut there, like everything drawn (none reaches further left than -half).
    const QRectF bounds = cutAtLeftEdge ? QRectF(0, 0, w, h) : QRectF(-2 * half, 0, w + 2 * half, h);
    for (int i = 0; slotCount > 0 && i < slotCount; ++i) {
        const qreal x = playhead - picture.scrollOffset - i * pitch;
        if (x <= 0) break;
        const int slot = ((picture.currentIndex - i) % slotCount + slotCount) % slotCount;
        const qreal height = std::clamp(std::abs(picture.amplitudes[slot]) * h, picture.minBarHeight,
                                        std::max(picture.minBarHeight, picture.maxBarHeight));
        bars.append(QRectF(x - half, h / 2 - height / 2, 2 * half, height).intersected(bounds));
    }
    return bars;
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
    auto bar = [&](qreal x, qreal height) {
        return QRectF(x - half, centre - height / 2, 2 * half, height).intersected(bounds);
    };
    shapes.pastBars = pastBarsOf(size, picture, true);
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

// The bars go into one image of device pixels, placed on whole device pixels: the scene graph
// then draws one texture instead of going over a node per bar. The image holds the bars whole
// (not cut at the left edge), so while the scroll only moves them it is moved and cut instead
// of painted again; it is painted again when a level or the index changes what is shown.
void WaveformPainter::paintBars(QQuickWindow* window, QSGImageNode* node, const QList<QRect>& wholeBars,
                                const QList<QRect>& shown) {
    const qreal ratio = window->effectiveDevicePixelRatio();
    imageBars_ = wholeBars;
    imageArea_ = QRect();
    for (const QRect& bar : wholeBars) imageArea_ |= bar;
    imageRatio_ = ratio;
    if (imageArea_.isEmpty()) {
        imageBars_.clear();
        if (!node->texture()) node->setTexture(window->createTextureFromImage(QImage(1, 1, kBarsFormat)));
        node->setRect(QRectF());
        return;
    }
    if (barsImage_.size() != imageArea_.size()) barsImage_ = QImage(imageArea_.size(), kBarsFormat);
    barsImage_.fill(Qt::transparent);
    {
        QPainter p(&barsImage_);
        for (const QRect& bar : wholeBars) p.fillRect(bar.translated(-imageArea_.topLeft()), pastBarColour());
    }
    node->setTexture(window->createTextureFromImage(barsImage_));
    if (!placeBarsImage(node, shown, ratio)) node->setRect(QRectF());
}

// Shows the painted bars moved sideways to where `shown` (the bars in device pixels, cut at the
// left edge) has them, when that gives exactly those pixels: every bar in its place at its
// height, the cut one cut alike, and the bars that scrolled out hidden. False when it does not.
bool WaveformPainter::placeBarsImage(QSGImageNode* node, const QList<QRect>& shown, qreal ratio) {
    if (imageBars_.isEmpty() || shown.isEmpty() || shown.size() > imageBars_.size() || ratio != imageRatio_)
        return false;
    // Right edges: only the leftmost bar is ever cut, at its left.
    const int shift = shown.first().right() - imageBars_.first().right();
    const int cut = shown.last().left();  // the leftmost shown column
    for (qsizetype i = 0; i < imageBars_.size(); ++i) {
        QRect moved = imageBars_[i].translated(shift, 0);
        if (i >= shown.size()) {
            if (moved.right() >= cut) return false;  // a bar that left would still show
            continue;
        }
        if (moved.left() < cut) moved.setLeft(cut);
        if (moved != shown[i]) return false;
    }
    QRect visible = imageArea_.translated(shift, 0);
    visible.setLeft(std::max(visible.left(), cut));
    const QPoint imageOrigin = imageArea_.topLeft() + QPoint(shift, 0);
    // Each change of the node costs the renderer a look at it: only what changed is set.
    const QRectF source(visible.translated(-imageOrigin));
    if (node->sourceRect() != source) node->setSourceRect(source);
    const QRectF target(QPointF(visible.topLeft()) / ratio, QSizeF(visible.size()) / ratio);
    if (node->rect() != target) node->setRect(target);
    return true;
}

QSGNode* WaveformPainter::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    QQuickWindow* w = window();
    if (!w) return old;
    QSGNode* root = old;
    if (!root) {
        root = new QSGNode;
        QSGImageNode* bars = w->createImageNode();
        bars->setOwnsTexture(true);
        bars->setFiltering(QSGTexture::Nearest);
        root->appendChildNode(bars);
        root->appendChildNode(new QSGNode);
        QSGImageNode* playhead = w->createImageNode();
        playhead->setOwnsTexture(true);
        root->appendChildNode(playhead);
        layoutDirty_ = true;
    }
    static_assert(ChildCount == 3);
    const Picture shown = picture();
    const Shapes shapes = shapesOf(size(), shown);
    const qreal ratio = w->effectiveDevicePixelRatio();
    // Written while the window's thread waits for the scene graph, read by barsMoved() there.
    paintedBars_ = barPixels(shapes.pastBars, ratio);
    auto* bars = static_cast<QSGImageNode*>(root->childAtIndex(PastBars));
    if (!bars->texture() || !placeBarsImage(bars, paintedBars_, ratio))
        paintBars(w, bars, barPixels(pastBarsOf(size(), shown, false), ratio), paintedBars_);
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
