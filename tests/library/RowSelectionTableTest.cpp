// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/library/RowSelectionTable.h"

#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QtTest>

class RowSelectionTableTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyModelSelectsNothing();
    void selectRowEmitsOnce();
    void clearingEmitsNothing();
    void proxyReportsTheSortedRow();
    void clickSelectsTheWholeRow();
};

namespace {

QStandardItemModel *namesModel(QObject *parent, const QStringList &names)
{
    auto *model = new QStandardItemModel(parent);
    for (const QString &name : names)
        model->appendRow({new QStandardItem(name), new QStandardItem(name.toUpper())});
    return model;
}

} // namespace

void RowSelectionTableTest::emptyModelSelectsNothing()
{
    RowSelectionTable table;
    table.setModel(namesModel(&table, {}));
    QSignalSpy changes(&table, &RowSelectionTable::currentRowChanged);
    // An empty model has no row 0, so the test expects no selection and no signal; selectedViewRow
    // reports -1 when nothing is selected.
    table.selectRow(0);
    QCOMPARE(table.selectedViewRow(), -1);
    QCOMPARE(changes.count(), 0);
}

void RowSelectionTableTest::selectRowEmitsOnce()
{
    RowSelectionTable table;
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setModel(namesModel(&table, {"a", "b", "c"}));
    QSignalSpy changes(&table, &RowSelectionTable::currentRowChanged);
    table.selectRow(2);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 2);
    QCOMPARE(table.selectedViewRow(), 2);

    // Row 7 is past the three rows, so the selection ends up empty. Clearing it this way must not
    // emit again, so the spy count stays at 1 from the earlier selection.
    table.selectRow(7);
    QCOMPARE(table.selectedViewRow(), -1);
    QCOMPARE(changes.count(), 1);
}

void RowSelectionTableTest::clearingEmitsNothing()
{
    RowSelectionTable table;
    table.setModel(namesModel(&table, {"a", "b"}));
    table.selectRow(1);
    // The spy is made after selectRow(1), so it sees only what clearSelection causes, which is
    // expected to be nothing.
    QSignalSpy changes(&table, &RowSelectionTable::currentRowChanged);
    table.selectionModel()->clearSelection();
    QCOMPARE(changes.count(), 0);
    QCOMPARE(table.selectedViewRow(), -1);
}

void RowSelectionTableTest::proxyReportsTheSortedRow()
{
    RowSelectionTable table;
    QStandardItemModel *source = namesModel(&table, {"zebra", "apple", "mango"});
    auto *proxy = new QSortFilterProxyModel(&table);
    proxy->setSourceModel(source);
    table.setModel(proxy);
    QSignalSpy changes(&table, &RowSelectionTable::currentRowChanged);

    // The signal carries the view's row, here proxy row 0, not a source row. The last comparison
    // checks which source row sits behind that proxy row.
    table.selectRow(0);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 0);
    QCOMPARE(proxy->mapToSource(proxy->index(0, 0)).row(), 1); // "apple", source row 1
}

void RowSelectionTableTest::clickSelectsTheWholeRow()
{
    RowSelectionTable table;
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setModel(namesModel(&table, {"a", "b", "c"}));
    table.resize(300, 200);
    table.show();
    // The widget must be exposed and laid out before visualRect gives a usable rectangle and the
    // click lands on a real cell.
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    QSignalSpy changes(&table, &RowSelectionTable::currentRowChanged);
    // The click targets column 1 of row 1. Two selected indexes afterwards show that both cells of
    // the row were selected, not just the clicked one.
    const QRect cell = table.visualRect(table.model()->index(1, 1));
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toInt(), 1);
    QCOMPARE(table.selectionModel()->selectedIndexes().size(), 2);
}

QTEST_MAIN(RowSelectionTableTest)
#include "RowSelectionTableTest.moc"
