// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RunCurves.h"

#include <qwt_plot.h>

class QwtPlotCurve;

// The temperatures of one recorded run against its run time, drawn as the
// monitoring page draws a run: the block always, the lid and the probe where
// the machine reports them (a machine without a probe reports 0 throughout).
class RunPlot : public QwtPlot
{
    Q_OBJECT

public:
    static constexpr double kMinimumTemperature = 20.0;
    static constexpr double kMaximumTemperature = 100.0;

    explicit RunPlot(QWidget *parent = nullptr);

    void setRun(const RunCurves &run);
    void clearRun();

    QwtPlotCurve *blockCurve() const { return m_block; }
    QwtPlotCurve *lidCurve() const { return m_lid; }
    QwtPlotCurve *probeCurve() const { return m_probe; }

    // Whether a machine reports this temperature: it is not 0 throughout.
    static bool isReported(const QVector<double> &temperatures);

private:
    QwtPlotCurve *m_block;
    QwtPlotCurve *m_lid;
    QwtPlotCurve *m_probe;
};
