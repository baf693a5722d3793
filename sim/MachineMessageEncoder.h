// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QVector>

#include <google/protobuf/message_lite.h>

// How a machine sends a message to the program: the type byte, the payload
// length as a base-128 varint, the payload, and zeros up to the end of the last
// 64-byte input report, so that every message starts a report of its own.
//
// The program's connection reads value - k + 1 payload bytes after a k-byte
// length prefix (TavroFraming::payloadLength), so the machine announces a
// payload of 128 bytes or more, as a protocol with a 27-character name is, as
// its size + k - 1; below 128 bytes the prefix is the size itself.
class MachineMessageEncoder
{
public:
    static constexpr int kReportSize = 64;

    static QByteArray lengthPrefix(quint32 payloadSize);
    // The message stream without padding: type, length prefix, payload.
    static QByteArray message(int type, const QByteArray &payload);
    static QByteArray message(int type, const google::protobuf::MessageLite &message);
    // A stream padded with zeros and cut into input reports.
    static QVector<QByteArray> reports(const QByteArray &stream);
};
