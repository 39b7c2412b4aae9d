/*
 * Paints an asset picture stretched over the item with its corners cut away smoothly. The setters
 * emit and schedule a repaint only on a real change. paint() works out a decode size for the
 * item's box and the window's pixel ratio through AssetImages and asks picture() for the image.
 * picture() keeps the last decoded image with its path and decode size, so a repaint at the same
 * size reuses it. The image becomes the brush of a rounded rectangle.
 */
#include "rounded_picture.h"

#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>

#include "components/asset_images.h"
#include "utils/log_util.h"

namespace app {

RoundedPicture::RoundedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedPicture::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    emit pathChanged();
    update();
}

void RoundedPicture::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit radiusChanged();
    update();
}

const QImage& RoundedPicture::picture(const QSize& decodeSize) {
    // A null image from a failed read is cached too, so a broken asset is neither read nor warned
    // about again until the path or the size changes.
    if (path_ == picturePath_ && decodeSize == pictureDecodeSize_) return picture_;
    picturePath_ = path_;
    pictureDecodeSize_ = decodeSize;
    // Paths are read from the resource root: "assets/images/icon.png" opens
    // ":/assets/images/icon.png".
    QImageReader reader(QStringLiteral(":/") + path_);
    // An invalid size decodes the picture at its natural size.
    if (decodeSize.isValid()) reader.setScaledSize(decodeSize);
    picture_ = reader.read();
    if (picture_.isNull())
        LogUtil::warning(QStringLiteral("RoundedPicture"), "cannot read " + path_ + ": " + reader.errorString());
    return picture_;
}

void RoundedPicture::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (path_.isEmpty() || box.isEmpty()) return;
    // Before the item has a window, the ratio is taken as 1.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QImage& image = picture(AssetImages::decodeSize(path_, box.width(), box.height(), ratio));
    if (image.isNull()) return;
    // The picture is the fill of the rounded shape, so the cut corners are antialiased (a clip
    // path would leave them jagged).
    QBrush fill(image);
    // This maps the image onto the box: a 200×100 image in a 100×50 box is scaled by 0.5 both
    // ways.
    fill.setTransform(QTransform::fromScale(box.width() / image.width(), box.height() / image.height()));
    // The radius is kept within half the shorter side: a box of 80×40 with radius 30 uses 20, and
    // a negative radius uses 0.
    const qreal r = std::clamp(radius_, 0.0, std::min(box.width(), box.height()) / 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(fill);
    painter->drawRoundedRect(box, r, r);
}

}  // namespace app
