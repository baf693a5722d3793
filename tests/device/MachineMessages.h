#pragma once

#include "library/PcrMessages.h"

#include <QByteArray>
#include <QString>

// Messages as a machine sends them, for the device tests.
namespace MachineMessages {

inline QByteArray varint(quint32 value)
{
    QByteArray bytes;
    while (value >= 0x80) {
        bytes.append(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    bytes.append(static_cast<char>(value));
    return bytes;
}

// The machine announces a payload behind a k-byte prefix as its size + k - 1.
inline QByteArray lengthPrefix(int payloadSize)
{
    QByteArray prefix = varint(static_cast<quint32>(payloadSize));
    for (int length = 1; length != prefix.size();) {
        length = prefix.size();
        prefix = varint(static_cast<quint32>(payloadSize + length - 1));
    }
    return prefix;
}

// Type byte, length prefix, payload: one message of the machine's stream.
inline QByteArray message(int type, const QByteArray &payload)
{
    return QByteArray(1, static_cast<char>(type)) + lengthPrefix(payload.size()) + payload;
}

inline QByteArray serialised(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializePartialAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

inline QByteArray message(int type, const google::protobuf::MessageLite &payload)
{
    return message(type, serialised(payload));
}

// The message followed by zeros to a whole 64-byte report, as the machine frames it.
inline QByteArray framed(int type, const google::protobuf::MessageLite &payload)
{
    QByteArray bytes = message(type, payload);
    bytes.append(QByteArray((64 - bytes.size() % 64) % 64, '\0'));
    return bytes;
}

inline PCRState state(float blockTemp, Status status = RUNNING)
{
    PCRState state;
    state.set_step(2);
    state.set_cycle(1);
    state.set_timeinsec(120);
    state.set_steptimeinsec(15);
    state.set_blocktemp(blockTemp);
    state.set_lidtemp(105.0f);
    state.set_probetemp(blockTemp - 0.5f);
    state.set_powervoltage(12.0f);
    state.set_status(status);
    state.set_error(NO_ERROR);
    return state;
}

inline MachineSettings settings(const char *name, quint32 major = 1, quint32 minor = 10)
{
    MachineSettings settings;
    settings.set_machinename(name);
    settings.set_firmwaremajorversion(major);
    settings.set_firmwareminorversion(minor);
    return settings;
}

inline PCRProtocol protocol(const std::string &name, int holdSteps = 1)
{
    PCRProtocol protocol;
    protocol.set_protocolname(name);
    protocol.set_lidtemp(105.0f);
    for (int i = 0; i < holdSteps; ++i) {
        PCRStep *step = protocol.add_steps();
        step->set_stepname("");
        step->set_target(95.0f - static_cast<float>(i));
        step->set_time(30);
        step->set_type(HOLD);
    }
    return protocol;
}

} // namespace MachineMessages
