// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/TavroConnectionFactory.h"

#include <QAbstractItemModel>
#include <QList>
#include <QVector>

class TavroConnection;

// Every machine seen during the run, one row each, in order of discovery. A
// machine is known by its USB serial number and, since cheap machines on the
// shared USB id often carry the same serial number or none, also by where it is
// attached: two machines listed at once with one serial number get a row each.
// Rows are never removed: an unplugged machine stays as "Disconnected" and its
// connection is attached again when it returns.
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
    // Where the machine was last listed (its HID path): with its serial number
    // and its name, what tells machines that share a serial number apart from
    // session to session (see MachineKeys).
    QString attachment(const TavroConnection *connection) const;
    int connectionCount() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        TavroConnection *connection;
        QByteArray path; // where the machine was last listed
    };

    // The row a listed machine belongs to, or -1 for a machine not seen before.
    int rowFor(const HidTransport::DeviceInfo &device) const;

    TavroConnectionFactory m_factory;
    QVector<Row> m_rows;
};
