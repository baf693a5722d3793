// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "Artwork.h"
#include "Painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr int stepIconSize = 24;

// Icons sit beside step rows on the dark page; a dark rim keeps their shapes apart from it and from any lighter
// row highlight.
QPen iconRim(QRgb colour)
{
    return QPen(QColor(colour), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A broad block arrow for the temperature direction of a step.
QPolygonF blockArrow(bool upward)
{
    const qreal s = stepIconSize;
    QPolygonF arrow({{12.0, 1.5}, {21.5, 11.0}, {15.5, 11.0}, {15.5, 22.0}, {8.5, 22.0}, {8.5, 11.0}, {2.5, 11.0}});
    if (!upward) {
        for (QPointF &point : arrow)
            point.setY(s - point.y());
    }
    return arrow;
}

// Heating: an arrow rising, glowing from red at its foot to yellow at its tip.
QImage heatingIcon(int scale)
{
    QImage image = newCanvas(stepIconSize, stepIconSize, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    QLinearGradient fill(0.0, 1.5, 0.0, 22.0);
    fill.setColorAt(0.0, QColor(0xffffc94a));
    fill.setColorAt(0.45, QColor(0xffff8a2a));
    fill.setColorAt(1.0, QColor(0xffd9261c));
    painter.setPen(iconRim(0xff5a1208));
    painter.setBrush(fill);
    painter.drawPolygon(blockArrow(true));
    painter.setPen(QPen(withAlpha(Palette::white, 120), 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(12.0, 4.0), QPointF(17.5, 9.5));
    return image;
}

// Cooling: an arrow sinking, from ice blue at the top to deep blue at its point.
QImage coolingIcon(int scale)
{
    QImage image = newCanvas(stepIconSize, stepIconSize, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    QLinearGradient fill(0.0, 2.0, 0.0, 22.5);
    fill.setColorAt(0.0, QColor(0xffa8e6ff));
    fill.setColorAt(0.5, QColor(0xff35aef0));
    fill.setColorAt(1.0, QColor(0xff1c62c8));
    painter.setPen(iconRim(0xff0b2a55));
    painter.setBrush(fill);
    painter.drawPolygon(blockArrow(false));
    painter.setPen(QPen(withAlpha(Palette::white, 110), 1.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9.8, 3.2), QPointF(14.2, 3.2));
    return image;
}

// Extension: a new strand growing along its template, base by base, towards the arrowhead.
QImage extensionIcon(int scale)
{
    QImage image = newCanvas(stepIconSize, stepIconSize, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    const QRgb rim = 0xff0f3d17;
    const qreal newStrandY = 7.5;
    const qreal templateY = 17.5;

    painter.setPen(QPen(QColor(0xffa6eeab), 1.4, Qt::SolidLine, Qt::FlatCap));
    for (qreal x : {4.5, 8.0, 11.5})
        painter.drawLine(QPointF(x, newStrandY + 2.0), QPointF(x, templateY - 2.0));

    auto strand = [&](qreal y, qreal from, qreal to, QRgb colour, qreal width) {
        painter.setPen(QPen(QColor(rim), width + 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(from, y), QPointF(to, y));
        painter.setPen(QPen(QColor(colour), width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(from, y), QPointF(to, y));
    };
    strand(templateY, 2.5, 21.5, 0xff2f9e46, 2.4);
    strand(newStrandY, 2.5, 15.0, 0xff6fe07a, 2.8);

    painter.setPen(QPen(QColor(rim), 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xff6fe07a));
    painter.drawPolygon(QPolygonF({{14.5, 2.0}, {22.0, newStrandY}, {14.5, 13.0}}));
    return image;
}

// The lid is hot: a caution triangle with rising heat inside.
QImage lidHotIcon(int scale)
{
    // The lid caution stands inline in a two-line label of a 40 px frame, so it is
    // drawn smaller than the step icons: the same design scaled to 16 px.
    constexpr int lidHotIconSize = 16;
    QImage image = newCanvas(lidHotIconSize, lidHotIconSize, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    painter.scale(qreal(lidHotIconSize) / stepIconSize, qreal(lidHotIconSize) / stepIconSize);
    const QPolygonF triangle({{12.0, 2.0}, {22.5, 21.0}, {1.5, 21.0}});
    QLinearGradient fill(0.0, 2.0, 0.0, 21.0);
    fill.setColorAt(0.0, QColor(0xffffe04d));
    fill.setColorAt(1.0, QColor(0xfff59a1b));
    painter.setPen(QPen(QColor(0xff6b3a00), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(fill);
    painter.drawPolygon(triangle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0xff4a2600), 1.5, Qt::SolidLine, Qt::RoundCap));
    // Three wisps of heat, the middle one rising highest.
    const struct
    {
        qreal x;
        qreal top;
    } wisps[] = {{8.7, 12.5}, {12.0, 9.5}, {15.3, 12.5}};
    for (const auto &wisp : wisps) {
        const qreal bottom = 18.5;
        const qreal third = (bottom - wisp.top) / 3.0;
        QPainterPath wave;
        wave.moveTo(wisp.x, bottom);
        wave.cubicTo(wisp.x - 1.3, bottom - third, wisp.x + 1.3, bottom - 2 * third, wisp.x, wisp.top);
        painter.drawPath(wave);
    }
    return image;
}

// The cycling mark: a ring of two arrows chasing each other round a small temperature profile.
void paintCycleMark(QPainter &painter, const QRectF &box, bool withProfile)
{
    const QPointF centre = box.center();
    const qreal radius = box.width() / 2.0 * 0.78;
    const qreal stroke = radius * (withProfile ? 0.24 : 0.34);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);

    auto arrow = [&](qreal startDegrees, qreal spanDegrees, QRgb colour) {
        QPainterPath arc;
        arc.arcMoveTo(circle, startDegrees);
        arc.arcTo(circle, startDegrees, spanDegrees);
        QPainterPathStroker stroker;
        stroker.setWidth(stroke);
        stroker.setCapStyle(Qt::FlatCap);
        QPainterPath shape = stroker.createStroke(arc);

        const qreal end = (startDegrees + spanDegrees) * M_PI / 180.0;
        const QPointF tip(centre.x() + radius * std::cos(end), centre.y() - radius * std::sin(end));
        const QPointF along(-std::sin(end), -std::cos(end));
        const QPointF outward(std::cos(end), -std::sin(end));
        const qreal head = stroke * 1.05;
        QPainterPath point;
        point.addPolygon(QPolygonF({tip + outward * head, tip + along * head * 1.25, tip - outward * head}));
        point.closeSubpath();
        shape = shape.united(point);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(colour));
        painter.drawPath(shape);
    };
    arrow(115.0, 125.0, Palette::accentCyan);
    arrow(295.0, 125.0, Palette::accentBlue);

    if (!withProfile)
        return;
    // Denaturation high, annealing low, extension between.
    const qreal r = radius;
    const QPointF c = centre;
    const QPolygonF profile({c + QPointF(-0.62 * r, 0.08 * r), c + QPointF(-0.48 * r, -0.30 * r),
                             c + QPointF(-0.20 * r, -0.30 * r), c + QPointF(-0.02 * r, 0.32 * r),
                             c + QPointF(0.18 * r, 0.32 * r), c + QPointF(0.30 * r, 0.02 * r),
                             c + QPointF(0.62 * r, 0.02 * r)});
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(Palette::text), std::max(1.2, r * 0.13), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(profile);
}

void paintWordmark(QPainter &painter, const QPointF &baseline, const QFont &font)
{
    painter.setFont(font);
    painter.setPen(withAlpha(Palette::black, 140));
    painter.drawText(baseline + QPointF(0.0, 1.0), QStringLiteral("Cyclora"));
    painter.setPen(QColor(Palette::text));
    painter.drawText(baseline, QStringLiteral("Cyclora"));
}

// The small logo, as high as the top menu bar's contents.
QImage smallLogo(int scale)
{
    QImage image = newCanvas(120, 30, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    paintCycleMark(painter, QRectF(0.0, 0.0, 30.0, 30.0), true);
    const QFont font = uiFont(19, QFont::Bold);
    paintWordmark(painter, QPointF(33.0, 15.0 + QFontMetricsF(font).capHeight() / 2.0), font);
    return image;
}

// The large logo, with a line that says what the program is for.
QImage largeLogo(int scale)
{
    const int width = 280;
    const int height = 72;
    QImage image = newCanvas(width, height, scale);
    QPainter painter(&image);
    smoothPainting(painter);
    paintCycleMark(painter, QRectF(2.0, 4.0, 64.0, 64.0), true);

    const QFont wordFont = uiFont(38, QFont::Bold);
    QFont lineFont = uiFont(9, QFont::Bold);
    lineFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    const qreal wordCap = QFontMetricsF(wordFont).capHeight();
    const qreal lineCap = QFontMetricsF(lineFont).capHeight();
    const qreal gap = 9.0;
    const qreal top = (height - (wordCap + gap + lineCap)) / 2.0;
    const qreal left = 74.0;
    paintWordmark(painter, QPointF(left, top + wordCap), wordFont);
    painter.setFont(lineFont);
    painter.setPen(QColor(Palette::accentCyan));
    painter.drawText(QPointF(left + 2.0, top + wordCap + gap + lineCap), QStringLiteral("THERMAL CYCLER CONTROL"));
    return image;
}

} // namespace

QImage drawApplicationIcon(int size)
{
    QImage image = newCanvas(size, size, 1);
    QPainter painter(&image);
    smoothPainting(painter);
    paintApplicationIcon(painter, size);
    return image;
}

void paintApplicationIcon(QPainter &painter, int size)
{
    const qreal inset = size <= 16 ? 0.5 : size / 32.0;
    const QRectF tile = QRectF(0.0, 0.0, size, size).adjusted(inset, inset, -inset, -inset);
    const qreal corner = size * 0.2;
    QLinearGradient face(tile.topLeft(), tile.bottomLeft());
    face.setColorAt(0.0, QColor(0xff474746));
    face.setColorAt(1.0, QColor(0xff232323));
    painter.setPen(QPen(QColor(0xff111111), std::max(1.0, size / 64.0)));
    painter.setBrush(face);
    painter.drawRoundedRect(tile, corner, corner);
    const qreal margin = size <= 16 ? 1.0 : size * 0.07;
    // Below 32 pixels the profile inside the ring turns to mush; the ring alone still reads.
    paintCycleMark(painter, tile.adjusted(margin, margin, -margin, -margin), size >= 32);
}

void drawEmblems(PictureList &pictures, int scale)
{
    pictures.push_back({QStringLiteral("ico-1.png"), heatingIcon(scale)});
    pictures.push_back({QStringLiteral("ico-2.png"), coolingIcon(scale)});
    pictures.push_back({QStringLiteral("ico-3.png"), extensionIcon(scale)});
    pictures.push_back({QStringLiteral("ico-hot.png"), lidHotIcon(scale)});
    pictures.push_back({QStringLiteral("logo.png"), largeLogo(scale)});
    pictures.push_back({QStringLiteral("logo1.png"), smallLogo(scale)});
}
