#include "ui/monitor/RunCurve.h"

#include "run/RunSeries.h"
#include "ui/monitor/RunSeriesData.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

namespace {
// Points this many pixel columns or more outside the canvas share one column, so
// that a run running past the end of the time axis does not undo the reduction.
constexpr qint64 kColumnsBeyondCanvas = 2;
} // namespace

bool RunCurve::Key::operator==(const Key &other) const
{
    return data == other.data && generation == other.generation && x1 == other.x1 && x2 == other.x2 &&
           xs1 == other.xs1 && xs2 == other.xs2 && y1 == other.y1 && y2 == other.y2 && ys1 == other.ys1 &&
           ys2 == other.ys2 && canvas == other.canvas && from == other.from;
}

RunCurve::RunCurve() = default;

RunCurve::~RunCurve() = default;

RunCurve::Key RunCurve::keyFor(const RunSeriesData &data, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                               const QRectF &canvasRect, int from) const
{
    Key key;
    key.data = &data;
    key.generation = data.series().generation();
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

void RunCurve::addPoint(const QPointF &point, int order, qint64 firstColumn, qint64 lastColumn) const
{
    const double x = std::clamp(std::floor(point.x()), double(firstColumn), double(lastColumn));
    const qint64 index = static_cast<qint64>(x);
    const ColumnPoint here{point, order};
    if (m_columns.empty() || m_columns.back().index != index) {
        m_columns.push_back(Column{index, here, here, here, here});
        return;
    }
    Column &column = m_columns.back();
    if (point.y() < column.lowest.point.y())
        column.lowest = here;
    if (point.y() > column.highest.point.y())
        column.highest = here;
    column.last = here;
}

QPolygonF RunCurve::reducedLine(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                                int to) const
{
    const auto *runData = dynamic_cast<const RunSeriesData *>(data());
    if (!runData || from > to)
        return QPolygonF();

    const Key key = keyFor(*runData, xMap, yMap, canvasRect, from);
    if (!m_hasKey || !(key == m_key) || m_nextSample > to + 1) {
        m_key = key;
        m_hasKey = true;
        m_columns.clear();
        m_nextSample = from;
    }

    const qint64 firstColumn = static_cast<qint64>(std::floor(canvasRect.left())) - kColumnsBeyondCanvas;
    const qint64 lastColumn = static_cast<qint64>(std::ceil(canvasRect.right())) + kColumnsBeyondCanvas;
    for (; m_nextSample <= to; ++m_nextSample) {
        const QPointF sample = runData->sample(static_cast<size_t>(m_nextSample));
        const QPointF point(xMap.transform(sample.x()), yMap.transform(sample.y()));
        // A reading the machine could not make is left out rather than drawn anywhere.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        addPoint(point, m_nextSample, firstColumn, lastColumn);
    }

    QPolygonF line;
    line.reserve(static_cast<int>(m_columns.size()) * 4);
    for (const Column &column : m_columns) {
        std::array<ColumnPoint, 4> points{column.first, column.lowest, column.highest, column.last};
        std::sort(points.begin(), points.end(),
                  [](const ColumnPoint &a, const ColumnPoint &b) { return a.order < b.order; });
        int previous = -1;
        for (const ColumnPoint &p : points) {
            if (p.order == previous)
                continue;
            line.append(p.point);
            previous = p.order;
        }
    }
    return line;
}

void RunCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                         int from, int to) const
{
    if (!dynamic_cast<const RunSeriesData *>(data())) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    QPolygonF line = reducedLine(xMap, yMap, canvasRect, from, to);
    if (testPaintAttribute(ClipPolygons)) {
        const qreal penWidth = std::max(qreal(1.0), painter->pen().widthF());
        const QRectF clipRect = canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth);
        line = QwtClipper::clipPolygonF(clipRect, line, false);
    }
    QwtPainter::drawPolyline(painter, line);
}
