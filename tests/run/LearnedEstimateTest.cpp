// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnection.h"
#include "record/RunDatabase.h"
#include "record/RunRecorder.h"
#include "run/MachineRun.h"
#include "sim/SimulatedBus.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A simulated machine that heats and cools unlike the rates assumed of every
// machine, run twice through the program's run model and run history at a
// hundred times the speed of life: the second run is estimated right from
// what the first taught.
class LearnedEstimateTest : public QObject
{
    Q_OBJECT

private slots:
    void secondRunIsEstimatedFromTheFirst();
};

namespace {

constexpr qint64 kMachineTimePerPollMs = 10000;
constexpr int kMostPolls = 2000;
constexpr char kSerial[] = "SIM-EST-1";

} // namespace

void LearnedEstimateTest::secondRunIsEstimatedFromTheFirst()
{
    QTemporaryDir dir;
    SimulatedBus bus;
    SimulatedMachine *machine = bus.addMachine(QLatin1String(kSerial), QStringLiteral("Fast Heater"));
    QVERIFY(machine);
    machine->setRampRates(3.0f, 0.75f, 1.0f);
    // Ten cycles of the factory's protocol: about half an hour of machine time.
    machine->setFactoryCycles(10);
    auto connection = std::make_unique<TavroConnection>(bus.open(bus.devicePath(QLatin1String(kSerial)).toUtf8()));
    RunRecorder recorder(dir.filePath(QStringLiteral("Run History.sqlite")));
    MachineRun run(connection.get());
    run.unplugTimer()->stop();
    run.setRecorder(&recorder, QLatin1String(kSerial), QStringLiteral("/dev/hidraw0"));
    connection->poll();

    // Each run as the user starts one: the protocol uploaded, the machine
    // warms its lid and runs.
    const TavroProgram protocol(machine->program());
    QVector<qint64> runIds;
    for (int pass = 0; pass < 2; ++pass) {
        bus.advance(1000);
        connection->poll();
        connection->sendProgram(protocol);
        int polls = 0;
        qint64 runId = 0;
        for (; polls < kMostPolls && (polls < 2 || machine->status() != FINISHED); ++polls) {
            bus.advance(kMachineTimePerPollMs);
            connection->poll();
            runId = run.recordedRunId() > 0 ? run.recordedRunId() : runId;
        }
        QCOMPARE(machine->status(), FINISHED);
        bus.advance(2000);
        connection->poll();
        QVERIFY(runId > 0);
        runIds.append(runId);
        if (pass == 0) {
            // What the first run taught, also shown on the machine's page.
            const LearnedRates learned = recorder.learnedRates(run.machineKey());
            QCOMPARE(learned.runCount, 1);
            QVERIFY(learned.heating && learned.cooling && learned.lid);
            // Near the machine's rates: the reports' whole seconds blur them a little.
            QVERIFY2(qAbs(learned.heating->degreesPerSecond - 3.0) < 0.45,
                     qPrintable(QString::number(learned.heating->degreesPerSecond)));
            QVERIFY2(qAbs(learned.cooling->degreesPerSecond - 0.75) < 0.11,
                     qPrintable(QString::number(learned.cooling->degreesPerSecond)));
            QCOMPARE(run.learnedRates(), learned);
        }
    }

    RunDatabase history(recorder.databasePath());
    QVERIFY(history.openReadOnly());
    const std::optional<RunSummary> first = history.run(runIds.at(0));
    const std::optional<RunSummary> second = history.run(runIds.at(1));
    QVERIFY(first && second);
    QCOMPARE(second->outcome, RunOutcome::Complete);
    const auto report = [](const RunSummary &summary) {
        return QStringLiteral("estimated %1 s, took %2 s").arg(summary.estimatedSeconds).arg(summary.lastRunTime);
    };
    // The first run's estimate came from the defaults and missed by far more.
    QVERIFY2(qAbs(first->estimatedSeconds - qint64(first->lastRunTime)) > qint64(first->lastRunTime) / 20,
             qPrintable(report(*first)));
    QVERIFY2(qAbs(second->estimatedSeconds - qint64(second->lastRunTime)) * 100 <= qint64(second->lastRunTime),
             qPrintable(report(*second)));

    // Forgotten: the defaults again, and the page shows so.
    QSignalSpy changed(&run, &MachineRun::learnedRatesChanged);
    QVERIFY(run.forgetLearnedRates());
    QCOMPARE(changed.count(), 1);
    QVERIFY(run.learnedRates().isEmpty());
}

QTEST_GUILESS_MAIN(LearnedEstimateTest)
#include "LearnedEstimateTest.moc"
