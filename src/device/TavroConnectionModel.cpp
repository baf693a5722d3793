#include "device/TavroConnectionModel.h"

#include "device/TavroConnection.h"

#include <QCoreApplication>

TavroConnectionModel::TavroConnectionModel(HidTransport &transport, QObject *parent)
    : QAbstractItemModel(parent), m_factory(transport)
{
}

TavroConnectionModel::~TavroConnectionModel()
{
    qDeleteAll(m_connections);
}

QList<TavroConnection *> TavroConnectionModel::update()
{
    QList<TavroConnection *> created;
    for (const HidTransport::DeviceInfo &device : m_factory.enumerate()) {
        TavroConnection *connection = connectionBySerial(device.serialNumber);
        if (!connection) {
            connection = m_factory.createConnection(device);
            const int row = m_connections.size();
            beginInsertRows(QModelIndex(), row, row);
            m_connections.append(connection);
            endInsertRows();
            created.append(connection);
        }
        // Several entries of one machine (one per HID interface) share its
        // connection; only a detached one is opened again.
        if (!connection->isConnected())
            m_factory.reconnect(connection, device);
    }
    return created;
}

TavroConnection *TavroConnectionModel::connectionBySerial(const QString &serialNumber) const
{
    for (TavroConnection *connection : m_connections) {
        if (connection->serialNumber() == serialNumber)
            return connection;
    }
    return nullptr;
}

TavroConnection *TavroConnectionModel::connectionAt(int row) const
{
    return row >= 0 && row < m_connections.size() ? m_connections.at(row) : nullptr;
}

int TavroConnectionModel::connectionCount() const
{
    return m_connections.size();
}

QModelIndex TavroConnectionModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column < 0 || column >= columnCount() || row < 0 || row >= rowCount())
        return QModelIndex();
    return createIndex(row, column, m_connections.at(row));
}

QModelIndex TavroConnectionModel::parent(const QModelIndex &) const
{
    return QModelIndex();
}

int TavroConnectionModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_connections.size();
}

int TavroConnectionModel::columnCount(const QModelIndex &) const
{
    return ColumnCount;
}

QVariant TavroConnectionModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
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
