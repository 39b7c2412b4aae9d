#pragma once
// Shows an agreement's rich text: a document built elsewhere (`document`, the viewer's, built on
// its worker) or one it builds itself from HTML (`text`). Either refuses every resource it is asked
// for (PolicyDocument). The item lays the text out in its own width and font. Taps on links are
// reported with their address, the empty text for a link that has none. The item is as tall as its
// text, but only the part a scrolling view shows (`viewportY`, `viewportHeight`) is drawn: a
// picture of a long agreement's whole height took seconds to paint. A long text is laid out a few
// paragraphs at a time, a turn of the event loop each, and grows as it is; Qt's own lazy layout,
// whose steps grow to 200,000 characters, waits meanwhile.
#include <QtQml/qqmlregistration.h>
#include <QBasicTimer>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QTextBlock>
#include <memory>
#include <optional>

#include "components/policy/policy_document.h"
#include "components/policy/policy_layout_bound.h"

namespace app {

class PolicyTextView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The HTML the shown document was built from; setting it builds a new one on the event loop.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // A document built elsewhere, shown as it is (null: an empty text); the item shares it.
    Q_PROPERTY(app::PolicyDocument* document READ document WRITE setDocument NOTIFY textChanged)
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

    QString text() const { return document_->sourceHtml(); }
    void setText(const QString& text);
    PolicyDocument* document() const { return document_.get(); }
    void setDocument(PolicyDocument* document);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    QString hoveredLink() const { return hoveredLink_.value_or(QString()); }
    qreal viewportY() const { return viewportY_; }
    void setViewportY(qreal y);
    qreal viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(qreal height);
    int refusedLoads() const { return document_->refusedLoads(); }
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
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The most work (PolicyLayoutBound::cost) of a text laid out at once: as much as its largest
    // part may take.
    static constexpr double kAtOnceWork = PolicyLayoutBound::kMaxPartWork;
    // The event loop's time for one part of a longer text.
    static constexpr int kPartMs = 8;
    void show(std::shared_ptr<PolicyDocument> document);
    void relayout();
    // Lays the text out from `next_` on for a part of the event loop's time; the rest follows.
    void layOutPart();
    void finishLayout();
    // Puts the drawn part over the shown part and draws it again.
    void redraw();
    // The link under a point: its address (empty when it has none), or nothing beside links.
    std::optional<QString> anchorAt(const QPointF& position) const;
    void setHoveredLink(const std::optional<QString>& link);

    class Canvas;
    std::shared_ptr<PolicyDocument> document_;
    QMetaObject::Connection refusals_;
    Canvas* canvas_;
    QFont font_;
    QColor color_ = Qt::black;
    std::optional<QString> hoveredLink_;
    std::optional<QString> pressedLink_;
    // Finding what lies under the pointer walks the whole paragraph there: a text without links
    // needs no such walk.
    bool hasLinks_ = false;
    qreal viewportY_ = 0;
    qreal viewportHeight_ = 0;
    QTextBlock next_;               // the next block to lay out, while the text is laid out in parts
    QBasicTimer nextPart_;          // the next turn's part
    qreal laidOutBottom_ = 0;       // of the blocks laid out so far
    QPointer<QObject> heldLayout_;  // the document's layout, whose own timers wait meanwhile
};

}  // namespace app
