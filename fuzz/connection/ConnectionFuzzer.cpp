// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Feeds arbitrary bytes to a connection as the input reports of one poll, as a
// machine with broken or hostile firmware could send them, through a machine
// of the fuzzer's own behind the device link's transport interface.

#include "device/HidTransport.h"
#include "device/TavroConnection.h"
#include "device/TavroFraming.h"

#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Hands out the fuzzer's bytes in reads of up to the size asked for, and takes
// every write.
class FuzzedMachine : public HidTransport::Device
{
public:
    FuzzedMachine(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    int write(const unsigned char *, int length) override { return length; }

    int read(unsigned char *data, int length, int) override
    {
        if (m_offset >= m_size)
            return 0;
        const size_t count = std::min(size_t(length), m_size - m_offset);
        std::memcpy(data, m_data + m_offset, count);
        m_offset += count;
        return static_cast<int>(count);
    }

    bool serialNumber(QString &serialNumber) override
    {
        serialNumber = QStringLiteral("FUZZ-0001");
        return true;
    }

    QString errorText() override { return QStringLiteral("fuzz"); }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_offset = 0;
};

} // namespace

extern "C" {

int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("cyclora.*=false"));
    google::protobuf::SetLogHandler(nullptr);
    // The invalid-message dump goes to standard output; keep the fuzzer's own
    // report readable.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The pure decoder on its own, with every message it yields inside the bytes given.
    const QByteArray stream(reinterpret_cast<const char *>(data), static_cast<int>(size));
    for (const TavroFraming::InboundMessage &message : TavroFraming::decodeStream(stream)) {
        if (message.payload.size() > stream.size() || message.head.size() > TavroFraming::kInvalidDumpLength)
            __builtin_trap();
    }

    // The whole poll: reports of up to 64 bytes, then what the run control panel
    // and the settings panel do with each message that parses.
    TavroConnection connection(std::make_unique<FuzzedMachine>(data, size));
    QObject::connect(&connection, &TavroConnection::stateRecieved, &connection,
                     [&connection](const PCRState &state) { (void)connection.remainingTime(state); });
    QObject::connect(&connection, &TavroConnection::programRecieved, &connection,
                     [](const TavroProgram &program, bool) { (void)program.name(); });
    QObject::connect(&connection, &TavroConnection::settingsRecieved, &connection,
                     [&connection](const MachineSettings &) {
                         (void)connection.machineName();
                         (void)connection.isFirmwareSupported();
                     });
    connection.poll();
    // A protocol received from the machine goes back out on an upload.
    connection.sendProgram(connection.program());
    return 0;
}

} // extern "C"
