// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimMachineHost.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <cmath>

namespace {

// Each record from a client is a two-byte little-endian length followed by that many bytes of one
// output report.
constexpr int kRecordHeaderSize = 2;
// A length of 0 or above this marks a peer that does not speak the record format.
constexpr int kMaxRecordSize = 4096;

} // namespace

SimMachineHost::SimMachineHost(std::unique_ptr<SimulatedMachine> machine, const QString &devicesFolder,
                               const QString &socketName, double speed, QObject *parent)
    : QObject(parent), m_machine(std::move(machine)), m_devicesFolder(devicesFolder), m_socketName(socketName),
      m_speed(speed)
{
}

SimMachineHost::~SimMachineHost()
{
    unplug();
}

QString SimMachineHost::socketPath() const
{
    return QDir(m_devicesFolder).filePath(m_socketName);
}

// Calling plug while already plugged does nothing. Any stale socket file is removed before
// listening, since listen fails on an existing path.
bool SimMachineHost::plug(QString &error)
{
    if (m_server != nullptr)
        return true;
    const QString path = socketPath();
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        error = QStringLiteral("cannot listen on %1: %2").arg(path, server->errorString());
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SimMachineHost::acceptConnections);
    m_server = server;
    return true;
}

void SimMachineHost::unplug()
{
    if (m_server == nullptr)
        return;
    // The socket goes first, so that no new handle opens while the old ones close.
    m_server->close();
    QLocalServer::removeServer(socketPath());
    const QList<QLocalSocket *> sockets = m_connections.keys();
    m_connections.clear();
    for (QLocalSocket *socket : sockets) {
        // Breaking the connections first keeps abort's disconnected signal from reaching drop or
        // readFrom for a socket that is already gone from m_connections.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    delete m_server;
    m_server = nullptr;
}

void SimMachineHost::acceptConnections()
{
    while (m_server != nullptr && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        // Connections belong to the machine, not to the socket they came in on,
        // which goes away with every unplug.
        socket->setParent(this);
        // Each connection keeps its own buffer, so a record that arrives in pieces is joined per
        // client.
        m_connections.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

void SimMachineHost::drop(QLocalSocket *socket)
{
    // Nothing happens for a socket that is already removed, so a second call for the same socket
    // is harmless.
    if (m_connections.remove(socket) == 0)
        return;
    socket->disconnect(this);
    socket->deleteLater();
}

void SimMachineHost::readFrom(QLocalSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    QByteArray &buffer = it.value();
    buffer.append(socket->readAll());
    int used = 0;
    while (buffer.size() - used >= kRecordHeaderSize) {
        const auto *bytes = reinterpret_cast<const unsigned char *>(buffer.constData() + used);
        // For example, the bytes 0x40 0x00 announce a 64-byte report. A record that has not fully
        // arrived stays in the buffer for the next readyRead.
        const int length = bytes[0] | (bytes[1] << 8);
        if (length == 0 || length > kMaxRecordSize) {
            // Not a stand-in speaking: hang up on it.
            drop(socket);
            socket->abort();
            return;
        }
        if (buffer.size() - used < kRecordHeaderSize + length)
            break;
        m_machine->receiveOutputReport(bytes + kRecordHeaderSize, size_t(length));
        used += kRecordHeaderSize + length;
        // -1 makes the next tick restart the settling time from its own wall time.
        m_lastInputWallMs = -1;
    }
    buffer.remove(0, used);
    deliver();
}

void SimMachineHost::advanceWallTime(qint64 wallMs, qint64 wallNowMs)
{
    // Input that arrived since the last tick starts its settling time now.
    if (m_lastInputWallMs < 0)
        m_lastInputWallMs = wallNowMs;
    if (m_machine->hasPendingInput() && wallNowMs - m_lastInputWallMs >= kInputSettleMs)
        m_machine->flushInput();

    // Fractions of a millisecond carry over between ticks. At speed 0.03 with 20 ms ticks, the
    // first tick adds 0.6 and advances nothing; the second reaches 1.2, advances 1 ms and keeps
    // 0.2.
    m_pendingMs += double(wallMs) * m_speed;
    const double whole = std::floor(m_pendingMs);
    m_pendingMs -= whole;
    if (whole >= 1.0)
        m_machine->advance(static_cast<qint64>(whole));
    deliver();
}

void SimMachineHost::injectSplitMessage(qint64 wallMs)
{
    // The split is scaled by speed, but never below its wall duration: 1500 ms at 10x gives 15000
    // machine ms, while at 0.5x it stays 1500.
    m_machine->injectSplitMessage(static_cast<qint64>(double(wallMs) * qMax(m_speed, 1.0)));
}

void SimMachineHost::deliver()
{
    // Reports are taken even when the host is unplugged, so they are thrown away rather than
    // queued for a later plug.
    const QVector<QByteArray> reports = m_machine->takeInputReports();
    if (reports.isEmpty() || m_server == nullptr)
        return;
    const QList<QLocalSocket *> sockets = m_connections.keys();
    for (QLocalSocket *socket : sockets) {
        for (const QByteArray &report : reports) {
            // Every client gets every report. A client whose unwritten bytes have reached
            // kMaxUnreadBytes loses the report, and each loss counts once per client.
            if (socket->bytesToWrite() < kMaxUnreadBytes)
                socket->write(report);
            else
                ++m_droppedReports;
        }
    }
}

qint64 SimMachineHost::unreadBytes() const
{
    // The sum of unwritten bytes over all connections, the UNREAD column of counts.
    qint64 bytes = 0;
    for (auto it = m_connections.constBegin(); it != m_connections.constEnd(); ++it)
        bytes += it.key()->bytesToWrite();
    return bytes;
}
