// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunPlot.h"

#include "ui/common/PlotLook.h"
#include "ui/history/RunStretchItem.h"
#include "ui/history/RunTemperatureCurve.h"

#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The temperature axis grows past the usual range in steps of this many degrees.
constexpr double kTemperatureStep = 10.0;
const QColor kBlockColour(255, 0, 0);
const QColor kLidColour(255, 153, 0);
const QColor kProbeColour(0x4e, 0x8b, 0xde);
// The stretches lie behind the curves, light enough for the curves to show through.
const QColor kFaultShade(255, 193, 7, 100);
const QColor kPowerLossShade(128, 0, 160, 120);
const QColor kUnseenHatch(96, 96, 96);
// Qwt draws items in ascending z order, so a negative z keeps the stretches beneath the block
// curve, whose z is 2.
constexpr double kStretchZ = -1.0;

// Builds a RunTemperatureCurve rather than a plain Qwt curve, so every one of the three lines
// breaks where states are missing; a pen width of 0 draws a one-pixel line at any scale.
QwtPlotCurve *makeCurve(const QString &title, const QColor &colour, QwtPlot *plot)
{
    // The plot owns its curves.
    auto *curve = new RunTemperatureCurve(PlotLook::legendTitle(title));
    curve->setPen(QPen(colour, 0.0, Qt::SolidLine));
    curve->setStyle(QwtPlotCurve::Lines);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased);
    // FilterPoints lets Qwt skip points that fall on the same pixel, which keeps long runs quick
    // to draw.
    curve->setPaintAttribute(QwtPlotCurve::FilterPoints);
    curve->attach(plot);
    return curve;
}

} // namespace

RunPlot::RunPlot(QWidget *parent) : QwtPlot(parent)
{
    PlotLook::apply(this, tr("Run temperatures"));
    setAxisTitle(QwtPlot::xBottom, tr("Time (hh:mm:ss)"));
    setAxisTitle(QwtPlot::yLeft, QString::fromLatin1("Temp. \xB0"
                                                     "C"));
    // The usual range; setRun only ever widens it, never narrows it.
    setAxisScale(QwtPlot::yLeft, kMinimumTemperature, kMaximumTemperature);

    // The legend is written as the axes are.
    auto *legend = new QwtLegend;
    legend->setPalette(axisWidget(QwtPlot::xBottom)->palette());
    legend->setFont(axisWidget(QwtPlot::xBottom)->font());
    insertLegend(legend, QwtPlot::TopLegend);

    m_block = makeCurve(tr("Block"), kBlockColour, this);
    m_lid = makeCurve(tr("Lid"), kLidColour, this);
    m_probe = makeCurve(tr("Probe"), kProbeColour, this);
    m_block->setZ(2);
    // The plot owns the stretches too.
    m_faults = new RunStretchItem(tr("Fault"), QBrush(kFaultShade));
    m_powerLosses = new RunStretchItem(tr("Power lost"), QBrush(kPowerLossShade));
    // Times without states are hatched rather than filled, so the plot's background still shows
    // through them.
    m_unseen = new RunStretchItem(tr("Not recorded"), QBrush(kUnseenHatch, Qt::BDiagPattern));
    for (RunStretchItem *item : {m_faults, m_powerLosses, m_unseen}) {
        item->setZ(kStretchZ);
        item->attach(this);
    }
    // Starts with an empty run: no stretches, lid and probe hidden and off the legend, the axes at
    // 20 to 100 degrees and 0 to 1 second.
    clearRun();
}

// An empty vector counts as not reported, because any_of finds nothing in it.
bool RunPlot::isReported(const QVector<double> &temperatures)
{
    return std::any_of(temperatures.begin(), temperatures.end(), [](double value) { return value != 0.0; });
}

void RunPlot::clearRun()
{
    setRun(RunCurves());
}

// Fault, and any kind the switch does not name, falls through to the fault item.
RunStretchItem *RunPlot::stretchItem(RunStretch::Kind kind) const
{
    switch (kind) {
    case RunStretch::Kind::PowerLoss:
        return m_powerLosses;
    case RunStretch::Kind::Unseen:
        return m_unseen;
    case RunStretch::Kind::Fault:
        break;
    }
    return m_faults;
}

// Only the stretches change here, so replotting is this method's job; showStretches leaves it out
// so that setRun replots once.
void RunPlot::setStretches(const QVector<RunStretch> &stretches)
{
    showStretches(stretches);
    replot();
}

void RunPlot::showStretches(const QVector<RunStretch> &stretches)
{
    // Spans are grouped per item; an item with no stretch of its kind gets an empty vector from
    // value(), which hides it and its legend entry.
    QHash<RunStretchItem *, QVector<QPair<double, double>>> spans;
    for (const RunStretch &stretch : stretches)
        spans[stretchItem(stretch.kind)].append({double(stretch.fromRunTime), double(stretch.toRunTime)});
    for (RunStretchItem *item : {m_faults, m_powerLosses, m_unseen})
        item->setStretches(spans.value(item));
}

void RunPlot::setRun(const RunCurves &run, const QVector<RunStretch> &stretches)
{
    showStretches(stretches);
    m_block->setSamples(run.runTimes, run.blockTemps);
    // The axis grows to whole steps of 10 around the data: block temperatures from 14.3 to 97 give
    // floor(1.43)*10 = 10 and ceil(9.7)*10 = 100, so the axis runs from 10 to 100; a peak of 103.2
    // would take it to 110.
    double lowest = kMinimumTemperature;
    double highest = kMaximumTemperature;
    const auto widen = [&](const QVector<double> &temperatures) {
        const auto [low, high] = std::minmax_element(temperatures.begin(), temperatures.end());
        // For an empty vector minmax_element returns end for both, and the range is left as it is.
        if (low != temperatures.end()) {
            lowest = std::min(lowest, std::floor(*low / kTemperatureStep) * kTemperatureStep);
            highest = std::max(highest, std::ceil(*high / kTemperatureStep) * kTemperatureStep);
        }
    };
    widen(run.blockTemps);
    for (auto [curve, temperatures] :
         {std::make_pair(m_lid, &run.lidTemps), std::make_pair(m_probe, &run.probeTemps)}) {
        const bool reported = isReported(*temperatures);
        // An unreported lid or probe gets no samples at all, so nothing of it is drawn and it
        // cannot widen the axis.
        curve->setSamples(reported ? run.runTimes : QVector<double>(), reported ? *temperatures : QVector<double>());
        curve->setVisible(reported);
        curve->setItemAttribute(QwtPlotItem::Legend, reported);
        // Qwt tells the legend of a curve only while the curve is on it.
        updateLegend(curve);
        if (reported)
            widen(*temperatures);
    }
    setAxisScale(QwtPlot::yLeft, lowest, highest);
    // The time axis ends at the last run time, at least 1 second: with a last time of 3600 it
    // spans 0 to 3600; with no samples, or a last time under 1, it spans 0 to 1.
    setAxisScale(QwtPlot::xBottom, 0.0, run.runTimes.isEmpty() ? 1.0 : std::max(1.0, run.runTimes.constLast()));
    replot();
}
