// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QPointF>
#include <QVector>

// Of the points of a run that fall into one column of a plot, those that give
// the column its shape: the first, the lowest, the highest and the last, each
// with its place in the run. Drawn in that order they make the same line
// through the column as every point would, at a plot's resolution.
struct ColumnExtent
{
    struct Kept
    {
        QPointF point;
        qint64 order = 0;
    };

    ColumnExtent() = default;
    ColumnExtent(qint64 columnIndex, const QPointF &point, qint64 order);

    // A later point of the same column.
    void take(const QPointF &point, qint64 order);
    // The points of the next column, when the two become one.
    void join(const ColumnExtent &later);
    // The kept points, each once, in the order they came.
    void appendTo(QVector<QPointF> &points) const;

    qint64 index = 0;
    // Whether states are missing between the point before this column and its
    // first (RunStretches::isGap): the curve breaks there.
    bool afterGap = false;
    Kept first;
    Kept lowest;
    Kept highest;
    Kept last;
};
