// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QTreeView>

// A tree view that behaves as a sorted, whole-row, single-level table from which
// the user picks one row: the protocol list and the machine list.
class RowSelectionTable : public QTreeView
{
    Q_OBJECT

public:
    explicit RowSelectionTable(QWidget *parent = nullptr);

    void selectRow(int row);
    int selectedViewRow() const;

signals:
    // The view row (a sorted row when a proxy sits between) of a new selection.
    void currentRowChanged(int row);

protected slots:
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
};
