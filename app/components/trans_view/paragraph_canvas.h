#pragma once
// One row of the transcript list: a paragraph's styled text (or a piece of it), laid out as a
// text item lays out rich text (a document without margin, justified, wrapped, line height 1.6,
// design metrics) and drawn into a picture of the row. The picture is drawn again only when the
// text, font, size or place on the pixel grid changes: a list that glides moves the pictures
// instead of drawing every glyph of the page again each frame, and a highlight draws its row once.
//
// A piece of a long paragraph is laid out with the lines above it (`contextTop` tall), so that
// its lines break and justify as in the whole paragraph; the row shows its text from there.
// The canvas covers its row from the window's pixel row nearest the row's top to the one nearest
// its bottom, so the renderer copies the picture without rounding its place, and neighbouring
// rows' pictures meet without overlapping; the text is drawn at the row's own place within it, so
// a glyph lands where a text item would draw it (once the list is at rest: while it moves, the
// pictures move whole).
// With `links`, runs that are links take taps (`linkActivated` with the run's address) and show
// the pointing hand.
#include <QtQml/qqmlregistration.h>
#include <QFont>
#include <QQuickPaintedItem>
#include <QString>
#include <QTextDocument>
#include <optional>

#include "drawn_lines.h"

namespace app {

class ParagraphCanvas : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(qreal contextTop READ contextTop WRITE setContextTop NOTIFY contextTopChanged)
    // The height of the row it draws (its parent); the canvas places itself over it.
    Q_PROPERTY(qreal rowHeight READ rowHeight WRITE setRowHeight NOTIFY rowHeightChanged)
    Q_PROPERTY(bool links READ links WRITE setLinks NOTIFY linksChanged)
    // The height of the whole laid out text, the lines above the row included.
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY contentHeightChanged)
    // Of each line's height, proportional.
    Q_PROPERTY(qreal lineHeight READ lineHeight CONSTANT)

public:
    explicit ParagraphCanvas(QQuickItem* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    QFont font() const { return font_; }
    void setFont(const QFont& font);
    qreal contextTop() const { return contextTop_; }
    void setContextTop(qreal top);
    qreal rowHeight() const { return rowHeight_; }
    void setRowHeight(qreal height);
    bool links() const { return links_; }
    void setLinks(bool links);
    qreal contentHeight() const { return contentHeight_; }
    qreal lineHeight() const;

    // Places the canvas on the window's pixel rows again, and draws the picture again if the row
    // has moved by a part of a pixel since, so that at rest each glyph lands on the pixel a text
    // item would put it on. A moving list calls it once it stops.
    Q_INVOKABLE void settle();

    // The address of the link under a point of the row, empty beside links.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const { return anchorAt({x, y}).value_or(QString()); }

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void fontChanged();
    void contextTopChanged();
    void rowHeightChanged();
    void linksChanged();
    void contentHeightChanged();
    void linkActivated(const QString& link);

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void releaseResources() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    enum class Redraw { All, ChangedLines };
    void relayout(Redraw redraw = Redraw::All);
    void redrawAll();
    void redrawPart(const QRect& part);
    // The link under a point of the row: its address, or nothing beside links.
    std::optional<QString> anchorAt(const QPointF& position) const;
    void showPointer(bool overLink);

    QTextDocument document_;
    QString text_;
    QFont font_;
    qreal contextTop_ = 0;
    bool links_ = false;
    qreal contentHeight_ = 0;
    qreal rowHeight_ = 0;
    std::optional<QString> pressedLink_;
    bool overLink_ = false;
    DrawnLines drawn_;  // as the picture shows it
    bool wholePending_ = true;
    bool partPending_ = false;
    QSize pictureSize_;
};

}  // namespace app
