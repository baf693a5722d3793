// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <list>

// A USB bus of scripted machines, handed to the device code as its transport.
// Each machine answers reads from a queue the test fills and records every
// report written to it.
class ScriptedHid : public HidTransport
{
public:
    // What one read returns: the bytes, or a negative result for a failed read.
    struct Read
    {
        QByteArray bytes;
        int result = 0;
    };

    struct Machine
    {
        QByteArray path;
        QString serialNumber; // as listed by enumerate()
        QString handleSerial; // as read from an open device
        bool serialReadable = true;
        bool plugged = true;
        bool openFails = false;
        int failWriteAt = -1;      // index of the write that fails, counted over the machine's writes
        QList<Read> reads;         // answered in order; an empty queue reads 0 bytes
        QList<QByteArray> written; // every report written, failed ones excluded
        int writeAttempts = 0;
        int openHandles = 0;
        int readCalls = 0;
        int longestReadWaitMs = 0; // the longest wait any read asked for; -1 for no limit
        int serialRequests = 0;

        // Queues a stream of machine messages as 64-byte input reports, the last one
        // padded with zeros as the machine pads its frames.
        void queueStream(const QByteArray &stream);
        // Queues one read returning exactly these bytes.
        void queueRead(const QByteArray &bytes);
        void queueFailedRead();
    };

    // Machines stay at their address while others are added; devices opened on
    // a machine must be closed before the bus that holds it goes.
    Machine &addMachine(const QByteArray &path, const QString &serialNumber);
    // An open device on the machine, as open() on its path would give.
    std::unique_ptr<Device> open(Machine &machine);
    // The USB ids the last scan asked for.
    quint16 askedVendorId() const { return m_askedVendorId; }
    quint16 askedProductId() const { return m_askedProductId; }

    QVector<DeviceInfo> enumerate(quint16 vendorId, quint16 productId) override;
    std::unique_ptr<Device> open(const QByteArray &path) override;

private:
    std::list<Machine> m_machines;
    quint16 m_askedVendorId = 0;
    quint16 m_askedProductId = 0;
};
