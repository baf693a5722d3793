// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "sim/SimulatedBus.h"
#include "ui/device/SelectConnectionDialog.h"
#include "ui/library/RowSelectionTable.h"

#include <QtTest>

#include <memory>

// Discovery, the connection and the machine choice against simulated machines:
// the model is handed the simulated bus as its transport, so the program's
// device code finds, opens, polls and writes the machines on it exactly as it
// would real ones.
class DeviceLinkSimulationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void machineAppearsWithinOneRescanAndSendsItsName();
    void uploadReachesTheMachineAndComesBack_data();
    void uploadReachesTheMachineAndComesBack();
    void renameRoundTrip();
    void unplugAndReplugKeepTheConnection();
    void damagedReportsCostOnlyTheirMessage();
    void lostFirstAnswerIsAskedAgain_data();
    void lostFirstAnswerIsAskedAgain();
    void chosenMachineIsTheOneCommanded();

private:
    // One scan of the bus, as the main window's timer runs it.
    QList<TavroConnection *> rescan() { return m_model->update(); }
    // Machine time passes; then the connection polls, as its timer would.
    void runFor(TavroConnection *connection, qint64 milliseconds);

    // init makes the bus before the model and hands it over by reference; cleanup destroys the
    // model first, so the model never outlives the bus it reads.
    std::unique_ptr<SimulatedBus> m_bus;
    std::unique_ptr<TavroConnectionModel> m_model;
};

namespace {

// Reads one cell as text in the default display role. The tests use column 0 for the machine's
// name, 1 for its serial and 2 for the link status.
QString cell(const QAbstractItemModel &model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

} // namespace

// Q_INIT_RESOURCE loads the cyclora resources into this binary. Registering the three types lets
// QSignalSpy store the arguments of the signals that carry them, which the spies below depend on.
void DeviceLinkSimulationTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    qRegisterMetaType<PCRState>();
    qRegisterMetaType<MachineSettings>();
    qRegisterMetaType<TavroProgram>();
}

// Each test function, and each data row, gets an empty bus and a new model, so no machine, open
// handle or connection carries over from one case to the next.
void DeviceLinkSimulationTest::init()
{
    m_bus = std::make_unique<SimulatedBus>();
    m_model = std::make_unique<TavroConnectionModel>(*m_bus);
}

// The answer hook is static, so it is cleared here; otherwise a hook set by
// chosenMachineIsTheOneCommanded would answer every dialog opened after it. The model goes before
// the bus because its connections use the bus.
void DeviceLinkSimulationTest::cleanup()
{
    SelectConnectionDialog::setAnswerHook({});
    m_model.reset();
    m_bus.reset();
}

// The bus clock moves first, so the machine has produced its output before anything reads it. The
// timer event then runs exactly one poll, whatever the span. For example, runFor(connection, 3000)
// lets three seconds of reports pile up, and one poll reads them all.
void DeviceLinkSimulationTest::runFor(TavroConnection *connection, qint64 milliseconds)
{
    m_bus->advance(milliseconds);
    QTimerEvent tick(connection->pollTimerId());
    QCoreApplication::sendEvent(connection, &tick);
}

void DeviceLinkSimulationTest::machineAppearsWithinOneRescanAndSendsItsName()
{
    SimulatedBus &bus = *m_bus;
    // An empty bus yields no new connections and leaves the table empty.
    QVERIFY(rescan().isEmpty());
    QCOMPARE(m_model->rowCount(), 0);

    SimulatedMachine *machine = bus.addMachine("SIM-0001", "Bench A");
    const QList<TavroConnection *> found = rescan();
    QCOMPARE(found.size(), 1);
    TavroConnection *connection = found.first();
    QCOMPARE(m_model->rowCount(), 1);
    // Opening the connection sends the settings and program requests at once, as the counts below
    // show. The machine's name only appears after a poll has read the answer.
    QCOMPARE(cell(*m_model, 0, 0), QString()); // the answer is not read before the first poll
    QCOMPARE(cell(*m_model, 0, 1), QStringLiteral("SIM-0001"));
    QCOMPARE(cell(*m_model, 0, 2), QStringLiteral("Connected"));
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 1);
    QCOMPARE(machine->actionCount(GET_CURRENT_PROGRAM), 1);

    QSignalSpy settings(connection, &TavroConnection::settingsRecieved);
    QSignalSpy programs(connection, &TavroConnection::programRecieved);
    QSignalSpy states(connection, &TavroConnection::stateRecieved);
    // One poll interval is enough for both first answers to arrive and be decoded.
    runFor(connection, TavroConnection::kPollIntervalMs);
    QCOMPARE(settings.size(), 1);
    QCOMPARE(programs.size(), 1);
    QCOMPARE(cell(*m_model, 0, 0), QStringLiteral("Bench A"));
    QCOMPARE(connection->program().name(), QString::fromLatin1(SimulatedMachine::kFactoryProtocolName));
    QVERIFY(connection->isFirmwareSupported());

    // Three seconds of machine time read in one poll give three state reports.
    runFor(connection, 3000);
    QCOMPARE(states.size(), 3);
    QCOMPARE(connection->state().status(), machine->status());

    // A second machine is a new last row; the first is not reported again.
    bus.addMachine("SIM-0002", "Bench B");
    // rescan returns only connections it has just opened, so the second scan lists SIM-0002 alone.
    const QList<TavroConnection *> second = rescan();
    QCOMPARE(second.size(), 1);
    QCOMPARE(m_model->connectionAt(1), second.first());
    QCOMPARE(m_model->connectionAt(0), connection);
}

void DeviceLinkSimulationTest::uploadReachesTheMachineAndComesBack_data()
{
    // The rows differ only in the protocol's name; the second row's tag says its protocol
    // serialises past 128 bytes.
    QTest::addColumn<QString>("name");
    QTest::addRow("short protocol") << QStringLiteral("Taq 30 cycles");
    QTest::addRow("protocol past 128 bytes") << QStringLiteral("Colony screen with a long name");
}

void DeviceLinkSimulationTest::uploadReachesTheMachineAndComesBack()
{
    QFETCH(QString, name);
    SimulatedBus &bus = *m_bus;
    SimulatedMachine *machine = bus.addMachine("SIM-0001", "Bench A");
    TavroConnection *connection = rescan().value(0);
    QVERIFY(connection);
    // The first poll reads the machine's settings, so the firmware check below has a version to
    // test.
    runFor(connection, TavroConnection::kPollIntervalMs);

    // The main window's upload sequence.
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    // The software's name and version are set before sendProgram; the machine is expected to have
    // stored them alongside the protocol.
    connection->setSoftwareName(QStringLiteral("Cyclora"));
    connection->setSoftwareVersion(1, 6);
    QVERIFY(connection->isFirmwareSupported());
    QSignalSpy resets(connection, &TavroConnection::resetProgram);
    connection->sendProgram(program);
    QCOMPARE(resets.size(), 1);
    // Zero milliseconds let the machine take in what was written without moving its clock.
    bus.advance(0);

    QCOMPARE(machine->messageCount(PCR_PROTOCOL), 1);
    QCOMPARE(machine->programName(), name);
    QCOMPARE(machine->program().SerializeAsString(), program.protocol().SerializeAsString());
    QCOMPARE(machine->softwareSettings().softwarename(), std::string("Cyclora"));
    QCOMPARE(machine->softwareSettings().softwaremajorversion(), 1u);
    QCOMPARE(machine->softwareSettings().softwareminorversion(), 6u);

    // The program started afresh reads it back through GET_CURRENT_PROGRAM.
    m_model.reset();
    m_model = std::make_unique<TavroConnectionModel>(bus);
    TavroConnection *fresh = rescan().value(0);
    QVERIFY(fresh);
    QSignalSpy programs(fresh, &TavroConnection::programRecieved);
    runFor(fresh, TavroConnection::kPollIntervalMs);
    QCOMPARE(programs.size(), 1);
    QCOMPARE(fresh->program().protocol().SerializeAsString(), program.protocol().SerializeAsString());
}

void DeviceLinkSimulationTest::renameRoundTrip()
{
    SimulatedMachine *machine = m_bus->addMachine("SIM-0001", "Bench A");
    TavroConnection *connection = rescan().value(0);
    QVERIFY(connection);
    runFor(connection, TavroConnection::kPollIntervalMs);

    QSignalSpy settings(connection, &TavroConnection::settingsRecieved);
    // The machine has the new name as soon as the call returns, with no bus time passing. The name
    // is also the row's column 0, through the settings that the next poll reads back.
    connection->setMachineName(QStringLiteral("Bench Ü"));
    QCOMPARE(machine->machineName(), QStringLiteral("Bench Ü"));
    runFor(connection, TavroConnection::kPollIntervalMs);
    QCOMPARE(settings.size(), 1);
    QCOMPARE(connection->machineName(), QStringLiteral("Bench Ü"));
    QCOMPARE(cell(*m_model, 0, 0), QStringLiteral("Bench Ü"));
    // After a rename the firmware version is unchanged, so the rename leaves the machine's other
    // settings as they were.
    QCOMPARE(connection->machineSettings().firmwaremajorversion(), SimulatedMachine::kDefaultFirmwareMajor);
}

void DeviceLinkSimulationTest::unplugAndReplugKeepTheConnection()
{
    SimulatedBus &bus = *m_bus;
    SimulatedMachine *machine = bus.addMachine("SIM-0001", "Bench A");
    TavroConnection *connection = rescan().value(0);
    QVERIFY(connection);
    runFor(connection, TavroConnection::kPollIntervalMs);
    // Setting RUNNING and letting two seconds pass means the state time has moved before the cable
    // is pulled.
    connection->setState(RUNNING);
    runFor(connection, 2000);

    QSignalSpy states(connection, &TavroConnection::stateRecieved);
    bus.unplug("SIM-0001");
    // One poll after the unplug is enough to notice it. The connection stops polling (timer id 0)
    // and closes its handle, but its row stays and shows Disconnected.
    runFor(connection, TavroConnection::kPollIntervalMs);
    QVERIFY(!connection->isConnected());
    QCOMPARE(connection->pollTimerId(), 0);
    QCOMPARE(cell(*m_model, 0, 2), QStringLiteral("Disconnected"));
    QCOMPARE(bus.openHandleCount("SIM-0001"), 0);
    // A known serial is not reported as new, neither while it is gone nor after it is replugged.
    QVERIFY(rescan().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);

    // Five seconds pass on the bus while the machine is unplugged. The state time checked after
    // replugging must still match the machine's own.
    bus.advance(5000);
    bus.plug("SIM-0001");
    QVERIFY(rescan().isEmpty());
    QCOMPARE(m_model->rowCount(), 1);
    QCOMPARE(m_model->connectionAt(0), connection);
    QCOMPARE(cell(*m_model, 0, 2), QStringLiteral("Connected"));
    // Replugging reopens one handle on the same connection object and sends both first requests
    // again, which makes each count two.
    QCOMPARE(bus.openHandleCount("SIM-0001"), 1);
    // Re-attached, it keeps what it knew and asks the machine again.
    QCOMPARE(machine->actionCount(GET_MACHINE_SETTINGS), 2);
    QCOMPARE(machine->actionCount(GET_CURRENT_PROGRAM), 2);
    QCOMPARE(connection->machineName(), QStringLiteral("Bench A"));

    runFor(connection, 1000);
    QVERIFY(!states.isEmpty());
    QCOMPARE(connection->state().timeinsec(), machine->timeInSec());
}

void DeviceLinkSimulationTest::damagedReportsCostOnlyTheirMessage()
{
    SimulatedMachine *machine = m_bus->addMachine("SIM-0001", "Bench A");
    // One report per second, so each runFor of 1000 below should yield exactly one state report
    // unless it is damaged.
    machine->setReportPeriodMs(1000);
    TavroConnection *connection = rescan().value(0);
    QVERIFY(connection);
    // A zero-length run reads the first answers without letting the machine produce a report.
    runFor(connection, 0);
    QSignalSpy states(connection, &TavroConnection::stateRecieved);

    // A report split across two polls is lost; the one after it arrives.
    machine->injectSplitMessage(TavroConnection::kPollIntervalMs);
    runFor(connection, 1000);
    runFor(connection, TavroConnection::kPollIntervalMs);
    QCOMPARE(states.size(), 0);
    runFor(connection, 1000);
    QCOMPARE(states.size(), 1);

    // After 256 junk bytes the link stays up and later reports still decode. The count is only
    // bounded below because how many reports the junk swallows is not fixed here.
    machine->injectGarbage(256);
    runFor(connection, 1000);
    runFor(connection, 1000);
    QVERIFY(connection->isConnected());
    QVERIFY(states.size() >= 2);
    QCOMPARE(connection->state().timeinsec(), machine->timeInSec());
}

void DeviceLinkSimulationTest::lostFirstAnswerIsAskedAgain_data()
{
    // splitType is the answer that gets damaged, and request is the action that asks for it.
    QTest::addColumn<int>("splitType");
    QTest::addColumn<int>("request");
    QTest::addRow("protocol answer split across two polls") << int(PCR_PROTOCOL) << int(GET_CURRENT_PROGRAM);
    QTest::addRow("settings answer split across two polls") << int(MACHINE_SETTINGS) << int(GET_MACHINE_SETTINGS);
}

void DeviceLinkSimulationTest::lostFirstAnswerIsAskedAgain()
{
    QFETCH(int, splitType);
    QFETCH(int, request);
    SimulatedMachine *machine = m_bus->addMachine("SIM-0001", "Bench A");
    // The split is set before the scan, so it hits the machine's first answer of that type, which
    // is sent in reply to the requests made on opening.
    machine->injectSplitMessage(1, static_cast<MessageType>(splitType));
    TavroConnection *connection = rescan().value(0);
    QVERIFY(connection);

    // The first poll gets the answer's first part, the second the rest: lost.
    QSignalSpy programs(connection, &TavroConnection::programRecieved);
    QSignalSpy settings(connection, &TavroConnection::settingsRecieved);
    runFor(connection, 0);
    runFor(connection, TavroConnection::kPollIntervalMs);
    // Losing the answer does not trigger a resend by itself; the request has still been made only
    // once.
    QCOMPARE(machine->actionCount(static_cast<ActionType>(request)), 1);
    // Only the damaged answer is missing; the other request's answer has arrived.
    QVERIFY(programs.isEmpty() || settings.isEmpty());

    // Asked again within a few polls, the machine's answer arrives whole.
    for (int poll = 0; poll < TavroConnection::kRequestRetryPolls; ++poll)
        runFor(connection, TavroConnection::kPollIntervalMs);
    // After kRequestRetryPolls polls with no answer, the request goes out once more, and the whole
    // answer arrives this time.
    QCOMPARE(machine->actionCount(static_cast<ActionType>(request)), 2);
    QCOMPARE(programs.size(), 1);
    QCOMPARE(settings.size(), 1);
    QCOMPARE(connection->program().name(), QString::fromLatin1(SimulatedMachine::kFactoryProtocolName));
    QCOMPARE(connection->machineName(), QStringLiteral("Bench A"));
    QVERIFY(connection->isFirmwareSupported());
}

void DeviceLinkSimulationTest::chosenMachineIsTheOneCommanded()
{
    SimulatedBus &bus = *m_bus;
    bus.addMachine("SIM-0001", "Bench A");
    SimulatedMachine *second = bus.addMachine("SIM-0002", "Bench B");
    QCOMPARE(rescan().size(), 2);

    // The hook takes the place of the user. It selects row 1, the second machine found, and
    // accepts without the dialog being shown.
    SelectConnectionDialog::setAnswerHook([](SelectConnectionDialog &dialog) {
        dialog.connectionsTable()->selectRow(1);
        return QDialog::Accepted;
    });
    TavroConnection *chosen = SelectConnectionDialog::getConnection(m_model.get(), nullptr, "Select Machine");
    QCOMPARE(chosen, m_model->connectionBySerial("SIM-0002"));
    chosen->setState(START_UP);
    // Only the chosen machine receives the command; the other machine's log stays empty.
    QCOMPARE(second->receivedCommands(), QVector<Status>{START_UP});
    QVERIFY(bus.machine("SIM-0001")->receivedCommands().isEmpty());
}

QTEST_MAIN(DeviceLinkSimulationTest)
#include "DeviceLinkSimulationTest.moc"
