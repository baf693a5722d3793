// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/MachineMessageEncoder.h"

namespace {

QByteArray varint(quint32 value)
{
    QByteArray bytes;
    while (value >= 0x80) {
        bytes.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.append(static_cast<char>(value));
    return bytes;
}

} // namespace

QByteArray MachineMessageEncoder::lengthPrefix(quint32 payloadSize)
{
    // The program reads value - k + 1 payload bytes after a k-byte prefix, so a
    // payload of 128 bytes or more is announced as its size + k - 1. Adding k - 1
    // can lengthen the prefix itself; settle on the length that holds.
    QByteArray prefix = varint(payloadSize);
    int length = 1;
    while (prefix.size() != length) {
        length = prefix.size();
        prefix = varint(payloadSize + static_cast<quint32>(length) - 1);
    }
    return prefix;
}

QByteArray MachineMessageEncoder::message(int type, const QByteArray &payload)
{
    QByteArray stream;
    stream.append(static_cast<char>(type));
    stream.append(lengthPrefix(static_cast<quint32>(payload.size())));
    stream.append(payload);
    return stream;
}

QByteArray MachineMessageEncoder::message(int type, const google::protobuf::MessageLite &content)
{
    const std::string payload = content.SerializePartialAsString();
    return message(type, QByteArray(payload.data(), static_cast<int>(payload.size())));
}

QVector<QByteArray> MachineMessageEncoder::reports(const QByteArray &stream)
{
    QVector<QByteArray> result;
    for (int offset = 0; offset < stream.size(); offset += kReportSize) {
        QByteArray report = stream.mid(offset, kReportSize);
        report.append(QByteArray(kReportSize - report.size(), '\0'));
        result.append(report);
    }
    return result;
}
