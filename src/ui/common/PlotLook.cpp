// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/common/PlotLook.h"

#include "ui/common/TimeScaleDraw.h"

#include <qwt_plot.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace {

// A size in pixels, not points: setPixelSize below keeps the axis text at 12 pixels whatever the
// screen's resolution.
constexpr int kAxisFontPixelSize = 12;
// The time axis labels sit centred below their ticks.
constexpr Qt::Alignment kTimeLabelAlignment = Qt::AlignHCenter | Qt::AlignBottom | Qt::AlignVCenter;

} // namespace

void PlotLook::apply(QwtPlot *plot, const QString &title)
{
    QwtText whiteTitle(title);
    whiteTitle.setColor(Qt::white);
    plot->setTitle(whiteTitle);
    plot->setCanvasBackground(QBrush(Qt::white));

    // The plot owns the new scale draw. A scale draw set on this axis before is deleted by the
    // plot, so apply can be called again on the same plot.
    plot->setAxisScaleDraw(QwtPlot::xBottom, new TimeScaleDraw);
    plot->setAxisLabelAlignment(QwtPlot::xBottom, kTimeLabelAlignment);

    QFont axisFont(QStringLiteral("Arial"));
    axisFont.setPixelSize(kAxisFontPixelSize);
    // One palette is read from the bottom axis widget and given to both axes, with its WindowText
    // and Text roles made white.
    QPalette axisPalette = plot->axisWidget(QwtPlot::xBottom)->palette();
    axisPalette.setColor(QPalette::WindowText, Qt::white);
    axisPalette.setColor(QPalette::Text, Qt::white);
    // Only the bottom and left axes are styled; the top and right axes keep their defaults.
    for (int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        plot->axisWidget(axis)->setFont(axisFont);
        plot->axisWidget(axis)->setPalette(axisPalette);
    }
}

// The same white as the plot title in apply; the caller sets the returned text on its curve.
QwtText PlotLook::legendTitle(const QString &title)
{
    QwtText white(title);
    white.setColor(Qt::white);
    return white;
}
