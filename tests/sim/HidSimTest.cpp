/*
 * Tests the in-process simulated bus through plain hidapi calls. The tests add machines to the
 * SimulatedBus singleton, open handles on the bus's device paths and move simulated time forward
 * with advance(). They then check what enumeration, hid_read, hid_write and the string and error
 * functions return. The later tests put a TavroConnection and a TavroConnectionModel on the same
 * handles, so the program's own device code meets the simulated machines. The bus outlives each
 * test function, so cleanup() empties it between them.
 */
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "device/TavroFraming.h"
#include "sim/SimulatedBus.h"
#include "support/HidMessages.h"

#include <QSignalSpy>
#include <QtTest>

#include <hidapi.h>

#include <array>
#include <memory>

// The in-process hidapi stand-in: hidapi's own functions, as the program calls
// them, reach the machines on the simulated bus.
class HidSimTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function; without it, machines and open handles from one test would
    // still be on the bus in the next.
    void cleanup();
    void enumerationListsPluggedMachines();
    void enumerationFiltersByIds_data();
    void enumerationFiltersByIds();
    void readsAreNonBlockingAndQueuedPerHandle();
    void writtenRequestIsAnswered();
    void unplugFailsTheHandleAndReplugKeepsTheSerial();
    void unusedFunctionsFailHonestly();
    void connectionTalksToTheMachine();
    void connectionDetachesOnUnplugAndReattaches();
    void discoveryKeepsOneRowPerMachineAcrossReplugs();
};

namespace {

using HandlePointer = std::unique_ptr<hid_device, decltype(&hid_close)>;

// Opens a machine by the path the bus gives for its serial. A failed open yields an empty pointer,
// and unique_ptr never calls hid_close on null, so tests can test the result with ! directly.
HandlePointer openMachine(const QString &serial)
{
    return HandlePointer(hid_open_path(SimulatedBus::instance().devicePath(serial).toLatin1().constData()), &hid_close);
}

// The default ids are the machine's own vendor and product, so a plain call lists every plugged
// simulated machine.
QStringList enumeratedSerials(unsigned short vendor = 0x16C0, unsigned short product = 0x0487)
{
    QStringList serials;
    // hid_enumerate hands back a linked list that the caller owns; it must go back through
    // hid_free_enumeration once the serials are copied out.
    hid_device_info *list = hid_enumerate(vendor, product);
    for (hid_device_info *info = list; info != nullptr; info = info->next)
        serials.append(QString::fromWCharArray(info->serial_number));
    hid_free_enumeration(list);
    return serials;
}

QByteArray readAll(hid_device *handle)
{
    QByteArray received;
    std::array<unsigned char, 64> report{};
    int read = 0;
    // Reads report after report until a read returns 0 (nothing queued) or a negative error. Each
    // report's bytes are appended in order, so the result is a byte stream that
    // TavroFraming::decodeStream can split into messages.
    while ((read = hid_read(handle, report.data(), report.size())) > 0)
        received.append(reinterpret_cast<const char *>(report.data()), read);
    return received;
}

// Builds a bare Action of the given type, as writeMessage sends it in the tests below.
Action request(ActionType type)
{
    Action action;
    action.set_type(type);
    action.set_status(RUNNING);
    return action;
}

} // namespace

void HidSimTest::cleanup()
{
    // SimulatedBus is a process-wide singleton, so this reset is what isolates the test functions
    // from each other.
    SimulatedBus::instance().clear();
}

void HidSimTest::enumerationListsPluggedMachines()
{
    SimulatedBus &bus = SimulatedBus::instance();
    QVERIFY(bus.addMachine("SIM-A", "Bench A"));
    QVERIFY(bus.addMachine("SIM-B", "Bench B"));
    // A second machine with a serial already on the bus is refused.
    QVERIFY(!bus.addMachine("SIM-A"));

    // The list comes back in the order the machines were added: SIM-A first, then SIM-B, then the
    // end of the list.
    hid_device_info *list = hid_enumerate(0x16C0, 0x0487);
    QVERIFY2(list != nullptr, "hid_enumerate did not reach the stand-in");
    QCOMPARE(list->vendor_id, 0x16C0);
    QCOMPARE(list->product_id, 0x0487);
    QCOMPARE(QString::fromWCharArray(list->serial_number), QStringLiteral("SIM-A"));
    QCOMPARE(QString::fromLatin1(list->path), bus.devicePath("SIM-A"));
    QVERIFY(list->next != nullptr);
    QCOMPARE(QString::fromWCharArray(list->next->serial_number), QStringLiteral("SIM-B"));
    QVERIFY(list->next->next == nullptr);
    hid_free_enumeration(list);
}

void HidSimTest::enumerationFiltersByIds_data()
{
    QTest::addColumn<int>("vendor");
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("listed");
    QTest::addRow("the machine's ids") << 0x16C0 << 0x0487 << true;
    // In hidapi, a vendor and product of 0 match any device, so the machine is listed here too.
    QTest::addRow("any device") << 0 << 0 << true;
    QTest::addRow("another vendor") << 0x046D << 0x0487 << false;
    QTest::addRow("another product") << 0x16C0 << 0x05DF << false;
}

void HidSimTest::enumerationFiltersByIds()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, listed);
    // Only one machine is added, so each row's expected list is either exactly SIM-A or empty.
    SimulatedBus::instance().addMachine("SIM-A");
    QCOMPARE(enumeratedSerials(vendor, product), listed ? QStringList{"SIM-A"} : QStringList{});
}

void HidSimTest::readsAreNonBlockingAndQueuedPerHandle()
{
    SimulatedBus &bus = SimulatedBus::instance();
    bus.addMachine("SIM-A");
    HandlePointer first = openMachine("SIM-A");
    HandlePointer second = openMachine("SIM-A");
    QVERIFY(first && second);
    // Both opens succeed on the same machine, and the bus counts each handle apart.
    QCOMPARE(bus.openHandleCount("SIM-A"), 2);

    std::array<wchar_t, 255> serial{};
    QCOMPARE(hid_get_serial_number_string(first.get(), serial.data(), serial.size()), 0);
    QCOMPARE(QString::fromWCharArray(serial.data()), QStringLiteral("SIM-A"));

    QCOMPARE(hid_set_nonblocking(first.get(), 1), 0);
    std::array<unsigned char, 64> report{};
    // With non-blocking reads and nothing yet sent, hid_read returns 0 at once rather than
    // waiting.
    QCOMPARE(hid_read(first.get(), report.data(), report.size()), 0);

    // Moving simulated time on by 3000 ms makes the machine send three state reports; the test
    // expects each to fill one 64-byte report, 3 × 64 = 192 bytes per handle.
    bus.advance(3000);
    // Each handle gets its own copy of the three state reports.
    for (hid_device *handle : {first.get(), second.get()}) {
        const QByteArray received = readAll(handle);
        QCOMPARE(received.size(), 3 * 64);
        const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(received);
        QCOMPARE(messages.size(), 3);
        for (const TavroFraming::InboundMessage &message : messages) {
            QCOMPARE(message.type, int(CURRENT_STATE));
            PCRState state;
            QVERIFY(state.ParseFromArray(message.payload.constData(), message.payload.size()));
        }
    }
    // A handle that is opened later sees only what comes after.
    HandlePointer third = openMachine("SIM-A");
    // The three reports were queued before this handle existed, so a read with a 100 ms timeout
    // still finds nothing.
    QCOMPARE(hid_read_timeout(third.get(), report.data(), report.size(), 100), 0);
}

void HidSimTest::writtenRequestIsAnswered()
{
    SimulatedBus &bus = SimulatedBus::instance();
    SimulatedMachine *machine = bus.addMachine("SIM-A", "Bench A");
    HandlePointer handle = openMachine("SIM-A");
    // Non-blocking, so readAll below stops once the queued answer is drained.
    hid_set_nonblocking(handle.get(), 1);

    writeMessage(handle.get(), ACTION, request(GET_MACHINE_SETTINGS));
    // The request is handled during the write itself: no advance() is needed before the count is 1
    // and the answer can be read.
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 1);
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(readAll(handle.get()));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, int(MACHINE_SETTINGS));
    MachineSettings settings;
    QVERIFY(settings.ParseFromArray(messages.first().payload.constData(), messages.first().payload.size()));
    QCOMPARE(settings.machinename(), std::string("Bench A"));
}

void HidSimTest::unplugFailsTheHandleAndReplugKeepsTheSerial()
{
    SimulatedBus &bus = SimulatedBus::instance();
    SimulatedMachine *machine = bus.addMachine("SIM-A");
    bus.addMachine("SIM-B");
    HandlePointer handle = openMachine("SIM-A");
    hid_set_nonblocking(handle.get(), 1);
    machine->command(RUNNING);
    // The machine is told to run and 2000 ms pass, so its run clock stands at 2 s.
    bus.advance(2000);

    QVERIFY(bus.unplug("SIM-A"));
    std::array<unsigned char, 64> report{};
    // After unplugging, both reading and writing on the old handle fail with -1, and hid_error
    // names the unplug.
    QCOMPARE(hid_read(handle.get(), report.data(), report.size()), -1);
    QVERIFY(QString::fromWCharArray(hid_error(handle.get())).contains("unplugged"));
    QCOMPARE(hid_write(handle.get(), report.data(), report.size()), -1);
    QCOMPARE(enumeratedSerials(), QStringList{"SIM-B"});
    // The unplugged machine can be neither listed nor opened.
    QVERIFY(!openMachine("SIM-A"));

    // Unplugged, the machine's run goes on.
    bus.advance(5000);
    // The clock kept running while unplugged: 2000 ms before plus 5000 ms after gives 7 s.
    QCOMPARE(machine->timeInSec(), 7u);

    QVERIFY(bus.plug("SIM-A"));
    QCOMPARE(enumeratedSerials(), (QStringList{"SIM-A", "SIM-B"}));
    // Plugging back in does not revive the old handle; it stays failed and a fresh open is needed.
    QCOMPARE(hid_read(handle.get(), report.data(), report.size()), -1);
    HandlePointer again = openMachine("SIM-A");
    QVERIFY(again);
    hid_set_nonblocking(again.get(), 1);
    bus.advance(1000);
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(readAll(again.get()));
    QCOMPARE(messages.size(), 1);
    PCRState state;
    QVERIFY(state.ParseFromArray(messages.first().payload.constData(), messages.first().payload.size()));
    // One more second after replugging: 2 + 5 + 1 = 8 s. That shows the run carried on across the
    // unplug rather than restarting.
    QCOMPARE(state.timeinsec(), 8u);
}

void HidSimTest::unusedFunctionsFailHonestly()
{
    SimulatedBus::instance().addMachine("SIM-A");
    HandlePointer handle = openMachine("SIM-A");
    std::array<unsigned char, 65> buffer{};
    std::array<wchar_t, 64> text{};
    // The feature-report, input-report and indexed-string functions all return -1 and leave an
    // error text on the handle.
    QCOMPARE(hid_get_feature_report(handle.get(), buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_send_feature_report(handle.get(), buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_get_input_report(handle.get(), buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_get_indexed_string(handle.get(), 1, text.data(), text.size()), -1);
    QVERIFY(!QString::fromWCharArray(hid_error(handle.get())).isEmpty());
    // Opening a path that names no machine fails; the error is then read with a null handle, as
    // hidapi keeps it for failed opens.
    QVERIFY(!hid_open_path("simulated:NOBODY"));
    QVERIFY(QString::fromWCharArray(hid_error(nullptr)).contains("NOBODY"));
    // The product string and the device info are answered, with the info carrying the machine's
    // serial.
    QCOMPARE(hid_get_product_string(handle.get(), text.data(), text.size()), 0);
    QCOMPARE(QString::fromWCharArray(text.data()), QStringLiteral("Simulated thermal cycler"));
    const hid_device_info *info = hid_get_device_info(handle.get());
    QVERIFY(info);
    QCOMPARE(QString::fromWCharArray(info->serial_number), QStringLiteral("SIM-A"));
}

void HidSimTest::connectionTalksToTheMachine()
{
    SimulatedBus &bus = SimulatedBus::instance();
    SimulatedMachine *machine = bus.addMachine("SIM-A", "Bench A");
    // release() gives the raw handle to the connection, so the temporary HandlePointer does not
    // close it when the statement ends.
    TavroConnection connection(openMachine("SIM-A").release());
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.serialNumber(), QStringLiteral("SIM-A"));
    // Constructing the connection already sent one settings request and one current-program
    // request, before any poll.
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 1);
    QCOMPARE(machine->actionCount(GET_CURRENT_PROGRAM), 1);

    QSignalSpy settings(&connection, &TavroConnection::settingsRecieved);
    QSignalSpy programs(&connection, &TavroConnection::programRecieved);
    QSignalSpy states(&connection, &TavroConnection::stateRecieved);
    // Spies are set up before time moves, so the answers and the two state reports from 2000 ms
    // are all counted by the single poll.
    bus.advance(2000);
    connection.poll();
    QCOMPARE(settings.size(), 1);
    QCOMPARE(connection.machineName(), QStringLiteral("Bench A"));
    QCOMPARE(programs.size(), 1);
    QCOMPARE(connection.program().name(), QStringLiteral("Factory Protocol"));
    QCOMPARE(states.size(), 2);
    QCOMPARE(connection.state().status(), STOPPED);
    // The settings answer must have carried a firmware version the connection accepts.
    QVERIFY(connection.isFirmwareSupported());

    // An upload with a name long enough to take the protocol past 128 bytes.
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(QStringLiteral("Twenty-seven characters AB"));
    // The software name and version are set before sendProgram, and the machine is later checked
    // to hold them from that upload.
    connection.setSoftwareName(QStringLiteral("Cyclora"));
    connection.setSoftwareVersion(1, 6);
    connection.sendProgram(program);
    bus.advance(1000);
    QCOMPARE(machine->program().name(), program.name());
    QCOMPARE(machine->program().protocol().SerializeAsString(), program.protocol().SerializeAsString());
    QVERIFY(machine->hasSoftwareSettings());
    QCOMPARE(machine->softwareSettings().softwarename(), std::string("Cyclora"));
    QCOMPARE(machine->softwareSettings().softwareminorversion(), 6u);
    // After taking the upload, the machine stands in START_UP.
    QCOMPARE(machine->status(), START_UP);
    // The machine's answer, past 128 bytes, reads whole in the program.
    TavroConnection another(openMachine("SIM-A").release());
    another.poll();
    QCOMPARE(another.program().name(), program.name());
    QCOMPARE(another.program().steps_size(), TavroProgram::kPcrStepCount);

    // Both requests go out, and after one simulated second and a poll, the machine and the
    // connection agree on PAUSED.
    connection.setState(PAUSED);
    connection.setMachineName(QStringLiteral("A name far longer than twenty"));
    bus.advance(1000);
    connection.poll();
    QCOMPARE(machine->status(), PAUSED);
    QCOMPARE(connection.state().status(), PAUSED);
    // The name is cut to its first 20 characters: "A name far longer than twenty" becomes "A name
    // far longer th".
    QCOMPARE(connection.machineName(), QStringLiteral("A name far longer th"));
    // The program's first software settings carry the name only and cannot parse.
    QCOMPARE(machine->messageCount(SOFTWARE_SETTINGS), 1);
    QCOMPARE(machine->ignoredCount(), 1);
}

void HidSimTest::connectionDetachesOnUnplugAndReattaches()
{
    SimulatedBus &bus = SimulatedBus::instance();
    bus.addMachine("SIM-A");
    TavroConnection connection(openMachine("SIM-A").release());
    bus.advance(1000);
    connection.poll();
    bus.unplug("SIM-A");
    connection.poll();
    // Polling after the unplug is what lets the connection notice the failed handle and report
    // itself disconnected.
    QVERIFY(!connection.isConnected());
    bus.advance(4000);
    bus.plug("SIM-A");
    // setDevice gives the existing connection a freshly opened handle, so it is connected again
    // without being rebuilt.
    connection.setDevice(openMachine("SIM-A").release());
    QVERIFY(connection.isConnected());
    QSignalSpy states(&connection, &TavroConnection::stateRecieved);
    bus.advance(1000);
    connection.poll();
    // One simulated second after reattaching brings exactly one state report through the new
    // handle.
    QCOMPARE(states.size(), 1);
    QCOMPARE(connection.serialNumber(), QStringLiteral("SIM-A"));
}

void HidSimTest::discoveryKeepsOneRowPerMachineAcrossReplugs()
{
    SimulatedBus &bus = SimulatedBus::instance();
    bus.addMachine("SIM-A", "Bench A");
    bus.addMachine("SIM-B", "Bench B");
    TavroConnectionModel model;
    // update() returns the connections it newly made, here one for each of the two machines.
    const QList<TavroConnection *> found = model.update();
    QCOMPARE(found.size(), 2);
    TavroConnection *first = model.connectionBySerial("SIM-A");
    QVERIFY(first && first->isConnected());

    bus.unplug("SIM-A");
    first->poll();
    QVERIFY(!first->isConnected());
    // With SIM-A unplugged, update() finds nothing new to add, and the dropped connection is left
    // disconnected.
    QVERIFY(model.update().isEmpty());
    QVERIFY(!first->isConnected());

    bus.plug("SIM-A");
    // After replugging, update() still returns no new connection, yet the row count stays 2 and
    // the old connection is connected again. The machine is reattached to its existing row rather
    // than given a second one.
    QVERIFY(model.update().isEmpty());
    QCOMPARE(model.connectionCount(), 2);
    QVERIFY(first->isConnected());
    // Only one handle is open on SIM-A after the replug, so reattaching did not open an extra
    // handle.
    QCOMPARE(bus.openHandleCount("SIM-A"), 1);
}

// Supplies main() without a GUI application. The .moc include below is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(HidSimTest)
#include "HidSimTest.moc"
