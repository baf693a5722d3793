// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QPointF>
#include <qwt_series_data.h>

// What a run's curve reads: points in run-time order of which those before
// stableSize() only change together with generation(), so that the curve can
// keep what it made of them between redraws. The curve breaks before each point
// that startsPiece(): states are missing between it and the one before.
class RunCurveData : public QwtSeriesData<QPointF>
{
public:
    virtual quint64 generation() const = 0;
    virtual size_t stableSize() const = 0;
    virtual bool startsPiece(size_t i) const = 0;
};
