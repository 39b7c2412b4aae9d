#pragma once
// Shows an agreement's rich text. Its document refuses every resource it is asked for (pictures,
// style sheets, anything by address), so whatever the sanitiser lets through can never reach the
// network or the disk. Taps on links are reported with their address, the empty text for a link
// that has none. The item is as tall as its text, but only the part a scrolling view shows
// (`viewportY`, `viewportHeight`) is drawn: a picture of a long agreement's whole height took
// seconds to paint.
#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QFont>
#include <QQuickItem>
#include <QString>
#include <memory>
#include <optional>

class QTextDocument;

namespace app {

class PolicyTextView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString hoveredLink READ hoveredLink NOTIFY hoveredLinkChanged)
    // The shown part, in the item's coordinates; with no height the whole item is drawn.
    Q_PROPERTY(qreal viewportY READ viewportY WRITE setViewportY NOTIFY viewportChanged)
    Q_PROPERTY(qreal viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged)
    // How many resources the document was asked for and refused.
    Q_PROPERTY(int refusedLoads READ refusedLoads NOTIFY refusedLoadsChanged)
public:
    explicit PolicyTextView(QQuickItem* parent = nullptr);
    ~PolicyTextView() override;

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QString hoveredLink() const { return hoveredLink_.value_or(QString()); }
    qreal viewportY() const { return viewportY_; }
    void setViewportY(qreal y);
    qreal viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(qreal height);
    int refusedLoads() const;
    // The address of the link under a point of the item, empty beside links.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const { return anchorAt({x, y}).value_or(QString()); }

signals:
    void textChanged();
    void fontChanged();
    void colorChanged();
    void hoveredLinkChanged();
    void refusedLoadsChanged();
    void viewportChanged();
    void linkActivated(const QString& link);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void relayout();
    // Puts the drawn part over the shown part and draws it again.
    void redraw();
    // The link under a point: its address (empty when it has none), or nothing beside links.
    std::optional<QString> anchorAt(const QPointF& position) const;
    void setHoveredLink(const std::optional<QString>& link);

    class NoLoadDocument;
    class Canvas;
    std::unique_ptr<NoLoadDocument> document_;
    Canvas* canvas_;
    QString text_;
    QFont font_;
    QColor color_ = Qt::black;
    std::optional<QString> hoveredLink_;
    std::optional<QString> pressedLink_;
    // Finding what lies under the pointer walks the whole paragraph there: a text without links
    // needs no such walk.
    bool hasLinks_ = false;
    qreal viewportY_ = 0;
    qreal viewportHeight_ = 0;
};

}  // namespace app
