#pragma once
// A picture of the build's assets with rounded corners: the corners are cut away, smoothly,
// whatever the picture holds there (a clipping Rectangle rounds only itself, not its children).
// The picture is stretched over the item and decoded at the size it is shown (AssetImages).
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace app {

class RoundedPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // The asset path ("assets/images/icon.png"); empty shows nothing.
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
    explicit RoundedPicture(QQuickItem* parent = nullptr);

    QString path() const { return path_; }
    void setPath(const QString& path);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);

    void paint(QPainter* painter) override;

signals:
    void pathChanged();
    void radiusChanged();

private:
    const QImage& picture(const QSize& decodeSize);

    QString path_;
    qreal radius_ = 0;
    QImage picture_;
    QString picturePath_;
    QSize pictureDecodeSize_;
};

}  // namespace app
