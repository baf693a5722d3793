// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"
#include "protocol/PcrMessages.h"

#include <QByteArray>
#include <QVector>

#include <memory>

// A machine played by the test, on the shared scripted bus (support/ScriptedHid).
// The test queues what the machine says, framed as a machine frames it, and
// reads back what the program wrote.
namespace ScriptedMachine {

// An open machine for a new connection; every call starts a fresh machine.
std::unique_ptr<HidTransport::Device> open();
// Queues one message from the machine: type byte, length prefix, payload and
// zero padding, in 64-byte input reports.
void say(MessageType type, const google::protobuf::MessageLite &message);
// Every output report written so far (65 bytes each).
QVector<QByteArray> writtenReports();
// The run states the program sent (SET_STATE actions), in order.
QVector<Status> sentStates();
// The machine settings messages the program sent, in order.
QVector<MachineSettings> sentSettings();
// The cable comes out: the connection's next read fails.
void unplug();
// Forgets what was written.
void clearWritten();

} // namespace ScriptedMachine
