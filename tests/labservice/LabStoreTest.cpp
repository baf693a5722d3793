// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The lab database's cases, each run against an SQLite file and against a
// throwaway PostgreSQL server: one schema, the same answers.
#include "labservice/LabStore.h"
#include "labservice/LabRetention.h"
#include "labservice/PostgresServer.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Runs each LabStore case against both backends: the data functions add one row per backend, and
// freshDatabase gives each row a new, empty database, either a numbered SQLite file in the
// temporary directory or a numbered database on a PostgreSQL server started once for the whole
// run. States and run summaries are built from a sequence number alone, so a row read back can be
// compared with the value that made it. Each case opens one or more LabStore connections by name,
// writes through saveRun, saveStates, savePc and savePcEvent, and reads through run, runs, states,
// missingSeqs and untoldEvents. Some cases reach a connection directly through
// QSqlDatabase::database under the same name to change the schema behind the store's back.
const QString kSqlite = QStringLiteral("sqlite");
const QString kPostgres = QStringLiteral("postgresql");

// Every field is a function of seq, so stateAt(seq) is the expected value of the stored state with
// that seq. clockTime is a fixed base plus seq seconds and 125 ms. step cycles 1, 2, 3 and cycle
// counts finished groups of three, so seq 7 gives step 2 and cycle 2. status is PAUSED at seq 6,
// 13, 20 and so on, and only seq 4 carries a fault. At seq 4 the block is 95.0 and the probe 93.5.
RecordedState stateAt(qint64 seq)
{
    RecordedState state;
    state.clockTime = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addMSecs(seq * 1000 + 125);
    state.runTime = quint32(seq);
    state.step = quint32(1 + seq % 3);
    state.cycle = quint32(seq / 3);
    state.status = seq % 7 == 6 ? PAUSED : RUNNING;
    state.error = seq == 4 ? HIGH_LID_TEMPERATURE : NO_ERROR;
    state.blockTemp = 94.5 + double(seq) / 8;
    state.lidTemp = 105.0;
    state.probeTemp = 93.75 - double(seq) / 16;
    return state;
}

// The consecutive states first to first + count - 1. A count of 0 gives an empty vector.
QVector<RecordedState> statesFrom(qint64 first, int count)
{
    QVector<RecordedState> states;
    for (qint64 seq = first; seq < first + count; ++seq)
        states.append(stateAt(seq));
    return states;
}

// endedAt stays invalid for a Running outcome and is otherwise one hour after start. machineName
// is the serial plus " bench", which the machine filter in runsAreFilteredAndPaged matches.
// protocolText is a single line built from the protocol name.
LabMessages::Run runOf(const QString &uuid, const QString &machine, const QString &protocol, const QDateTime &start,
                       RunOutcome outcome, qint64 stateCount)
{
    LabMessages::Run run;
    run.summary.uuid = uuid;
    run.summary.machineSerial = machine;
    run.summary.machineName = machine + QStringLiteral(" bench");
    run.summary.protocolName = protocol;
    run.summary.startedAt = start;
    run.summary.endedAt = outcome == RunOutcome::Running ? QDateTime() : start.addSecs(3600);
    run.summary.outcome = outcome;
    run.summary.stateCount = stateCount;
    run.protocolText = "Name: " + protocol.toUtf8() + "\n";
    return run;
}

} // namespace

// The batches kept, as (first seq, count).
using Batches = QVector<QPair<int, int>>;
using Ranges = QVector<LabStore::SeqRange>;

// Lets the Ranges column of missingSeqs_data hold SeqRange values, so QFETCH can read them back.
Q_DECLARE_METATYPE(LabStore::SeqRange)

class LabStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Each test whose data function is backends() runs once per backend. missingSeqs_data and
    // endedRunsAreDeletedAfterTheirDays_data add their own backend column next to their other
    // columns.
    void schemaIsMadeOnceAndKept_data() { backends(); }
    void schemaIsMadeOnceAndKept();
    void newerSchemaIsRefused_data() { backends(); }
    void newerSchemaIsRefused();
    void statesAreKeptOnce_data() { backends(); }
    void statesAreKeptOnce();
    void summaryIsReplacedAndDeleted_data() { backends(); }
    void summaryIsReplacedAndDeleted();
    void missingSeqs_data();
    void missingSeqs();
    void runsAreFilteredAndPaged_data() { backends(); }
    void runsAreFilteredAndPaged();
    void eventsAreDerivedOnce_data() { backends(); }
    void eventsAreDerivedOnce();
    void versionOneIsBroughtUpToDate_data() { backends(); }
    void versionOneIsBroughtUpToDate();
    void aFailedWriteLeavesTheBatchGoing_data() { backends(); }
    void aFailedWriteLeavesTheBatchGoing();
    void endedRunsAreDeletedAfterTheirDays_data();
    void endedRunsAreDeletedAfterTheirDays();

private:
    // Adds the "backend" column that freshDatabase reads, with one row for SQLite and one for
    // PostgreSQL.
    void backends();
    // A fresh, empty database of the row's backend.
    LabStoreSettings freshDatabase();

    // One server serves every PostgreSQL row; each row still gets its own database on it.
    PostgresServer m_postgres;
    // Whether the server started is kept with its error, so only a PostgreSQL row stops the run
    // when the server is down, and SQLite rows still run.
    bool m_postgresStarted = false;
    QString m_postgresError;
    // Holds the SQLite files; QTemporaryDir removes the directory when the test object goes.
    QTemporaryDir m_dir;
    // Counts the databases made during the whole run, so each name lab_N is used once and no row
    // sees another row's data.
    int m_databases = 0;
};

// A failed PostgreSQL start is only recorded here. It is reported by freshDatabase when a
// PostgreSQL row first asks for a database.
void LabStoreTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_postgresStarted = m_postgres.start(&m_postgresError);
}

void LabStoreTest::backends()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("SQLite") << kSqlite;
    QTest::newRow("PostgreSQL") << kPostgres;
}

LabStoreSettings LabStoreTest::freshDatabase()
{
    // QFETCH reads the current row's "backend" column, so freshDatabase may only be called from a
    // test whose data has that column.
    QFETCH(QString, backend);
    // Pre-incremented, so the first database is lab_1.
    const QString name = QStringLiteral("lab_%1").arg(++m_databases);
    if (backend == kSqlite)
        return LabStoreSettings::sqlite(m_dir.filePath(name + QStringLiteral(".sqlite")));
    LabStoreSettings settings;
    QString error;
    // qFatal ends the whole process, not just this row, because a PostgreSQL row cannot go on
    // without a server.
    if (!m_postgresStarted)
        qFatal("The PostgreSQL server did not start: %s", qPrintable(m_postgresError));
    // createDatabase fills settings with the connection details of the new database.
    if (!m_postgres.createDatabase(name, &settings, &error))
        qFatal("No database on the PostgreSQL server: %s", qPrintable(error));
    return settings;
}

void LabStoreTest::schemaIsMadeOnceAndKept()
{
    const LabStoreSettings settings = freshDatabase();
    const LabMessages::Run run = runOf(QStringLiteral("run-1"), QStringLiteral("SIM-1"), QStringLiteral("Colony"),
                                       QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC), RunOutcome::Running, 3);
    {
        // The inner scope destroys this store before the second one opens, so the second open has
        // to find the schema and rows already made instead of making them.
        LabStore store(QStringLiteral("first"));
        QVERIFY2(store.open(settings), qPrintable(store.errorText()));
        QVERIFY(store.saveRun(QStringLiteral("pc-a"), run));
        // saveStates returns how many of the given states were newly kept, here all 3.
        QCOMPARE(store.saveStates(QStringLiteral("pc-a"), run.summary.uuid, 0, statesFrom(0, 3)), 3);
    }
    // Opened again (another start, or another instance), the schema is there and nothing is lost.
    LabStore again(QStringLiteral("again"));
    QVERIFY2(again.open(settings), qPrintable(again.errorText()));
    // The lookup is by run uuid alone, with no PC.
    const std::optional<LabStore::StoredRun> stored = again.run(run.summary.uuid);
    QVERIFY(stored);
    QCOMPARE(stored->pc, QStringLiteral("pc-a"));
    QCOMPARE(stored->storedStates, 3);
    QCOMPARE(stored->run.protocolText, run.protocolText);
    QCOMPARE(stored->run.summary.startedAt, run.summary.startedAt);
    // A Running summary is stored without an end, and it reads back as an invalid QDateTime.
    QVERIFY(!stored->run.summary.endedAt.isValid());
}

void LabStoreTest::newerSchemaIsRefused()
{
    const LabStoreSettings settings = freshDatabase();
    {
        LabStore store(QStringLiteral("first"));
        QVERIFY2(store.open(settings), qPrintable(store.errorText()));
        // Reaches the store's own connection through the name the store was given, "first", to
        // change the version row directly.
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("first")));
        // One above the version this build knows, as a later build would leave it.
        QVERIFY(query.exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(LabStore::kSchemaVersion + 1)));
    }
    LabStore store(QStringLiteral("older"));
    // The second open has to refuse the database, and its error text has to name the cause.
    QVERIFY(!store.open(settings));
    QVERIFY2(store.errorText().contains(QStringLiteral("newer cyclora-lab")), qPrintable(store.errorText()));
}

void LabStoreTest::statesAreKeptOnce()
{
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    LabStore other(QStringLiteral("other"));
    // A second connection to the same database, so a repeat has to be caught by the database and
    // not by one connection's memory.
    QVERIFY2(other.open(settings), qPrintable(other.errorText()));
    const QString pc = QStringLiteral("pc-a");
    const QString run = QStringLiteral("run-1");

    QCOMPARE(store.saveStates(pc, run, 0, statesFrom(0, 10)), 10);
    // A repeat, from this connection or another instance's, keeps nothing new.
    QCOMPARE(store.saveStates(pc, run, 0, statesFrom(0, 10)), 0);
    QCOMPARE(other.saveStates(pc, run, 0, statesFrom(0, 10)), 0);
    // An overlapping batch keeps only what is new.
    QCOMPARE(other.saveStates(pc, run, 5, statesFrom(5, 10)), 5);
    // The same run id from another PC is another run.
    QCOMPARE(store.saveStates(QStringLiteral("pc-b"), run, 0, statesFrom(0, 2)), 2);

    const QVector<LabStore::StoredState> rows = store.states(pc, run);
    // Only pc-a's states are read: 0 to 14, that is 15 rows. pc-b's two states for the same run id
    // are not among them.
    QCOMPARE(rows.size(), 15);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows.at(i).seq, qint64(i));
        // Rows come back in seq order and equal to the states that made them, which relies on
        // RecordedState's operator==.
        QCOMPARE(rows.at(i).state, stateAt(i));
    }
}

void LabStoreTest::summaryIsReplacedAndDeleted()
{
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    const QString pc = QStringLiteral("pc-a");
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    LabMessages::Run run = runOf(QStringLiteral("run-1"), QStringLiteral("SIM-1"), QStringLiteral("Colony"), start,
                                 RunOutcome::Running, 1);
    // A null QByteArray, to check that no protocol text stays null after the round trip.
    run.protocolText = QByteArray();
    QVERIFY(store.saveRun(pc, run));
    QVERIFY(store.saveStates(pc, run.summary.uuid, 0, statesFrom(0, 4)) == 4);
    QVERIFY(store.run(run.summary.uuid)->run.protocolText.isNull());

    // The same uuid with an end and a new count, so the stored summary has to be replaced, not
    // added.
    LabMessages::Run ended =
        runOf(run.summary.uuid, QStringLiteral("SIM-1"), QStringLiteral("Colony"), start, RunOutcome::Complete, 4);
    QVERIFY(store.saveRun(pc, ended));
    qint64 total = 0;
    const QVector<LabStore::StoredRun> runs = store.runs(LabStore::RunFilter(), &total);
    // The total of 1 shows the second saveRun replaced the first instead of adding a row.
    QCOMPARE(total, 1);
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().run.summary.outcome, RunOutcome::Complete);
    QCOMPARE(runs.first().run.summary.endedAt, start.addSecs(3600));
    QCOMPARE(runs.first().run.summary.stateCount, 4);
    // The protocol text is replaced along with the rest of the summary.
    QCOMPARE(runs.first().run.protocolText, ended.protocolText);

    // Deleting the run removes its summary and its states.
    QVERIFY(store.deleteRun(pc, run.summary.uuid));
    QVERIFY(!store.run(run.summary.uuid));
    QVERIFY(store.states(pc, run.summary.uuid).isEmpty());
}

void LabStoreTest::missingSeqs_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Batches>("batches");
    // -1 for a run without a summary.
    QTest::addColumn<int>("stateCount");
    QTest::addColumn<int>("maxRanges");
    // Missing ranges hold first and last seq, both inclusive.
    QTest::addColumn<Ranges>("missing");
    for (const QString &backend : {kSqlite, kPostgres}) {
        const char *label = backend == kSqlite ? "SQLite" : "PostgreSQL";
        // Names a row "backend, case", for example "SQLite, whole".
        const auto row = [&](const char *what) -> QTestData & { return QTest::addRow("%s, %s", label, what); };
        row("whole") << backend << Batches{{0, 10}} << 10 << 16 << Ranges{};
        row("nothing kept") << backend << Batches{} << 5 << 16 << Ranges{{0, 4}};
        // Seqs 0 to 4 and 8 to 9 are kept out of 12, so 5 to 7 are holes and 10 to 11 are the
        // missing end.
        row("holes and a missing end") << backend << Batches{{0, 5}, {8, 2}} << 12 << 16 << Ranges{{5, 7}, {10, 11}};
        // Seqs 3 and 4 are kept out of 5, so 0 to 2 are missing at the start.
        row("missing start") << backend << Batches{{3, 2}} << 5 << 16 << Ranges{{0, 2}};
        // Without a summary there is no count, so only the gap between kept seqs 1 and 4, which is
        // 2 to 3, is missing, and nothing after seq 4.
        row("no summary: only the holes") << backend << Batches{{0, 2}, {4, 1}} << -1 << 16 << Ranges{{2, 3}};
        // Seqs 1, 3 and 5 are kept out of 8, which leaves four ranges: 0, 2, 4 and 6 to 7. A limit
        // of 2 keeps the first two.
        row("bounded") << backend << Batches{{1, 1}, {3, 1}, {5, 1}} << 8 << 2 << Ranges{{0, 0}, {2, 2}};
    }
}

void LabStoreTest::missingSeqs()
{
    QFETCH(Batches, batches);
    QFETCH(int, stateCount);
    QFETCH(int, maxRanges);
    QFETCH(Ranges, missing);
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    const QString pc = QStringLiteral("pc-a");
    const QString run = QStringLiteral("run-1");
    // A negative count stands for no summary, so saveRun is skipped and the store knows no state
    // count.
    if (stateCount >= 0) {
        QVERIFY(store.saveRun(pc, runOf(run, QStringLiteral("SIM-1"), QStringLiteral("Colony"),
                                        QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC), RunOutcome::Complete,
                                        stateCount)));
    }
    // The batches never overlap, so each has to be kept whole.
    for (const auto &batch : batches)
        QVERIFY(store.saveStates(pc, run, batch.first, statesFrom(batch.first, batch.second)) == batch.second);

    QCOMPARE(store.missingSeqs(pc, run, maxRanges), missing);
    // Runs with a summary and too few states are found at start-up.
    const bool short_ = stateCount >= 0 && !missing.isEmpty();
    const QVector<LabStore::RunKey> gaps = store.runsWithGaps();
    QCOMPARE(gaps.size(), short_ ? 1 : 0);
    if (short_) {
        QCOMPARE(gaps.first().pc, pc);
        QCOMPARE(gaps.first().runUuid, run);
    }
}

void LabStoreTest::runsAreFilteredAndPaged()
{
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    const QDateTime day(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    // r1 and r2 are one minute apart on pc-a, r3 starts a day later on pc-b, and r4 on pc-b starts
    // at 23:59:59 UTC of the day before r1. Worked out, that is 08:00 of the day before plus 86399
    // minus 28800 seconds, which tests the edge of the date filter.
    QVERIFY(store.saveRun(QStringLiteral("pc-a"), runOf(QStringLiteral("r1"), QStringLiteral("SIM-1"),
                                                        QStringLiteral("Colony"), day, RunOutcome::Complete, 0)));
    QVERIFY(store.saveRun(QStringLiteral("pc-a"),
                          runOf(QStringLiteral("r2"), QStringLiteral("SIM-2"), QStringLiteral("Colony"),
                                day.addSecs(60), RunOutcome::Stopped, 0)));
    QVERIFY(
        store.saveRun(QStringLiteral("pc-b"), runOf(QStringLiteral("r3"), QStringLiteral("SIM-1"),
                                                    QStringLiteral("qPCR"), day.addDays(1), RunOutcome::Running, 0)));
    QVERIFY(store.saveRun(QStringLiteral("pc-b"),
                          runOf(QStringLiteral("r4"), QStringLiteral("SIM-3"), QStringLiteral("Colony"),
                                day.addDays(-1).addSecs(86399 - 8 * 3600), RunOutcome::Complete, 0)));

    // Returns the uuids in the order runs gives them. total starts at -1 so an unset total is
    // caught. On a wrong total it logs both numbers and returns a one-item marker list, so the
    // QCOMPARE fails and shows it.
    const auto uuids = [&store](const LabStore::RunFilter &filter, qint64 expectedTotal) {
        qint64 total = -1;
        QStringList list;
        for (const LabStore::StoredRun &run : store.runs(filter, &total))
            list << run.run.summary.uuid;
        if (total != expectedTotal)
            qWarning() << "total" << total << "expected" << expectedTotal;
        return total == expectedTotal ? list : QStringList{QStringLiteral("wrong total")};
    };
    LabStore::RunFilter all;
    // Newest start first: r3, then r2, then r1, then r4.
    QCOMPARE(uuids(all, 4), (QStringList{"r3", "r2", "r1", "r4"}));
    LabStore::RunFilter filter;
    filter.pc = QStringLiteral("pc-a");
    QCOMPARE(uuids(filter, 2), (QStringList{"r2", "r1"}));
    filter = LabStore::RunFilter();
    filter.machine = QStringLiteral("SIM-1");
    QCOMPARE(uuids(filter, 2), (QStringList{"r3", "r1"}));
    // The machine filter matches the machine name as well as the serial.
    filter.machine = QStringLiteral("SIM-2 bench");
    QCOMPARE(uuids(filter, 1), (QStringList{"r2"}));
    filter = LabStore::RunFilter();
    filter.protocol = QStringLiteral("Colony");
    filter.outcome = RunOutcome::Complete;
    // Protocol and outcome together: only runs that match both, which leaves out the Stopped r2.
    QCOMPARE(uuids(filter, 2), (QStringList{"r1", "r4"}));
    filter = LabStore::RunFilter();
    filter.date = QDate(2026, 3, 2);
    QCOMPARE(uuids(filter, 2), (QStringList{"r2", "r1"}));
    // r4 starts one second before midnight, so it belongs to the day before r1 and r2.
    filter.date = QDate(2026, 3, 1);
    QCOMPARE(uuids(filter, 1), (QStringList{"r4"}));
    filter = LabStore::RunFilter();
    filter.pageSize = 3;
    // Pages count from 1: page 2 of size 3 holds only the fourth run, r4.
    filter.page = 2;
    QCOMPARE(uuids(filter, 4), (QStringList{"r4"}));
    filter.page = 3;
    // A page past the end is empty, while the total stays 4 whatever the paging.
    QCOMPARE(uuids(filter, 4), QStringList());
}

// Faults come from the states, whatever order their batches arrive in; a run's
// end from its summary; an unplugging from the PC's word; a PC offline from its
// online message and the runs it has open. Whatever is taken in again adds nothing.
void LabStoreTest::eventsAreDerivedOnce()
{
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    const QString pc = QStringLiteral("pc-a");
    const QString run = QStringLiteral("run-1");
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    const auto keyOf = [&pc](LabEvent::Kind kind, const QString &uuid, qint64 seq) {
        return LabEvent::keyOf(kind, pc, uuid, seq);
    };

    // A fault that goes on is one event; one that clears and comes back, or becomes another, is a new one.
    const QVector<Error> errors = {NO_ERROR,
                                   NO_ERROR,
                                   HIGH_BLOCK_TEMPERATURE,
                                   HIGH_BLOCK_TEMPERATURE,
                                   NO_ERROR,
                                   HIGH_BLOCK_TEMPERATURE,
                                   HIGH_LID_TEMPERATURE,
                                   NO_ERROR,
                                   NO_ERROR,
                                   NO_POWER};
    QVector<RecordedState> states = statesFrom(0, int(errors.size()));
    for (int seq = 0; seq < errors.size(); ++seq)
        states[seq].error = errors.at(seq);
    // The later batch first, as a resend answer would come: seq 5's fault waits for the state before it.
    QCOMPARE(store.saveStates(pc, run, 5, states.mid(5)), 5);
    QCOMPARE(store.saveStates(pc, run, 0, states.mid(0, 5)), 5);
    QCOMPARE(store.takeNewEventCount(), 4);
    // The whole run again keeps no state and makes no event.
    QCOMPARE(store.saveStates(pc, run, 0, states), 0);
    QCOMPARE(store.takeNewEventCount(), 0);
    // A fault in a run's very first state is new.
    QVector<RecordedState> faulty = statesFrom(0, 1);
    faulty[0].error = SLOW_LID_HEATER;
    // No earlier state exists for run-2, so its fault at seq 0 counts as new.
    QCOMPARE(store.saveStates(pc, QStringLiteral("run-2"), 0, faulty), 1);

    // A Running summary, then a Complete one twice, make a single RunComplete event. It is keyed
    // by seq 9, the last of the 10 states.
    QVERIFY(store.saveRun(
        pc, runOf(run, QStringLiteral("SIM-1"), QStringLiteral("Colony"), start, RunOutcome::Running, 10)));
    QVERIFY(store.saveRun(
        pc, runOf(run, QStringLiteral("SIM-1"), QStringLiteral("Colony"), start, RunOutcome::Complete, 10)));
    QVERIFY(store.saveRun(
        pc, runOf(run, QStringLiteral("SIM-1"), QStringLiteral("Colony"), start, RunOutcome::Complete, 10)));

    const QString open = QStringLiteral("run-3");
    QVERIFY(store.saveRun(
        pc, runOf(open, QStringLiteral("SIM-2"), QStringLiteral("Gradient"), start, RunOutcome::Running, 3)));
    // run-3 stays open with states 0 to 2, so the PC going offline makes a PcOffline event for it
    // at seq 2. run-1 is complete and run-2 has no summary, so neither gets one.
    QCOMPARE(store.saveStates(pc, open, 0, statesFrom(0, 3)), 3);
    LabMessages::Online online;
    online.pc = pc;
    online.name = QStringLiteral("bench-pc");
    // Gives the store the PC's name, which the events show as pcName.
    QVERIFY(store.savePc(online));
    online.online = false;
    // The last will, and the same retained message again after a restart.
    QVERIFY(store.savePc(online));
    QVERIFY(store.savePc(online));

    LabMessages::Event unplugged;
    unplugged.kind = LabMessages::EventKind::Unplugged;
    unplugged.machine = QStringLiteral("SIM-2");
    unplugged.machineName = QStringLiteral("SIM-2 bench");
    unplugged.runUuid = open;
    unplugged.seq = 2;
    unplugged.time = start.addSecs(60);
    QVERIFY(store.savePcEvent(pc, unplugged));
    // The same unplugging twice makes one Unplugged event.
    QVERIFY(store.savePcEvent(pc, unplugged));
    // What the states and summaries show is not taken from the PC's events topic.
    LabMessages::Event complete = unplugged;
    complete.kind = LabMessages::EventKind::RunComplete;
    // A RunComplete from the PC's events topic adds no key for run-3: run ends come only from
    // summaries.
    QVERIFY(store.savePcEvent(pc, complete));

    // A start of epoch 0 and a limit of 100 take in every event not yet told to "chat": the 8
    // expected ones.
    const QVector<LabEvent> events = store.untoldEvents(QStringLiteral("chat"), QDateTime::fromMSecsSinceEpoch(0), 100);
    QStringList keys;
    for (const LabEvent &event : events)
        keys << event.key();
    keys.sort();
    QStringList expected = {keyOf(LabEvent::Kind::Fault, run, 2),
                            keyOf(LabEvent::Kind::Fault, run, 5),
                            keyOf(LabEvent::Kind::Fault, run, 6),
                            keyOf(LabEvent::Kind::Fault, run, 9),
                            keyOf(LabEvent::Kind::Fault, QStringLiteral("run-2"), 0),
                            keyOf(LabEvent::Kind::RunComplete, run, 9),
                            keyOf(LabEvent::Kind::PcOffline, open, 2),
                            keyOf(LabEvent::Kind::Unplugged, open, 2)};
    expected.sort();
    QCOMPARE(keys, expected);

    const auto found = std::find_if(events.cbegin(), events.cend(), [&](const LabEvent &event) {
        return event.key() == keyOf(LabEvent::Kind::Fault, run, 6);
    });
    QVERIFY(found != events.cend());
    // The fault event takes its error and time from its state, and its machine, names and protocol
    // from the run summary and the PC record.
    QCOMPARE(found->error, HIGH_LID_TEMPERATURE);
    QCOMPARE(found->time, states.at(6).clockTime);
    QCOMPARE(found->machine, QStringLiteral("SIM-1"));
    QCOMPARE(found->machineName, QStringLiteral("SIM-1 bench"));
    QCOMPARE(found->protocol, QStringLiteral("Colony"));
    QCOMPARE(found->pcName, QStringLiteral("bench-pc"));

    // Told to one webhook, an event is still to be told to another; events before a webhook's start are not its.
    QVERIFY(store.markTold(QStringLiteral("chat"), expected.first()));
    // Marking the same event told a second time still succeeds.
    QVERIFY(store.markTold(QStringLiteral("chat"), expected.first()));
    // Only "chat" has had an event marked, so it has 7 left while "other" still has all 8.
    QCOMPARE(store.untoldEvents(QStringLiteral("chat"), QDateTime::fromMSecsSinceEpoch(0), 100).size(), 7);
    QCOMPARE(store.untoldEvents(QStringLiteral("other"), QDateTime::fromMSecsSinceEpoch(0), 100).size(), 8);
    // From a day after start, only one event is left. The other seven take their times from the
    // fixed state clocks, the summary's end or the unplugging's time, all earlier than that.
    QCOMPARE(store.untoldEvents(QStringLiteral("other"), start.addDays(1), 100).size(), 1);
    // Looking from when the events were recorded on finds them; from later on, none.
    const QDateTime recorded = events.first().recordedAt;
    // recordedAt is the wall-clock time the store kept the event, so it lies near the present.
    QVERIFY(qAbs(recorded.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    // The fourth argument is a lower bound on recordedAt. A second before recording finds all 8;
    // an hour after finds none.
    QCOMPARE(store.untoldEvents(QStringLiteral("other"), QDateTime::fromMSecsSinceEpoch(0), 100, recorded.addSecs(-1))
                 .size(),
             8);
    QVERIFY(store.untoldEvents(QStringLiteral("other"), QDateTime::fromMSecsSinceEpoch(0), 100, recorded.addSecs(3600))
                .isEmpty());
    const QDateTime firstSeen = store.registerWebhook(QStringLiteral("chat"));
    QVERIFY(firstSeen.isValid());
    // registerWebhook returns the time the webhook was first seen, and the same time on later
    // calls.
    QCOMPARE(store.registerWebhook(QStringLiteral("chat")), firstSeen);
}

// A database of the first schema, with its runs, gains the events' tables and keeps every run.
void LabStoreTest::versionOneIsBroughtUpToDate()
{
    const LabStoreSettings settings = freshDatabase();
    const LabMessages::Run run = runOf(QStringLiteral("run-1"), QStringLiteral("SIM-1"), QStringLiteral("Colony"),
                                       QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC), RunOutcome::Running, 3);
    {
        LabStore store(QStringLiteral("first"));
        QVERIFY2(store.open(settings), qPrintable(store.errorText()));
        QVERIFY(store.saveRun(QStringLiteral("pc-a"), run));
        QCOMPARE(store.saveStates(QStringLiteral("pc-a"), run.summary.uuid, 0, statesFrom(0, 3)), 3);
        QSqlQuery query(QSqlDatabase::database(QStringLiteral("first")));
        // Drops the tables that later schema versions add and sets the version back to 1. The
        // reopen below then has to make them again and keep the run and its states.
        for (const char *table : {"pcs", "events", "webhooks", "webhook_deliveries"})
            QVERIFY(query.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
        QVERIFY(query.exec(QStringLiteral("UPDATE schema_version SET version = 1")));
    }
    LabStore store(QStringLiteral("again"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    QCOMPARE(store.run(run.summary.uuid)->storedStates, 3);
    // A webhook can be registered again, which needs the webhooks table back.
    QVERIFY(store.registerWebhook(QStringLiteral("chat")).isValid());
    QSqlQuery query(QSqlDatabase::database(QStringLiteral("again")));
    QVERIFY(query.exec(QStringLiteral("SELECT version FROM schema_version")) && query.next());
    // After the upgrade the stored version is this build's current one.
    QCOMPARE(query.value(0).toInt(), LabStore::kSchemaVersion);
}

void LabStoreTest::endedRunsAreDeletedAfterTheirDays_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<int>("keepDays");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("kept");
    // The runs end an hour after they start: "january" on 1 January 09:00,
    // "february" on 1 February 09:00, "march" on 1 March 09:00; "open" never ends.
    const auto at = [](int month, int day, const QTime &time) {
        return QDateTime(QDate(2026, month, day), time, Qt::UTC);
    };
    for (const QString &backend : {kSqlite, kPostgres}) {
        // Returns a pointer because a lambda with a deduced return type would copy the QTestData
        // that newRow returns by reference. Each row is written through the dereferenced pointer.
        const auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(backend, QLatin1String(name))));
        };
        *row("30 days, both older ones gone")
            << backend << 30 << at(3, 10, QTime(12, 0)) << QStringList{"march", "open"};
        *row("30 days, ended exactly 30 days ago")
            << backend << 30 << at(3, 3, QTime(9, 0)) << QStringList{"february", "march", "open"};
        *row("30 days, a second more") << backend << 30 << at(3, 3, QTime(9, 0, 1)) << QStringList{"march", "open"};
        *row("a year keeps all") << backend << 365 << at(3, 10, QTime(12, 0))
                                 << QStringList{"january", "february", "march", "open"};
        *row("one day, a year on: the open run stays")
            << backend << 1 << QDateTime(QDate(2027, 3, 1), QTime(0, 0), Qt::UTC) << QStringList{"open"};
    }
}

void LabStoreTest::endedRunsAreDeletedAfterTheirDays()
{
    QFETCH(int, keepDays);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, kept);
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("one"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    const QString pc = QStringLiteral("pc-a");
    // The keys serve as the run uuids.
    const QMap<QString, QDateTime> starts = {
        {"january", QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC)},
        {"february", QDateTime(QDate(2026, 2, 1), QTime(8, 0), Qt::UTC)},
        {"march", QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC)},
        {"open", QDateTime(QDate(2025, 12, 1), QTime(8, 0), Qt::UTC)},
    };
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
        const RunOutcome outcome = it.key() == QLatin1String("open") ? RunOutcome::Running : RunOutcome::Complete;
        QVERIFY(store.saveRun(
            pc, runOf(it.key(), QStringLiteral("SIM-1"), QStringLiteral("Colony"), it.value(), outcome, 3)));
        QCOMPARE(store.saveStates(pc, it.key(), 0, statesFrom(0, 3)), 3);
    }
    // States of the same run's key from another PC are not its states.
    QCOMPARE(store.saveStates(QStringLiteral("pc-b"), QStringLiteral("january"), 0, statesFrom(0, 2)), 2);

    // The clock function always returns the row's now, so pruning does not depend on when the test
    // runs.
    LabRetention retention(&store, keepDays, [now] { return now; });
    // prune returns how many runs it deleted. A second prune at the same now finds nothing more.
    QCOMPARE(retention.prune(), qint64(starts.size() - kept.size()));
    QCOMPARE(retention.prune(), 0);
    for (auto it = starts.cbegin(); it != starts.cend(); ++it) {
        const bool stays = kept.contains(it.key());
        // The two-argument lookup takes a PC as well as the uuid.
        QCOMPARE(bool(store.run(it.key(), pc)), stays);
        QCOMPARE(store.states(pc, it.key()).size(), stays ? 3 : 0);
    }
    QCOMPARE(store.states(QStringLiteral("pc-b"), QStringLiteral("january")).size(), 2);
}

// Within a batch a failed write undoes only itself (PostgreSQL would refuse
// every later one of the transaction), and nothing is seen by another
// connection until the batch is committed.
void LabStoreTest::aFailedWriteLeavesTheBatchGoing()
{
    const LabStoreSettings settings = freshDatabase();
    LabStore store(QStringLiteral("writer"));
    QVERIFY2(store.open(settings), qPrintable(store.errorText()));
    LabStore reader(QStringLiteral("reader"));
    QVERIFY2(reader.open(settings), qPrintable(reader.errorText()));
    const QString pc = QStringLiteral("pc-a");

    // Opens a batch. Everything written until commitBatch stays invisible to other connections.
    QVERIFY(store.beginBatch());
    QCOMPARE(store.saveStates(pc, QStringLiteral("run-1"), 0, statesFrom(0, 3)), 3);
    // beginWrite and endWrite(false) bracket one write, so its failure is undone on its own while
    // the batch keeps going.
    QVERIFY(store.beginWrite());
    QSqlQuery broken(QSqlDatabase::database(QStringLiteral("writer")));
    // A statement that fails on purpose, run on the writer's own connection inside the batch.
    QVERIFY(!broken.exec(QStringLiteral("INSERT INTO no_such_table VALUES (1)")));
    QVERIFY(store.endWrite(false));
    // A write after the failed one still succeeds. On PostgreSQL that only works because the
    // failed statement was undone inside the transaction.
    QCOMPARE(store.saveStates(pc, QStringLiteral("run-2"), 0, statesFrom(0, 2)), 2);
    // Before the commit the reader sees none of the batch.
    QVERIFY(reader.states(pc, QStringLiteral("run-1")).isEmpty());
    QVERIFY2(store.commitBatch(), qPrintable(store.errorText()));

    QCOMPARE(reader.states(pc, QStringLiteral("run-1")).size(), 3);
    QCOMPARE(reader.states(pc, QStringLiteral("run-2")).size(), 2);
    // Out of a batch, each write is its own transaction again.
    QCOMPARE(store.saveStates(pc, QStringLiteral("run-3"), 0, statesFrom(0, 1)), 1);
    QCOMPARE(reader.states(pc, QStringLiteral("run-3")).size(), 1);
}

QTEST_GUILESS_MAIN(LabStoreTest)
#include "LabStoreTest.moc"
