#include "ScriptedMachine.h"

#include <QString>

#include <cstring>
#include <deque>
#include <string>

struct hid_device_
{
    int id = 0;
};

namespace {

constexpr int kReportSize = 64;

hid_device_ g_device;
std::deque<QByteArray> g_inputReports;
QVector<QByteArray> g_written;

QByteArray varint(quint32 value)
{
    QByteArray bytes;
    do {
        char byte = char(value & 0x7F);
        value >>= 7;
        if (value)
            byte = char(byte | 0x80);
        bytes.append(byte);
    } while (value);
    return bytes;
}

// The whole frames the program wrote, each the type byte, the length byte and
// the payload.
QVector<QByteArray> writtenFrames()
{
    QVector<QByteArray> frames;
    int i = 0;
    while (i < g_written.size()) {
        const QByteArray first = g_written.at(i).mid(1);
        const int payloadSize = quint8(first.at(1));
        const int reports = (payloadSize + 2 + kReportSize - 1) / kReportSize;
        QByteArray frame;
        for (int r = 0; r < reports && i < g_written.size(); ++r, ++i)
            frame += g_written.at(i).mid(1);
        frames.append(frame.left(payloadSize + 2));
    }
    return frames;
}

} // namespace

namespace ScriptedMachine {

hid_device *open()
{
    g_inputReports.clear();
    g_written.clear();
    return &g_device;
}

void say(MessageType type, const google::protobuf::MessageLite &message)
{
    const std::string payload = message.SerializePartialAsString();
    // The program reads value − k + 1 payload bytes after a k-byte prefix.
    quint32 announced = quint32(payload.size());
    if (varint(announced).size() > 1)
        announced += quint32(varint(announced + 1).size() - 1);
    QByteArray stream;
    stream.append(char(type));
    stream.append(varint(announced));
    stream.append(payload.data(), int(payload.size()));
    while (stream.size() % kReportSize)
        stream.append('\0');
    for (int i = 0; i < stream.size(); i += kReportSize)
        g_inputReports.push_back(stream.mid(i, kReportSize));
}

QVector<QByteArray> writtenReports()
{
    return g_written;
}

QVector<Status> sentStates()
{
    QVector<Status> states;
    for (const QByteArray &frame : writtenFrames()) {
        Action action;
        if (frame.at(0) == ACTION && action.ParseFromArray(frame.constData() + 2, frame.size() - 2) &&
            action.type() == SET_STATE)
            states.append(action.status());
    }
    return states;
}

QVector<MachineSettings> sentSettings()
{
    QVector<MachineSettings> sent;
    for (const QByteArray &frame : writtenFrames()) {
        MachineSettings settings;
        if (frame.at(0) == MACHINE_SETTINGS && settings.ParsePartialFromArray(frame.constData() + 2, frame.size() - 2))
            sent.append(settings);
    }
    return sent;
}

void clearWritten()
{
    g_written.clear();
}

} // namespace ScriptedMachine

// hidapi, as far as the connection uses it.
extern "C" {

int hid_read(hid_device *, unsigned char *data, size_t length)
{
    if (g_inputReports.empty())
        return 0;
    const QByteArray report = g_inputReports.front();
    g_inputReports.pop_front();
    const size_t size = std::min(length, size_t(report.size()));
    std::memcpy(data, report.constData(), size);
    return int(size);
}

int hid_write(hid_device *, const unsigned char *data, size_t length)
{
    g_written.append(QByteArray(reinterpret_cast<const char *>(data), int(length)));
    return int(length);
}

int hid_set_nonblocking(hid_device *, int)
{
    return 0;
}

int hid_get_serial_number_string(hid_device *, wchar_t *string, size_t maxlen)
{
    const wchar_t serial[] = L"SCRIPTED-1";
    if (maxlen < sizeof(serial) / sizeof(wchar_t))
        return -1;
    std::wcscpy(string, serial);
    return 0;
}

const wchar_t *hid_error(hid_device *)
{
    return L"scripted machine";
}

void hid_close(hid_device *) {}

} // extern "C"
