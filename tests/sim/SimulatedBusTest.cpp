// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimulatedBus.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "device/TavroFraming.h"
#include "support/HidMessages.h"

#include <QSignalSpy>
#include <QtTest>

#include <array>
#include <memory>

// The simulated bus as the program's transport: what the device code asks of
// a transport reaches the machines on the bus.
class SimulatedBusTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void enumerationListsPluggedMachines();
    void sharedSerialNumbersOnRequest();
    void enumerationFiltersByIds_data();
    void enumerationFiltersByIds();
    void readsAreNonBlockingAndQueuedPerHandle();
    void writtenRequestIsAnswered();
    void unplugFailsTheHandleAndReplugKeepsTheSerial();
    void deviceOutlivingTheBusFails();
    void connectionTalksToTheMachine();
    void connectionDetachesOnUnplugAndReattaches();
    void discoveryKeepsOneRowPerMachineAcrossReplugs();

private:
    std::unique_ptr<HidTransport::Device> openMachine(const QString &serial);
    QStringList enumeratedSerials(quint16 vendor = 0x16C0, quint16 product = 0x0487);

    std::unique_ptr<SimulatedBus> m_bus;
};

namespace {

// Drains every queued report using a zero timeout. The loop ends on 0 (nothing queued) and also on
// -1 (a failed handle), so a failure simply ends the data. Each successful read appends the byte
// count it returned, so three queued reports come back as 192 bytes.
QByteArray readAll(HidTransport::Device &device)
{
    QByteArray received;
    std::array<unsigned char, 64> report{};
    int read = 0;
    while ((read = device.read(report.data(), report.size(), 0)) > 0)
        received.append(reinterpret_cast<const char *>(report.data()), read);
    return received;
}

} // namespace

// QtTest calls init() before every test slot, so each test starts with a new bus that has no
// machines and no open handles; deviceOutlivingTheBusFails relies on being able to destroy this
// bus partway through.
void SimulatedBusTest::init()
{
    m_bus = std::make_unique<SimulatedBus>();
}

std::unique_ptr<HidTransport::Device> SimulatedBusTest::openMachine(const QString &serial)
{
    // Opens by the bus's own path for the serial. In unplugFailsTheHandleAndReplugKeepsTheSerial
    // the result is null once the machine is unplugged.
    return m_bus->open(m_bus->devicePath(serial).toUtf8());
}

QStringList SimulatedBusTest::enumeratedSerials(quint16 vendor, quint16 product)
{
    QStringList serials;
    // Collects only the serials, in the order enumerate returns them. The default ids are the ones
    // the test machines are listed under, as enumerationFiltersByIds shows.
    for (const HidTransport::DeviceInfo &device : m_bus->enumerate(vendor, product))
        serials.append(device.serialNumber);
    return serials;
}

void SimulatedBusTest::enumerationListsPluggedMachines()
{
    SimulatedBus &bus = *m_bus;
    // addMachine returns the new machine, or null when the serial is already on the bus and shared
    // serials have not been allowed, as the third call shows.
    QVERIFY(bus.addMachine("SIM-A", "Bench A"));
    QVERIFY(bus.addMachine("SIM-B", "Bench B"));
    QVERIFY(!bus.addMachine("SIM-A"));

    const QVector<HidTransport::DeviceInfo> devices = bus.enumerate(0x16C0, 0x0487);
    // Machines are listed in the order they were added, each with a distinct path equal to
    // devicePath for its serial.
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices.at(0).serialNumber, QStringLiteral("SIM-A"));
    QCOMPARE(QString::fromUtf8(devices.at(0).path), bus.devicePath("SIM-A"));
    QCOMPARE(devices.at(1).serialNumber, QStringLiteral("SIM-B"));
    QVERIFY(devices.at(0).path != devices.at(1).path);
}

void SimulatedBusTest::sharedSerialNumbersOnRequest()
{
    SimulatedBus &bus = *m_bus;
    // With shared serials allowed, duplicates and an empty serial are all accepted. The serial
    // then no longer identifies a machine, so the devicePath overload that takes the machine
    // pointer is used to tell the twins apart.
    bus.allowSharedSerialNumbers(true);
    SimulatedMachine *first = bus.addMachine("SAME", "Bench A");
    SimulatedMachine *second = bus.addMachine("SAME", "Bench B");
    SimulatedMachine *unnamed = bus.addMachine("", "Bench C");
    QVERIFY(first && second && unnamed);

    const QVector<HidTransport::DeviceInfo> devices = bus.enumerate(0x16C0, 0x0487);
    QCOMPARE(devices.size(), 3);
    QCOMPARE(enumeratedSerials(), (QStringList{"SAME", "SAME", ""}));
    QCOMPARE(devices.at(1).path, bus.devicePath(second).toUtf8());
    QVERIFY(devices.at(0).path != devices.at(1).path);

    // Each path reaches its own machine.
    std::unique_ptr<HidTransport::Device> device = bus.open(devices.at(1).path);
    QVERIFY(device);
    // The ACTION request is counted by the machine behind that exact path and by no other, so
    // handles are bound to machines, not serials.
    writeMessage(*device, ACTION, programAction(GET_MACHINE_SETTINGS));
    QCOMPARE(second->actionCount(GET_MACHINE_SETTINGS), 1);
    QCOMPARE(first->actionCount(GET_MACHINE_SETTINGS), 0);

    // Unplugging by pointer removes only that twin; the first twin and the unnamed machine stay
    // listed. The still-live handle no longer counts as open.
    QVERIFY(bus.unplug(second));
    QCOMPARE(enumeratedSerials(), (QStringList{"SAME", ""}));
    QVERIFY(bus.isPlugged(first));
    QCOMPARE(bus.openHandleCount(second), 0);
}

void SimulatedBusTest::enumerationFiltersByIds_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("listed");
    QTest::addRow("the machine's ids") << 0x16C0 << 0x0487 << true;
    // Vendor and product 0 act as wildcards, while a mismatch in either id alone hides the
    // machine.
    QTest::addRow("any device") << 0 << 0 << true;
    QTest::addRow("another vendor") << 0x046D << 0x0487 << false;
    QTest::addRow("another product") << 0x16C0 << 0x05DF << false;
}

void SimulatedBusTest::enumerationFiltersByIds()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, listed);
    m_bus->addMachine("SIM-A");
    QCOMPARE(enumeratedSerials(vendor, product), listed ? QStringList{"SIM-A"} : QStringList{});
}

void SimulatedBusTest::readsAreNonBlockingAndQueuedPerHandle()
{
    SimulatedBus &bus = *m_bus;
    bus.addMachine("SIM-A");
    std::unique_ptr<HidTransport::Device> first = openMachine("SIM-A");
    std::unique_ptr<HidTransport::Device> second = openMachine("SIM-A");
    QVERIFY(first && second);
    QCOMPARE(bus.openHandleCount("SIM-A"), 2);

    QString serial;
    QVERIFY(first->serialNumber(serial));
    QCOMPARE(serial, QStringLiteral("SIM-A"));

    std::array<unsigned char, 64> report{};
    // A zero-timeout read returns 0, not -1, when nothing is queued. That is how "no data yet"
    // differs from a failed handle.
    QCOMPARE(first->read(report.data(), report.size(), 0), 0);

    // 3000 ms of machine time at the default period of one state per second gives three 64-byte
    // reports. Each handle receives its own copy, so reading one handle does not empty the other.
    bus.advance(3000);
    // Each open device gets its own copy of the three state reports.
    for (HidTransport::Device *device : {first.get(), second.get()}) {
        const QByteArray received = readAll(*device);
        QCOMPARE(received.size(), 3 * 64);
        const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(received);
        QCOMPARE(messages.size(), 3);
        for (const TavroFraming::InboundMessage &message : messages) {
            QCOMPARE(message.type, int(CURRENT_STATE));
            PCRState state;
            QVERIFY(state.ParseFromArray(message.payload.constData(), message.payload.size()));
        }
    }
    // A device that is opened later sees only what comes after; machine time
    // moves only with advance(), so a read that may wait returns at once.
    std::unique_ptr<HidTransport::Device> third = openMachine("SIM-A");
    // A 100 ms timeout still returns 0 at once, because nothing but advance() moves machine time.
    QCOMPARE(third->read(report.data(), report.size(), 100), 0);
    // Three handles were open; destroying one brings the count back to 2, so a handle is released
    // when its device object is destroyed.
    first.reset();
    QCOMPARE(bus.openHandleCount("SIM-A"), 2);
}

void SimulatedBusTest::writtenRequestIsAnswered()
{
    SimulatedBus &bus = *m_bus;
    SimulatedMachine *machine = bus.addMachine("SIM-A", "Bench A");
    std::unique_ptr<HidTransport::Device> device = openMachine("SIM-A");

    writeMessage(*device, ACTION, programAction(GET_MACHINE_SETTINGS));
    // A write is answered within the write call itself: the action is counted and the
    // MACHINE_SETTINGS reply can be read without any advance().
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 1);
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(readAll(*device));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, int(MACHINE_SETTINGS));
    MachineSettings settings;
    QVERIFY(settings.ParseFromArray(messages.first().payload.constData(), messages.first().payload.size()));
    QCOMPARE(settings.machinename(), std::string("Bench A"));
}

void SimulatedBusTest::unplugFailsTheHandleAndReplugKeepsTheSerial()
{
    SimulatedBus &bus = *m_bus;
    SimulatedMachine *machine = bus.addMachine("SIM-A");
    bus.addMachine("SIM-B");
    std::unique_ptr<HidTransport::Device> device = openMachine("SIM-A");
    machine->command(RUNNING);
    // Two seconds of running, plus five while unplugged, give 7 s. One more second after the
    // replug gives the 8 s checked below.
    bus.advance(2000);

    QVERIFY(bus.unplug("SIM-A"));
    std::array<unsigned char, 64> report{};
    // After an unplug both read and write return -1, and errorText says why.
    QCOMPARE(device->read(report.data(), report.size(), 0), -1);
    QVERIFY(device->errorText().contains("unplugged"));
    QCOMPARE(device->write(report.data(), report.size()), -1);
    QCOMPARE(enumeratedSerials(), QStringList{"SIM-B"});
    QVERIFY(!openMachine("SIM-A"));

    // Unplugged, the machine's run goes on.
    bus.advance(5000);
    QCOMPARE(machine->timeInSec(), 7u);

    QVERIFY(bus.plug("SIM-A"));
    QCOMPARE(enumeratedSerials(), (QStringList{"SIM-A", "SIM-B"}));
    // Plugging back in does not revive the old handle; only a newly opened device reaches the
    // machine again.
    QCOMPARE(device->read(report.data(), report.size(), 0), -1);
    std::unique_ptr<HidTransport::Device> again = openMachine("SIM-A");
    QVERIFY(again);
    bus.advance(1000);
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(readAll(*again));
    QCOMPARE(messages.size(), 1);
    PCRState state;
    QVERIFY(state.ParseFromArray(messages.first().payload.constData(), messages.first().payload.size()));
    QCOMPARE(state.timeinsec(), 8u);
    // An open on a path that matches no machine returns null instead of a device.
    QVERIFY(!m_bus->open("simulated:NOBODY"));
}

void SimulatedBusTest::deviceOutlivingTheBusFails()
{
    m_bus->addMachine("SIM-A");
    std::unique_ptr<HidTransport::Device> device = openMachine("SIM-A");
    // Destroying the bus first leaves the device object alive. Its reads and writes must then
    // return -1.
    m_bus.reset();
    std::array<unsigned char, 64> report{};
    QCOMPARE(device->read(report.data(), report.size(), 0), -1);
    QCOMPARE(device->write(report.data(), report.size()), -1);
}

void SimulatedBusTest::connectionTalksToTheMachine()
{
    SimulatedBus &bus = *m_bus;
    SimulatedMachine *machine = bus.addMachine("SIM-A", "Bench A");
    // Constructing a connection immediately sends GET_MACHINE_SETTINGS and GET_CURRENT_PROGRAM,
    // one of each, as the counts below show.
    TavroConnection connection(openMachine("SIM-A"));
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.serialNumber(), QStringLiteral("SIM-A"));
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 1);
    QCOMPARE(machine->actionCount(GET_CURRENT_PROGRAM), 1);

    QSignalSpy settings(&connection, &TavroConnection::settingsRecieved);
    QSignalSpy programs(&connection, &TavroConnection::programRecieved);
    QSignalSpy states(&connection, &TavroConnection::stateRecieved);
    bus.advance(2000);
    // One poll delivers everything queued: the two replies and the two states produced by 2000 ms,
    // each reported through its own signal.
    connection.poll();
    QCOMPARE(settings.size(), 1);
    QCOMPARE(connection.machineName(), QStringLiteral("Bench A"));
    QCOMPARE(programs.size(), 1);
    QCOMPARE(connection.program().name(), QStringLiteral("Factory Protocol"));
    QCOMPARE(states.size(), 2);
    QCOMPARE(connection.state().status(), STOPPED);
    // The machine reports firmware 1.10 (see idleAtPowerOn), which the connection accepts.
    QVERIFY(connection.isFirmwareSupported());

    // An upload with a name long enough to take the protocol past 128 bytes.
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(QStringLiteral("Twenty-seven characters AB"));
    connection.setSoftwareName(QStringLiteral("Cyclora"));
    connection.setSoftwareVersion(1, 6);
    connection.sendProgram(program);
    // One second after the upload, the machine holds the program and the software settings. An
    // upload also starts a run, so the status is START_UP.
    bus.advance(1000);
    QCOMPARE(machine->programName(), program.name());
    QCOMPARE(machine->program().SerializeAsString(), program.protocol().SerializeAsString());
    QVERIFY(machine->hasSoftwareSettings());
    QCOMPARE(machine->softwareSettings().softwarename(), std::string("Cyclora"));
    QCOMPARE(machine->softwareSettings().softwareminorversion(), 6u);
    QCOMPARE(machine->status(), START_UP);
    // The machine's answer, past 128 bytes, reads whole in the program.
    TavroConnection another(openMachine("SIM-A"));
    another.poll();
    QCOMPARE(another.program().name(), program.name());
    QCOMPARE(another.program().steps_size(), TavroProgram::kPcrStepCount);

    connection.setState(PAUSED);
    connection.setMachineName(QStringLiteral("A name far longer than twenty"));
    bus.advance(1000);
    connection.poll();
    QCOMPARE(machine->status(), PAUSED);
    QCOMPARE(connection.state().status(), PAUSED);
    // The machine keeps only the first 20 characters of a new name, here "A name far longer th",
    // and the connection reports the name the machine sent back.
    QCOMPARE(connection.machineName(), QStringLiteral("A name far longer th"));
    // The program's first software settings carry the name only and cannot parse.
    QCOMPARE(machine->messageCount(SOFTWARE_SETTINGS), 1);
    // Exactly one SOFTWARE_SETTINGS message arrived, and the machine counted it as ignored.
    QCOMPARE(machine->ignoredCount(), 1);
}

void SimulatedBusTest::connectionDetachesOnUnplugAndReattaches()
{
    SimulatedBus &bus = *m_bus;
    bus.addMachine("SIM-A");
    TavroConnection connection(openMachine("SIM-A"));
    bus.advance(1000);
    connection.poll();
    bus.unplug("SIM-A");
    // Polling a handle that was unplugged makes the connection notice the failure and report
    // itself disconnected.
    connection.poll();
    QVERIFY(!connection.isConnected());
    bus.advance(4000);
    bus.plug("SIM-A");
    // setDevice hands an existing connection a new handle. It reconnects, and one second then
    // brings exactly one state.
    connection.setDevice(openMachine("SIM-A"));
    QVERIFY(connection.isConnected());
    QSignalSpy states(&connection, &TavroConnection::stateRecieved);
    bus.advance(1000);
    connection.poll();
    QCOMPARE(states.size(), 1);
    QCOMPARE(connection.serialNumber(), QStringLiteral("SIM-A"));
}

void SimulatedBusTest::discoveryKeepsOneRowPerMachineAcrossReplugs()
{
    SimulatedBus &bus = *m_bus;
    bus.addMachine("SIM-A", "Bench A");
    bus.addMachine("SIM-B", "Bench B");
    TavroConnectionModel model(bus);
    // update() returns only the connections it newly created: two on the first call.
    const QList<TavroConnection *> found = model.update();
    QCOMPARE(found.size(), 2);
    TavroConnection *first = model.connectionBySerial("SIM-A");
    QVERIFY(first && first->isConnected());

    bus.unplug("SIM-A");
    first->poll();
    QVERIFY(!first->isConnected());
    // While SIM-A is unplugged, update() creates no new row and cannot reconnect the old one.
    QVERIFY(model.update().isEmpty());
    QVERIFY(!first->isConnected());

    bus.plug("SIM-A");
    // After the replug, update() still returns no new connection, yet the existing row is attached
    // again. The model stays at two rows and holds exactly one open handle to SIM-A.
    QVERIFY(model.update().isEmpty());
    QCOMPARE(model.connectionCount(), 2);
    QVERIFY(first->isConnected());
    QCOMPARE(bus.openHandleCount("SIM-A"), 1);
}

QTEST_GUILESS_MAIN(SimulatedBusTest)
#include "SimulatedBusTest.moc"
