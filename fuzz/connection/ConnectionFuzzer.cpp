// Feeds arbitrary bytes to a connection as the input reports of one poll, as a
// machine with broken or hostile firmware could send them. The hid_* functions
// below take the place of hidapi's inside this executable.

#include "device/TavroConnection.h"
#include "device/TavroFraming.h"

#include <google/protobuf/stubs/logging.h>

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct hid_device_
{
    const uint8_t *data;
    size_t size;
    size_t offset;
};

namespace {

hid_device_ g_machine{};
const wchar_t kSerialNumber[] = L"FUZZ-0001";

} // namespace

extern "C" {

int hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    if (dev->offset >= dev->size)
        return 0;
    const size_t count = std::min(length, dev->size - dev->offset);
    std::memcpy(data, dev->data + dev->offset, count);
    dev->offset += count;
    return static_cast<int>(count);
}

int hid_write(hid_device *, const unsigned char *, size_t length)
{
    return static_cast<int>(length);
}

int hid_set_nonblocking(hid_device *, int)
{
    return 0;
}

int hid_get_serial_number_string(hid_device *, wchar_t *string, size_t maxlen)
{
    if (maxlen == 0)
        return -1;
    const size_t count = std::min(std::wcslen(kSerialNumber), maxlen - 1);
    std::wmemcpy(string, kSerialNumber, count);
    string[count] = L'\0';
    return 0;
}

const wchar_t *hid_error(hid_device *)
{
    return L"fuzz";
}

void hid_close(hid_device *) {}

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
    g_machine = {data, size, 0};
    TavroConnection connection(&g_machine);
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
