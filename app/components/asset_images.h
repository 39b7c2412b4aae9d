#pragma once
// The size at which a picture of the build's assets is decoded: the size it is shown at, in
// device pixels, and never more than the picture's own pixels (a raster picture drawn larger is
// decoded once at its own size and scaled when drawn). SVG pictures are drawn at the shown size.
#include <QObject>
#include <QQmlEngine>
#include <QSize>

namespace app {

class AssetImages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The decode size of the asset at `path` ("assets/icons/...") drawn `width` x `height` on a
    // screen of `pixelRatio`; an invalid size (decode at the picture's own size) before the item
    // has a size, for a raster picture not drawn smaller than its pixels, or when the picture
    // cannot be read.
    Q_INVOKABLE static QSize decodeSize(const QString& path, qreal width, qreal height, qreal pixelRatio);
    // The pixel size of a raster asset, read from its header; invalid for SVG or an unreadable file.
    static QSize pixelSize(const QString& path);
};

}  // namespace app
