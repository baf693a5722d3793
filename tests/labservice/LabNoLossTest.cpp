// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// Nothing lost and nothing twice, against real parts: two PCs record runs into
// their run histories and publish them with the program's own lab link to a
// real mosquitto that keeps its sessions on disk, and the real cyclora-lab
// takes them in. Mid-run the broker is stopped and started again on the same
// port and persistence file, and the service is killed with SIGKILL and
// started again. Afterwards the service's database holds every state of every
// run once, column for column what each PC's run history holds.

#include "lab/MosquittoBroker.h"
#include "record/RecordFixture.h"

#include "lab/LabMessages.h"
#include "lab/LabPublisher.h"
#include "record/RunDatabase.h"
#include "record/RunOutcome.h"
#include "record/RunRecorder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Generous bounds: under the sanitizers the service starts slowly, and
// reconnecting backs off up to LabBrokerConnection::kReconnectMaxSeconds.
constexpr int kWaitMs = 90000;
// The machines report this often, all of them at each tick.
constexpr int kTickMs = 10;
// States the service must take in between one mid-run happening and the next.
constexpr qint64 kProgressStates = 300;
// Ticks recorded while the broker or the service is away.
constexpr int kTicksAway = 150;
// How often a condition is looked at while waiting.
constexpr int kLookMs = 50;
// Short looks for gaps, so that what a killed service lost is asked for at once.
constexpr char kGapCheckMs[] = "300";
const QStringList kPcs{QStringLiteral("4a1c0000-0000-4000-8000-0000000000b1"),
                       QStringLiteral("4a1c0000-0000-4000-8000-0000000000b2")};
// A key with a slash stays one topic level and is kept as it is.
const QStringList kMachines{QStringLiteral("SIM-0001"), QStringLiteral("bench/2")};

// One PC: its recording and lab link as the main window wires them, and its
// machines, each running one run after another of its own length.
class Pc
{
public:
    Pc(const QString &pc, const QString &file, ManualClock &clock, int brokerPort, int firstRunLength)
        : m_pc(pc), m_file(file), recorder(file, clock.function()), publisher(file)
    {
        QObject::connect(&recorder, &RunRecorder::stateRecorded, &publisher, &LabPublisher::runRecorded);
        QObject::connect(&recorder, &RunRecorder::runsChanged, &publisher, &LabPublisher::runsChanged);
        for (int index = 0; index < kMachines.size(); ++index)
            m_machines.append(Machine{kMachines.at(index), quint32(firstRunLength + 60 * index), 0});
        LabBrokerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = brokerPort;
        publisher.start(settings, LabPublisher::Identity{pc, QStringLiteral("Bench PC ") + pc.right(2),
                                                         QStringLiteral("9.9"), QStringLiteral("Europe/Madrid")});
    }

    QString pc() const { return m_pc; }
    QString file() const { return m_file; }

    // Every machine reports once: on in its run, or its run's end and the next run's start.
    void tick()
    {
        for (Machine &machine : m_machines) {
            ++machine.runTime;
            report(machine, machine.runTime > machine.runLength ? FINISHED : RUNNING);
            if (machine.runTime > machine.runLength)
                machine.runTime = 0;
        }
    }

    // The machines' open runs end.
    void finish()
    {
        for (Machine &machine : m_machines) {
            if (machine.runTime > 0) {
                ++machine.runTime;
                report(machine, FINISHED);
                machine.runTime = 0;
            }
        }
    }

private:
    struct Machine
    {
        QString key;
        quint32 runLength = 0;
        quint32 runTime = 0;
    };

    void report(const Machine &machine, Status status)
    {
        // Temperatures that use the float's bits, so that a rounding on the way shows.
        const float block = 60.0f + float(machine.runTime % 35) * 1.37f + 0.013f * float(m_pc.rightRef(1).toInt());
        const PCRState state = machineState(status, machine.runTime, block);
        const RunRecorder::StateRecord record = recorder.recordState(machine.key, state);
        LabMachineState lab;
        lab.machine = machine.key;
        lab.machineSerial = machine.key;
        lab.machineName = QStringLiteral("Bench ") + machine.key;
        lab.receivedAt = QDateTime::currentDateTimeUtc();
        lab.status = status;
        lab.runTime = machine.runTime;
        lab.blockTemp = state.blocktemp();
        publisher.updateMachineState(lab, record.runId);
    }

    QString m_pc;
    QString m_file;
    QVector<Machine> m_machines;

public:
    RunRecorder recorder;
    LabPublisher publisher;
};

// A read-only look into the service's SQLite file, opened afresh at each look
// so that it never holds the file between looks.
class ServiceDatabase
{
public:
    explicit ServiceDatabase(const QString &path) : m_path(path) {}

    // The rows of a query (bound to `values`), each row its columns; nullopt when it cannot be read yet.
    std::optional<QVector<QVariantList>> rows(const QString &sql, const QVariantList &values = {}) const
    {
        const QString name = QStringLiteral("service-database");
        std::optional<QVector<QVariantList>> result;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_path);
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
            if (QFile::exists(m_path) && db.open()) {
                QSqlQuery query(db);
                query.setForwardOnly(true);
                query.prepare(sql);
                for (const QVariant &value : values)
                    query.addBindValue(value);
                if (query.exec()) {
                    result.emplace();
                    const int columns = query.record().count();
                    while (query.next()) {
                        QVariantList row;
                        for (int column = 0; column < columns; ++column)
                            row.append(query.value(column));
                        result->append(row);
                    }
                }
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return result;
    }

    // How many states it holds; -1 while it cannot be read.
    qint64 stateCount() const
    {
        const auto count = rows(QStringLiteral("SELECT COUNT(*) FROM states"));
        return count && !count->isEmpty() ? count->first().first().toLongLong() : -1;
    }

private:
    QString m_path;
};

// Waits for a condition on a real clock: QTRY's bound counts its looks, and a
// look here reads the service's file.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kWaitMs)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > timeoutMs)
            return false;
        QTest::qWait(kLookMs);
    }
    return true;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

class LabNoLossTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStateOnceThroughBrokerRestartAndServiceKill();

private:
    void startService();
    // Each PC's runs, one line each: pc, run, state count, outcome, and the state count again.
    QStringList historyRuns() const;
    // Records until `ticks` more ticks have gone by.
    void recordTicks(int ticks);

    ManualClock m_clock;
    QTemporaryDir m_dir;
    QProcess m_service;
    QStringList m_serviceArguments;
    std::vector<std::unique_ptr<Pc>> m_pcs;
    QTimer m_ticker;
    int m_ticks = 0;
};

void LabNoLossTest::initTestCase()
{
    QVERIFY2(!MosquittoBroker::binary().isEmpty(), "mosquitto is not installed (scripts/install-deps)");
    QVERIFY(m_dir.isValid());
}

void LabNoLossTest::startService()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.path());
    environment.insert(QStringLiteral("CYCLORA_LAB_GAP_CHECK_MS"), QLatin1String(kGapCheckMs));
    m_service.setProcessEnvironment(environment);
    m_service.setProcessChannelMode(QProcess::ForwardedChannels);
    m_service.start(QStringLiteral(LAB_SERVICE_PATH), m_serviceArguments);
    QVERIFY(m_service.waitForStarted());
}

void LabNoLossTest::recordTicks(int ticks)
{
    const int until = m_ticks + ticks;
    QTRY_VERIFY_WITH_TIMEOUT(m_ticks >= until, kWaitMs);
}

QStringList LabNoLossTest::historyRuns() const
{
    QStringList lines;
    for (const auto &pc : m_pcs) {
        RunDatabase history(pc->file());
        if (!history.open(RunDatabase::Recovery::LeaveUnreadableAlone))
            return {};
        for (const RunSummary &run : history.newestRuns(std::numeric_limits<int>::max()))
            lines << QStringLiteral("%1 %2 %3 %4 %3")
                         .arg(pc->pc(), run.uuid)
                         .arg(run.stateCount)
                         .arg(RunOutcomes::storedText(run.outcome));
    }
    lines.sort();
    return lines;
}

namespace {

// The same lines of the runs the service holds, with the states it holds of each.
QStringList labRuns(const ServiceDatabase &lab)
{
    QStringList lines;
    const auto runs = lab.rows(QStringLiteral("SELECT pc, run, state_count, outcome, (SELECT COUNT(*) FROM states"
                                              " WHERE states.pc = runs.pc AND states.run = runs.run) FROM runs"));
    for (const QVariantList &row : runs.value_or(QVector<QVariantList>())) {
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(row.at(0).toString(), row.at(1).toString())
                     .arg(row.at(2).toLongLong())
                     .arg(row.at(3).toString())
                     .arg(row.at(4).toLongLong());
    }
    lines.sort();
    return lines;
}

} // namespace

void LabNoLossTest::everyStateOnceThroughBrokerRestartAndServiceKill()
{
    QElapsedTimer took;
    took.start();
    MosquittoBroker::Options options;
    options.persistent = true;
    MosquittoBroker broker(options);
    QVERIFY(broker.start());
    const QString databasePath = m_dir.filePath(QStringLiteral("lab.sqlite"));
    m_serviceArguments =
        QStringList{QStringLiteral("--broker"),   QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port()),
                    QStringLiteral("--database"), databasePath,
                    QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:%1").arg(MosquittoBroker::freePort())};
    const ServiceDatabase lab(databasePath);

    for (int index = 0; index < kPcs.size(); ++index)
        m_pcs.push_back(std::make_unique<Pc>(kPcs.at(index),
                                             m_dir.filePath(QStringLiteral("history-%1.sqlite").arg(index)), m_clock,
                                             broker.port(), 150 + 30 * index));
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        m_clock.advance(1);
        for (const auto &pc : m_pcs)
            pc->tick();
        ++m_ticks;
    });
    m_ticker.start();
    // The service comes to runs under way: what went out before it ever
    // subscribed, the broker kept for no one, and it must ask the PCs for.
    recordTicks(kTicksAway);
    startService();
    QVERIFY(waitFor([&] { return lab.stateCount() >= kProgressStates; }));

    // The broker stops mid-run, saving what it keeps, and starts again on the same port and file.
    broker.stop();
    for (const auto &pc : m_pcs)
        QTRY_VERIFY_WITH_TIMEOUT(!pc->publisher.isConnected(), kWaitMs);
    recordTicks(kTicksAway);
    QVERIFY(broker.start());
    qint64 before = lab.stateCount();
    QVERIFY(waitFor([&] { return lab.stateCount() >= before + kProgressStates; }));

    // The service is killed while states stream in, and started again after the PCs have recorded on.
    before = lab.stateCount();
    QVERIFY(waitFor([&] { return lab.stateCount() > before; }));
    m_service.kill();
    QVERIFY(m_service.waitForFinished(kWaitMs));
    recordTicks(kTicksAway);
    startService();
    before = lab.stateCount();
    QVERIFY(waitFor([&] { return lab.stateCount() >= before + kProgressStates; }));

    // Every run ends; the service catches up with each PC's history.
    m_ticker.stop();
    for (const auto &pc : m_pcs)
        pc->finish();
    const QStringList expected = historyRuns();
    QVERIFY(!expected.isEmpty());
    waitFor([&] { return labRuns(lab) == expected; });
    QCOMPARE(labRuns(lab), expected);
    const auto total = lab.rows(QStringLiteral("SELECT COUNT(*) FROM states"));
    QVERIFY(total && total->size() == 1);
    qint64 recordedStates = 0;
    for (const QString &line : expected)
        recordedStates += line.section(QLatin1Char(' '), 2, 2).toLongLong();
    // No states of a run the service does not know.
    QCOMPARE(total->first().first().toLongLong(), recordedStates);
    qInfo().noquote()
        << QStringLiteral("Caught up %1 ms after the start, %2 ticks recorded").arg(took.elapsed()).arg(m_ticks);

    // No (pc, run, seq) twice.
    const auto repeats =
        lab.rows(QStringLiteral("SELECT pc, run, seq FROM states GROUP BY pc, run, seq HAVING COUNT(*) > 1"));
    QVERIFY(repeats);
    QVERIFY2(repeats->isEmpty(), qPrintable(QStringLiteral("%1 states kept twice").arg(repeats->size())));

    // Each run's rows, column by column, against the PC's own history.
    int runs = 0;
    qint64 states = 0;
    for (const auto &pc : m_pcs) {
        RunDatabase history(pc->file());
        QVERIFY(history.open(RunDatabase::Recovery::LeaveUnreadableAlone));
        for (const RunSummary &run : history.newestRuns(std::numeric_limits<int>::max())) {
            ++runs;
            const auto summary = lab.rows(
                QStringLiteral("SELECT machine, started_at, ended_at, outcome FROM runs WHERE pc = ? AND run = ?"),
                {pc->pc(), run.uuid});
            QVERIFY(summary && summary->size() == 1);
            QCOMPARE(summary->first().at(0).toString(), run.machineSerial);
            QCOMPARE(QDateTime::fromString(summary->first().at(1).toString(), Qt::ISODateWithMs), run.startedAt);
            QCOMPARE(QDateTime::fromString(summary->first().at(2).toString(), Qt::ISODateWithMs), run.endedAt);
            QCOMPARE(summary->first().at(3).toString(), QStringLiteral("complete"));

            const QVector<RecordedState> recorded = history.states(run.id);
            QCOMPARE(qint64(recorded.size()), run.stateCount);
            const auto rows = lab.rows(QStringLiteral("SELECT seq, clock_time, run_time, step, cycle, status, error,"
                                                      " block_temp, lid_temp, probe_temp FROM states"
                                                      " WHERE pc = ? AND run = ? ORDER BY seq"),
                                       {pc->pc(), run.uuid});
            QVERIFY(rows);
            QCOMPARE(rows->size(), recorded.size());
            for (int seq = 0; seq < recorded.size(); ++seq) {
                const QVariantList &row = rows->at(seq);
                const RecordedState &state = recorded.at(seq);
                const QString where = QStringLiteral("run %1 of %2, seq %3").arg(run.uuid, pc->pc()).arg(seq);
                QVERIFY2(row.at(0).toLongLong() == seq, qPrintable(where));
                QVERIFY2(QDateTime::fromString(row.at(1).toString(), Qt::ISODateWithMs) == state.clockTime,
                         qPrintable(where + QStringLiteral(": clock time ") + row.at(1).toString()));
                QVERIFY2(row.at(2).toLongLong() == qint64(state.runTime), qPrintable(where));
                QVERIFY2(row.at(3).toLongLong() == qint64(state.step), qPrintable(where));
                QVERIFY2(row.at(4).toLongLong() == qint64(state.cycle), qPrintable(where));
                QVERIFY2(row.at(5).toString() == LabMessages::statusName(state.status), qPrintable(where));
                QVERIFY2(row.at(6).toString() == LabMessages::errorName(state.error), qPrintable(where));
                QVERIFY2(row.at(7).toDouble() == state.blockTemp,
                         qPrintable(where + QStringLiteral(": block %1 against %2")
                                                .arg(row.at(7).toDouble(), 0, 'g', 17)
                                                .arg(state.blockTemp, 0, 'g', 17)));
                QVERIFY2(row.at(8).toDouble() == state.lidTemp, qPrintable(where));
                QVERIFY2(row.at(9).toDouble() == state.probeTemp, qPrintable(where));
            }
            states += run.stateCount;
        }
    }
    // Runs that ended before, during and after the restarts, on both machines of both PCs.
    QVERIFY2(runs >= 4 * kPcs.size() * kMachines.size() / 2, qPrintable(QString::number(runs)));
    qInfo().noquote() << QStringLiteral("%1 runs with %2 states, each once").arg(runs).arg(states);

    stop(m_service);
    QCOMPARE(m_service.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_service.exitCode(), 0);
    m_pcs.clear();
}

QTEST_GUILESS_MAIN(LabNoLossTest)
#include "LabNoLossTest.moc"
