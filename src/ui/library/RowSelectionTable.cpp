// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/RowSelectionTable.h"

#include "library/LibraryLogging.h"

#include <QHeaderView>

// The list opens sorted ascending on the first column. With no root decoration and whole-row
// selection, the tree reads as a flat table.
RowSelectionTable::RowSelectionTable(QWidget *parent) : QTreeView(parent)
{
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color:#3c3c3c ; color : #bcbcbc ; "
                                           "font: bold; text-align: center; border-width: 0px;}"));
}

// The selection is cleared first, so a row with no valid index in the view's model leaves nothing
// selected. Select, Current and Rows together mark the whole row and also move the current index
// to it.
void RowSelectionTable::selectRow(int row)
{
    QItemSelectionModel *selection = selectionModel();
    if (!selection || !model())
        return;
    selection->clear();
    const QModelIndex index = model()->index(row, 0);
    if (index.isValid())
        selection->select(index,
                          QItemSelectionModel::Select | QItemSelectionModel::Current | QItemSelectionModel::Rows);
}

// This is the first selected row in view order. It is -1 when nothing is selected or when there is
// no selection model yet.
int RowSelectionTable::selectedViewRow() const
{
    const QItemSelectionModel *selection = selectionModel();
    if (!selection)
        return -1;
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// currentRowChanged fires only when a new row is selected; a deselection alone just logs -1. The
// signal goes out before the base class updates the view.
void RowSelectionTable::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    int row = -1;
    if (!selected.isEmpty()) {
        row = selected.first().topLeft().row();
        emit currentRowChanged(row);
    }
    qCDebug(lcLibrary) << "Row changed:" << row;
    QTreeView::selectionChanged(selected, deselected);
}
