// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunStretchItem.h"

#include "ui/common/PlotLook.h"

#include <QPainter>
#include <qwt_graphic.h>
#include <qwt_plot.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

#include <algorithm>

namespace {
// The legend icon's width and height in pixels; setLegendIconSize passes it on to Qwt.
constexpr QSize kLegendIconSize(16, 10);
} // namespace

RunStretchItem::RunStretchItem(const QString &title, const QBrush &brush)
    : QwtPlotItem(PlotLook::legendTitle(title)), m_brush(brush)
{
    setLegendIconSize(kLegendIconSize);
    // With AutoScale off the stretches never stretch the plot's axes; the time axis stays set by
    // RunPlot from the run's samples.
    setItemAttribute(QwtPlotItem::AutoScale, false);
    // Starts with no stretches, hidden and without a legend entry; no plot is attached yet, so the
    // legend update in setStretches is skipped.
    setStretches({});
}

int RunStretchItem::rtti() const
{
    return kRtti;
}

void RunStretchItem::setStretches(const QVector<QPair<double, double>> &stretches)
{
    m_stretches = stretches;
    const bool any = !m_stretches.isEmpty();
    setItemAttribute(QwtPlotItem::Legend, any);
    setVisible(any);
    // Qwt tells the legend of an item only while the item is on it: taken off,
    // its entry would stay.
    if (plot())
        plot()->updateLegend(this);
}

void RunStretchItem::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &,
                          const QRectF &canvasRect) const
{
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_brush);
    for (const auto &[from, to] : m_stretches) {
        double left = xMap.transform(from);
        double right = xMap.transform(to);
        // The swap keeps left at or below right even when the time axis maps right to left.
        if (left > right)
            std::swap(left, right);
        // Example: a power loss from 120 s to 120 s maps to one pixel, say x = 300, and is drawn
        // from 298.5 to 301.5.
        if (right - left < kMinimumWidth) {
            const double centre = (left + right) / 2;
            left = centre - kMinimumWidth / 2;
            right = centre + kMinimumWidth / 2;
        }
        const QRectF area(QPointF(left, canvasRect.top()), QPointF(right, canvasRect.bottom()));
        // Intersecting with the canvas keeps a stretch partly outside the shown time range from
        // being drawn past the canvas's edges.
        painter->drawRect(area.intersected(canvasRect));
    }
    painter->restore();
}

QwtGraphic RunStretchItem::legendIcon(int, const QSizeF &size) const
{
    QwtGraphic icon;
    icon.setDefaultSize(size);
    // The outline keeps its cosmetic width when the legend scales the icon.
    icon.setRenderHint(QwtGraphic::RenderPensUnscaled, true);
    QPainter painter(&icon);
    painter.setPen(QPen(m_brush.color().darker(150), 0));
    painter.setBrush(m_brush);
    // Shrinking by one pixel keeps the outline's right and bottom edges inside the icon's size.
    painter.drawRect(QRectF(QPointF(0, 0), size).adjusted(0, 0, -1, -1));
    return icon;
}
