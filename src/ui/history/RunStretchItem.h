// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QBrush>
#include <QPair>
#include <QVector>
#include <qwt_plot_item.h>

// Stretches of one kind on a run's time axis (faults, power losses, times
// without states), shaded across the plot's whole height behind the curves,
// with an entry in the legend while there is one to show. A stretch narrower
// than kMinimumWidth pixels (a power loss holds the run time still) is drawn that
// wide, centred where it lies, so that it can be seen at any zoom.
class RunStretchItem : public QwtPlotItem
{
public:
    static constexpr double kMinimumWidth = 3.0;
    static constexpr int kRtti = QwtPlotItem::Rtti_PlotUserItem + 1;

    RunStretchItem(const QString &title, const QBrush &brush);

    // Each from and to in seconds of run time; none hides the item and its legend entry.
    void setStretches(const QVector<QPair<double, double>> &stretches);
    const QVector<QPair<double, double>> &stretches() const { return m_stretches; }
    QBrush brush() const { return m_brush; }

    int rtti() const override;
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    QwtGraphic legendIcon(int index, const QSizeF &size) const override;

private:
    QBrush m_brush;
    QVector<QPair<double, double>> m_stretches;
};
