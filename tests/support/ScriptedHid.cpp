// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "support/ScriptedHid.h"

#include <algorithm>
#include <cstring>

namespace {

// Each report that queueStream queues is this long, and so is each read it answers.
constexpr int kInputReportSize = 64;

// A handle on one Machine that counts and records every call on that machine, so a test reads the
// effects from the Machine, not the handle. openHandles goes up when a handle is made and down
// when it is destroyed, which lets a test check that each opened device was released.
class ScriptedDevice : public HidTransport::Device
{
public:
    explicit ScriptedDevice(ScriptedHid::Machine &machine) : m_machine(machine) { ++m_machine.openHandles; }
    ~ScriptedDevice() override { --m_machine.openHandles; }

    int write(const unsigned char *data, int length) override
    {
        // The attempt is counted before the plugged check, so writes to an unplugged machine still
        // move towards failWriteAt: with failWriteAt 2, the third write fails whatever became of
        // the first two. A failed write is not added to written.
        const int attempt = m_machine.writeAttempts++;
        if (!m_machine.plugged || attempt == m_machine.failWriteAt)
            return -1;
        m_machine.written.append(QByteArray(reinterpret_cast<const char *>(data), length));
        return length;
    }

    int read(unsigned char *data, int length, int timeoutMs) override
    {
        ++m_machine.readCalls;
        // A single read with a negative timeout sets longestReadWaitMs to -1 for good. Otherwise
        // it keeps the maximum, so reads of 100 and 250 ms leave 250.
        if (timeoutMs < 0 || m_machine.longestReadWaitMs < 0)
            m_machine.longestReadWaitMs = -1;
        else
            m_machine.longestReadWaitMs = std::max(m_machine.longestReadWaitMs, timeoutMs);
        if (!m_machine.plugged)
            return -1;
        // An empty queue reads as a timeout with no data, not as a failure.
        if (m_machine.reads.isEmpty())
            return 0;
        const ScriptedHid::Read read = m_machine.reads.takeFirst();
        // A failed entry is taken off the queue like any other, so the next read answers from the
        // entry after it.
        if (read.result < 0)
            return read.result;
        // Bytes beyond the caller's buffer are dropped, not kept for the next read: 70 queued
        // bytes read into a 64-byte buffer give 64.
        const int count = std::min(length, read.bytes.size());
        std::memcpy(data, read.bytes.constData(), size_t(count));
        return count;
    }

    bool serialNumber(QString &serialNumber) override
    {
        ++m_machine.serialRequests;
        if (!m_machine.serialReadable)
            return false;
        serialNumber = m_machine.handleSerial;
        return true;
    }

    QString errorText() override { return QStringLiteral("scripted write failure"); }

private:
    ScriptedHid::Machine &m_machine;
};

} // namespace

// 100 bytes give a full 64-byte report and one of 36 bytes plus 28 zeros, and each of these reads
// as 64. An empty stream queues nothing.
void ScriptedHid::Machine::queueStream(const QByteArray &stream)
{
    for (int offset = 0; offset < stream.size(); offset += kInputReportSize) {
        QByteArray report = stream.mid(offset, kInputReportSize);
        report.append(QByteArray(kInputReportSize - report.size(), '\0'));
        reads.append({report, kInputReportSize});
    }
}

void ScriptedHid::Machine::queueRead(const QByteArray &bytes)
{
    reads.append({bytes, bytes.size()});
}

void ScriptedHid::Machine::queueFailedRead()
{
    reads.append({QByteArray(), -1});
}

// std::list keeps the returned reference valid while more machines are added. Both serials start
// out the same, and a test may change handleSerial on its own.
ScriptedHid::Machine &ScriptedHid::addMachine(const QByteArray &path, const QString &serialNumber)
{
    m_machines.emplace_back();
    Machine &machine = m_machines.back();
    machine.path = path;
    machine.serialNumber = serialNumber;
    machine.handleSerial = serialNumber;
    return machine;
}

std::unique_ptr<HidTransport::Device> ScriptedHid::open(Machine &machine)
{
    return std::make_unique<ScriptedDevice>(machine);
}

// The ids are only recorded, and every plugged machine is listed whatever was asked for.
QVector<HidTransport::DeviceInfo> ScriptedHid::enumerate(quint16 vendorId, quint16 productId)
{
    m_askedVendorId = vendorId;
    m_askedProductId = productId;
    QVector<DeviceInfo> devices;
    for (const Machine &machine : m_machines) {
        if (machine.plugged)
            devices.append({machine.path, machine.serialNumber});
    }
    return devices;
}

std::unique_ptr<HidTransport::Device> ScriptedHid::open(const QByteArray &path)
{
    // The first machine with the path decides. An unplugged one, or one set to fail its open,
    // gives null without any later machine of the same path being tried.
    for (Machine &machine : m_machines) {
        if (machine.path == path)
            return machine.plugged && !machine.openFails ? open(machine) : nullptr;
    }
    return nullptr;
}
