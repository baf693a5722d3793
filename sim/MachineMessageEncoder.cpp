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
    return varint(payloadSize);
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
