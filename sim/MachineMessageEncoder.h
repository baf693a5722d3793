#pragma once

#include <QByteArray>
#include <QVector>

#include <google/protobuf/message_lite.h>

// How a machine sends a message to the program: the type byte, the payload
// length as a base-128 varint, the payload, and zeros up to the end of the last
// 64-byte input report, so that every message starts a report of its own.
//
// The length prefix is the payload size itself, whatever its length: that is
// what the program's connection reads (TavroFraming::decodeStream takes the
// varint's value as the payload length), so a protocol of 128 bytes or more,
// as one with a 27-character name is, arrives whole.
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
