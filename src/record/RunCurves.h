// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QVector>

// A run's temperatures against its run time, one entry per state, as a plot
// draws them.
struct RunCurves
{
    QVector<double> runTimes;
    QVector<double> blockTemps;
    QVector<double> lidTemps;
    QVector<double> probeTemps;
};
