/*
 * Implements the flat speed button and the two pictures drawn for it. Qt's clicked signal goes
 * through Click, which runs OnClick only while the button's own Enabled holds. The glyph functions
 * paint with antialiasing onto a transparent pixmap of the asked size, so every measure scales
 * with that size.
 */
#include "platform/widgets/speedbutton.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

TSpeedButton::TSpeedButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);  // flat
    setFocusPolicy(Qt::NoFocus);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(this, &QToolButton::clicked, this, [this] { Click(); });
}

void TSpeedButton::SetGlyph(const QPixmap& glyph) {
    setIcon(QIcon(glyph));
    // The icon size follows the pixmap's device-independent size, so a high-density pixmap is not
    // shown larger.
    setIconSize(glyph.deviceIndependentSize().toSize());
}

void TSpeedButton::SetLayout(TButtonLayout layout) {
    if (layout == blGlyphTop) {
        setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        setLayoutDirection(Qt::LeftToRight);
    } else {
        setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        // The style puts the icon before the text, so right-to-left puts it after.
        setLayoutDirection(layout == blGlyphRight ? Qt::RightToLeft : Qt::LeftToRight);
    }
}

void TSpeedButton::Click() {
    // Enabled reads only the button's own WA_ForceDisabled flag, so Click on an enabled button
    // inside a disabled parent still runs the handler.
    if (Enabled() && OnClick) OnClick();
}

namespace {

QPixmap blank(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// One arrow: an arc of the circle around centre, from startDeg sweeping spanDeg
// (counter-clockwise), with a head at its end.
void drawArrow(QPainter& p, QPointF centre, qreal radius, qreal startDeg, qreal spanDeg, qreal width) {
    const QRectF box(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    QPainterPath arc;
    arc.arcMoveTo(box, startDeg);
    arc.arcTo(box, startDeg, spanDeg);
    // Flat caps end the stroke exactly at the arc's end, where the filled head then starts in the
    // same brush.
    p.strokePath(arc, QPen(p.brush(), width, Qt::SolidLine, Qt::FlatCap));

    const qreal end = qDegreesToRadians(startDeg + spanDeg);
    const QPointF tip(centre.x() + radius * qCos(end), centre.y() - radius * qSin(end));
    // Tangent at the end of a counter-clockwise sweep (y grows downwards).
    const QPointF dir(-qSin(end), -qCos(end));
    const QPointF normal(qCos(end), -qSin(end));
    const qreal head = width * 1.6;
    QPolygonF triangle{tip + dir * head, tip + normal * head, tip - normal * head};
    p.setPen(Qt::NoPen);
    p.drawPolygon(triangle);
}

}  // namespace

QPixmap GlyphCirclingArrows(QSize size) {
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    // For the default 46 x 32 size, radius = 32 × 0.34 = 10.88 and width = max(2, 3.48) = 3.48;
    // the arcs run 20 to 160 and 200 to 340 degrees, leaving two 40-degree gaps for the heads.
    const qreal radius = qMin(size.width(), size.height()) * 0.34;
    const qreal width = qMax<qreal>(2.0, radius * 0.32);
    p.setBrush(QColor(0x1e, 0x9e, 0x2e));
    drawArrow(p, centre, radius, 20, 140, width);
    p.setBrush(QColor(0x12, 0x7a, 0x20));
    drawArrow(p, centre, radius, 200, 140, width);
    return pixmap;
}

QPixmap GlyphRedCross(QSize size) {
    QPixmap pixmap = blank(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(size.width(), size.height());
    const QPointF centre(size.width() / 2.0, size.height() / 2.0);
    const qreal pen = qMax<qreal>(2.0, side * 0.16);
    // For 16 x 16, pen = max(2, 2.56) = 2.56 and half = 8 − 2.56 − 0.5 = 4.94.
    const qreal half = side / 2 - pen - 0.5;  // keeps the round caps off the edges
    p.setPen(QPen(QColor(0xd0, 0x10, 0x10), pen, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
    p.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    return pixmap;
}
