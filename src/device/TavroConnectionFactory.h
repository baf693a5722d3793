// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"

#include <QObject>
#include <QVector>

class TavroConnection;

// Finds the attached machines on the USB bus and opens them, through the
// transport it is given (not owned; it must outlive the factory and every
// connection made).
class TavroConnectionFactory : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 kVendorId = 0x16C0;
    static constexpr quint16 kProductId = 0x0487;

    explicit TavroConnectionFactory(HidTransport &transport, QObject *parent = nullptr);

    QVector<HidTransport::DeviceInfo> enumerate();
    // A new connection on the opened entry, detached when the open failed.
    TavroConnection *createConnection(const HidTransport::DeviceInfo &device);
    void reconnect(TavroConnection *connection, const HidTransport::DeviceInfo &device);

private:
    HidTransport &m_transport;
};
