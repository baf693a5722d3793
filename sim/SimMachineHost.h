// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "sim/SimulatedMachine.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One machine of the cyclora-sim daemon and its USB cable: while plugged, a
// local socket named after the serial number in the runtime folder's "devices"
// folder, where every connection is an open hidapi handle. Connections send
// output reports as records of a 16-bit little-endian length and the report;
// they receive the machine's 64-byte input reports. Unplugging closes the
// socket and every connection; the machine itself keeps running on its clock,
// which runs `speed` times faster than wall time.
class SimMachineHost : public QObject
{
    Q_OBJECT

public:
    // A program that stops reading is not sent more than this.
    static constexpr qint64 kMaxUnreadBytes = 1 << 20;
    // Output reports lying this long without the rest of their frame are taken
    // as they stand: the program writes a frame's reports back to back.
    static constexpr qint64 kInputSettleMs = 100;

    // The socket is named socketName in the devices folder.
    SimMachineHost(std::unique_ptr<SimulatedMachine> machine, const QString &devicesFolder, const QString &socketName,
                   double speed, QObject *parent = nullptr);
    ~SimMachineHost() override;

    SimulatedMachine &machine() { return *m_machine; }
    const SimulatedMachine &machine() const { return *m_machine; }
    QString serialNumber() const { return m_machine->serialNumber(); }
    QString socketPath() const;

    // False with the reason when the socket cannot be made.
    bool plug(QString &error);
    void unplug();
    bool isPlugged() const { return m_server != nullptr; }
    int connectionCount() const { return m_connections.size(); }

    // Reports a connection did not get because it had stopped reading.
    qint64 droppedReports() const { return m_droppedReports; }
    // Bytes written to the connections that they have not yet taken.
    qint64 unreadBytes() const;

    double speed() const { return m_speed; }
    void setSpeed(double speed) { m_speed = speed; }

    // Moves the machine on by this much wall time and delivers what it sent.
    void advanceWallTime(qint64 wallMs, qint64 wallNowMs);
    // The next state report reaches the program split over two polls, the
    // second part after about this much wall time.
    void injectSplitMessage(qint64 wallMs);

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket);
    void deliver();

    std::unique_ptr<SimulatedMachine> m_machine;
    QString m_devicesFolder;
    QString m_socketName;
    double m_speed;
    double m_pendingMs = 0.0;
    qint64 m_lastInputWallMs = 0;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_connections;
    qint64 m_droppedReports = 0;
};
