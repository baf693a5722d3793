// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunEnvelope.h"

#include "record/RunStretch.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// Run times come in whole seconds: finer columns would hold nothing more.
constexpr double kFinestWidth = 1.0;

// The finest power-of-two width that puts `seconds` into at most `columns` columns.
double powerOfTwoWidth(double seconds, int columns)
{
    double width = kFinestWidth;
    while (seconds / width > columns)
        width *= 2.0;
    return width;
}
} // namespace

RunEnvelope::RunEnvelope(int columns)
    : m_columns(columns > 0 ? columns : kColumns), m_previousRunTime(std::numeric_limits<double>::quiet_NaN())
{
}

bool RunEnvelope::startsPiece(int i) const
{
    return std::binary_search(m_pieceStarts.begin(), m_pieceStarts.end(), i);
}

double RunEnvelope::widthFor(double end) const
{
    // A run that went on past the axis keeps what it has drawn: the columns
    // then only have to hold it in twice their number.
    const double lastTime = m_columnsInUse.isEmpty() ? 0.0 : m_columnsInUse.last().last.point.x();
    return std::max(powerOfTwoWidth(end, m_columns), powerOfTwoWidth(lastTime, 2 * m_columns));
}

void RunEnvelope::setSpan(double end)
{
    m_span = end;
    const double width = widthFor(end);
    if (width > m_width)
        merge(width);
    else if (width < m_width)
        rebuild(width);
}

void RunEnvelope::append(double runTime, double blockTemp)
{
    const qint64 order = m_stateCount++;
    // A state whose temperature the machine could not read still tells that
    // the machine was seen then.
    const bool afterGap = std::isfinite(runTime) && RunStretches::isGap(m_previousRunTime, runTime);
    if (std::isfinite(runTime))
        m_previousRunTime = runTime;
    // A reading the machine could not make is left out rather than drawn anywhere.
    if (!std::isfinite(runTime) || !std::isfinite(blockTemp))
        return;
    take(QPointF(runTime, blockTemp), order, afterGap);
    mergeWhileOverfull();
}

void RunEnvelope::mergeWhileOverfull()
{
    while (m_columnsInUse.size() > 2 * m_columns)
        merge(std::max(widthFor(m_span), 2.0 * m_width));
}

void RunEnvelope::take(const QPointF &point, qint64 order, bool afterGap)
{
    const qint64 index = static_cast<qint64>(std::floor(point.x() / m_width));
    if (m_columnsInUse.isEmpty() || index > m_columnsInUse.last().index) {
        if (!m_columnsInUse.isEmpty())
            m_points += m_tail;
        m_columnsInUse.append(ColumnExtent(index, point, order));
        m_tail = {point};
        if (afterGap && m_columnsInUse.size() > 1) {
            m_columnsInUse.last().afterGap = true;
            m_pieceStarts.append(m_points.size());
        }
        return;
    }
    // Run times do not go back within a run; should one, it joins the last column.
    ColumnExtent &column = m_columnsInUse.last();
    column.take(point, order);
    m_tail.clear();
    column.appendTo(m_tail);
}

void RunEnvelope::merge(double width)
{
    QVector<ColumnExtent> merged;
    merged.reserve(m_columnsInUse.size() / 2 + 1);
    for (const ColumnExtent &column : qAsConst(m_columnsInUse)) {
        const qint64 index = static_cast<qint64>(std::floor(column.first.point.x() / width));
        if (merged.isEmpty() || merged.last().index != index) {
            merged.append(column);
            merged.last().index = index;
            merged.last().afterGap = column.afterGap && merged.size() > 1;
        } else {
            merged.last().join(column);
        }
    }
    m_columnsInUse = std::move(merged);
    m_width = width;
    flatten();
}

void RunEnvelope::rebuild(double width)
{
    const QVector<QPointF> states = m_source ? m_source() : QVector<QPointF>();
    if (states.isEmpty())
        return;
    m_columnsInUse.clear();
    m_points.clear();
    m_tail.clear();
    m_pieceStarts.clear();
    m_width = width;
    qint64 order = 0;
    double previousRunTime = std::numeric_limits<double>::quiet_NaN();
    for (const QPointF &state : states) {
        const bool afterGap = std::isfinite(state.x()) && RunStretches::isGap(previousRunTime, state.x());
        if (std::isfinite(state.x()))
            previousRunTime = state.x();
        if (std::isfinite(state.x()) && std::isfinite(state.y()))
            take(state, order, afterGap);
        ++order;
    }
    m_stateCount = std::max(m_stateCount, order);
    ++m_generation;
    mergeWhileOverfull();
}

void RunEnvelope::flatten()
{
    m_points.clear();
    m_tail.clear();
    m_pieceStarts.clear();
    for (int i = 0; i < m_columnsInUse.size(); ++i) {
        const ColumnExtent &column = m_columnsInUse.at(i);
        if (column.afterGap)
            m_pieceStarts.append(m_points.size());
        column.appendTo(i + 1 < m_columnsInUse.size() ? m_points : m_tail);
    }
    ++m_generation;
}

void RunEnvelope::clear()
{
    m_columnsInUse.clear();
    m_points.clear();
    m_tail.clear();
    m_pieceStarts.clear();
    m_previousRunTime = std::numeric_limits<double>::quiet_NaN();
    m_stateCount = 0;
    m_width = widthFor(m_span);
    ++m_generation;
}
