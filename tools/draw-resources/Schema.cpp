// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "Artwork.h"
#include "Painting.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

namespace {

constexpr int schemaWidth = 409;
constexpr int schemaHeight = 203;

// The protocol form shows the picture 400 pixels wide at its own (98, 50), in a 176-pixel-high label, and puts its
// stage names at form y 140, its temperature fields at y 170 and its time fields at y 200, in columns starting at
// form x 96, 180, 270, 360 and 450, each 51 wide. In picture pixels (x 409/400 of the form's) the curve must keep
// above y 88 so that it stays clear of the stage names, each stage must sit over its column, and nothing may reach
// below y 180, where the label cuts the picture off.
constexpr qreal highY = 30.0;
constexpr qreal middleY = 52.0;
constexpr qreal lowY = 70.0;
constexpr qreal roomY = 84.0;
constexpr qreal fillFloorY = 86.0;
constexpr qreal backdropBottom = 178.0;

// Stage boundaries, halfway between the form's field columns.
constexpr qreal stageEdges[] = {0.0, 67.0, 156.0, 248.0, 340.0, schemaWidth};
constexpr int cycledFirst = 1;
constexpr int cycledLast = 3;

struct Plateau
{
    qreal from;
    qreal to;
    qreal y;
};

// Initial denaturation, then denaturation, annealing and extension repeated, then final extension; each over the
// form's field column of that stage.
constexpr Plateau plateaus[] = {
    {8.0, 46.0, highY}, {86.0, 134.0, highY}, {178.0, 226.0, lowY}, {270.0, 318.0, middleY}, {362.0, 400.0, middleY},
};

QPolygonF profileLine()
{
    QPolygonF line;
    line << QPointF(2.0, roomY);
    for (const Plateau &plateau : plateaus)
        line << QPointF(plateau.from, plateau.y) << QPointF(plateau.to, plateau.y);
    // The run ends by cooling the block down to hold the product.
    line << QPointF(schemaWidth - 2.0, roomY);
    return line;
}

// The repeat label over the cycled stages, in English and in each language the program is translated into (the
// folder of that language's pictures); "×" stands for "times".
struct RepeatLabel
{
    const char *folder;
    const char *text; // UTF-8
};
const RepeatLabel repeatLabels[] = {
    {"", "× N cycles"},
    {"es/", "× N ciclos"},
};

void paintCycleRegion(QPainter &painter, const QString &label)
{
    const qreal left = stageEdges[cycledFirst];
    const qreal right = stageEdges[cycledLast + 1];
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Palette::accentBlue, 22));
    painter.drawRoundedRect(QRectF(left, 24.0, right - left, backdropBottom - 24.0), 5.0, 5.0);

    // The loop bracket over the repeated stages, with the repeat count in its middle.
    const QFont font = uiFont(10, QFont::Bold);
    const qreal labelWidth = QFontMetricsF(font).horizontalAdvance(label);
    const qreal middle = (left + right) / 2.0;
    const qreal bracketY = 11.5;
    const qreal gap = labelWidth / 2.0 + 7.0;
    painter.setPen(QPen(QColor(Palette::accentBlue), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({{left + 6.0, 19.5}, {left + 6.0, bracketY}, {middle - gap, bracketY}}));
    painter.drawPolyline(QPolygonF({{middle + gap, bracketY}, {right - 6.0, bracketY}, {right - 6.0, 19.5}}));
    // The back edge of the loop carries an arrowhead: after extension the run returns to denaturation.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Palette::accentBlue));
    painter.drawPolygon(arrowTriangle(QPointF(left + 6.0, 19.0), 7.0, Qt::DownArrow));
    drawCentredText(painter, QRectF(middle - gap, bracketY - 6.0, 2 * gap, 12.0), label, font, QColor(Palette::text));
}

void paintStageDividers(QPainter &painter)
{
    QPen pen(withAlpha(Palette::white, 50), 1.0, Qt::CustomDashLine, Qt::FlatCap);
    pen.setDashPattern({3.0, 3.0});
    painter.setPen(pen);
    for (int i = 1; i < 5; ++i) {
        const qreal x = stageEdges[i] + 0.5;
        painter.drawLine(QPointF(x, 28.0), QPointF(x, backdropBottom - 2.0));
    }
}

void paintProfile(QPainter &painter)
{
    const QPolygonF line = profileLine();

    QPainterPath area;
    area.moveTo(line.first().x(), fillFloorY);
    for (const QPointF &point : line)
        area.lineTo(point);
    area.lineTo(line.last().x(), fillFloorY);
    area.closeSubpath();
    QLinearGradient fill(0.0, highY, 0.0, fillFloorY);
    fill.setColorAt(0.0, withAlpha(Palette::accentCyan, 80));
    fill.setColorAt(1.0, withAlpha(Palette::accentCyan, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(area);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(withAlpha(Palette::accentCyan, 60), 7.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    painter.setPen(QPen(withAlpha(Palette::white, 220), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);

    // The hold at each stage is what the form sets; it stands out from the ramps between.
    for (const Plateau &plateau : plateaus) {
        painter.setPen(QPen(QColor(Palette::accentCyan), 3.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(plateau.from, plateau.y), QPointF(plateau.to, plateau.y));
    }
    painter.setPen(QPen(QColor(Palette::white), 1.2));
    painter.setBrush(QColor(Palette::accentCyan));
    for (const Plateau &plateau : plateaus) {
        painter.drawEllipse(QPointF(plateau.from, plateau.y), 2.8, 2.8);
        painter.drawEllipse(QPointF(plateau.to, plateau.y), 2.8, 2.8);
    }
}

} // namespace

void drawSchema(PictureList &pictures, int scale)
{
    for (const RepeatLabel &label : repeatLabels) {
        QImage image = newCanvas(schemaWidth, schemaHeight, scale);
        QPainter painter(&image);
        smoothPainting(painter);
        paintCycleRegion(painter, QString::fromUtf8(label.text));
        paintStageDividers(painter);
        paintProfile(painter);
        painter.end();
        pictures.push_back({QString::fromLatin1(label.folder) + QStringLiteral("schema.png"), image});
    }
}
