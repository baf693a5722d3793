#pragma once

#include "device/TavroFraming.h"

#include <QtTest>

#include <hidapi.h>

// Writes one message to a machine as the program frames it, in 65-byte output
// reports, failing the calling test on a short or failed write.
inline void writeMessage(hid_device *handle, MessageType type, const google::protobuf::MessageLite &message)
{
    const std::string payload = message.SerializeAsString();
    const QByteArray frame =
        TavroFraming::encodeFrame(type, QByteArray(payload.data(), static_cast<int>(payload.size())));
    for (const QByteArray &report : TavroFraming::outputReports(frame))
        QCOMPARE(hid_write(handle, reinterpret_cast<const unsigned char *>(report.constData()), report.size()),
                 report.size());
}
