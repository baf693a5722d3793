// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "run/ColumnExtent.h"

#include <QPolygonF>
#include <QRectF>
#include <QVector>
#include <qwt_plot_curve.h>
#include <vector>

class RunCurveData;

// The block temperature curve of a run. A long run holds far more points than the
// plot has pixel columns, so the curve draws, for each column, only the points
// that shape it there (the first, the lowest, the highest and the last) and keeps
// that reduction between redraws: a new state adds its one point, and a redraw
// costs about the plot's width, not the length of the run. Points the data may
// still change (its unstable end) are reduced afresh at each redraw. The line
// breaks where the data says states are missing, so that no line is drawn
// across a time in which nothing was measured; a point alone between two such
// breaks is drawn as a dot.
class RunCurve : public QwtPlotCurve
{
public:
    RunCurve();
    ~RunCurve() override;

    // A point alone in its piece is drawn as a dot this wide.
    static constexpr double kLonePointDiameter = 4.0;

    // The pieces of the reduced line for these maps, as a redraw would draw them
    // before clipping. Also the worker of drawLines.
    QVector<QPolygonF> reducedPieces(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                                     int from, int to) const;
    // The points of every piece, one piece after the other.
    QPolygonF reducedLine(const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect, int from,
                          int to) const;

protected:
    void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                   int from, int to) const override;

private:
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

    Key keyFor(const RunCurveData &data, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
               int from) const;
    static void addPoint(std::vector<ColumnExtent> &columns, const QPointF &point, int order, bool startsPiece,
                         qint64 firstColumn, qint64 lastColumn);

    mutable Key m_key;
    mutable bool m_hasKey = false;
    // The columns of the canvas, and beyond its edges the bands past them.
    mutable std::vector<ColumnExtent> m_columns;
    mutable int m_nextSample = 0;
};
