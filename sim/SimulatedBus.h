#pragma once

#include "sim/HidBackend.h"
#include "sim/SimulatedMachine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The USB bus of the in-process hidapi stand-in (the static library
// cyclora_hidsim). A test executable that links cyclora_hidsim gets hidapi's
// functions from it instead of from libhidapi (the executable's own
// definitions win), so the program's unmodified device code finds, opens,
// reads and writes the simulated machines registered here. Nothing runs by
// itself: the test moves machine time on with advance().
//
//     SimulatedBus &bus = SimulatedBus::instance();
//     SimulatedMachine *machine = bus.addMachine("SIM-0001", "Bench A");
//     // hid_enumerate(0x16C0, 0x0487) now lists it, with path devicePath("SIM-0001")
//     bus.advance(1000);     // one second of machine time: one state report queued
//     bus.unplug("SIM-0001"); // next hid_read on its handles returns -1
//     bus.plug("SIM-0001");   // listed again, same serial; open it anew
//     bus.clear();            // in cleanup(): no machines left for the next test
//
// hidapi behaviour served:
// - hid_enumerate lists every plugged machine (vendor 0x16C0, product 0x0487,
//   its serial number, manufacturer "Cyclora", product "Simulated thermal
//   cycler") in the order the machines were added.
// - Every open handle has its own queue of input reports: a report a machine
//   sends reaches each handle open on it at that time; with no handle open it
//   is lost, as on a real bus.
// - hid_read returns one 64-byte report, or 0 when none is queued. Machine
//   time moves only in advance(), so a blocking or timed read never waits: it
//   returns 0 at once when nothing is queued.
// - hid_write hands the output report to the machine at once; a complete
//   request is answered at once (the answer is queued on every open handle).
// - After unplug(), the machine's handles are dead for good: reads and writes
//   return −1. The machine keeps running while unplugged; what it reports then
//   is lost. After plug() it is listed again and can be opened anew.
//
// Machines are owned by the bus; a pointer stays valid until removeMachine()
// or clear(). Handles are owned by whoever opened them (hid_close).
class SimulatedBus : public HidBackend
{
public:
    static constexpr char kPathPrefix[] = "simulated:";
    // Reports kept per handle for a reader that falls behind.
    static constexpr size_t kMaxQueuedReports = 4096;

    static SimulatedBus &instance();

    // A new machine, plugged in. Null when the serial number is already on the bus.
    SimulatedMachine *addMachine(const QString &serialNumber, const QString &name = QString(),
                                 quint32 firmwareMajor = SimulatedMachine::kDefaultFirmwareMajor,
                                 quint32 firmwareMinor = SimulatedMachine::kDefaultFirmwareMinor);
    SimulatedMachine *machine(const QString &serialNumber) const;
    QStringList serialNumbers() const;
    void removeMachine(const QString &serialNumber);
    // Removes every machine; handles still open fail from then on.
    void clear();

    // False when no machine has that serial number.
    bool plug(const QString &serialNumber);
    bool unplug(const QString &serialNumber);
    bool isPlugged(const QString &serialNumber) const;
    QString devicePath(const QString &serialNumber) const;
    int openHandleCount(const QString &serialNumber) const;

    // Moves every machine's clock on (plugged or not) and delivers what they
    // sent to their open handles.
    void advance(qint64 milliseconds);

    // HidBackend
    std::vector<SimHid::Device> devices() override;
    int open(const std::string &path, SimHid::Device &device, std::wstring &error) override;
    int write(int handle, const unsigned char *data, size_t length, std::wstring &error) override;
    int read(int handle, unsigned char *data, size_t length, int timeoutMs, std::wstring &error) override;
    void close(int handle) override;

private:
    SimulatedBus() = default;

    struct Slot
    {
        QString serialNumber;
        std::unique_ptr<SimulatedMachine> machine;
        bool plugged = true;
    };
    struct Handle
    {
        QString serialNumber;
        bool alive = true;
        std::deque<QByteArray> reports;
    };

    Slot *slotFor(const QString &serialNumber) const;
    void deliver(Slot &slot);
    void killHandles(const QString &serialNumber);

    mutable std::recursive_mutex m_mutex;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::map<int, Handle> m_handles;
    int m_nextHandle = 1;
};
