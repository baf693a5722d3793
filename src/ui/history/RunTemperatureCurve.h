// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <qwt_plot_curve.h>

// A temperature of a recorded run against its run time, one sample per state,
// drawn as a line that breaks where states are missing (two consecutive states
// further apart than RunStretches::kGapSeconds): no line is drawn across a time
// in which nothing was measured. A state alone between two gaps is drawn as a dot.
class RunTemperatureCurve : public QwtPlotCurve
{
public:
    explicit RunTemperatureCurve(const QwtText &title);

    // Where the line breaks: the first sample of each piece, 0 included.
    QVector<int> pieceStarts() const;

protected:
    void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                   const QRectF &canvasRect, int from, int to) const override;
};
