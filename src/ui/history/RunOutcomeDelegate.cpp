// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/history/RunOutcomeDelegate.h"

#include "record/RunHistoryModel.h"
#include "record/RunStretch.h"

#include <QApplication>
#include <QStyle>

// A run gets the mark when the model's StretchesRole holds at least one stretch; an index without
// that role gives a default, empty vector, so it stays unmarked.
bool RunOutcomeDelegate::isMarked(const QModelIndex &index)
{
    return !index.data(RunHistoryModel::StretchesRole).value<QVector<RunStretch>>().isEmpty();
}

void RunOutcomeDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!isMarked(index))
        return;
    // The view's own style is used when there is a view, so the warning icon matches the list it
    // sits in; otherwise the application's style.
    const QStyle *style = option->widget ? option->widget->style() : QApplication::style();
    option->icon = style->standardIcon(QStyle::SP_MessageBoxWarning, option, option->widget);
    option->features |= QStyleOptionViewItem::HasDecoration;
    // The icon is square and one text line high: with a 16-pixel font it is drawn 16 by 16.
    const int side = option->fontMetrics.height();
    option->decorationSize = QSize(side, side);
}
