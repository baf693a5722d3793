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

private:
    // The monitor's trace lines, for the alarm's "ALARM" line.
    QScopedPointer<LogCapture> m_monitorLog;
};

void SimulatedRunTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    m_monitorLog.reset(new LogCapture("cyclora.monitor"));
}

void SimulatedRunTest::cleanupTestCase()
{
    m_monitorLog.reset();
}

void SimulatedRunTest::runFromUploadToComplete()
{
    SimulatedBus bus;
    SimulatedMachine *machine = bus.addMachine(QStringLiteral("SIM-RUN-1"), QStringLiteral("Bench A"));
    QVERIFY(machine);
    std::unique_ptr<HidTransport::Device> device = bus.open(bus.devicePath(QStringLiteral("SIM-RUN-1")).toUtf8());
    QVERIFY(device);
    auto connection = std::make_unique<TavroConnection>(std::move(device));
    connection->poll();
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
    // The lid warmed under start-up; the panel told the machine to run once it was ready.
    QVERIFY(machine->receivedCommands().contains(RUNNING));

    QCOMPARE(m_monitorLog->lines().count(QStringLiteral("ALARM")), 1);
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

QTEST_MAIN(SimulatedRunTest)
#include "SimulatedRunTest.moc"
