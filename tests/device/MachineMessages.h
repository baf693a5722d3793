// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "sim/MachineMessageEncoder.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Messages as a machine sends them, for the device tests; framed by the
// simulated machine's own encoder.
namespace MachineMessages {

// Type byte, length prefix, payload: one message of the machine's stream.
inline QByteArray message(int type, const QByteArray &payload)
{
    return MachineMessageEncoder::message(type, payload);
}

inline QByteArray message(int type, const google::protobuf::MessageLite &payload)
{
    return MachineMessageEncoder::message(type, payload);
}

inline QByteArray serialised(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializePartialAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// The message followed by zeros to a whole 64-byte report, as the machine frames it.
inline QByteArray framed(int type, const google::protobuf::MessageLite &payload)
{
    return MachineMessageEncoder::reports(message(type, payload)).toList().join();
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
