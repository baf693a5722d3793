// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "RecordFixture.h"

#include "record/RunDatabase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

// The run history's part in the lab link: each run's UUID, given to the runs of
// an older file by its own migration step, and per run the lab's progress.
class RunLabRecordTest : public QObject
{
    Q_OBJECT

private slots:
    void olderFileGetsUuidsAndIsKeptAside();
    void newRunsGetUuids();
    void statesBySeq();
    void labProgress();
    void deletedPublishedRunsAreRemembered();

private:
    QTemporaryDir m_dir;
    ManualClock m_clock;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

namespace {

const QRegularExpression kUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

RecordedState stateAt(const QDateTime &time, quint32 runTime)
{
    return RecordedState::fromMessage(machineState(RUNNING, runTime), time);
}

} // namespace

// Writes a version-1 file by hand, then checks that opening it migrates it: every run gets a
// distinct UUID, a copy of the old file is kept beside it, and the migrated runs are not handed to
// the lab.
void RunLabRecordTest::olderFileGetsUuidsAndIsKeptAside()
{
    const QString file = path(QStringLiteral("older.sqlite"));
    {
        // The side connection lives only in this block, so it has closed the file before
        // RunDatabase opens it.
        SideConnection side(file);
        // The first schema, as the version before this one wrote it, with three runs.
        QVERIFY(side.exec(QStringLiteral(
            "CREATE TABLE runs (id INTEGER PRIMARY KEY, machine_serial TEXT NOT NULL, machine_name TEXT NOT NULL"
            " DEFAULT '', protocol_name TEXT NOT NULL DEFAULT '', protocol TEXT, started_at TEXT NOT NULL, ended_at"
            " TEXT, outcome TEXT NOT NULL DEFAULT 'running', last_run_time INTEGER NOT NULL DEFAULT 0,"
            " last_clock_time TEXT, state_count INTEGER NOT NULL DEFAULT 0, preview BLOB)")));
        QVERIFY(side.exec(QStringLiteral(
            "CREATE TABLE states (run_id INTEGER NOT NULL REFERENCES runs (id), clock_time TEXT NOT NULL, run_time"
            " INTEGER NOT NULL, step INTEGER NOT NULL, cycle INTEGER NOT NULL, status TEXT NOT NULL, error TEXT NOT"
            " NULL, block_temp REAL NOT NULL, lid_temp REAL NOT NULL, probe_temp REAL NOT NULL)")));
        for (int run = 1; run <= 3; ++run) {
            QVERIFY(side.exec(QStringLiteral("INSERT INTO runs (machine_serial, started_at, outcome) VALUES"
                                             " ('SIM-%1', '2024-05-0%1T09:00:00.000Z', 'complete')")
                                  .arg(run)));
        }
        // Marking the file as schema version 1 is what makes open() run the migration step, not
        // treat it as new.
        QVERIFY(side.exec(QStringLiteral("PRAGMA user_version = 1")));
    }

    RunDatabase database(file, m_clock.function());
    QVERIFY2(database.open(RunDatabase::Recovery::LeaveUnreadableAlone), qPrintable(database.errorText()));
    const QVector<RunSummary> runs = database.newestRuns(10);
    QCOMPARE(runs.size(), 3);
    QSet<QString> uuids;
    for (const RunSummary &run : runs) {
        QVERIFY2(kUuid.match(run.uuid).hasMatch(), qPrintable(run.uuid));
        uuids.insert(run.uuid);
        // Older history is not the lab's until asked for.
        QVERIFY(!database.labAckedSeq(run.id).has_value());
    }
    // Three UUIDs in the set means none was handed out twice.
    QCOMPARE(uuids.size(), 3);
    QVERIFY(database.labPendingRuns().isEmpty());

    // The copy is named after the version being migrated to, so it holds the file exactly as it
    // was before that step.
    const QString aside = file + QStringLiteral(".before-v%1").arg(RunDatabase::kSchemaVersion);
    QVERIFY(QFileInfo::exists(aside));
    SideConnection before(aside);
    // The copy still reads as version 1 with its three runs, showing that the migration ran on the
    // main file only.
    QCOMPARE(before.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), 3);
    // A new file is created at the latest version and needs no copy.
    RunDatabase fresh(path(QStringLiteral("fresh.sqlite")), m_clock.function());
    QVERIFY(fresh.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    QVERIFY(!QFileInfo::exists(fresh.path() + QStringLiteral(".before-v%1").arg(RunDatabase::kSchemaVersion)));
}

void RunLabRecordTest::newRunsGetUuids()
{
    // One file per test in the shared temporary folder keeps the slots from seeing each other's
    // runs.
    RunDatabase database(path(QStringLiteral("new.sqlite")), m_clock.function());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const qint64 first = database.beginRun(RunStart{"SIM-1", "A", "P", "text", m_clock.now});
    const qint64 second = database.beginRun(RunStart{"SIM-1", "A", "P", "text", m_clock.now});
    const QString uuid = database.run(first)->uuid;
    QVERIFY(kUuid.match(uuid).hasMatch());
    // Two runs begun at the same moment on the same machine still get different UUIDs.
    QVERIFY(database.run(second)->uuid != uuid);
    QCOMPARE(database.runByUuid(uuid)->id, first);
    // A string that is not a known UUID gives an empty optional, not an error.
    QVERIFY(!database.runByUuid(QStringLiteral("no-such-run")).has_value());
}

// Reads a run's states by seq, their zero-based position within that run, and checks that the
// range is clipped at the end, empty out of range, and the same through a cursor.
void RunLabRecordTest::statesBySeq()
{
    RunDatabase database(path(QStringLiteral("seq.sqlite")), m_clock.function());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const qint64 run = database.beginRun(RunStart{"SIM-1", "A", "P", "text", m_clock.now});
    const qint64 other = database.beginRun(RunStart{"SIM-2", "B", "P", "text", m_clock.now});
    QVector<RecordedState> all;
    // Each pass stores one state for this run and one for the other, so the rows alternate in the
    // file while each run's seqs still count 0 to 9.
    for (quint32 second = 0; second < 10; ++second) {
        all.append(stateAt(m_clock.now.addSecs(second), second));
        // States of another run in between do not move this run's seqs.
        QVERIFY(database.appendStates(run, {all.last()}));
        QVERIFY(database.appendStates(other, {stateAt(m_clock.now, 500 + second)}));
    }
    QCOMPARE(database.states(run, 0, 100), all);
    // Seq 3 with a count of 4 gives the run's states 3, 4, 5 and 6.
    QCOMPARE(database.states(run, 3, 4), all.mid(3, 4));
    // Seq 8 asks for 5 but only seqs 8 and 9 exist, so the count is clipped to 2.
    QCOMPARE(database.states(run, 8, 5), all.mid(8));
    QVERIFY(database.states(run, 10, 5).isEmpty());
    QVERIFY(database.states(run, -1, 5).isEmpty());

    // Read on through a cursor, in pieces, also after going back to an earlier seq.
    RunDatabase::StateCursor cursor;
    QVector<RecordedState> read;
    // Reads at seq 0, 3, 6 and 9; the last read finds only one state, giving 3 + 3 + 3 + 1 = 10.
    for (qint64 seq = 0; seq < 10; seq += 3)
        read += database.states(run, seq, 3, &cursor);
    QCOMPARE(read, all);
    // The same cursor, reused after reading to the end, must still give the right states when
    // asked for an earlier seq.
    QCOMPARE(database.states(run, 2, 3, &cursor), all.mid(2, 3));
    QCOMPARE(database.states(run, 5, 3, &cursor), all.mid(5, 3));
}

// Follows one run through the lab's bookkeeping: marking, acknowledged seq, persistence across a
// reopen, and being done.
void RunLabRecordTest::labProgress()
{
    const QString file = path(QStringLiteral("progress.sqlite"));
    qint64 run = 0;
    {
        RunDatabase database(file, m_clock.function());
        QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
        run = database.beginRun(RunStart{"SIM-1", "A", "P", "text", m_clock.now});
        const qint64 untouched = database.beginRun(RunStart{"SIM-2", "B", "P", "text", m_clock.now});
        QVERIFY(database.markForLab(run));
        // A run just marked has -1 as its acknowledged seq, so the lab still needs every seq from
        // 0 on.
        QCOMPARE(database.labAckedSeq(run), std::optional<qint64>(-1));
        QVERIFY(database.setLabAckedSeq(run, 41));
        // An acknowledgement that comes late never moves the mark back.
        QVERIFY(database.setLabAckedSeq(run, 12));
        // Marking again keeps the progress.
        QVERIFY(database.markForLab(run));
        // Only the marked run is pending; the run next to it has no lab progress at all.
        QCOMPARE(database.labPendingRuns(), QVector<qint64>{run});
        QVERIFY(!database.labAckedSeq(untouched).has_value());
    }
    // What was acknowledged outlives the program.
    RunDatabase reopened(file, m_clock.function());
    QVERIFY(reopened.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    // Reads 41, not 12, after the reopen, so the late call at 12 did not lower the stored value
    // and the value was written to the file.
    QCOMPARE(reopened.labAckedSeq(run), std::optional<qint64>(41));
    // Once done, the run leaves the pending list.
    QVERIFY(reopened.setLabDone(run));
    QVERIFY(reopened.labPendingRuns().isEmpty());
}

// Deletes three runs: one sent to the lab and ended, one never sent, and one sent but still open.
void RunLabRecordTest::deletedPublishedRunsAreRemembered()
{
    RunDatabase database(path(QStringLiteral("deleted.sqlite")), m_clock.function());
    QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const qint64 published = database.beginRun(RunStart{"SIM-1", "A", "P", "text", m_clock.now});
    const qint64 local = database.beginRun(RunStart{"SIM-2", "B", "P", "text", m_clock.now});
    const qint64 open = database.beginRun(RunStart{"SIM-3", "C", "P", "text", m_clock.now});
    QVERIFY(database.markForLab(published));
    QVERIFY(database.markForLab(open));
    QVERIFY(database.endRun(published, RunOutcome::Complete, m_clock.now));
    QVERIFY(database.endRun(local, RunOutcome::Complete, m_clock.now));
    const QString uuid = database.run(published)->uuid;

    // Only the published run that was deleted is told; an open run is not deleted.
    QVERIFY(database.deleteRuns({published, local, open}));
    // Only the UUID of the ended, marked run is kept for the lab. The run never marked was not
    // known to the lab, and the open run still exists.
    QCOMPARE(database.labDeletedRuns(), QStringList{uuid});
    // Forgetting the UUID drops it from the list, so it is reported once.
    QVERIFY(database.forgetLabDeletedRun(uuid));
    QVERIFY(database.labDeletedRuns().isEmpty());
}

// Runs the slots without a GUI application. The .moc include is needed because the QObject test
// class is declared in this source file.
QTEST_GUILESS_MAIN(RunLabRecordTest)
#include "RunLabRecordTest.moc"
