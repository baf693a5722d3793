// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>

// How the device link reaches the machines on USB HID: list those attached,
// open one by its path, and move reports to and from an open one. The program
// runs on HidapiTransport; tests, the fuzzer and the simulated bus implement
// this interface themselves.
class HidTransport
{
public:
    // One machine as a scan lists it.
    struct DeviceInfo
    {
        // Where the machine is attached; the same machine may get another path
        // when it is plugged in again.
        QByteArray path;
        // Null when the machine lists no serial number at all.
        QString serialNumber;
    };

    // An open machine; destroying it closes it.
    class Device
    {
    public:
        virtual ~Device();

        // Writes one output report; the bytes written, or -1.
        virtual int write(const unsigned char *data, int length) = 0;
        // Reads one input report of at most length bytes, waiting at most
        // timeoutMs (0: not at all); the bytes read, 0 when none came, or -1
        // when the machine is gone.
        virtual int read(unsigned char *data, int length, int timeoutMs) = 0;
        // The serial number the open machine reports; false when it cannot tell.
        virtual bool serialNumber(QString &serialNumber) = 0;
        // Why the last write or read failed.
        virtual QString errorText() = 0;
    };

    virtual ~HidTransport();

    // The machines with these USB ids attached now.
    virtual QVector<DeviceInfo> enumerate(quint16 vendorId, quint16 productId) = 0;
    // The machine at this path opened, or null when it cannot be opened.
    virtual std::unique_ptr<Device> open(const QByteArray &path) = 0;
};
