#include "sim/SimulatedBus.h"

#include "device/TavroConnectionFactory.h"

#include <cstring>

// The stand-ins keep their own copy of the machine's USB identity (the
// preloaded one cannot include the program's headers); it must be the one the
// program looks for.
static_assert(SimHid::kVendorId == TavroConnectionFactory::kVendorId);
static_assert(SimHid::kProductId == TavroConnectionFactory::kProductId);

namespace {

constexpr wchar_t kGone[] = L"The simulated machine was unplugged";

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

} // namespace

HidBackend &HidBackend::instance()
{
    return SimulatedBus::instance();
}

SimulatedBus &SimulatedBus::instance()
{
    static SimulatedBus bus;
    return bus;
}

SimulatedBus::Slot *SimulatedBus::slotFor(const QString &serialNumber) const
{
    for (const auto &slot : m_slots) {
        if (slot->serialNumber == serialNumber)
            return slot.get();
    }
    return nullptr;
}

SimulatedMachine *SimulatedBus::addMachine(const QString &serialNumber, const QString &name, quint32 firmwareMajor,
                                           quint32 firmwareMinor)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (slotFor(serialNumber) != nullptr)
        return nullptr;
    auto slot = std::make_unique<Slot>();
    slot->serialNumber = serialNumber;
    slot->machine = std::make_unique<SimulatedMachine>(serialNumber, name, firmwareMajor, firmwareMinor);
    SimulatedMachine *machine = slot->machine.get();
    m_slots.push_back(std::move(slot));
    return machine;
}

SimulatedMachine *SimulatedBus::machine(const QString &serialNumber) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot *slot = slotFor(serialNumber);
    return slot != nullptr ? slot->machine.get() : nullptr;
}

QStringList SimulatedBus::serialNumbers() const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    QStringList serials;
    for (const auto &slot : m_slots)
        serials.append(slot->serialNumber);
    return serials;
}

void SimulatedBus::killHandles(const QString &serialNumber)
{
    for (auto &entry : m_handles) {
        if (entry.second.serialNumber == serialNumber) {
            entry.second.alive = false;
            entry.second.reports.clear();
        }
    }
}

void SimulatedBus::removeMachine(const QString &serialNumber)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    killHandles(serialNumber);
    for (auto it = m_slots.begin(); it != m_slots.end(); ++it) {
        if ((*it)->serialNumber == serialNumber) {
            m_slots.erase(it);
            return;
        }
    }
}

void SimulatedBus::clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &slot : m_slots)
        killHandles(slot->serialNumber);
    m_slots.clear();
}

bool SimulatedBus::plug(const QString &serialNumber)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot *slot = slotFor(serialNumber);
    if (slot == nullptr)
        return false;
    slot->plugged = true;
    return true;
}

bool SimulatedBus::unplug(const QString &serialNumber)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot *slot = slotFor(serialNumber);
    if (slot == nullptr)
        return false;
    slot->plugged = false;
    killHandles(serialNumber);
    return true;
}

bool SimulatedBus::isPlugged(const QString &serialNumber) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Slot *slot = slotFor(serialNumber);
    return slot != nullptr && slot->plugged;
}

QString SimulatedBus::devicePath(const QString &serialNumber) const
{
    return QString::fromLatin1(kPathPrefix) + serialNumber;
}

int SimulatedBus::openHandleCount(const QString &serialNumber) const
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int count = 0;
    for (const auto &entry : m_handles) {
        if (entry.second.alive && entry.second.serialNumber == serialNumber)
            ++count;
    }
    return count;
}

void SimulatedBus::deliver(Slot &slot)
{
    const QVector<QByteArray> reports = slot.machine->takeInputReports();
    if (reports.isEmpty() || !slot.plugged)
        return;
    for (auto &entry : m_handles) {
        Handle &handle = entry.second;
        if (!handle.alive || handle.serialNumber != slot.serialNumber)
            continue;
        for (const QByteArray &report : reports)
            handle.reports.push_back(report);
        while (handle.reports.size() > kMaxQueuedReports)
            handle.reports.pop_front();
    }
}

void SimulatedBus::advance(qint64 milliseconds)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &slot : m_slots) {
        slot->machine->advance(milliseconds);
        deliver(*slot);
    }
}

std::vector<SimHid::Device> SimulatedBus::devices()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::vector<SimHid::Device> list;
    for (const auto &slot : m_slots) {
        if (slot->plugged)
            list.push_back({devicePath(slot->serialNumber).toStdString(), wide(slot->serialNumber)});
    }
    return list;
}

int SimulatedBus::open(const std::string &path, SimHid::Device &device, std::wstring &error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (const auto &slot : m_slots) {
        if (slot->plugged && devicePath(slot->serialNumber).toStdString() == path) {
            const int number = m_nextHandle++;
            m_handles[number].serialNumber = slot->serialNumber;
            device = {path, wide(slot->serialNumber)};
            return number;
        }
    }
    error = L"No simulated machine at " + std::wstring(path.begin(), path.end());
    return -1;
}

int SimulatedBus::write(int handle, const unsigned char *data, size_t length, std::wstring &error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_handles.find(handle);
    Slot *slot = it != m_handles.end() && it->second.alive ? slotFor(it->second.serialNumber) : nullptr;
    if (slot == nullptr) {
        error = kGone;
        return -1;
    }
    slot->machine->receiveOutputReport(data, length);
    deliver(*slot);
    return static_cast<int>(length);
}

int SimulatedBus::read(int handle, unsigned char *data, size_t length, int, std::wstring &error)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_handles.find(handle);
    Slot *slot = it != m_handles.end() && it->second.alive ? slotFor(it->second.serialNumber) : nullptr;
    if (slot == nullptr) {
        error = kGone;
        return -1;
    }
    // The program has finished writing by the time it reads: whatever it sent
    // is acted on now.
    slot->machine->flushInput();
    deliver(*slot);
    std::deque<QByteArray> &queue = it->second.reports;
    if (queue.empty())
        return 0;
    const QByteArray report = queue.front();
    queue.pop_front();
    const size_t copied = qMin<size_t>(length, size_t(report.size()));
    std::memcpy(data, report.constData(), copied);
    return static_cast<int>(copied);
}

void SimulatedBus::close(int handle)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_handles.erase(handle);
}
