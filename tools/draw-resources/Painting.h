// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>

// The dark theme every picture shares: dark greys for the window and the controls, white text, and two blues that
// mark whatever is active or selected.
namespace Palette {
constexpr QRgb edge = 0xff1b1b1b;
constexpr QRgb windowDeep = 0xff282828;
constexpr QRgb steel = 0xff5e5e5d;
constexpr QRgb text = 0xffffffff;
constexpr QRgb textSoft = 0xffcfd3d6;
constexpr QRgb accentCyan = 0xff04a1df;
constexpr QRgb accentBlue = 0xff4e8bde;
constexpr QRgb black = 0xff000000;
constexpr QRgb white = 0xffffffff;
} // namespace Palette

// Every face uses DejaVu Sans: it is on every machine we build on, so the captions come out the same everywhere.
constexpr const char *uiFontFamily = "DejaVu Sans";

QColor withAlpha(QRgb rgb, int alpha);

// A transparent canvas of the given size in design pixels, with `scale` image pixels to each: a painter on it draws
// in design pixels, so one drawing serves the picture at every scale. The resolution stored in the file is fixed
// (96 dpi times the scale), so that the PNG files do not depend on the screen they were drawn on.
QImage newCanvas(int width, int height, int scale);

// The canvas's whole area in design pixels.
QRectF canvasRect(const QImage &canvas);

void smoothPainting(QPainter &painter);

QFont uiFont(int pixelSize, QFont::Weight weight);

// Centres a single line in the box by its capital height rather than its full line height, which would sit
// capitals-only captions such as "OK" visibly high.
void drawCentredText(QPainter &painter, const QRectF &box, const QString &text, const QFont &font,
                     const QColor &colour);

// A solid triangle pointing in the given direction, fitting a square of the given size around the centre.
QPolygonF arrowTriangle(const QPointF &centre, qreal size, Qt::ArrowType direction);

// A rectangle whose top corners alone are rounded: the outline of a tab.
QPainterPath tabOutline(const QRectF &box, qreal radius);
