// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/RunCurve.h"

#include "ui/monitor/RunCurveData.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

namespace {
// Points this many pixel columns or more outside the canvas share one column, so
// that a run running past the end of the time axis does not undo the reduction.
constexpr qint64 kColumnsBeyondCanvas = 2;
} // namespace

// Two keys are equal only when every field matches, so a change in any one of them (another
// generation, a moved scale, a resized canvas, a new first index) makes reducedPieces throw away
// its cached columns.
bool RunCurve::Key::operator==(const Key &other) const
{
    return data == other.data && generation == other.generation && x1 == other.x1 && x2 == other.x2 &&
           xs1 == other.xs1 && xs2 == other.xs2 && y1 == other.y1 && y2 == other.y2 && ys1 == other.ys1 &&
           ys2 == other.ys2 && canvas == other.canvas && from == other.from;
}

RunCurve::RunCurve() = default;

RunCurve::~RunCurve() = default;

RunCurve::Key RunCurve::keyFor(const RunCurveData &data, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect, int from) const
{
    // Records everything the cached columns depend on: the data object's address and generation,
    // both ends of each scale map in pixels and in scale values, the canvas and the first sample
    // index.
    Key key;
    key.data = &data;
    key.generation = data.generation();
    key.x1 = xMap.p1();
    key.x2 = xMap.p2();
    key.xs1 = xMap.s1();
    key.xs2 = xMap.s2();
    key.y1 = yMap.p1();
    key.y2 = yMap.p2();
    key.ys1 = yMap.s1();
    key.ys2 = yMap.s2();
    key.canvas = canvasRect;
    key.from = from;
    return key;
}

void RunCurve::addPoint(std::vector<ColumnExtent> &columns, const QPointF &point, int order, bool startsPiece,
                        qint64 firstColumn, qint64 lastColumn)
{
    // Points are grouped by their whole pixel column, clamped to the band around the canvas; e.g.
    // with a canvas from 0 to 500 the band is -2 to 502, and every point at x 900.3 or beyond
    // lands in column 502.
    const double x = std::clamp(std::floor(point.x()), double(firstColumn), double(lastColumn));
    const qint64 index = static_cast<qint64>(x);
    // A new piece starts a column of its own, even within the same pixel column.
    if (columns.empty() || columns.back().index != index || startsPiece) {
        // The very first column never counts as after a gap, since reducedPieces opens a piece for
        // it anyway.
        const bool afterGap = startsPiece && !columns.empty();
        columns.emplace_back(index, point, order);
        columns.back().afterGap = afterGap;
    } else {
        columns.back().take(point, order);
    }
}

QPolygonF RunCurve::reducedLine(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                                int to) const
{
    // Pieces are joined end to end, so here the gaps are bridged by straight segments.
    QPolygonF line;
    for (const QPolygonF &piece : reducedPieces(xMap, yMap, canvasRect, from, to))
        line += piece;
    return line;
}

QVector<QPolygonF> RunCurve::reducedPieces(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                                           int from, int to) const
{
    const auto *runData = dynamic_cast<const RunCurveData *>(data());
    if (!runData || from > to)
        return {};

    // Only samples below both the stable size and to + 1 are cached; e.g. with 1000 stable samples
    // and to = 700 caching stops at 701, and with to = 1500 it stops at 1000.
    const int stableEnd = std::min(static_cast<int>(runData->stableSize()), to + 1);
    const Key key = keyFor(*runData, xMap, yMap, canvasRect, from);
    // A cache that has already gone past stableEnd (the stable part shrank, or to moved back)
    // cannot be trimmed, so it is rebuilt from from.
    if (!m_hasKey || !(key == m_key) || m_nextSample > stableEnd) {
        m_key = key;
        m_hasKey = true;
        m_columns.clear();
        m_nextSample = from;
    }

    const qint64 firstColumn = static_cast<qint64>(std::floor(canvasRect.left())) - kColumnsBeyondCanvas;
    const qint64 lastColumn = static_cast<qint64>(std::ceil(canvasRect.right())) + kColumnsBeyondCanvas;
    const auto add = [&](std::vector<ColumnExtent> &columns, int i) {
        const QPointF sample = runData->sample(static_cast<size_t>(i));
        const QPointF point(xMap.transform(sample.x()), yMap.transform(sample.y()));
        // A reading the machine could not make is left out rather than drawn anywhere.
        if (std::isfinite(point.x()) && std::isfinite(point.y()))
            addPoint(columns, point, i, i > from && runData->startsPiece(static_cast<size_t>(i)), firstColumn,
                     lastColumn);
    };
    // Only stable samples not yet reduced are added, so a redraw after one new state costs one
    // sample here.
    for (; m_nextSample < stableEnd; ++m_nextSample)
        add(m_columns, m_nextSample);
    // The unstable end goes into a copy: the next redraw may find it changed.
    std::vector<ColumnExtent> withEnd;
    // The remaining samples up to to are reduced into a copy of the cache; when none remain, the
    // cache itself is read without copying.
    const int endFrom = std::max(m_nextSample, from);
    if (endFrom <= to) {
        withEnd = m_columns;
        for (int i = endFrom; i <= to; ++i)
            add(withEnd, i);
    }
    const std::vector<ColumnExtent> &columns = endFrom <= to ? withEnd : m_columns;

    QVector<QPolygonF> pieces;
    for (const ColumnExtent &column : columns) {
        // A new piece starts at the first column and at each column marked as coming after a gap.
        if (pieces.isEmpty() || column.afterGap) {
            pieces.append(QPolygonF());
            // Most runs are one piece: room for all of it.
            if (pieces.size() == 1)
                pieces.last().reserve(static_cast<int>(columns.size()) * 4);
        }
        column.appendTo(pieces.last());
    }
    return pieces;
}

void RunCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                         int from, int to) const
{
    // Data that is not a RunCurveData is drawn by the plain Qwt curve, without reduction.
    if (!dynamic_cast<const RunCurveData *>(data())) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    const qreal penWidth = std::max(qreal(1.0), painter->pen().widthF());
    // The clip rectangle is widened by the pen width, at least one pixel, so that lines along the
    // canvas edge are not cut off.
    const QRectF clipRect = canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth);
    for (QPolygonF &piece : reducedPieces(xMap, yMap, canvasRect, from, to)) {
        // A piece of one point would draw nothing as a polyline, so it becomes a dot in the pen's
        // colour, if it lies inside the widened rectangle.
        if (piece.size() == 1) {
            if (clipRect.contains(piece.first())) {
                painter->save();
                painter->setBrush(painter->pen().color());
                painter->setPen(Qt::NoPen);
                painter->drawEllipse(piece.first(), kLonePointDiameter / 2, kLonePointDiameter / 2);
                painter->restore();
            }
            continue;
        }
        // Polygons are clipped only when the curve's ClipPolygons paint attribute is set.
        if (testPaintAttribute(ClipPolygons))
            piece = QwtClipper::clipPolygonF(clipRect, piece, false);
        QwtPainter::drawPolyline(painter, piece);
    }
}
