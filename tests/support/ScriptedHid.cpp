#include "support/ScriptedHid.h"

#include <cstring>
#include <cwchar>
#include <list>

struct hid_device_
{
    ScriptedHid::Machine *machine;
};

namespace ScriptedHid {

namespace {

constexpr int kInputReportSize = 64;
const wchar_t kWriteError[] = L"scripted write failure";

// std::list keeps each machine at a fixed address while others are added.
std::list<Machine> &machines()
{
    static std::list<Machine> list;
    return list;
}

int g_enumerations = 0;
int g_exitCalls = 0;

wchar_t *copyWide(const QString &text)
{
    const std::wstring wide = text.toStdWString();
    auto *copy = new wchar_t[wide.size() + 1];
    std::wmemcpy(copy, wide.c_str(), wide.size() + 1);
    return copy;
}

} // namespace

void Machine::queueStream(const QByteArray &stream)
{
    for (int offset = 0; offset < stream.size(); offset += kInputReportSize) {
        QByteArray report = stream.mid(offset, kInputReportSize);
        report.append(QByteArray(kInputReportSize - report.size(), '\0'));
        reads.append({report, kInputReportSize});
    }
}

void Machine::queueRead(const QByteArray &bytes)
{
    reads.append({bytes, bytes.size()});
}

void Machine::queueFailedRead()
{
    reads.append({QByteArray(), -1});
}

void reset()
{
    machines().clear();
    g_enumerations = 0;
    g_exitCalls = 0;
}

Machine &addMachine(const QByteArray &path, const QString &serialNumber)
{
    machines().emplace_back();
    Machine &machine = machines().back();
    machine.path = path;
    machine.serialNumber = serialNumber;
    machine.handleSerial = serialNumber;
    return machine;
}

hid_device *open(Machine &machine)
{
    ++machine.openHandles;
    return new hid_device_{&machine};
}

int enumerations()
{
    return g_enumerations;
}

int exitCalls()
{
    return g_exitCalls;
}

} // namespace ScriptedHid

using ScriptedHid::Machine;

extern "C" {

int hid_init(void)
{
    return 0;
}

int hid_exit(void)
{
    ++ScriptedHid::g_exitCalls;
    return 0;
}

struct hid_device_info *hid_enumerate(unsigned short vendor_id, unsigned short product_id)
{
    hid_device_info *head = nullptr;
    hid_device_info **tail = &head;
    for (Machine &machine : ScriptedHid::machines()) {
        if (!machine.plugged)
            continue;
        auto *info = new hid_device_info{};
        info->path = new char[machine.path.size() + 1];
        std::memcpy(info->path, machine.path.constData(), static_cast<size_t>(machine.path.size()) + 1);
        info->vendor_id = vendor_id;
        info->product_id = product_id;
        info->serial_number = machine.serialNumber.isNull() ? nullptr : ScriptedHid::copyWide(machine.serialNumber);
        *tail = info;
        tail = &info->next;
    }
    if (head)
        ++ScriptedHid::g_enumerations;
    return head;
}

void hid_free_enumeration(struct hid_device_info *devs)
{
    if (devs)
        --ScriptedHid::g_enumerations;
    while (devs) {
        hid_device_info *next = devs->next;
        delete[] devs->path;
        delete[] devs->serial_number;
        delete devs;
        devs = next;
    }
}

hid_device *hid_open_path(const char *path)
{
    for (Machine &machine : ScriptedHid::machines()) {
        if (machine.path == path)
            return machine.plugged && !machine.openFails ? ScriptedHid::open(machine) : nullptr;
    }
    return nullptr;
}

void hid_close(hid_device *dev)
{
    if (!dev)
        return;
    --dev->machine->openHandles;
    delete dev;
}

int hid_write(hid_device *dev, const unsigned char *data, size_t length)
{
    Machine &machine = *dev->machine;
    const int attempt = machine.writeAttempts++;
    if (!machine.plugged || attempt == machine.failWriteAt)
        return -1;
    machine.written.append(QByteArray(reinterpret_cast<const char *>(data), static_cast<int>(length)));
    return static_cast<int>(length);
}

int hid_read(hid_device *dev, unsigned char *data, size_t length)
{
    Machine &machine = *dev->machine;
    if (!machine.plugged)
        return -1;
    if (machine.reads.isEmpty())
        return 0;
    const ScriptedHid::Read read = machine.reads.takeFirst();
    if (read.result < 0)
        return read.result;
    const size_t count = std::min(length, static_cast<size_t>(read.bytes.size()));
    std::memcpy(data, read.bytes.constData(), count);
    return static_cast<int>(count);
}

int hid_set_nonblocking(hid_device *dev, int nonblock)
{
    dev->machine->nonblocking = nonblock;
    return 0;
}

int hid_get_serial_number_string(hid_device *dev, wchar_t *string, size_t maxlen)
{
    Machine &machine = *dev->machine;
    ++machine.serialRequests;
    if (!machine.serialReadable || maxlen == 0)
        return -1;
    const std::wstring wide = machine.handleSerial.toStdWString();
    const size_t count = std::min(wide.size(), maxlen - 1);
    std::wmemcpy(string, wide.c_str(), count);
    string[count] = L'\0';
    return 0;
}

const wchar_t *hid_error(hid_device *)
{
    return ScriptedHid::kWriteError;
}

} // extern "C"
