// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QStyledItemDelegate>

// Draws a run's outcome in the history's list with a warning mark before it when
// the run went through faults, power losses or times without states
// (RunHistoryModel::StretchesRole); the cell's tooltip says which.
class RunOutcomeDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Whether the run at this index gets the mark.
    static bool isMarked(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
