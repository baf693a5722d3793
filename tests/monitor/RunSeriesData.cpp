// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "RunSeriesData.h"

#include "record/RunStretch.h"
#include "run/RunSeries.h"

#include <algorithm>
#include <cmath>

// Serves a run series to a curve as points, with run time on x and block temperature on y, one
// point per stored value. The bounds are cached and grow incrementally: each call folds in only
// the points appended since the last call, and the whole cache is rebuilt when the series'
// generation changes. Pieces break where RunStretches finds a gap between neighbouring run times.
RunSeriesData::RunSeriesData(const RunSeries &series) : m_series(series), m_boundedGeneration(series.generation()) {}

size_t RunSeriesData::size() const
{
    return static_cast<size_t>(m_series.size());
}

QPointF RunSeriesData::sample(size_t i) const
{
    const int index = static_cast<int>(i);
    return QPointF(m_series.runTimes().at(index), m_series.blockTemps().at(index));
}

quint64 RunSeriesData::generation() const
{
    return m_series.generation();
}

QRectF RunSeriesData::boundingRect() const
{
    // The cache starts over if the generation changed or the series now holds fewer values than
    // were already counted.
    if (m_boundedGeneration != m_series.generation() || m_boundedCount > m_series.size()) {
        m_hasBounds = false;
        m_boundedCount = 0;
        m_boundedGeneration = m_series.generation();
    }
    for (; m_boundedCount < m_series.size(); ++m_boundedCount) {
        const QPointF point = sample(static_cast<size_t>(m_boundedCount));
        // NaN or infinite values are skipped, so a series holding only those reports itself as
        // empty.
        if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
            continue;
        if (!m_hasBounds) {
            // The first finite point gives a zero-size rect at that point, which later points
            // widen.
            m_bounds = QRectF(point, QSizeF(0.0, 0.0));
            m_hasBounds = true;
            continue;
        }
        m_bounds.setLeft(std::min(m_bounds.left(), point.x()));
        m_bounds.setRight(std::max(m_bounds.right(), point.x()));
        // Here top is the smallest y, not the largest.
        m_bounds.setTop(std::min(m_bounds.top(), point.y()));
        m_bounds.setBottom(std::max(m_bounds.bottom(), point.y()));
    }
    // A negative width is how Qwt tells an empty series.
    return m_hasBounds ? m_bounds : QRectF(1.0, 1.0, -2.0, -2.0);
}

bool RunSeriesData::startsPiece(size_t i) const
{
    const QVector<double> &runTimes = m_series.runTimes();
    const int index = static_cast<int>(i);
    // Index 0 and any index past the end never start a piece; other indices compare the previous
    // run time with their own.
    return index > 0 && index < runTimes.size() && RunStretches::isGap(runTimes.at(index - 1), runTimes.at(index));
}
