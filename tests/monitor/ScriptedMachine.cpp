// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ScriptedMachine.h"

#include "sim/HostFrameDecoder.h"
#include "sim/MachineMessageEncoder.h"
#include "support/ScriptedHid.h"

namespace {

// The bus of every machine the test made; earlier machines stay alive (and
// silent) for connections a test may still hold.
ScriptedHid &bus()
{
    static ScriptedHid scripted;
    return scripted;
}

// The machine of the newest connection.
ScriptedHid::Machine *g_machine = nullptr;

// The whole frames the program wrote, as the machine reassembles them.
QVector<HostFrameDecoder::Frame> writtenFrames()
{
    HostFrameDecoder decoder;
    for (const QByteArray &report : g_machine->written)
        decoder.addSlice(report.mid(1));
    return decoder.takeFrames(true);
}

} // namespace

namespace ScriptedMachine {

std::unique_ptr<HidTransport::Device> open()
{
    g_machine = &bus().addMachine(QByteArrayLiteral("scripted"), QStringLiteral("SCRIPTED-1"));
    return bus().open(*g_machine);
}

void say(MessageType type, const google::protobuf::MessageLite &message)
{
    g_machine->queueStream(MachineMessageEncoder::message(type, message));
}

QVector<QByteArray> writtenReports()
{
    return QVector<QByteArray>(g_machine->written.begin(), g_machine->written.end());
}

QVector<Status> sentStates()
{
    QVector<Status> states;
    for (const HostFrameDecoder::Frame &frame : writtenFrames()) {
        Action action;
        if (frame.type == ACTION && action.ParseFromArray(frame.payload.constData(), frame.payload.size()) &&
            action.type() == SET_STATE)
            states.append(action.status());
    }
    return states;
}

QVector<MachineSettings> sentSettings()
{
    QVector<MachineSettings> sent;
    for (const HostFrameDecoder::Frame &frame : writtenFrames()) {
        MachineSettings settings;
        if (frame.type == MACHINE_SETTINGS &&
            settings.ParsePartialFromArray(frame.payload.constData(), frame.payload.size()))
            sent.append(settings);
    }
    return sent;
}

void unplug()
{
    g_machine->queueFailedRead();
}

void clearWritten()
{
    g_machine->written.clear();
}

} // namespace ScriptedMachine
