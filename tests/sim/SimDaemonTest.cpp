// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/HidapiTransport.h"
#include "device/TavroConnection.h"
#include "device/TavroConnectionModel.h"
#include "device/TavroFraming.h"
#include "protocol/PcrMessages.h"
#include "support/HidMessages.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <hidapi.h>

#include <array>
#include <dlfcn.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

// cyclora-sim as a real process, reached through the preloadable hidapi
// stand-in as the unmodified program reaches it: CTest runs this test with
// LD_PRELOAD=libcyclora-hidapi-sim.so, so the hidapi calls below and those of
// the program's HidapiTransport (bound to libhidapi at link time) land in the
// stand-in. Every wait is bounded.
class SimDaemonTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test function, reports the daemon's output if the test failed and stops the
    // daemon if it is still running.
    void cleanup();
    void helpDocumentsEveryCommand();
    void machinesServeTheProgramThroughTheStandIn();
    void unusedFunctionsFailHonestly();
    void programDeviceCodeRunsOnTheDaemon();
    void machinesSharingASerialNumberAreTwoMachines();
    void secondDaemonInTheSameFolderIsRefused();
    void daemonRefusesAFolderItCannotTrust_data();
    void daemonRefusesAFolderItCannotTrust();
    void standInServesNothingFromAFolderOthersCanWrite();

private:
    // Starts the daemon with the given --machine specifications and waits, at most kWaitMs, for
    // its ready line.
    bool startDaemon(const QStringList &machines);
    // Runs one short-lived cyclora-sim command against the same runtime folder and returns its
    // exit code, or -1 on timeout or crash.
    int control(const QStringList &arguments, QString *output = nullptr);
    QStringList enumeratedSerials();
    // Collects machine messages from a handle until a complete one of the wanted type arrives, a
    // read fails or the time runs out.
    QVector<TavroFraming::InboundMessage> readMessages(hid_device *handle, int wantedType, int timeoutMs);

    QTemporaryDir m_runtime{QDir::tempPath() + "/simd-XXXXXX"};
    QProcess m_daemon;
    // Extra options for the next startDaemon call; cleanup() empties them so they apply to one
    // test function only.
    QStringList m_daemonOptions;
};

namespace {

// The bound on every wait in this test, in milliseconds.
constexpr int kWaitMs = 10000;

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("LD_PRELOAD");
    return environment;
}

// The stand-in's hid_write, as the program would call it.
void writeMessage(hid_device *handle, MessageType type, const google::protobuf::MessageLite &message)
{
    // programReports splits one message into reports. Each hid_write must accept the whole report,
    // or the comparison fails and the message is left half sent.
    for (const QByteArray &report : programReports(type, message))
        QCOMPARE(hid_write(handle, reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size())),
                 report.size());
}

// Repeats a step (a poll, a rescan) until the condition holds, at most the time given.
bool keepTrying(const std::function<bool()> &step, int timeoutMs = kWaitMs)
{
    // The step runs before the clock is checked, so a condition that already holds returns true at
    // once. Between tries, qWait(50) keeps Qt's event loop turning. The step is tried once more
    // after the limit is reached, and only a failed try past kWaitMs returns false.
    QElapsedTimer waited;
    waited.start();
    while (!step()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

// Keeps the last CURRENT_STATE among the messages, so callers see the newest report. If none came,
// it returns a default-constructed PCRState.
PCRState lastState(const QVector<TavroFraming::InboundMessage> &messages)
{
    PCRState state;
    for (const TavroFraming::InboundMessage &message : messages) {
        if (message.type == CURRENT_STATE)
            state.ParseFromArray(message.payload.constData(), message.payload.size());
    }
    return state;
}

} // namespace

void SimDaemonTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    Dl_info info{};
    // dladdr reports which shared object supplies hid_enumerate. Without the preload this would be
    // the real libhidapi, and the test stops here with a hint instead of failing obscurely later.
    QVERIFY(dladdr(reinterpret_cast<void *>(&hid_enumerate), &info) != 0);
    QVERIFY2(QString::fromLocal8Bit(info.dli_fname).contains("cyclora-hidapi-sim"),
             "hid_enumerate is not the stand-in's: run this test through ctest, which preloads it");
    // Set before the next line takes its environment snapshot, so the daemon started later
    // inherits CYCLORA_SIM_DIR as well.
    qputenv("CYCLORA_SIM_DIR", m_runtime.path().toLocal8Bit());
    m_daemon.setProcessEnvironment(childEnvironment());
    // Merged channels let startDaemon find the ready line and cleanup print every message,
    // whichever stream the daemon writes to.
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
}

void SimDaemonTest::cleanup()
{
    m_daemonOptions.clear();
    // The daemon's own output is only shown for a failed test, where it is likely to explain the
    // failure.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "cyclora-sim said:" << m_daemon.readAll();
    if (m_daemon.state() != QProcess::NotRunning) {
        // A polite terminate first. After kWaitMs a kill follows, and the second wait lets the
        // killed process be reaped before the next test starts another.
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(kWaitMs))
            m_daemon.kill();
        m_daemon.waitForFinished(kWaitMs);
    }
}

bool SimDaemonTest::startDaemon(const QStringList &machines)
{
    // The fixed run options come first, then any m_daemonOptions, then one --machine pair per
    // specification.
    QStringList arguments =
        QStringList{"run", "--runtime-dir", m_runtime.path(), "--report-period", "250"} + m_daemonOptions;
    for (const QString &machine : machines)
        arguments << "--machine" << machine;
    m_daemon.start(SIM_DAEMON_PATH, arguments);
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    // Output is gathered across reads, because the ready line may arrive split over several
    // chunks.
    while (!output.contains("cyclora-sim: ready") && waited.elapsed() < kWaitMs) {
        // A timed-out wait only ends the loop if the process has also exited, as a refused start
        // does. Otherwise the loop keeps waiting until kWaitMs.
        if (!m_daemon.waitForReadyRead(500) && m_daemon.state() == QProcess::NotRunning)
            break;
        output.append(m_daemon.readAll());
    }
    if (!output.contains("cyclora-sim: ready"))
        qWarning().noquote() << "cyclora-sim did not start:" << output;
    return output.contains("cyclora-sim: ready");
}

int SimDaemonTest::control(const QStringList &arguments, QString *output)
{
    QProcess command;
    command.setProcessEnvironment(childEnvironment());
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(SIM_DAEMON_PATH, QStringList{"--runtime-dir", m_runtime.path()} + arguments);
    // A command still running after kWaitMs is killed and reported as -1, so a hung command cannot
    // stall the test.
    if (!command.waitForFinished(kWaitMs)) {
        command.kill();
        command.waitForFinished();
        return -1;
    }
    const QString text = QString::fromLocal8Bit(command.readAll());
    if (output != nullptr)
        *output = text;
    // A crash counts as -1, so only a normal exit's code can read as success.
    const int code = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    // The warning is only printed when the caller did not take the output, since such a caller has
    // no other way to see why the command failed.
    if (code != 0 && output == nullptr)
        qWarning().noquote() << "cyclora-sim" << arguments.join(' ') << "ended with" << code << ":" << text;
    return code;
}

QStringList SimDaemonTest::enumeratedSerials()
{
    QStringList serials;
    hid_device_info *list = hid_enumerate(0x16C0, 0x0487);
    for (hid_device_info *info = list; info != nullptr; info = info->next)
        serials.append(QString::fromWCharArray(info->serial_number));
    hid_free_enumeration(list);
    return serials;
}

QVector<TavroFraming::InboundMessage> SimDaemonTest::readMessages(hid_device *handle, int wantedType, int timeoutMs)
{
    QVector<TavroFraming::InboundMessage> messages;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        std::array<unsigned char, 64> report{};
        // Each read waits at most 100 ms, so the loop checks the overall timeout at least that
        // often.
        const int read = hid_read_timeout(handle, report.data(), report.size(), 100);
        // A failed read, for example on an unplugged machine, ends the collection early with what
        // was gathered so far.
        if (read < 0)
            break;
        if (read == 0)
            continue;
        // Every machine message starts a report of its own.
        for (const TavroFraming::InboundMessage &message :
             TavroFraming::decodeStream(QByteArray(reinterpret_cast<const char *>(report.data()), read))) {
            messages.append(message);
            // Only a complete message of the wanted type ends the wait; a partial one or other
            // types are kept and reading goes on.
            if (message.type == wantedType && message.ending == TavroFraming::Ending::Complete)
                return messages;
        }
    }
    return messages;
}

void SimDaemonTest::helpDocumentsEveryCommand()
{
    QString help;
    // --help must exit 0 and name each command, option, fault and rate key in the list.
    QCOMPARE(control({"--help"}, &help), 0);
    for (const char *word :
         {"run", "list", "plug", "unplug", "fault", "clear", "state", "speed", "stop", "no-power", "garbage", "split",
          "--machine", "--runtime-dir", "CYCLORA_SIM_DIR", "LD_PRELOAD", "heat=R", "cool=R", "lid=R"})
        QVERIFY2(help.contains(QLatin1String(word)), word);
    QString error;
    // With no daemon running in the folder, list exits 1 with that message.
    QCOMPARE(control({"list"}, &error), 1);
    QVERIFY(error.contains("no cyclora-sim runs"));
    // A machine's rates must be heating or cooling at all, and not beyond any heater.
    for (const char *rate : {"heat=0", "cool=-1", "lid=fast", "heat=21"}) {
        // Each bad rate makes run exit 1, quoting the value it refused.
        QCOMPARE(control({"run", "--machine", QStringLiteral("SIM-T1,%1").arg(rate)}, &error), 1);
        QVERIFY2(error.contains(QStringLiteral("cannot use \"%1\"").arg(rate)), qPrintable(error));
    }
}

void SimDaemonTest::machinesServeTheProgramThroughTheStandIn()
{
    // Two machines from one daemon: the first named and at speed 20, the second with firmware 0.9.
    QVERIFY(startDaemon({"SIM-T1,name=Daemon A,speed=20", "SIM-T2,name=Daemon B,firmware=0.9"}));
    // Enumeration is polled until both serials appear, as the daemon may still be making its
    // devices after the ready line.
    QTRY_COMPARE_WITH_TIMEOUT(enumeratedSerials(), (QStringList{"SIM-T1", "SIM-T2"}), kWaitMs);

    hid_device_info *list = hid_enumerate(0x16C0, 0x0487);
    QVERIFY(list);
    // The path is used before the list is freed; the list owns the strings it points to.
    hid_device *handle = hid_open_path(list->path);
    hid_free_enumeration(list);
    QVERIFY2(handle, qPrintable(QString::fromWCharArray(hid_error(nullptr))));
    std::array<wchar_t, 255> serial{};
    QCOMPARE(hid_get_serial_number_string(handle, serial.data(), serial.size()), 0);
    QCOMPARE(QString::fromWCharArray(serial.data()), QStringLiteral("SIM-T1"));
    QCOMPARE(hid_set_nonblocking(handle, 1), 0);

    // State reports arrive on their own; requests are answered.
    PCRState state = lastState(readMessages(handle, CURRENT_STATE, kWaitMs));
    QVERIFY(state.IsInitialized());
    QCOMPARE(state.status(), STOPPED);
    writeMessage(handle, ACTION, programAction(GET_MACHINE_SETTINGS));
    const QVector<TavroFraming::InboundMessage> answer = readMessages(handle, MACHINE_SETTINGS, kWaitMs);
    QVERIFY(!answer.isEmpty() && answer.last().type == MACHINE_SETTINGS);
    MachineSettings settings;
    QVERIFY(settings.ParseFromArray(answer.last().payload.constData(), answer.last().payload.size()));
    QCOMPARE(settings.machinename(), std::string("Daemon A"));

    writeMessage(handle, ACTION, programAction(SET_STATE, RUNNING));
    PCRState running;
    // The SET_STATE request takes effect on a later report, so reads of one second each are
    // repeated until a RUNNING state shows up.
    QVERIFY(keepTrying([&] {
        running = lastState(readMessages(handle, CURRENT_STATE, 1000));
        return running.status() == RUNNING;
    }));

    // The daemon counts the state reports each machine sent, those of a run
    // apart, and none were dropped for a program that reads.
    QString listing;
    QCOMPARE(control({"counts"}, &listing), 0);
    // A line for SIM-T1 with the total state count, the count sent during a run and a dropped
    // count of exactly 0. The test also wants the run count above 0 and the total at least the run
    // count.
    static const QRegularExpression countsLine("\\nSIM-T1 (\\d+) (\\d+) 0 \\d+\\n");
    const QRegularExpressionMatch counted = countsLine.match(listing);
    QVERIFY2(counted.hasMatch(), qPrintable(listing));
    QVERIFY(counted.captured(2).toInt() > 0);
    QVERIFY(counted.captured(1).toInt() >= counted.captured(2).toInt());
    QVERIFY(listing.startsWith("SERIAL STATES RUN-STATES DROPPED UNREAD\n"));

    // Unplugged: the next read fails and the machine leaves the enumeration,
    // but its run goes on.
    QCOMPARE(control({"unplug", "SIM-T1"}), 0);
    std::array<unsigned char, 64> report{};
    // The unplugged machine's handle fails its next read, so it is closed rather than reused.
    QCOMPARE(hid_read(handle, report.data(), report.size()), -1);
    hid_close(handle);
    QCOMPARE(enumeratedSerials(), QStringList{"SIM-T2"});
    QCOMPARE(control({"list"}, &listing), 0);
    // Though unplugged, SIM-T1 is still listed with its name, the 1.10 firmware it gets without a
    // firmware option, and a RUNNING run.
    static const QRegularExpression runningLine("SIM-T1 +Daemon A +1\\.10 +no .* RUNNING");
    QVERIFY2(runningLine.match(listing).hasMatch(), qPrintable(listing));

    // Plugged in again: the same serial number, and the run has got further.
    QCOMPARE(control({"plug", "SIM-T1"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(enumeratedSerials(), (QStringList{"SIM-T1", "SIM-T2"}), kWaitMs);
    // After replugging, the machine is opened again by vendor, product and serial, as the serial
    // did not change.
    handle = hid_open(0x16C0, 0x0487, L"SIM-T1");
    QVERIFY(handle);
    QCOMPARE(hid_get_serial_number_string(handle, serial.data(), serial.size()), 0);
    QCOMPARE(QString::fromWCharArray(serial.data()), QStringLiteral("SIM-T1"));
    PCRState later;
    // A later run time than the one seen before the unplug shows the run went on meanwhile.
    QVERIFY(keepTrying([&] {
        later = lastState(readMessages(handle, CURRENT_STATE, 1000));
        return later.timeinsec() > running.timeinsec();
    }));
    QCOMPARE(later.status(), RUNNING);

    // A fault injected through the control command reaches the program.
    QCOMPARE(control({"fault", "SIM-T1", "no-power"}), 0);
    // The fault and its clearing each reach the program through later state reports, so each is
    // awaited with repeated reads.
    QVERIFY(keepTrying([&] { return lastState(readMessages(handle, CURRENT_STATE, 1000)).error() == NO_POWER; }));
    QCOMPARE(control({"clear", "SIM-T1"}), 0);
    QVERIFY(keepTrying([&] { return lastState(readMessages(handle, CURRENT_STATE, 1000)).error() == NO_ERROR; }));
    // A serial no machine has makes the command exit 1 with a message naming it.
    QCOMPARE(control({"fault", "SIM-T9", "no-power"}, &listing), 1);
    QVERIFY(listing.contains("no machine with serial number SIM-T9"));

    // Stopping the daemon ends its machines: open handles fail, nothing is listed.
    QCOMPARE(control({"stop"}), 0);
    QVERIFY(m_daemon.waitForFinished(kWaitMs));
    QCOMPARE(m_daemon.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_daemon.exitCode(), 0);
    QCOMPARE(hid_read(handle, report.data(), report.size()), -1);
    hid_close(handle);
    QVERIFY(enumeratedSerials().isEmpty());
}

void SimDaemonTest::unusedFunctionsFailHonestly()
{
    // Repeats the in-process checks of the unused functions, now with the machine served from the
    // daemon.
    QVERIFY(startDaemon({"SIM-T1"}));
    QTRY_COMPARE_WITH_TIMEOUT(enumeratedSerials(), QStringList{"SIM-T1"}, kWaitMs);
    hid_device *handle = hid_open(0x16C0, 0x0487, L"SIM-T1");
    QVERIFY(handle);
    std::array<unsigned char, 65> buffer{};
    std::array<wchar_t, 64> text{};
    QCOMPARE(hid_get_feature_report(handle, buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_send_feature_report(handle, buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_get_input_report(handle, buffer.data(), buffer.size()), -1);
    QCOMPARE(hid_get_indexed_string(handle, 1, text.data(), text.size()), -1);
    QVERIFY(!QString::fromWCharArray(hid_error(handle)).isEmpty());
    QCOMPARE(hid_get_product_string(handle, text.data(), text.size()), 0);
    QCOMPARE(QString::fromWCharArray(text.data()), QStringLiteral("Simulated thermal cycler"));
    const hid_device_info *info = hid_get_device_info(handle);
    QVERIFY(info);
    // The device info also carries the machine's vendor and product ids.
    QCOMPARE(info->vendor_id, 0x16C0);
    QCOMPARE(info->product_id, 0x0487);
    QCOMPARE(QString::fromWCharArray(info->serial_number), QStringLiteral("SIM-T1"));
    hid_close(handle);

    // A path under the devices folder that no machine uses: opening fails, and the error, read
    // with a null handle, names it.
    const QByteArray nobody = QFile::encodeName(m_runtime.path()) + "/devices/NOBODY";
    QVERIFY(!hid_open_path(nobody.constData()));
    QVERIFY(QString::fromWCharArray(hid_error(nullptr)).contains("NOBODY"));
}

void SimDaemonTest::programDeviceCodeRunsOnTheDaemon()
{
    QVERIFY(startDaemon({"SIM-T1,name=Daemon A,speed=20"}));
    HidapiTransport transport;
    TavroConnectionModel model(transport);
    QList<TavroConnection *> found;
    // The list found by the first successful update is kept in found, as later calls return only
    // newly made connections.
    QVERIFY(keepTrying([&] { return !(found = model.update()).isEmpty(); }));
    TavroConnection *connection = found.first();
    QCOMPARE(connection->serialNumber(), QStringLiteral("SIM-T1"));
    QSignalSpy settings(connection, &TavroConnection::settingsRecieved);
    QSignalSpy states(connection, &TavroConnection::stateRecieved);
    // The comma runs poll() first and then tests whether both a settings and a state signal have
    // arrived.
    QVERIFY(keepTrying([&] { return connection->poll(), !settings.isEmpty() && !states.isEmpty(); }));
    QCOMPARE(connection->machineName(), QStringLiteral("Daemon A"));
    QCOMPARE(connection->program().name(), QStringLiteral("Factory Protocol"));

    // An upload past 128 bytes, read back whole by a second handle.
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(QStringLiteral("Twenty-seven characters AB"));
    connection->sendProgram(program);
    // A second connection on its own handle to the first enumerated machine reads the uploaded
    // program back.
    TavroConnection reader(transport.open(transport.enumerate(0x16C0, 0x0487).value(0).path));
    QSignalSpy programs(&reader, &TavroConnection::programRecieved);
    QVERIFY(keepTrying([&] { return reader.poll(), !programs.isEmpty(); }));
    QCOMPARE(reader.program().name(), program.name());
    // After the upload, the first connection is polled until the machine reports START_UP.
    QVERIFY(keepTrying([&] { return connection->poll(), connection->state().status() == START_UP; }));

    QCOMPARE(control({"unplug", "SIM-T1"}), 0);
    // Polling is what makes the connection notice the unplug; update() then has nothing new to
    // add.
    QVERIFY(keepTrying([&] { return connection->poll(), !connection->isConnected(); }));
    QVERIFY(model.update().isEmpty());
    QCOMPARE(control({"plug", "all"}), 0);
    // update() reattaches the existing connection, so the row count stays 1 after plugging back
    // in.
    QVERIFY(keepTrying([&] { return model.update(), connection->isConnected(); }));
    QCOMPARE(model.connectionCount(), 1);
    // Old signals are dropped so that only a state report through the reattached handle counts.
    states.clear();
    QVERIFY(keepTrying([&] { return connection->poll(), !states.isEmpty(); }));
    QCOMPARE(connection->state().error(), NO_ERROR);
}

void SimDaemonTest::machinesSharingASerialNumberAreTwoMachines()
{
    // Refused unless asked for.
    QProcess refused;
    refused.setProcessEnvironment(childEnvironment());
    refused.setProcessChannelMode(QProcess::MergedChannels);
    // Two machines with the same serial, without --shared-serials, make the daemon exit 1 naming
    // the serial.
    refused.start(SIM_DAEMON_PATH,
                  {"run", "--runtime-dir", m_runtime.path(), "--machine", "SAME", "--machine", "SAME"});
    QVERIFY(refused.waitForFinished(kWaitMs));
    QCOMPARE(refused.exitCode(), 1);
    QVERIFY(refused.readAll().contains("two machines with serial number SAME"));

    // The option reaches the daemon through startDaemon on the next line.
    m_daemonOptions = QStringList{"--shared-serials"};
    // The third specification starts with an empty serial, so Daemon C has none. It enumerates as
    // an empty string, listed before the two SAME entries.
    QVERIFY(startDaemon({"SAME,name=Daemon A", "SAME,name=Daemon B,firmware=0.9", ",name=Daemon C"}));
    QTRY_COMPARE_WITH_TIMEOUT(enumeratedSerials(), (QStringList{"", "SAME", "SAME"}), kWaitMs);

    HidapiTransport transport;
    TavroConnectionModel model(transport);
    // The model makes three connections, one per machine, even though two share a serial.
    QCOMPARE(model.update().size(), 3);
    QStringList names;
    // Every connection is polled until all three names are known. The names are sorted so that the
    // row order does not matter.
    QVERIFY(keepTrying([&] {
        names.clear();
        for (int row = 0; row < model.connectionCount(); ++row) {
            model.connectionAt(row)->poll();
            names << model.connectionAt(row)->machineName();
        }
        names.sort();
        return names == QStringList{"Daemon A", "Daemon B", "Daemon C"};
    }));

    // One of the two unplugged by its number leaves the other attached.
    TavroConnection *b = nullptr;
    for (int row = 0; row < model.connectionCount(); ++row) {
        if (model.connectionAt(row)->machineName() == QLatin1String("Daemon B"))
            b = model.connectionAt(row);
    }
    QVERIFY(b);
    QString listing;
    QCOMPARE(control({"list"}, &listing), 0);
    // The machine without a serial is listed with "-" in its serial column.
    static const QRegularExpression unnumberedLine("^- +Daemon C", QRegularExpression::MultilineOption);
    QVERIFY2(unnumberedLine.match(listing).hasMatch(), qPrintable(listing));
    // The test expects "#2" to pick Daemon B, the second machine given, while Daemon A with the
    // same serial stays attached.
    QCOMPARE(control({"unplug", "#2"}), 0);
    QVERIFY(keepTrying([&] { return b->poll(), !b->isConnected(); }));
    for (int row = 0; row < model.connectionCount(); ++row) {
        model.connectionAt(row)->poll();
        QCOMPARE(model.connectionAt(row)->isConnected(), model.connectionAt(row) != b);
    }
    QVERIFY(model.update().isEmpty());
    // Plugging by serial brings Daemon B back, and the model reattaches it without adding a fourth
    // row.
    QCOMPARE(control({"plug", "SAME"}), 0);
    QVERIFY(keepTrying([&] { return model.update(), b->isConnected(); }));
    QCOMPARE(model.connectionCount(), 3);
}

void SimDaemonTest::secondDaemonInTheSameFolderIsRefused()
{
    QVERIFY(startDaemon({"SIM-T1"}));
    QProcess second;
    second.setProcessEnvironment(childEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    // A second daemon on the same runtime folder exits 1. The first keeps serving SIM-T1, as the
    // enumeration after it shows.
    second.start(SIM_DAEMON_PATH, {"run", "--runtime-dir", m_runtime.path()});
    QVERIFY(second.waitForFinished(kWaitMs));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY(second.readAll().contains("already serves"));
    QCOMPARE(enumeratedSerials(), QStringList{"SIM-T1"});
}

void SimDaemonTest::daemonRefusesAFolderItCannotTrust_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::addRow("symbolic link") << QStringLiteral("link") << QStringLiteral("it is a symbolic link");
    QTest::addRow("others can write") << QStringLiteral("open") << QStringLiteral("others can write to it (mode 0777)");
    // User 65534 is given the folder in the root-only case below, so the expected reason names
    // that number.
    QTest::addRow("another user's") << QStringLiteral("other") << QStringLiteral("it belongs to user 65534");
}

void SimDaemonTest::daemonRefusesAFolderItCannotTrust()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // Each case works in a fresh parent folder, with the untrusted folder and a link target inside
    // it.
    QTemporaryDir parent(QDir::tempPath() + "/simd-XXXXXX");
    QVERIFY(parent.isValid());
    const QString folder = parent.filePath("untrusted");
    const QString target = parent.filePath("target");
    QVERIFY(QDir().mkdir(target));
    if (kind == "link") {
        QVERIFY(QFile::link(target, folder));
    } else {
        QVERIFY(QDir().mkdir(folder));
        if (kind == "open")
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        else if (::geteuid() != 0)
            QSKIP("only root can give a folder to another user");
        else
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }

    QProcess daemon;
    daemon.setProcessEnvironment(childEnvironment());
    daemon.start(SIM_DAEMON_PATH, {"run", "--runtime-dir", folder, "--machine", "SIM-T1"});
    QVERIFY(daemon.waitForFinished(kWaitMs));
    QCOMPARE(daemon.exitCode(), 1);
    // No merged channels here, so the refusal is read from standard error alone, and it must begin
    // with the exact message.
    const QString said = QString::fromLocal8Bit(daemon.readAllStandardError());
    QVERIFY2(said.startsWith(QStringLiteral("cyclora-sim: refusing the runtime folder %1: %2").arg(folder, reason)),
             qPrintable(said));
    // Nothing was made inside it.
    QVERIFY(!QFileInfo::exists(folder + "/devices"));
}

void SimDaemonTest::standInServesNothingFromAFolderOthersCanWrite()
{
    QVERIFY(startDaemon({"SIM-T1"}));
    QTRY_COMPARE_WITH_TIMEOUT(enumeratedSerials(), QStringList{"SIM-T1"}, kWaitMs);
    hid_device_info *list = hid_enumerate(0x16C0, 0x0487);
    QVERIFY(list);
    // The path is copied, as its bytes belong to the list freed on the next line.
    const QByteArray path = list->path;
    hid_free_enumeration(list);

    // Another user could now put machines of their own there.
    const QByteArray devices = QFile::encodeName(m_runtime.path()) + "/devices";
    // The daemon's devices folder is opened to everyone after the daemon made it.
    QCOMPARE(::chmod(devices.constData(), 0777), 0);
    QTemporaryFile said;
    QVERIFY(said.open());
    const int standardError = ::dup(STDERR_FILENO);
    ::dup2(said.handle(), STDERR_FILENO);
    const QStringList listed = enumeratedSerials();
    enumeratedSerials(); // said once, not at every scan
    hid_device *handle = hid_open_path(path.constData());
    ::dup2(standardError, STDERR_FILENO);
    ::close(standardError);

    QVERIFY(listed.isEmpty());
    QVERIFY(!handle);
    QVERIFY(QString::fromWCharArray(hid_error(nullptr)).contains("others can write to it"));
    said.seek(0);
    const QString text = QString::fromLocal8Bit(said.readAll());
    // The whole captured text is one line, so the two scans and the open printed the refusal just
    // once.
    QCOMPARE(text, QStringLiteral("libcyclora-hidapi-sim: refusing the runtime folder %1: others can write to it "
                                  "(mode 0777)\n")
                       .arg(QFile::decodeName(devices)));

    QCOMPARE(::chmod(devices.constData(), 0700), 0);
    QCOMPARE(enumeratedSerials(), QStringList{"SIM-T1"});
}

// Supplies main() without a GUI application; the .moc include is needed for the Q_OBJECT class
// declared in this .cpp.
QTEST_GUILESS_MAIN(SimDaemonTest)
#include "SimDaemonTest.moc"
