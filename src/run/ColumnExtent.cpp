// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/ColumnExtent.h"

#include <algorithm>
#include <array>

// All four kept points start as this point and its order.
ColumnExtent::ColumnExtent(qint64 columnIndex, const QPointF &point, qint64 order)
    : index(columnIndex), first{point, order}, lowest{point, order}, highest{point, order}, last{point, order}
{
}

void ColumnExtent::take(const QPointF &point, qint64 order)
{
    // Joined as a one-point column, so one point follows the same rules as a whole one.
    join(ColumnExtent(index, point, order));
}

void ColumnExtent::join(const ColumnExtent &later)
{
    // Of equal temperatures the earliest is kept.
    if (later.lowest.point.y() < lowest.point.y())
        lowest = later.lowest;
    // A tie keeps the earlier highest point; first and index stay this column's.
    if (later.highest.point.y() > highest.point.y())
        highest = later.highest;
    last = later.last;
}

void ColumnExtent::appendTo(QVector<QPointF> &points) const
{
    std::array<const Kept *, 4> kept{&first, &lowest, &highest, &last};
    std::sort(kept.begin(), kept.end(), [](const Kept *a, const Kept *b) { return a->order < b->order; });
    qint64 previous = -1;
    for (const Kept *k : kept) {
        // A point kept in several roles has one order and is added once.
        if (k->order == previous)
            continue;
        points.append(k->point);
        previous = k->order;
    }
}
