// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroFraming.h"

#include "device/Pcr.pb.h"

namespace TavroFraming {

namespace {

// Bytes of the length prefix that contribute to the 32-bit value.
constexpr int kValuePrefixBytes = 5;
constexpr quint8 kContinuationBit = 0x80;
constexpr quint8 kValueBits = 0x7F;
constexpr int kBitsPerPrefixByte = 7;

struct TypeByte
{
    int type;
    TypeFault fault;
};

TypeByte readType(char byte)
{
    const auto value = static_cast<signed char>(byte);
    if (value <= 0)
        return {INVALID_MESSAGE_TYPE, TypeFault::Invalid};
    if (value > MACHINE_SETTINGS)
        return {INVALID_MESSAGE_TYPE, TypeFault::TooLarge};
    return {value, TypeFault::None};
}

} // namespace

QByteArray encodeFrame(int type, const QByteArray &payload)
{
    const int used = payload.size() + 2;
    const int frameLength = (used + kReportDataSize - 1) / kReportDataSize * kReportDataSize;
    QByteArray frame(frameLength, '\0');
    frame[0] = static_cast<char>(type);
    // The machine reads only one length byte; larger payloads are announced
    // modulo 256 while every frame byte is still sent.
    frame[1] = static_cast<char>(payload.size() & 0xFF);
    std::copy(payload.cbegin(), payload.cend(), frame.begin() + 2);
    return frame;
}

QVector<QByteArray> outputReports(const QByteArray &frame)
{
    QVector<QByteArray> reports;
    reports.reserve(frame.size() / kReportDataSize + 1);
    for (int offset = 0; offset < frame.size(); offset += kReportDataSize) {
        QByteArray report(kOutputReportSize, '\0');
        report[0] = kReportId;
        const QByteArray slice = frame.mid(offset, kReportDataSize);
        std::copy(slice.cbegin(), slice.cend(), report.begin() + 1);
        reports.append(report);
    }
    return reports;
}

LengthPrefix decodeLengthPrefix(const char *data, int size)
{
    LengthPrefix prefix;
    const int limit = std::min(size, kMaxLengthPrefix);
    for (int i = 0; i < limit; ++i) {
        const auto byte = static_cast<quint8>(data[i]);
        if (i < kValuePrefixBytes)
            prefix.value |= static_cast<quint32>(byte & kValueBits) << (kBitsPerPrefixByte * i);
        prefix.length = i + 1;
        if (!(byte & kContinuationBit)) {
            prefix.complete = true;
            return prefix;
        }
    }
    // Ten bytes that all continue still end the prefix; fewer mean the data ran out.
    prefix.complete = prefix.length == kMaxLengthPrefix;
    return prefix;
}

qint64 payloadLength(const LengthPrefix &prefix)
{
    return static_cast<qint64>(prefix.value) - prefix.length + 1;
}

QVector<InboundMessage> decodeStream(const QByteArray &stream)
{
    QVector<InboundMessage> messages;
    const char *const data = stream.constData();
    const int size = stream.size();
    int pos = 0;
    while (size - pos > 3) {
        InboundMessage message;
        const TypeByte type = readType(data[pos]);
        ++pos;
        message.type = type.type;
        message.typeFault = type.fault;

        const LengthPrefix prefix = decodeLengthPrefix(data + pos, size - pos);
        if (!prefix.complete) {
            message.ending = Ending::CutShort;
            messages.append(message);
            break;
        }
        pos += prefix.length;
        const qint64 announced = payloadLength(prefix);
        if (announced < kMinimumPayloadLength) {
            message.ending = Ending::TooShort;
            messages.append(message);
            break;
        }

        const int available = size - pos;
        if (message.type == INVALID_MESSAGE_TYPE)
            message.head = stream.mid(pos, kInvalidDumpLength);
        if (announced > available) {
            message.ending = Ending::CutShort;
            message.payload = stream.mid(pos);
            messages.append(message);
            break;
        }
        const int length = static_cast<int>(announced);
        message.payload = stream.mid(pos, length);
        messages.append(message);

        if (available <= length)
            break;
        // Zero padding fills each frame to whole reports; the last byte is always
        // left in place, so the loop condition ends a poll that is padding to its end.
        int skip = length;
        while (data[pos + skip] == '\0' && skip + 1 < available)
            ++skip;
        pos += skip;
    }
    return messages;
}

QByteArray invalidMessageDump(const QByteArray &head)
{
    QByteArray text;
    for (char byte : head) {
        text += QByteArray::number(static_cast<quint8>(byte));
        text += ' ';
    }
    text += '\n';
    return text;
}

} // namespace TavroFraming
