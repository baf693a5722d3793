// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "run/ColumnExtent.h"

#include <QPointF>
#include <QVector>

#include <functional>

// The block temperature curve of a run as the plot draws it, in memory that
// does not grow with the run: the run time is cut into columns of equal width
// (a power of two in seconds, the finest that puts the time axis into at most
// kColumns of them), and of the states that fall into one column only the
// first, the lowest, the highest and the last are kept, in the order they
// came. A plot narrower than kColumns pixels draws the same line from these as
// from every state. When the axis grows, neighbouring columns merge; when it
// shrinks, the finer columns are rebuilt from the run's states as the run
// history holds them (the source given), since merged columns cannot be split.
// Where states are missing (two consecutive states more than
// RunStretches::kGapSeconds apart), the curve breaks: the column after the gap
// starts a new piece. A gap inside one column, narrower than the column and so
// than a pixel of the plot, is not kept.
class RunEnvelope
{
public:
    static constexpr int kColumns = 2048;
    // Every state of the run so far, oldest first, as (run time, block temperature).
    using Source = std::function<QVector<QPointF>()>;

    explicit RunEnvelope(int columns = kColumns);

    // The time axis now runs from 0 to `end` seconds.
    void setSpan(double end);
    // Where the states come from when finer columns must be rebuilt; without
    // one, the columns stay as coarse as they are.
    void setSource(Source source) { m_source = std::move(source); }
    void append(double runTime, double blockTemp);
    void clear();

    // The kept points, oldest first.
    int size() const { return m_points.size() + m_tail.size(); }
    bool isEmpty() const { return size() == 0; }
    QPointF point(int i) const { return i < m_points.size() ? m_points.at(i) : m_tail.at(i - m_points.size()); }
    // The points before this index stay as they are until generation() changes;
    // those after it belong to the column the next state may still change.
    int stableSize() const { return m_points.size(); }
    // Whether the kept point at this index begins a new piece of the curve,
    // states being missing between it and the point before.
    bool startsPiece(int i) const;
    // Changes whenever kept points change other than at the end.
    quint64 generation() const { return m_generation; }
    // The states taken since the last clear, kept or not.
    qint64 stateCount() const { return m_stateCount; }
    double columnWidth() const { return m_width; }
    int columnCount() const { return int(m_columnsInUse.size()); }

private:
    double widthFor(double end) const;
    void take(const QPointF &point, qint64 order, bool afterGap);
    void merge(double width);
    void mergeWhileOverfull();
    void rebuild(double width);
    void flatten();

    int m_columns;
    double m_span = 0.0;
    double m_width = 1.0;
    Source m_source;
    QVector<ColumnExtent> m_columnsInUse;
    // The points of every column but the last, and of the last.
    QVector<QPointF> m_points;
    QVector<QPointF> m_tail;
    // The indices of the kept points that begin a piece, ascending; 0 is not among them.
    QVector<int> m_pieceStarts;
    // The run time of the last state taken, for telling a gap; NaN for none.
    double m_previousRunTime;
    qint64 m_stateCount = 0;
    quint64 m_generation = 0;
};
