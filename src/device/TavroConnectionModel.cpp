// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnectionModel.h"

#include "device/TavroConnection.h"

#include <QCoreApplication>

TavroConnectionModel::TavroConnectionModel(HidTransport &transport, QObject *parent)
    : QAbstractItemModel(parent), m_factory(transport)
{
}

TavroConnectionModel::~TavroConnectionModel()
{
    for (const Row &row : qAsConst(m_rows))
        delete row.connection;
}

// Each pass walks the transport's current listing, finds or adds the machine's row, and reattaches
// detached connections; rows are only ever appended, so row numbers given out earlier stay valid.
QList<TavroConnection *> TavroConnectionModel::update()
{
    QList<TavroConnection *> created;
    for (const HidTransport::DeviceInfo &device : m_factory.enumerate()) {
        int row = rowFor(device);
        if (row < 0) {
            row = m_rows.size();
            // The insert is announced to attached views before the row exists and closed after it,
            // as QAbstractItemModel requires; the new row always goes at the end, keeping
            // discovery order.
            beginInsertRows(QModelIndex(), row, row);
            m_rows.append({m_factory.createConnection(device), device.path});
            endInsertRows();
            // A new row also falls through to the attachment check below, so a connection whose
            // first open failed is opened once more in the same pass.
            created.append(m_rows.at(row).connection);
        }
        // Only a detached connection is opened again: one that is attached keeps
        // its machine, whatever else is listed under its serial number.
        TavroConnection *connection = m_rows.at(row).connection;
        if (!connection->isConnected()) {
            // The path is updated before the open, so a failed reopen still records where the
            // machine was last listed, and the next rowFor matches it by path.
            m_rows[row].path = device.path;
            m_factory.reconnect(connection, device);
        }
    }
    return created;
}

// Example: rows A (serial "X", path p1, attached) and B (serial "X", path p2, detached). A listing
// of "X" at p1 gives A; "X" at p3 gives B, which is then reopened at p3; "Y" anywhere gives -1, a
// new row. With A attached and B absent, "X" at p3 also gives -1.
int TavroConnectionModel::rowFor(const HidTransport::DeviceInfo &device) const
{
    // The machine where it was last seen; else one with its serial number that
    // has come unplugged and is back, maybe at another path. A machine listed
    // under the serial number of one still attached elsewhere is another machine.
    int detached = -1;
    for (int row = 0; row < m_rows.size(); ++row) {
        const Row &known = m_rows.at(row);
        if (known.connection->serialNumber() != device.serialNumber)
            continue;
        if (known.path == device.path)
            return row;
        if (detached < 0 && !known.connection->isConnected())
            detached = row;
    }
    return detached;
}

// The serial number alone keys a machine that is the only row with it; otherwise, or when it is
// empty, the key is serial@path. Example: two rows with serial "123" at paths "1-2" and "1-3" give
// "123@1-2" and "123@1-3"; an empty serial gives "@1-2". A connection not in the model is counted
// once in `sharing` but gets an empty path.
QString TavroConnectionModel::recordKey(const TavroConnection *connection) const
{
    QString serialNumber = connection->serialNumber();
    QByteArray path;
    int sharing = 0;
    for (const Row &row : m_rows) {
        if (row.connection == connection)
            path = row.path;
        if (row.connection->serialNumber() == serialNumber)
            ++sharing;
    }
    if (!serialNumber.isEmpty() && sharing == 1)
        return serialNumber;
    return serialNumber + QLatin1Char('@') + QString::fromUtf8(path);
}

// Several rows may share a serial number; the first one in discovery order is returned.
TavroConnection *TavroConnectionModel::connectionBySerial(const QString &serialNumber) const
{
    for (const Row &row : m_rows) {
        if (row.connection->serialNumber() == serialNumber)
            return row.connection;
    }
    return nullptr;
}

TavroConnection *TavroConnectionModel::connectionAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).connection : nullptr;
}

int TavroConnectionModel::connectionCount() const
{
    return m_rows.size();
}

// The model is a flat list: only the invisible root has children, and each index carries its row's
// connection as the internal pointer.
QModelIndex TavroConnectionModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
        return QModelIndex();
    return createIndex(row, column, m_rows.at(row).connection);
}

QModelIndex TavroConnectionModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TavroConnectionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int TavroConnectionModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TavroConnectionModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    // An invalid index has row -1, so connectionAt returns null and the next check covers both
    // cases.
    const TavroConnection *connection = connectionAt(index.row());
    if (!index.isValid() || !connection)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return connection->machineName();
    case SerialNumberColumn:
        return connection->serialNumber();
    case StatusColumn:
        return connection->isConnected() ? QCoreApplication::translate("TavroConnectionModel", "Connected")
                                         : QCoreApplication::translate("TavroConnectionModel", "Disconnected");
    default:
        return QVariant();
    }
}

QVariant TavroConnectionModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case NameColumn:
        return QCoreApplication::translate("TavroConnectionModel", "Vorn Name");
    case SerialNumberColumn:
        return QCoreApplication::translate("TavroConnectionModel", "Serial Number");
    case StatusColumn:
        return QCoreApplication::translate("TavroConnectionModel", "Status");
    default:
        return QVariant();
    }
}
