// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class QLocalServer;
class QLocalSocket;
class QSocketNotifier;
class SimMachineHost;

// The cyclora-sim daemon: hosts the simulated machines, moves their clocks on
// with wall time, and takes control commands on the runtime folder's "control"
// socket, one line per connection, answered by lines of text and a last line
// "ok" or "error: <reason>".
//
// Commands: list; plug SERIAL|all; unplug SERIAL|all; fault SERIAL FAULT [VALUE];
// clear SERIAL [FAULT]; state SERIAL STATE; speed FACTOR [SERIAL]; stop. SERIAL
// names every machine with that serial number; #N names the N-th machine.
class SimDaemon : public QObject
{
    Q_OBJECT

public:
    struct MachineSetup
    {
        QString serialNumber;
        QString name;
        quint32 firmwareMajor = 0;
        quint32 firmwareMinor = 0;
        double speed = 1.0;
        // °C per second; 0 keeps the simulated machine's default.
        float blockHeatingRate = 0.0f;
        float blockCoolingRate = 0.0f;
        float lidHeatingRate = 0.0f;
    };
    struct Options
    {
        QString runtimeDirectory;
        QVector<MachineSetup> machines;
        qint64 reportPeriodMs = 0;
        float noise = 0.0f;
        // Cycles of the factory protocol; 0 for the factory's own count.
        quint32 factoryCycles = 0;
        // Machines may share a serial number or have none.
        bool sharedSerialNumbers = false;
    };

    static constexpr int kTickMs = 20;
    static constexpr double kMaxSpeed = 10000.0;
    static constexpr int kDefaultGarbageBytes = 128;
    static constexpr int kDefaultSplitMs = 1500;

    explicit SimDaemon(const Options &options, QObject *parent = nullptr);
    ~SimDaemon() override;

    // Makes the runtime folder, the machines' sockets and the control socket.
    // False with the reason when another daemon serves the folder or a socket
    // cannot be made.
    bool start(QString &error);
    // Closes every socket; the daemon's event loop should end after this.
    void shutDown();
    // One control command, as the control socket takes it; the reply lines.
    QStringList execute(const QString &line, bool &ok);
    // Fault names as the control command takes them.
    static QStringList faultNames();

signals:
    void stopRequested();

private:
    void tick();
    void acceptControl();
    void answerControl(QLocalSocket *socket);
    QList<SimMachineHost *> targets(const QString &serialNumber, QString &error) const;
    QStringList listMachines() const;
    QStringList countReports() const;

    Options m_options;
    QList<SimMachineHost *> m_hosts;
    QLocalServer *m_control = nullptr;
    QTimer m_ticker;
    QElapsedTimer m_wallClock;
    qint64 m_lastTickMs = 0;
};
