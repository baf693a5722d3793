// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QStyledItemDelegate>

// Draws the small picture of a run's block curve in the history's list, from
// the model's preview (RunHistoryModel::PreviewRole), on the temperature range
// of the monitoring page's plot so that runs compare at a glance.
class RunPreviewDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kWidth = 120;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
