/*
 * Chooses the decode size for images among the build's assets. Raster header sizes are cached in a
 * process-wide hash, and decodeSize drops the explicit size whenever the picture would not be
 * shrunk.
 */
#include "asset_images.h"

#include <QHash>
#include <QImageReader>
#include <cmath>

namespace app {

namespace {
// The suffix test ignores case, so ".SVG" also counts as scalable.
bool isScalable(const QString& path) {
    return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive) ||
           path.endsWith(QLatin1String(".svgz"), Qt::CaseInsensitive);
}
}  // namespace

QSize AssetImages::pixelSize(const QString& path) {
    // Asset files are part of the build and never change: each header is read once.
    static QHash<QString, QSize> sizes;
    if (path.isEmpty() || isScalable(path)) return {};
    auto found = sizes.constFind(path);
    if (found != sizes.constEnd()) return *found;
    // The image is read from the Qt resources under ":/". An unreadable file gives an invalid
    // size, which is cached as well and not read again.
    QSize size = QImageReader(QStringLiteral(":/") + path).size();
    sizes.insert(path, size);
    return size;
}

QSize AssetImages::decodeSize(const QString& path, qreal width, qreal height, qreal pixelRatio) {
    // !(x > 0) also rejects NaN as well as zero and negative sizes.
    if (path.isEmpty() || !(width > 0) || !(height > 0)) return {};
    const qreal ratio = pixelRatio > 0 ? pixelRatio : 1.0;
    // Rounded up into device pixels: 20.5 x 10 at ratio 2 gives 41 x 20.
    const QSize shown(int(std::ceil(width * ratio)), int(std::ceil(height * ratio)));
    if (isScalable(path)) return shown;
    const QSize own = pixelSize(path);
    // For a 64x64 picture, a shown size of 48x48 is kept, while 64x64 or 80x80 become invalid. A
    // shown size of 80x40 is kept, because it is smaller in one dimension.
    if (!own.isValid() || (shown.width() >= own.width() && shown.height() >= own.height())) return {};
    return shown;
}

}  // namespace app
