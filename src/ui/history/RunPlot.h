// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RunCurves.h"
#include "record/RunStretch.h"

#include <qwt_plot.h>

class QwtPlotCurve;
class RunStretchItem;

// The temperatures of one recorded run against its run time, drawn as the
// monitoring page draws a run: the block always, the lid and the probe where
// the machine reports them (a machine without a probe reports 0 throughout).
// The curves break where states are missing, and the run's faults, power
// losses and times without states are shaded on the time axis, each kind with
// its legend entry.
class RunPlot : public QwtPlot
{
    Q_OBJECT

public:
    static constexpr double kMinimumTemperature = 20.0;
    static constexpr double kMaximumTemperature = 100.0;

    explicit RunPlot(QWidget *parent = nullptr);

    void setRun(const RunCurves &run, const QVector<RunStretch> &stretches = {});
    // The stretches of the run shown, when they are known later than its curves.
    void setStretches(const QVector<RunStretch> &stretches);
    void clearRun();

    QwtPlotCurve *blockCurve() const { return m_block; }
    QwtPlotCurve *lidCurve() const { return m_lid; }
    QwtPlotCurve *probeCurve() const { return m_probe; }
    RunStretchItem *stretchItem(RunStretch::Kind kind) const;

    // Whether a machine reports this temperature: it is not 0 throughout.
    static bool isReported(const QVector<double> &temperatures);

private:
    void showStretches(const QVector<RunStretch> &stretches);

    QwtPlotCurve *m_block;
    QwtPlotCurve *m_lid;
    QwtPlotCurve *m_probe;
    RunStretchItem *m_faults;
    RunStretchItem *m_powerLosses;
    RunStretchItem *m_unseen;
};
