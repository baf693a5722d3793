// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnection.h"
#include "run/MachineRun.h"
#include "sim/SimulatedBus.h"
#include "support/LogCapture.h"
#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <phonon/MediaObject>

#include <memory>

namespace {

// A PCR protocol of a few minutes of machine time.
TavroProgram shortPcr()
{
    ShortPCRProtocol form;
    form.set_protocolname("Quick check");
    form.set_lidtemp(105.0f);
    form.set_initializationtemp(94.0f);
    form.set_initializationtime(10);
    form.set_denaturationtemp(94.0f);
    form.set_denaturationtime(5);
    form.set_annealingtemp(60.0f);
    form.set_annealingtime(5);
    form.set_extensiontemp(72.0f);
    form.set_extensiontime(5);
    form.set_cyclenumber(3);
    form.set_finalextensiontemp(72.0f);
    form.set_finalextensiontime(10);
    return TavroProgram::fromShortPCR(form);
}

// A new simulated machine on the bus and a connection that has heard it once.
std::unique_ptr<TavroConnection> connectMachine(SimulatedBus &bus, const QString &serialNumber, const QString &name,
                                                SimulatedMachine **machine)
{
    *machine = bus.addMachine(serialNumber, name);
    std::unique_ptr<HidTransport::Device> device = *machine ? bus.open(bus.devicePath(serialNumber).toUtf8()) : nullptr;
    if (!device)
        return nullptr;
    auto connection = std::make_unique<TavroConnection>(std::move(device));
    connection->poll();
    return connection;
}

} // namespace

// A monitoring page on the simulated machine, which runs a protocol through to
// its end, reached through the simulated bus.
class SimulatedRunTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runFromUploadToComplete();
    void finishedRunStaysFinishedAtHighSpeed_data();
    void finishedRunStaysFinishedAtHighSpeed();

private:
    // The run's trace lines, for the alarm's "ALARM" line.
    QScopedPointer<LogCapture> m_runLog;
};

void SimulatedRunTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    m_runLog.reset(new LogCapture("cyclora.run"));
}

void SimulatedRunTest::cleanupTestCase()
{
    m_runLog.reset();
}

void SimulatedRunTest::runFromUploadToComplete()
{
    SimulatedBus bus;
    SimulatedMachine *machine = nullptr;
    auto connection = connectMachine(bus, QStringLiteral("SIM-RUN-1"), QStringLiteral("Bench A"), &machine);
    QVERIFY(connection);
    QCOMPARE(connection->machineName(), QStringLiteral("Bench A"));

    auto page = std::make_unique<PCRVisualizer>(connection.get(), nullptr);
    PCRControlWidget *panel = page->controlWidget();
    auto *status = panel->findChild<QLabel *>("status");
    auto *progress = panel->findChild<QProgressBar *>("programProgress");

    connection->sendProgram(shortPcr());
    QCOMPARE(machine->programName(), QStringLiteral("Quick check"));
    QCOMPARE(status->text(), QStringLiteral("Status: Loading"));

    QSignalSpy states(connection.get(), &TavroConnection::stateRecieved);
    QStringList seen;
    for (int second = 0; second < 3600 && machine->status() != FINISHED; ++second) {
        bus.advance(1000);
        connection->poll();
        if (seen.isEmpty() || seen.last() != status->text())
            seen.append(status->text());
    }
    QCOMPARE(machine->status(), FINISHED);
    bus.advance(1000);
    connection->poll();
    if (seen.last() != status->text())
        seen.append(status->text());

    QCOMPARE(seen.first(), QStringLiteral("Status: Loading"));
    QVERIFY2(seen.contains(QStringLiteral("Status: Running")), qPrintable(seen.join(" | ")));
    QCOMPARE(seen.last(), QStringLiteral("Status:  Complete"));
    QVERIFY(seen.indexOf(QStringLiteral("Status: Running")) < seen.indexOf(QStringLiteral("Status:  Complete")));
    QCOMPARE(progress->value(), 100);
    // The machine warmed its lid under start-up and ran on by itself: the page
    // told it nothing, and above all not to run again once it had finished.
    QCOMPARE(machine->receivedCommands(), QVector<Status>());

    QCOMPARE(m_runLog->lines().count(QStringLiteral("ALARM")), 1);
    QVERIFY(panel->alarmPlayer());
    QCOMPARE(panel->alarmPlayer()->currentSource().url(), QUrl(QStringLiteral("qrc:///Resources/alarms.wav")));

    // Every state after the first is a row of the data log.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Bench A-data.csv"));
    QVERIFY(page->writeDataFile(file));
    QFile log(file);
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    QCOMPARE(lines.last(), QByteArray());
    const int rows = lines.size() - 2;
    QCOMPARE(rows, states.count() - 1);
    QCOMPARE(rows, page->run()->series().size());
    double previous = -1.0;
    for (int i = 1; i <= rows; ++i) {
        const QList<QByteArray> fields = lines.at(i).trimmed().split(',');
        QCOMPARE(fields.size(), 5);
        QVERIFY(fields.at(1).toDouble() >= previous);
        previous = fields.at(1).toDouble();
    }
    const PCRState last = states.last().first().value<PCRState>();
    QCOMPARE(lines.at(rows).trimmed().split(',').at(2), QByteArray::number(double(last.blocktemp()), 'f', 6));

    page.reset();
    connection.reset();
}

void SimulatedRunTest::finishedRunStaysFinishedAtHighSpeed_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<bool>("runAsked");
    QTest::addRow("PCR") << shortPcr() << false;
    // A ramp down from a hot start: its lid is as hot as its start, and its last
    // step runs to the very end of the run.
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Hot ramp");
    ramp.set_starttemp(104.0f);
    ramp.set_finaltemp(40.0f);
    ramp.set_time(600);
    QTest::addRow("linear ramp") << TavroProgram::fromShortRamp(ramp) << false;
    // A lid of 110 degrees: the machine starts up until 108, so for a while it
    // waits in start-up with the lid ready by the page's measure, and is told to run.
    TavroProgram hotLid = shortPcr();
    hotLid.set_lidtemp(110.0f);
    QTest::addRow("PCR with a 110 degree lid") << hotLid << true;
}

void SimulatedRunTest::finishedRunStaysFinishedAtHighSpeed()
{
    QFETCH(TavroProgram, program);
    QFETCH(bool, runAsked);
    // A hundred times faster than life: each poll of the connection drains some
    // ninety state reports, and what the page sends in answer to the last of
    // them reaches a machine that has long moved on.
    constexpr qint64 kMachineTimePerPollMs = qint64{100} * TavroConnection::kPollIntervalMs;
    SimulatedBus bus;
    SimulatedMachine *machine = nullptr;
    auto connection = connectMachine(bus, QStringLiteral("SIM-RUN-2"), QStringLiteral("Bench B"), &machine);
    QVERIFY(connection);
    auto page = std::make_unique<PCRVisualizer>(connection.get(), nullptr);
    auto *status = page->controlWidget()->findChild<QLabel *>("status");

    connection->sendProgram(program);
    QSignalSpy states(connection.get(), &TavroConnection::stateRecieved);
    int polls = 0;
    for (; polls < 100 && machine->status() != FINISHED; ++polls) {
        bus.advance(kMachineTimePerPollMs);
        connection->poll();
    }
    QCOMPARE(machine->status(), FINISHED);
    QVERIFY(states.count() > 50);
    const quint32 finishedAt = machine->timeInSec();

    // The page keeps watching the finished machine, lid still hot, for a while.
    for (int poll = 0; poll < 20; ++poll) {
        bus.advance(kMachineTimePerPollMs);
        connection->poll();
        QCOMPARE(machine->status(), FINISHED);
        QCOMPARE(machine->timeInSec(), finishedAt);
    }
    QCOMPARE(status->text(), QStringLiteral("Status:  Complete"));
    QCOMPARE(page->run()->progress(), 100);
    // The machine was told to run only while it still waited in start-up: at
    // most once for each report of those ten seconds of lid warming.
    const QVector<Status> commands = machine->receivedCommands();
    QCOMPARE(commands.count(RUNNING), commands.size());
    QVERIFY2(commands.size() <= 10, qPrintable(QString::number(commands.size())));
    QCOMPARE(!commands.isEmpty(), runAsked);

    page.reset();
    connection.reset();
}

QTEST_MAIN(SimulatedRunTest)
#include "SimulatedRunTest.moc"
