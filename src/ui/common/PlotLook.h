// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

class QString;
class QwtPlot;
class QwtText;

// The look the run plots share, on a machine's page and in the run history: a
// white title over a white canvas, run time as hours, minutes and seconds along
// the bottom, and both axes written in white 12 px Arial. The axis titles and
// the temperature range are the caller's.
namespace PlotLook {

void apply(QwtPlot *plot, const QString &title);

// A legend entry's title, in the axes' white: the window's style sheet keeps
// the legend's labels from taking the legend's palette.
QwtText legendTitle(const QString &title);

} // namespace PlotLook
