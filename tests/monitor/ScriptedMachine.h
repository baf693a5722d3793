#pragma once

#include "device/PcrMessages.h"

#include <QByteArray>
#include <QVector>

#include <hidapi.h>

// A machine played by the test: the test executable that links this file gets
// hidapi's read, write and handle functions from here instead of from libhidapi.
// The test queues what the machine says, byte for byte as a machine frames it,
// and reads back the output reports the program wrote.
namespace ScriptedMachine {

// A handle for a new connection; every call starts a fresh machine.
hid_device *open();
// Queues one message from the machine: type byte, length prefix, payload and
// zero padding, in 64-byte input reports.
void say(MessageType type, const google::protobuf::MessageLite &message);
// Every output report written so far (65 bytes each).
QVector<QByteArray> writtenReports();
// The run states the program sent (SET_STATE actions), in order.
QVector<Status> sentStates();
// The machine settings messages the program sent, in order.
QVector<MachineSettings> sentSettings();
// Forgets what was written.
void clearWritten();

} // namespace ScriptedMachine
