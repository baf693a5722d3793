#pragma once

#include <QPolygonF>
#include <QRectF>
#include <qwt_plot_curve.h>
#include <vector>

class RunSeriesData;

// The block temperature curve of a run. A long run holds far more points than the
// plot has pixel columns, so the curve draws, for each column, only the points
// that shape it there (the first, the lowest, the highest and the last) and keeps
// that reduction between redraws: a new state adds its one point, and a redraw
// costs about the plot's width, not the length of the run.
class RunCurve : public QwtPlotCurve
{
public:
    RunCurve();
    ~RunCurve() override;

    // The points of the reduced line for these maps, as a redraw would draw them
    // before clipping. Also the worker of drawLines.
    QPolygonF reducedLine(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                          int to) const;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;

private:
    struct ColumnPoint
    {
        QPointF point;
        int order = 0;
    };
    // The points of the run that fall into one pixel column (or, beyond the canvas,
    // into the band past its edge).
    struct Column
    {
        qint64 index = 0;
        ColumnPoint first;
        ColumnPoint lowest;
        ColumnPoint highest;
        ColumnPoint last;
    };
    // What the cached columns were made for.
    struct Key
    {
        const void *data = nullptr;
        quint64 generation = 0;
        double x1 = 0, x2 = 0, xs1 = 0, xs2 = 0;
        double y1 = 0, y2 = 0, ys1 = 0, ys2 = 0;
        QRectF canvas;
        int from = 0;
        bool operator==(const Key &other) const;
    };

    Key keyFor(const RunSeriesData &data, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
               int from) const;
    void addPoint(const QPointF &point, int order, qint64 firstColumn, qint64 lastColumn) const;

    mutable Key m_key;
    mutable bool m_hasKey = false;
    mutable std::vector<Column> m_columns;
    mutable int m_nextSample = 0;
};
