// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "Painting.h"

#include <QFontMetricsF>
#include <QPainterPath>

namespace {
// 96 dots per inch, in the dots per metre the PNG header holds.
constexpr int dotsPerMetre = 3780;
} // namespace

QColor withAlpha(QRgb rgb, int alpha)
{
    QColor colour(rgb);
    colour.setAlpha(alpha);
    return colour;
}

QImage newCanvas(int width, int height, int scale)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The stored resolution grows with the scale, so at scale 2 each axis holds 7560 dots per
    // metre, twice 96 dpi.
    image.setDotsPerMeterX(dotsPerMetre * scale);
    image.setDotsPerMeterY(dotsPerMetre * scale);
    // With this ratio a painter works in design pixels: a 409 by 203 canvas at scale 2 is 818 by
    // 406 image pixels.
    image.setDevicePixelRatio(scale);
    return image;
}

QRectF canvasRect(const QImage &canvas)
{
    return QRectF(QPointF(0.0, 0.0), QSizeF(canvas.size()) / canvas.devicePixelRatio());
}

void smoothPainting(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

QFont uiFont(int pixelSize, QFont::Weight weight)
{
    QFont font(QString::fromLatin1(uiFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void drawCentredText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font, const QColor &colour)
{
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    // The baseline sits half a capital height below the box centre, so capitals span the centre:
    // with centre y 11.5 and capital height 7, the baseline is at y 15 and capitals reach up to y
    // 8.
    const QPointF baseline(box.center().x() - width / 2.0, box.center().y() + metrics.capHeight() / 2.0);
    // Saving and restoring keeps this font and pen from carrying over into the caller's later
    // drawing.
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(baseline, text);
    painter.restore();
}

QPolygonF arrowTriangle(const QPointF &centre, qreal size, Qt::ArrowType direction)
{
    // A triangle a little wider than it is deep reads as an arrow rather than a wedge at scroll-bar sizes.
    const qreal half = size / 2.0;
    // For size 7 the triangle is 7 wide across its base and 4.48 deep, since depth is 0.32 of the
    // size on each side of the centre.
    const qreal depth = size * 0.32;
    const qreal x = centre.x();
    const qreal y = centre.y();
    switch (direction) {
    case Qt::UpArrow:
        return QPolygonF({{x - half, y + depth}, {x + half, y + depth}, {x, y - depth}});
    case Qt::DownArrow:
        return QPolygonF({{x - half, y - depth}, {x + half, y - depth}, {x, y + depth}});
    case Qt::LeftArrow:
        return QPolygonF({{x + depth, y - half}, {x + depth, y + half}, {x - depth, y}});
    case Qt::RightArrow:
    // A right arrow and no arrow both fall through to the right-pointing triangle after the
    // switch.
    case Qt::NoArrow:
        break;
    }
    return QPolygonF({{x - depth, y - half}, {x - depth, y + half}, {x + depth, y}});
}

QPainterPath tabOutline(const QRectF &box, qreal radius)
{
    QPainterPath path;
    path.moveTo(box.bottomLeft());
    path.lineTo(box.left(), box.top() + radius);
    // Each corner arc runs clockwise through the corner, from 180 to 90 degrees here, joining the
    // side to the top edge.
    path.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180.0, -90.0);
    path.lineTo(box.right() - radius, box.top());
    path.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90.0, -90.0);
    path.lineTo(box.bottomRight());
    path.closeSubpath();
    return path;
}
