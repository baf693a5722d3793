// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "ui/monitor/RunCurveData.h"

#include <QRectF>

class RunSeries;

// For the curve tests: the block temperature against run time of every value
// of a run's series, as a curve reads them, without the bounded outline the
// pages draw. A view over the stored values; the series must outlive it.
class RunSeriesData : public RunCurveData
{
public:
    explicit RunSeriesData(const RunSeries &series);

    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;
    // Entries are only ever appended: every one of them stays.
    quint64 generation() const override;
    size_t stableSize() const override { return size(); }
    // Every state is here, so a gap is between neighbours.
    bool startsPiece(size_t i) const override;

    const RunSeries &series() const { return m_series; }

private:
    const RunSeries &m_series;
    // The bounds grow with the points appended since they were last asked for.
    mutable QRectF m_bounds;
    mutable bool m_hasBounds = false;
    mutable int m_boundedCount = 0;
    mutable quint64 m_boundedGeneration = 0;
};
