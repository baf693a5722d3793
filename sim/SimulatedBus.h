// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "device/HidTransport.h"
#include "sim/SimulatedMachine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <vector>

// A USB bus of simulated machines, offered to the program's device code as its
// HidTransport: hand the bus to TavroConnectionModel (or to the main window)
// and the unmodified connection code finds, opens, reads and writes the
// machines registered here. Nothing runs by itself: the test moves machine time
// on with advance().
//
//     SimulatedBus bus;
//     SimulatedMachine *machine = bus.addMachine("SIM-0001", "Bench A");
//     TavroConnectionModel model(bus); // model.update() now finds it
//     bus.advance(1000);      // one second of machine time: one state report queued
//     bus.unplug("SIM-0001"); // the next read on its open devices returns -1
//     bus.plug("SIM-0001");   // listed again, same serial; open it anew
//
// What the bus serves:
// - enumerate() lists every plugged machine (vendor 0x16C0, product 0x0487)
//   with its path devicePath() and serial number, in the order the machines
//   were added.
// - Every open device has its own queue of input reports: a report a machine
//   sends reaches each device open on it at that time; with none open it is
//   lost, as on a real bus.
// - read() returns one 64-byte report, or 0 when none is queued. Machine time
//   moves only in advance(), so a read never waits: it returns 0 at once when
//   nothing is queued.
// - write() hands the output report to the machine at once; a complete
//   request is answered at once (the answer is queued on every open device).
// - After unplug(), the machine's open devices are dead for good: reads and
//   writes return −1. The machine keeps running while unplugged; what it
//   reports then is lost. After plug() it is listed again and can be opened
//   anew.
//
// Machines are owned by the bus; a pointer stays valid until removeMachine()
// or the bus's end. Open devices belong to whoever opened them; one that
// outlives the bus fails like an unplugged one.
class SimulatedBus : public HidTransport
{
public:
    static constexpr char kPathPrefix[] = "simulated:";
    // Reports kept per open device for a reader that falls behind.
    static constexpr size_t kMaxQueuedReports = 4096;

    SimulatedBus();
    ~SimulatedBus() override;

    SimulatedBus(const SimulatedBus &) = delete;
    SimulatedBus &operator=(const SimulatedBus &) = delete;

    // Cheap machines on the shared USB id often carry one serial number, or
    // none: with this allowed, machines may share a serial number (or have an
    // empty one) and are told apart by their paths. Off at first.
    void allowSharedSerialNumbers(bool allowed) { m_sharedSerialNumbers = allowed; }

    // A new machine, plugged in. Null when the serial number is already on the
    // bus and shared serial numbers are not allowed.
    SimulatedMachine *addMachine(const QString &serialNumber, const QString &name = QString(),
                                 quint32 firmwareMajor = SimulatedMachine::kDefaultFirmwareMajor,
                                 quint32 firmwareMinor = SimulatedMachine::kDefaultFirmwareMinor);
    // The first machine with the serial number, or null.
    SimulatedMachine *machine(const QString &serialNumber) const;
    QStringList serialNumbers() const;
    void removeMachine(const QString &serialNumber);
    // Removes every machine; devices still open fail from then on.
    void clear();

    // By serial number, the first machine that has it; false when none has.
    bool plug(const QString &serialNumber);
    bool unplug(const QString &serialNumber);
    bool isPlugged(const QString &serialNumber) const;
    QString devicePath(const QString &serialNumber) const;
    int openHandleCount(const QString &serialNumber) const;
    // The same for one machine, whatever its serial number.
    bool plug(const SimulatedMachine *machine);
    bool unplug(const SimulatedMachine *machine);
    bool isPlugged(const SimulatedMachine *machine) const;
    QString devicePath(const SimulatedMachine *machine) const;
    int openHandleCount(const SimulatedMachine *machine) const;

    // Moves every machine's clock on (plugged or not) and delivers what they
    // sent to their open devices.
    void advance(qint64 milliseconds);

    // HidTransport
    QVector<DeviceInfo> enumerate(quint16 vendorId, quint16 productId) override;
    std::unique_ptr<Device> open(const QByteArray &path) override;

private:
    class OpenDevice;

    struct Slot
    {
        QString serialNumber;
        QByteArray path;
        std::unique_ptr<SimulatedMachine> machine;
        bool plugged = true;
    };
    struct Handle
    {
        Slot *slot = nullptr; // null once the machine is unplugged or removed
        std::deque<QByteArray> reports;
    };

    Slot *slotFor(const QString &serialNumber) const;
    Slot *slotFor(const SimulatedMachine *machine) const;
    void deliver(Slot &slot);
    void killHandles(const Slot *slot);
    // The machine an open device reaches, or null when it is gone.
    Slot *liveSlot(int handle);
    int writeReport(int handle, const unsigned char *data, int length);
    int readReport(int handle, unsigned char *data, int length);
    void closeHandle(int handle);

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::map<int, Handle> m_handles;
    int m_nextHandle = 1;
    bool m_sharedSerialNumbers = false;
    // Open devices reach the bus through this while it exists.
    std::shared_ptr<SimulatedBus *> m_anchor;
};
