// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnectionFactory.h"

#include "device/TavroConnection.h"

TavroConnectionFactory::TavroConnectionFactory(HidTransport &transport, QObject *parent)
    : QObject(parent), m_transport(transport)
{
}

QVector<HidTransport::DeviceInfo> TavroConnectionFactory::enumerate()
{
    return m_transport.enumerate(kVendorId, kProductId);
}

TavroConnection *TavroConnectionFactory::createConnection(const HidTransport::DeviceInfo &device)
{
    // The listed serial number, not the handle's, names the connection: it is
    // what every later scan looks the machine up by, even when this open fails.
    return new TavroConnection(m_transport.open(device.path), device.serialNumber);
}

void TavroConnectionFactory::reconnect(TavroConnection *connection, const HidTransport::DeviceInfo &device)
{
    if (connection)
        connection->setDevice(m_transport.open(device.path));
}
