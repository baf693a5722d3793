// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunPreviewDelegate.h"

#include "record/RunHistoryModel.h"
#include "ui/history/RunPlot.h"

#include <QPainter>
#include <QPolygonF>

namespace {
constexpr int kMargin = 3;
// Lighter than the plot's red, to stand out on the list's grey.
const QColor kCurveColour(255, 90, 90);
} // namespace

void RunPreviewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row's background and selection, as the other columns have them; the column has no text.
    QStyledItemDelegate::paint(painter, option, index);

    const QVector<float> preview = index.data(RunHistoryModel::PreviewRole).value<QVector<float>>();
    if (preview.isEmpty())
        return;
    const QRectF area = QRectF(option.rect).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    const double span = RunPlot::kMaximumTemperature - RunPlot::kMinimumTemperature;
    QPolygonF line;
    for (int i = 0; i < preview.size(); ++i) {
        const double x = preview.size() > 1 ? area.left() + area.width() * i / (preview.size() - 1) : area.center().x();
        const double share = qBound(0.0, (preview.at(i) - RunPlot::kMinimumTemperature) / span, 1.0);
        line << QPointF(x, area.bottom() - share * area.height());
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(kCurveColour, 1.2));
    if (line.size() == 1)
        painter->drawPoint(line.first());
    else
        painter->drawPolyline(line);
    painter->restore();
}

QSize RunPreviewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(kWidth);
    return size;
}
