#pragma once

#include "device/TavroConnectionFactory.h"

#include <QAbstractItemModel>
#include <QList>

class TavroConnection;

// Every machine seen during the run, one row per USB serial number, in order of
// discovery. Rows are never removed: an unplugged machine stays as
// "Disconnected" and its connection is attached again when it returns.
class TavroConnectionModel : public QAbstractItemModel
{
public:
    enum Column
    {
        NameColumn,
        SerialNumberColumn,
        StatusColumn,
        ColumnCount
    };

    // Machines are found and opened through the transport, which must outlive
    // the model.
    explicit TavroConnectionModel(HidTransport &transport, QObject *parent = nullptr);
    // Deletes the connections, closing their machines.
    ~TavroConnectionModel() override;

    // The rescan; returns the connections it created, in discovery order.
    QList<TavroConnection *> update();
    TavroConnection *connectionBySerial(const QString &serialNumber) const;
    TavroConnection *connectionAt(int row) const;
    int connectionCount() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    TavroConnectionFactory m_factory;
    QList<TavroConnection *> m_connections;
};
