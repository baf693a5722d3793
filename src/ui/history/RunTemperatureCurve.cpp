// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunTemperatureCurve.h"

#include "record/RunStretch.h"

#include <QPainter>
#include <qwt_scale_map.h>

#include <algorithm>

namespace {
// A state seen alone is drawn as a dot this wide, in the pen's colour.
constexpr double kLoneStateDiameter = 4.0;
} // namespace

RunTemperatureCurve::RunTemperatureCurve(const QwtText &title) : QwtPlotCurve(title) {}

// A new piece begins at sample 0 and wherever RunStretches::isGap holds between two neighbouring
// run times: for times 0, 1, 2, 30, 31, with a gap between 2 and 30, the starts are 0 and 3.
QVector<int> RunTemperatureCurve::pieceStarts() const
{
    QVector<int> starts;
    const int count = int(dataSize());
    for (int i = 0; i < count; ++i) {
        if (i == 0 || RunStretches::isGap(sample(i - 1).x(), sample(i).x()))
            starts.append(i);
    }
    return starts;
}

void RunTemperatureCurve::drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                                    const QRectF &canvasRect, int from, int to) const
{
    // Styles other than Lines have nothing to join across a gap, so Qwt draws them unchanged.
    if (style != Lines) {
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, to);
        return;
    }
    QVector<int> starts = pieceStarts();
    // The sample count is appended as a closing bound, so that each piece ends one sample before
    // the start that follows it.
    starts.append(int(dataSize()));
    for (int piece = 0; piece + 1 < starts.size(); ++piece) {
        // Each piece is clipped to the range Qwt asks for; a piece lying wholly outside it ends up
        // with first above last and is skipped.
        const int first = std::max(starts.at(piece), from);
        const int last = std::min(starts.at(piece + 1) - 1, to);
        if (first > last)
            continue;
        // Whether a piece is a lone state is judged on the whole piece, not on the clipped range,
        // so a clipped part of a longer piece is still drawn as a line.
        if (starts.at(piece) == starts.at(piece + 1) - 1) {
            const QPointF point(xMap.transform(sample(first).x()), yMap.transform(sample(first).y()));
            painter->save();
            painter->setBrush(painter->pen().color());
            painter->setPen(Qt::NoPen);
            painter->drawEllipse(point, kLoneStateDiameter / 2, kLoneStateDiameter / 2);
            painter->restore();
        } else {
            QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, first, last);
        }
    }
}
