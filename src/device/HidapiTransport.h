// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"

// The machines on the computer's USB bus, through hidapi: the only code of the
// program that calls it. The HID library is set up while any HidapiTransport
// exists and shut down after the last one.
class HidapiTransport : public HidTransport
{
public:
    HidapiTransport();
    ~HidapiTransport() override;

    HidapiTransport(const HidapiTransport &) = delete;
    HidapiTransport &operator=(const HidapiTransport &) = delete;

    QVector<DeviceInfo> enumerate(quint16 vendorId, quint16 productId) override;
    std::unique_ptr<Device> open(const QByteArray &path) override;
};
