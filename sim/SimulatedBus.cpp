// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimulatedBus.h"

#include "device/TavroConnectionFactory.h"
#include "sim/SimUsbIdentity.h"

#include <algorithm>
#include <cstring>

// The simulated machines present their own USB identity; it must be the one
// the program looks for.
static_assert(SimUsbIdentity::kVendorId == TavroConnectionFactory::kVendorId);
// Enumerate filters on these ids, so a mismatch would leave the program finding no simulated
// machines.
static_assert(SimUsbIdentity::kProductId == TavroConnectionFactory::kProductId);

namespace {

// The text errorText gives after any read or write that failed.
const QString kGone = QStringLiteral("The simulated machine was unplugged");

} // namespace

// The device handed to the program. It holds only a handle number and a weak pointer to the bus
// anchor. Once the bus is destroyed, lock fails, so reads and writes return -1 with kGone instead
// of reaching freed memory.
class SimulatedBus::OpenDevice : public HidTransport::Device
{
public:
    OpenDevice(const std::shared_ptr<SimulatedBus *> &bus, int handle, const QString &serialNumber)
        : m_bus(bus), m_handle(handle), m_serialNumber(serialNumber)
    {
    }

    ~OpenDevice() override
    {
        // Closing removes the handle from the bus, so a closed device stops collecting reports.
        // After the bus is gone there is nothing to remove.
        if (const auto bus = m_bus.lock())
            (*bus)->closeHandle(m_handle);
    }

    int write(const unsigned char *data, int length) override
    {
        const auto bus = m_bus.lock();
        return remember(bus ? (*bus)->writeReport(m_handle, data, length) : -1);
    }

    // The timeout is ignored: machine time moves only in advance, so waiting could bring nothing
    // new.
    int read(unsigned char *data, int length, int) override
    {
        const auto bus = m_bus.lock();
        return remember(bus ? (*bus)->readReport(m_handle, data, length) : -1);
    }

    bool serialNumber(QString &serialNumber) override
    {
        serialNumber = m_serialNumber;
        return true;
    }

    QString errorText() override { return m_error; }

private:
    // The error text reflects only the last call: any negative result sets kGone, and anything
    // else clears it.
    int remember(int result)
    {
        m_error = result < 0 ? kGone : QString();
        return result;
    }

    std::weak_ptr<SimulatedBus *> m_bus;
    int m_handle;
    QString m_serialNumber;
    QString m_error;
};

// OpenDevice objects keep weak copies of this anchor. When the bus is destroyed, the anchor is
// released and those copies expire.
SimulatedBus::SimulatedBus() : m_anchor(std::make_shared<SimulatedBus *>(this)) {}

SimulatedBus::~SimulatedBus() = default;

SimulatedBus::Slot *SimulatedBus::slotFor(const QString &serialNumber) const
{
    for (const auto &slot : m_slots) {
        if (slot->serialNumber == serialNumber)
            return slot.get();
    }
    return nullptr;
}

SimulatedBus::Slot *SimulatedBus::slotFor(const SimulatedMachine *machine) const
{
    for (const auto &slot : m_slots) {
        if (slot->machine.get() == machine)
            return slot.get();
    }
    return nullptr;
}

SimulatedMachine *SimulatedBus::addMachine(const QString &serialNumber, const QString &name, quint32 firmwareMajor,
                                           quint32 firmwareMinor)
{
    // A second machine with a serial number already on the bus is refused unless shared serial
    // numbers are allowed.
    if (slotFor(serialNumber) != nullptr && !m_sharedSerialNumbers)
        return nullptr;
    auto slot = std::make_unique<Slot>();
    slot->serialNumber = serialNumber;
    // Each machine is attached at a path of its own, serial number shared or not.
    const QString path = QString::fromLatin1(kPathPrefix) + serialNumber;
    slot->path = path.toUtf8();
    // The new slot is not in m_slots yet, so only existing paths are compared. A second "SIM-1"
    // gets "simulated:SIM-1#2" and a third gets "#3".
    for (int number = 2;
         std::any_of(m_slots.begin(), m_slots.end(), [&](const auto &other) { return other->path == slot->path; });
         ++number)
        slot->path = (path + QLatin1Char('#') + QString::number(number)).toUtf8();
    slot->machine = std::make_unique<SimulatedMachine>(serialNumber, name, firmwareMajor, firmwareMinor);
    SimulatedMachine *machine = slot->machine.get();
    m_slots.push_back(std::move(slot));
    return machine;
}

SimulatedMachine *SimulatedBus::machine(const QString &serialNumber) const
{
    Slot *slot = slotFor(serialNumber);
    return slot != nullptr ? slot->machine.get() : nullptr;
}

QStringList SimulatedBus::serialNumbers() const
{
    QStringList serials;
    for (const auto &slot : m_slots)
        serials.append(slot->serialNumber);
    return serials;
}

// Handle entries stay in the map so that closeHandle still finds them. With their slot nulled,
// liveSlot fails for them for good, even after the machine is plugged in again, and their queued
// reports are dropped.
void SimulatedBus::killHandles(const Slot *slot)
{
    for (auto &entry : m_handles) {
        if (entry.second.slot == slot) {
            entry.second.slot = nullptr;
            entry.second.reports.clear();
        }
    }
}

void SimulatedBus::removeMachine(const QString &serialNumber)
{
    Slot *slot = slotFor(serialNumber);
    if (slot == nullptr)
        return;
    killHandles(slot);
    // killHandles runs first, so no handle is left pointing at the slot freed here.
    m_slots.erase(
        std::find_if(m_slots.begin(), m_slots.end(), [slot](const auto &held) { return held.get() == slot; }));
}

void SimulatedBus::clear()
{
    for (const auto &slot : m_slots)
        killHandles(slot.get());
    m_slots.clear();
}

bool SimulatedBus::plug(const QString &serialNumber)
{
    return plug(machine(serialNumber));
}

bool SimulatedBus::unplug(const QString &serialNumber)
{
    return unplug(machine(serialNumber));
}

bool SimulatedBus::isPlugged(const QString &serialNumber) const
{
    return isPlugged(machine(serialNumber));
}

QString SimulatedBus::devicePath(const QString &serialNumber) const
{
    const Slot *slot = slotFor(serialNumber);
    // For an unknown serial number, the path returned is the one a first machine with that serial
    // would get.
    return slot != nullptr ? QString::fromUtf8(slot->path) : QString::fromLatin1(kPathPrefix) + serialNumber;
}

int SimulatedBus::openHandleCount(const QString &serialNumber) const
{
    return openHandleCount(machine(serialNumber));
}

bool SimulatedBus::plug(const SimulatedMachine *machine)
{
    Slot *slot = slotFor(machine);
    if (slot == nullptr)
        return false;
    slot->plugged = true;
    return true;
}

bool SimulatedBus::unplug(const SimulatedMachine *machine)
{
    Slot *slot = slotFor(machine);
    if (slot == nullptr)
        return false;
    slot->plugged = false;
    killHandles(slot);
    return true;
}

bool SimulatedBus::isPlugged(const SimulatedMachine *machine) const
{
    const Slot *slot = slotFor(machine);
    return slot != nullptr && slot->plugged;
}

QString SimulatedBus::devicePath(const SimulatedMachine *machine) const
{
    const Slot *slot = slotFor(machine);
    return slot != nullptr ? QString::fromUtf8(slot->path) : QString();
}

int SimulatedBus::openHandleCount(const SimulatedMachine *machine) const
{
    const Slot *slot = slotFor(machine);
    int count = 0;
    // With no matching slot, nothing is counted, because a handle whose slot is null never
    // matches.
    for (const auto &entry : m_handles) {
        if (slot != nullptr && entry.second.slot == slot)
            ++count;
    }
    return count;
}

void SimulatedBus::deliver(Slot &slot)
{
    // Reports are taken even while the machine is unplugged, so what it sends then is lost rather
    // than delivered after plugging in. Only handles open at this moment receive them.
    const QVector<QByteArray> reports = slot.machine->takeInputReports();
    if (reports.isEmpty() || !slot.plugged)
        return;
    for (auto &entry : m_handles) {
        Handle &handle = entry.second;
        if (handle.slot != &slot)
            continue;
        for (const QByteArray &report : reports)
            handle.reports.push_back(report);
        // Beyond kMaxQueuedReports the oldest reports are dropped, keeping the newest for a reader
        // that falls behind.
        while (handle.reports.size() > kMaxQueuedReports)
            handle.reports.pop_front();
    }
}

void SimulatedBus::advance(qint64 milliseconds)
{
    // Every machine's clock moves, plugged in or not.
    for (const auto &slot : m_slots) {
        slot->machine->advance(milliseconds);
        deliver(*slot);
    }
}

QVector<HidTransport::DeviceInfo> SimulatedBus::enumerate(quint16 vendorId, quint16 productId)
{
    QVector<DeviceInfo> list;
    // Zero asks for any vendor or product, as hidapi takes it.
    if ((vendorId != 0 && vendorId != SimUsbIdentity::kVendorId) ||
        (productId != 0 && productId != SimUsbIdentity::kProductId))
        return list;
    for (const auto &slot : m_slots) {
        if (slot->plugged)
            list.append({slot->path, slot->serialNumber});
    }
    return list;
}

std::unique_ptr<HidTransport::Device> SimulatedBus::open(const QByteArray &path)
{
    for (const auto &slot : m_slots) {
        if (slot->plugged && slot->path == path) {
            // Handle numbers only increase and are never reused, so a stale number can never reach
            // a device opened later.
            const int number = m_nextHandle++;
            m_handles[number].slot = slot.get();
            return std::make_unique<OpenDevice>(m_anchor, number, slot->serialNumber);
        }
    }
    return nullptr;
}

SimulatedBus::Slot *SimulatedBus::liveSlot(int handle)
{
    auto it = m_handles.find(handle);
    return it != m_handles.end() ? it->second.slot : nullptr;
}

int SimulatedBus::writeReport(int handle, const unsigned char *data, int length)
{
    Slot *slot = liveSlot(handle);
    if (slot == nullptr)
        return -1;
    // The machine's answer to a complete request is queued straight away, so a read right after
    // the write finds it.
    slot->machine->receiveOutputReport(data, size_t(length));
    deliver(*slot);
    return length;
}

int SimulatedBus::readReport(int handle, unsigned char *data, int length)
{
    Slot *slot = liveSlot(handle);
    if (slot == nullptr)
        return -1;
    // The program has finished writing by the time it reads: whatever it sent
    // is acted on now.
    slot->machine->flushInput();
    deliver(*slot);
    // The entry exists, because liveSlot has just found it.
    std::deque<QByteArray> &queue = m_handles[handle].reports;
    if (queue.empty())
        return 0;
    const QByteArray report = queue.front();
    queue.pop_front();
    // A caller buffer shorter than the report gets only its first bytes; the rest of that report
    // is lost.
    const int copied = qMin(length, report.size());
    std::memcpy(data, report.constData(), size_t(copied));
    return copied;
}

void SimulatedBus::closeHandle(int handle)
{
    // Erasing a handle number that is not in the map does nothing.
    m_handles.erase(handle);
}
