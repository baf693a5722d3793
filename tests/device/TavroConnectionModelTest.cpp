// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnectionModel.h"
#include "device/TavroConnection.h"

#include "MachineMessages.h"
#include "support/ScriptedHid.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <memory>

using namespace MachineMessages;

class TavroConnectionModelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void emptyBusGivesAnEmptyTable();
    void newMachineIsReportedOnce();
    void nameArrivesWithTheSettings();
    void unplugAndReplugReattachesTheSameConnection();
    void machinesSharingASerialNumberGetARowEach_data();
    void machinesSharingASerialNumberGetARowEach();
    void machineBackAtAnotherPathKeepsItsRow();
    void machineThatCannotBeOpenedKeepsItsRow();
    void indexesStayInsideTheTable_data();
    void indexesStayInsideTheTable();
    void destructionClosesEverything();

private:
    // The bus goes last: the model closes its machines on the way out.
    std::unique_ptr<ScriptedHid> m_bus;
    // Declared after m_bus, so C++ destroys it first (members go in reverse declaration order)
    // while the bus it was built on still exists.
    std::unique_ptr<TavroConnectionModel> m_model;
};

namespace {

// Reads one cell through index() and data(), as a view would, so every assertion built on it also
// exercises the model's index checks.
QVariant cell(const QAbstractItemModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role);
}

// Collects one row's display texts left to right over every column the model reports, e.g. {"Bench
// A", "SN-0001", "Connected"} for a named, attached machine.
QStringList rowTexts(const QAbstractItemModel &model, int row)
{
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << cell(model, row, column).toString();
    return texts;
}

} // namespace

void TavroConnectionModelTest::init()
{
    // Dropped before the bus is replaced: the old model holds a reference to the old bus and
    // closes its machines when it is destroyed.
    m_model.reset();
    m_bus = std::make_unique<ScriptedHid>();
    m_model = std::make_unique<TavroConnectionModel>(*m_bus);
    // Parented to the model, so each reset deletes it too; until then it checks the model's
    // structure and change signals and turns any inconsistency into a QtTest failure.
    new QAbstractItemModelTester(m_model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest, m_model.get());
}

void TavroConnectionModelTest::emptyBusGivesAnEmptyTable()
{
    // update() returns only the connections it newly created, so an empty bus yields an empty list
    // and no rows.
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 0);
    QCOMPARE(m_model->connectionCount(), 0);
    QCOMPARE(m_model->columnCount(), 3);
    QStringList headers;
    for (int section = 0; section < 3; ++section)
        headers << m_model->headerData(section, Qt::Horizontal).toString();
    QCOMPARE(headers, QStringList({"Vorn Name", "Serial Number", "Status"}));
    QVERIFY(!m_model->headerData(0, Qt::Vertical).isValid());
    QVERIFY(!m_model->headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QCOMPARE(m_model->connectionAt(0), nullptr);
    // The model enumerates the bus for one vendor and product id pair, and the scripted bus
    // records which pair it was asked for.
    QCOMPARE(m_bus->askedVendorId(), quint16(0x16C0));
    QCOMPARE(m_bus->askedProductId(), quint16(0x0487));
}

void TavroConnectionModelTest::newMachineIsReportedOnce()
{
    ScriptedHid::Machine &first = m_bus->addMachine("/dev/scripted0", "SN-0001");
    QSignalSpy inserted(m_model.get(), &QAbstractItemModel::rowsInserted);

    // The first update opens the new machine and hands back its connection, which is the same
    // object found at row 0 and by serial number.
    const QList<TavroConnection *> found = m_model->update();
    QCOMPARE(found.size(), 1);
    QCOMPARE(m_model->connectionAt(0), found.first());
    QCOMPARE(m_model->connectionBySerial("SN-0001"), found.first());
    // The name column stays empty until the machine has sent its settings.
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"", "SN-0001", "Connected"}));
    QCOMPARE(cell(*m_model, 0, 1, Qt::EditRole).toString(), QStringLiteral("SN-0001"));
    QVERIFY(!cell(*m_model, 0, 1, Qt::ToolTipRole).isValid());
    QCOMPARE(first.openHandles, 1);
    QCOMPARE(first.written.size(), 2); // asked for its settings and protocol

    // A rescan with nothing new reports nothing and does not open the first machine a second time.
    QVERIFY(m_model->update().isEmpty());
    m_bus->addMachine("/dev/scripted1", "SN-0002");
    const QList<TavroConnection *> second = m_model->update();
    QCOMPARE(second.size(), 1);
    QCOMPARE(m_model->connectionAt(1), second.first());
    QCOMPARE(inserted.size(), 2);
    // rowsInserted carries parent, first and last: the second machine is appended as row 1 alone.
    QCOMPARE(inserted.at(1).at(1).toInt(), 1);
    QCOMPARE(inserted.at(1).at(2).toInt(), 1);
    QCOMPARE(first.openHandles, 1);
}

void TavroConnectionModelTest::nameArrivesWithTheSettings()
{
    ScriptedHid::Machine &machine = m_bus->addMachine("/dev/scripted0", "SN-0001");
    TavroConnection *connection = m_model->update().value(0);
    QVERIFY(connection);
    machine.queueStream(framed(MACHINE_SETTINGS, settings("Bench A")));
    // Polling the connection is enough for the row to change; no update() is needed.
    connection->poll();
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"Bench A", "SN-0001", "Connected"}));
}

void TavroConnectionModelTest::unplugAndReplugReattachesTheSameConnection()
{
    ScriptedHid::Machine &machine = m_bus->addMachine("/dev/scripted0", "SN-0001");
    TavroConnection *connection = m_model->update().value(0);
    // Cleared so that the count below holds only what is written on reattachment.
    machine.written.clear();

    machine.plugged = false;
    connection->poll();
    QCOMPARE(cell(*m_model, 0, 2).toString(), QStringLiteral("Disconnected"));
    // While unplugged the row stays and a rescan reports nothing new.
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);

    machine.plugged = true;
    // Reattaching is not a new find: update returns nothing, no row is added, and the existing
    // connection gets one fresh handle.
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->connectionAt(0), connection);
    QVERIFY(connection->isConnected());
    QCOMPARE(cell(*m_model, 0, 2).toString(), QStringLiteral("Connected"));
    QCOMPARE(machine.openHandles, 1);
    // Asked again for its settings and protocol, which may have changed meanwhile.
    QCOMPARE(machine.written.size(), 2);
}

void TavroConnectionModelTest::machinesSharingASerialNumberGetARowEach_data()
{
    QTest::addColumn<QString>("serialNumber");
    QTest::addRow("same serial number") << QStringLiteral("SN-0001");
    // Qt tells an empty QString from a null one, so both are checked, along with a shared
    // non-empty serial.
    QTest::addRow("empty serial number") << QString(QLatin1String(""));
    QTest::addRow("no serial number") << QString();
}

void TavroConnectionModelTest::machinesSharingASerialNumberGetARowEach()
{
    QFETCH(QString, serialNumber);
    ScriptedHid::Machine &first = m_bus->addMachine("/dev/scripted0", serialNumber);
    ScriptedHid::Machine &second = m_bus->addMachine("/dev/scripted1", serialNumber);

    // Two machines with the same serial number are two finds and two rows, each with its own
    // handle.
    const QList<TavroConnection *> found = m_model->update();
    QCOMPARE(found.size(), 2);
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 2);
    QCOMPARE(first.openHandles, 1);
    QCOMPARE(second.openHandles, 1);
    first.queueStream(framed(MACHINE_SETTINGS, settings("Bench A", 1, 10)));
    second.queueStream(framed(MACHINE_SETTINGS, settings("Bench B", 0, 9)));
    found.at(0)->poll();
    found.at(1)->poll();
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"Bench A", serialNumber, "Connected"}));
    QCOMPARE(rowTexts(*m_model, 1), QStringList({"Bench B", serialNumber, "Connected"}));
    // Where each is attached, which helps the run history tell them apart.
    QCOMPARE(m_model->attachment(found.at(0)), QStringLiteral("/dev/scripted0"));
    QCOMPARE(m_model->attachment(found.at(1)), QStringLiteral("/dev/scripted1"));

    // Unplugging one never hands its row to the other, which stays attached.
    first.plugged = false;
    // The unplug is noticed by the connection's poll, not by the rescan.
    found.at(0)->poll();
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"Bench A", serialNumber, "Disconnected"}));
    QCOMPARE(rowTexts(*m_model, 1), QStringList({"Bench B", serialNumber, "Connected"}));
    QCOMPARE(second.openHandles, 1);

    // Back at another path, it finds its own row again.
    first.plugged = true;
    // Back at a path neither row was listed at, it must match its own disconnected row, not the
    // connected one or a new row.
    first.path = "/dev/scripted7";
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 2);
    QVERIFY(found.at(0)->isConnected());
    QCOMPARE(first.openHandles, 1);
    QCOMPARE(second.openHandles, 1);
    // Row 0 still holds the first machine, recognised by the name it reported.
    QCOMPARE(m_model->connectionAt(0)->machineName(), QStringLiteral("Bench A"));

    // A third machine with that serial number is a third row.
    m_bus->addMachine("/dev/scripted2", serialNumber);
    // A new path with a shared serial number is a new find, not a reattachment.
    QCOMPARE(m_model->update().size(), 1);
    QCOMPARE(m_model->rowCount(), 3);
}

void TavroConnectionModelTest::machineBackAtAnotherPathKeepsItsRow()
{
    // hidraw numbers devices in the order they appear: a machine plugged back in
    // may come back at another path.
    ScriptedHid::Machine &machine = m_bus->addMachine("/dev/scripted0", "SN-0001");
    TavroConnection *connection = m_model->update().value(0);
    QVERIFY(connection);
    // The poll notices the failed link and marks the connection disconnected before the path
    // changes.
    machine.plugged = false;
    connection->poll();
    machine.plugged = true;
    machine.path = "/dev/scripted5";
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);
    QVERIFY(connection->isConnected());
    // Only the fresh handle is open; the old one was closed when the link failed.
    QCOMPARE(machine.openHandles, 1);
    // Where it is attached now.
    QCOMPARE(m_model->attachment(connection), QStringLiteral("/dev/scripted5"));
}

void TavroConnectionModelTest::machineThatCannotBeOpenedKeepsItsRow()
{
    // Opening fails, for instance without access rights to the device node:
    // the machine gets one row, is retried on every rescan, and is asked for its
    // name once it opens.
    ScriptedHid::Machine &machine = m_bus->addMachine("/dev/scripted0", "SN-0001");
    machine.openFails = true;
    // A machine that cannot be opened still counts as found and gets its row, shown as
    // disconnected with no name.
    QCOMPARE(m_model->update().size(), 1);
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"", "SN-0001", "Disconnected"}));
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);

    machine.openFails = false;
    QVERIFY(m_model->update().isEmpty());
    QCOMPARE(rowTexts(*m_model, 0), QStringList({"", "SN-0001", "Connected"}));
    // Nothing could be written while opening failed, so both requests counted here come from the
    // successful retry.
    QCOMPARE(machine.written.size(), 2);
}

void TavroConnectionModelTest::indexesStayInsideTheTable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("valid");
    // Two machines make a two-row, three-column table: rows 0 to 1 and columns 0 to 2 are valid,
    // anything outside is not.
    QTest::addRow("first cell") << 0 << 0 << true;
    QTest::addRow("last cell") << 1 << 2 << true;
    QTest::addRow("negative row") << -1 << 0 << false;
    QTest::addRow("row past the end") << 2 << 0 << false;
    QTest::addRow("negative column") << 0 << -1 << false;
    QTest::addRow("column past the end") << 0 << 3 << false;
}

void TavroConnectionModelTest::indexesStayInsideTheTable()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, valid);
    m_bus->addMachine("/dev/scripted0", "SN-0001");
    m_bus->addMachine("/dev/scripted1", "SN-0002");
    m_model->update();

    const QModelIndex index = m_model->index(row, column);
    QCOMPARE(index.isValid(), valid);
    if (valid) {
        // Each index carries its row's connection as its internal pointer, and the table is flat:
        // no parent and no children.
        QCOMPARE(index.internalPointer(), static_cast<void *>(m_model->connectionAt(row)));
        QVERIFY(!m_model->parent(index).isValid());
        QCOMPARE(m_model->rowCount(index), 0);
    }
    // Asking for a child of a valid cell yields an invalid index.
    QVERIFY(!m_model->index(0, 0, m_model->index(0, 0)).isValid());
}

void TavroConnectionModelTest::destructionClosesEverything()
{
    ScriptedHid::Machine &first = m_bus->addMachine("/dev/scripted0", "SN-0001");
    ScriptedHid::Machine &second = m_bus->addMachine("/dev/scripted1", "SN-0002");
    m_model->update();
    QCOMPARE(first.openHandles + second.openHandles, 2);

    // Destroying the model alone, with the bus still alive, must bring both machines' open handle
    // counts back to zero.
    m_model.reset();
    QCOMPARE(first.openHandles + second.openHandles, 0);
}

QTEST_GUILESS_MAIN(TavroConnectionModelTest)
#include "TavroConnectionModelTest.moc"
