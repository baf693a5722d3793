// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"
#include "device/TavroFraming.h"

#include <QtTest>

// An action as the program sends it; the two requests carry RUNNING.
inline Action programAction(ActionType type, Status status = RUNNING)
{
    Action action;
    action.set_type(type);
    action.set_status(status);
    return action;
}

// One message as the program frames it: 65-byte output reports.
inline QVector<QByteArray> programReports(MessageType type, const google::protobuf::MessageLite &message)
{
    const std::string payload = message.SerializeAsString();
    return TavroFraming::outputReports(
        TavroFraming::encodeFrame(type, QByteArray(payload.data(), static_cast<int>(payload.size()))));
}

// Writes one message to a machine as the program frames it, failing the calling
// test on a short or failed write.
inline void writeMessage(HidTransport::Device &device, MessageType type, const google::protobuf::MessageLite &message)
{
    for (const QByteArray &report : programReports(type, message))
        QCOMPARE(device.write(reinterpret_cast<const unsigned char *>(report.constData()), report.size()),
                 report.size());
}
