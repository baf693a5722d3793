// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QString>

// The pages of the lab's run history: "/runs", every run of the lab, filtered
// and read a page at a time from the API; "/runs/<run>", one run's facts, its
// plot of block, lid and probe temperatures against run time with its faults
// marked, and its downloads. The pages are fixed text that read the API from
// the browser: every name from the wire reaches the screen as text, never as
// markup.
class LabRunPages
{
public:
    // Debian's Chart.js (libjs-chart.js), which the run page draws its plot with, served at kChartScriptRoute.
    static constexpr char kChartScriptFile[] = "/usr/share/javascript/chart.js/chart.min.js";
    static constexpr char kChartScriptRoute[] = "/chart.js";

    static QByteArray runsHtml();
    static QByteArray runHtml();
    // The page for a run the lab does not hold; the run's id is shown as text.
    static QByteArray missingRunHtml(const QString &runUuid);
    static QByteArray unavailableHtml();
};
