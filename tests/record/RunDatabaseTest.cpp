// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The run history file itself: its schema and versions, what it keeps of a
// state, how it lists runs page by page, and what it refuses to touch.

#include "RecordFixture.h"

#include "record/RunDatabase.h"
#include "record/RunPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed UTC morning that all run start times here are counted from.
const QDateTime kMorning(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);

// Only the serial and start time vary between runs; the machine name, protocol name and protocol
// text are the same for every run.
RunStart startOf(const QString &serial, const QDateTime &startedAt)
{
    return RunStart{serial, QStringLiteral("Bench"), QStringLiteral("Standard PCR"), QByteArray("---\n"), startedAt};
}

// Only the clock time, run time, block temperature and RUNNING status are set; every other field
// keeps its default.
RecordedState stateAt(const QDateTime &clockTime, quint32 runTime, double block)
{
    RecordedState state;
    state.clockTime = clockTime;
    state.runTime = runTime;
    state.blockTemp = block;
    state.status = RUNNING;
    return state;
}

} // namespace

class RunDatabaseTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void newFileGetsTheSchema();
    void olderFileIsBroughtUpToDate();
    void versionOneFileIsKeptAndGetsTheMachineMap();
    void machineMapIsKept();
    void fileBeforeLearnedRatesIsBroughtUpToDate();
    void learnedRatesAreKeptAndForgotten();
    void newerFileIsLeftAlone();
    void damagedFileIsLeftAloneWhenAsked();
    void stateKeepsEveryField();
    void runsComeNewestFirstPageByPage();
    void deletingKeepsOpenRuns();
    void previewFollowsTheBlockOverRunTime();

private:
    // The name contains a space, so paths with spaces are exercised. Each test gets a new folder
    // through init().
    QString path() const { return m_dir->filePath(QStringLiteral("Run History.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void RunDatabaseTest::init()
{
    // A new temporary folder before each test. Replacing the old one deletes it along with the
    // files the last test left.
    m_dir = std::make_unique<QTemporaryDir>();
}

void RunDatabaseTest::newFileGetsTheSchema()
{
    // The folders in this path do not exist yet, so open() must create them before it can make the
    // file.
    RunDatabase database(QDir(m_dir->path()).filePath(QStringLiteral("new/folder/Run History.sqlite")));
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    SideConnection side(database.path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    QCOMPARE(side.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // The sqlite_autoindex entries are the indexes SQLite makes itself for the key constraints of
    // those three tables.
    QCOMPARE(side.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name")),
             (QVariantList{"runs_by_uuid", "runs_lab_pending", "runs_newest_first", "runs_open",
                           "sqlite_autoindex_lab_deleted_runs_1", "sqlite_autoindex_machine_rates_1",
                           "sqlite_autoindex_machines_1", "states_of_run"}));
    // A new file has nothing to keep a copy of.
    QVERIFY(!QFileInfo::exists(database.copyBeforeMigratingPath()));
    // The outcomes the file takes are the six of a run.
    QVERIFY(side.exec(
        QStringLiteral("INSERT INTO runs (machine_serial, started_at, outcome) VALUES ('S', 'x', 'complete')")));
    // The CHECK on outcome refuses any value outside the listed outcomes, so 'lost' is rejected.
    QVERIFY(
        !side.exec(QStringLiteral("INSERT INTO runs (machine_serial, started_at, outcome) VALUES ('S', 'x', 'lost')")));
}

void RunDatabaseTest::olderFileIsBroughtUpToDate()
{
    // A version-0 file: an SQLite file that holds nothing of ours yet.
    {
        SideConnection side(path());
        // The notes table is not part of the schema, and must survive the upgrade untouched.
        QVERIFY(side.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
        QVERIFY(side.exec(QStringLiteral("INSERT INTO notes VALUES ('kept')")));
    }
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    // A positive id shows the upgraded file takes runs.
    QVERIFY(database.beginRun(startOf(QStringLiteral("S1"), kMorning)) > 0);
    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    QCOMPARE(side.value(QStringLiteral("SELECT text FROM notes")).toString(), QStringLiteral("kept"));
}

void RunDatabaseTest::versionOneFileIsKeptAndGetsTheMachineMap()
{
    // A file as the first version of the run history wrote it: two twins filed
    // by serial number and attachment, a machine of its own, and a run of each.
    {
        SideConnection side(path());
        const QStringList versionOne{
            QStringLiteral("CREATE TABLE runs (id INTEGER PRIMARY KEY, machine_serial TEXT NOT NULL,"
                           " machine_name TEXT NOT NULL DEFAULT '', protocol_name TEXT NOT NULL DEFAULT '',"
                           " protocol TEXT, started_at TEXT NOT NULL, ended_at TEXT,"
                           " outcome TEXT NOT NULL DEFAULT 'running' CHECK (outcome IN"
                           " ('running', 'complete', 'stopped', 'reset', 'replaced', 'interrupted')),"
                           " last_run_time INTEGER NOT NULL DEFAULT 0, last_clock_time TEXT,"
                           " state_count INTEGER NOT NULL DEFAULT 0, preview BLOB)"),
            QStringLiteral("CREATE INDEX runs_newest_first ON runs (started_at DESC, id DESC)"),
            QStringLiteral("CREATE INDEX runs_open ON runs (machine_serial) WHERE outcome = 'running'"),
            QStringLiteral("CREATE TABLE states (run_id INTEGER NOT NULL REFERENCES runs (id),"
                           " clock_time TEXT NOT NULL, run_time INTEGER NOT NULL, step INTEGER NOT NULL,"
                           " cycle INTEGER NOT NULL, status TEXT NOT NULL, error TEXT NOT NULL,"
                           " block_temp REAL NOT NULL, lid_temp REAL NOT NULL, probe_temp REAL NOT NULL)"),
            QStringLiteral("CREATE INDEX states_of_run ON states (run_id)"),
            QStringLiteral("INSERT INTO runs (machine_serial, machine_name, started_at, outcome) VALUES"
                           " ('SN@/dev/hidraw0', 'Bench A', '2024-05-06T08:00:00.000Z', 'complete'),"
                           " ('SN@/dev/hidraw0', 'Gel Bench', '2024-05-07T08:00:00.000Z', 'complete'),"
                           " ('SN@/dev/hidraw1', 'Bench B', '2024-05-06T09:00:00.000Z', 'running'),"
                           " ('SOLO-1', 'Teaching', '2024-05-06T10:00:00.000Z', 'complete')"),
            QStringLiteral("INSERT INTO states VALUES (3, '2024-05-06T09:00:00.000Z', 0, 1, 0, 'RUNNING',"
                           " 'NO_ERROR', 25, 30, 0)"),
            QStringLiteral("PRAGMA user_version = 1"),
        };
        // Each statement is printed if it fails, so a broken setup shows which one.
        for (const QString &statement : versionOne)
            QVERIFY2(side.exec(statement), qPrintable(statement));
    }

    RunDatabase database(path());
    QVERIFY2(database.open(RunDatabase::Recovery::KeepUnreadableAside), qPrintable(database.errorText()));
    // The copy is the file's path followed by ".before-v" and the new version. Example: with
    // version 4 it is "Run History.sqlite.before-v4".
    const QString kept = path() + QStringLiteral(".before-v") + QString::number(RunDatabase::kSchemaVersion);
    QCOMPARE(database.copyBeforeMigratingPath(), kept);
    // The map knows each machine the runs were filed under, by the name of its newest run.
    const QVector<MachineKeys::Entry> expected{
        {QStringLiteral("SN@/dev/hidraw0"), QStringLiteral("SN"), QStringLiteral("Gel Bench"),
         QStringLiteral("/dev/hidraw0")},
        {QStringLiteral("SN@/dev/hidraw1"), QStringLiteral("SN"), QStringLiteral("Bench B"),
         QStringLiteral("/dev/hidraw1")},
        {QStringLiteral("SOLO-1"), QStringLiteral("SOLO-1"), QStringLiteral("Teaching"), QString()},
    };
    QCOMPARE(database.machines(), expected);
    // Of the four old runs, only the 'running' one on hidraw1 is open.
    QCOMPARE(database.openRuns().size(), 1);
    QCOMPARE(database.states(3).size(), 1);
    // Closing first releases the file for the side connections that read it below.
    database.close();

    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), 4);
    // The file as it was, whole, beside it.
    SideConnection before(kept);
    QCOMPARE(before.value(QStringLiteral("PRAGMA user_version")).toInt(), 1);
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM runs")).toInt(), 4);
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM states")).toInt(), 1);
    // The copy has no machines table, so it was taken before the upgrade, not after.
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'machines'")).toInt(), 0);

    // Opened again, it is up to date: the copy is not made again.
    QVERIFY(QFile::remove(kept));
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    QVERIFY(!QFileInfo::exists(kept));
}

void RunDatabaseTest::fileBeforeLearnedRatesIsBroughtUpToDate()
{
    // A file of the version before the machines' rates: one complete run.
    {
        RunDatabase current(path());
        QVERIFY(current.open(RunDatabase::Recovery::KeepUnreadableAside));
        const qint64 run = current.beginRun(startOf(QStringLiteral("S1"), kMorning));
        // The current schema writes one complete run with two states; the side connection below
        // then strips it back to the version before learned rates.
        QVERIFY(current.appendStates(run, {stateAt(kMorning, 0, 30), stateAt(kMorning.addSecs(1), 1, 31)}));
        QVERIFY(current.endRun(run, RunOutcome::Complete, kMorning.addSecs(2)));
        current.close();
        SideConnection side(path());
        for (const QString &statement :
             {QStringLiteral("DROP TABLE machine_rates"),
              QStringLiteral("ALTER TABLE runs DROP COLUMN estimated_seconds"),
              QStringLiteral("PRAGMA user_version = %1").arg(RunDatabase::kLearnedRatesSchemaVersion - 1)})
            QVERIFY2(side.exec(statement), qPrintable(statement));
    }

    RunDatabase database(path());
    QVERIFY2(database.open(RunDatabase::Recovery::KeepUnreadableAside), qPrintable(database.errorText()));
    const std::optional<RunSummary> run = database.run(1);
    QVERIFY(run);
    QCOMPARE(run->outcome, RunOutcome::Complete);
    // A run from before estimates were kept reads −1 seconds.
    QCOMPARE(run->estimatedSeconds, qint64(-1));
    QCOMPARE(database.states(1).size(), 2);
    QVERIFY(database.learnedRates(QStringLiteral("S1")).isEmpty());
    // The complete run from before the upgrade can still be learned from.
    QCOMPARE(database.runsToLearnFrom(QStringLiteral("S1"), 5), QVector<qint64>{1});
    QVERIFY(database.setEstimatedSeconds(1, 4400));
    QCOMPARE(database.run(1)->estimatedSeconds, qint64(4400));
    database.close();

    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    SideConnection before(database.copyBeforeMigratingPath());
    QCOMPARE(before.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kLearnedRatesSchemaVersion - 1);
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM states")).toInt(), 2);
    QCOMPARE(before.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'machine_rates'")).toInt(),
             0);
}

void RunDatabaseTest::learnedRatesAreKeptAndForgotten()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    const QString key = QStringLiteral("S1");
    QVector<qint64> complete;
    for (int i = 0; i < 3; ++i) {
        // Three runs an hour apart; the middle one is stopped. Prepending the complete ones leaves
        // the list newest first: the third run, then the first.
        const qint64 run = database.beginRun(startOf(key, kMorning.addSecs(qint64(3600) * i)));
        QVERIFY(
            database.endRun(run, i == 1 ? RunOutcome::Stopped : RunOutcome::Complete, kMorning.addSecs(3600 * i + 60)));
        if (i != 1)
            complete.prepend(run);
    }
    // An open run of another machine must not appear in S1's list.
    QVERIFY(database.beginRun(startOf(QStringLiteral("OTHER"), kMorning)) > 0);
    QCOMPARE(database.runsToLearnFrom(key, 5), complete);
    // A limit of 1 keeps just the newest complete run.
    QCOMPARE(database.runsToLearnFrom(key, 1), complete.mid(0, 1));

    LearnedRates learned;
    learned.heating = RampRates::Rate{2.4, 1.5};
    learned.lid = RampRates::Rate{0.5, -2.0};
    learned.runCount = 2;
    QVERIFY(database.keepLearnedRates(key, learned));
    QCOMPARE(database.learnedRates(key), learned);
    learned.cooling = RampRates::Rate{1.1, 0.0};
    learned.runCount = 3;
    // Keeping again replaces what was kept before, now with the cooling rate added.
    QVERIFY(database.keepLearnedRates(key, learned));
    QCOMPARE(database.learnedRates(key), learned);
    QVERIFY(database.learnedRates(QStringLiteral("OTHER")).isEmpty());

    // Forgotten: nothing learned, and the runs so far are not learned from again.
    QVERIFY(database.forgetLearnedRates(key));
    QCOMPARE(database.learnedRates(key), LearnedRates());
    // Forgetting also sets aside every run so far, so the next learning starts only from later
    // runs.
    QVERIFY(database.runsToLearnFrom(key, 5).isEmpty());
    const qint64 later = database.beginRun(startOf(key, kMorning.addDays(1)));
    QVERIFY(database.endRun(later, RunOutcome::Complete, kMorning.addDays(1).addSecs(60)));
    QCOMPARE(database.runsToLearnFrom(key, 5), QVector<qint64>{later});
    // Learning again keeps the runs forgotten.
    QVERIFY(database.keepLearnedRates(key, learned));
    // A later keep does not bring the forgotten runs back.
    QCOMPARE(database.runsToLearnFrom(key, 5), QVector<qint64>{later});
}

void RunDatabaseTest::machineMapIsKept()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    QVERIFY(database.machines().isEmpty());
    const MachineKeys::Entry first{QStringLiteral("SN"), QStringLiteral("SN"), QStringLiteral("Bench A"),
                                   QStringLiteral("/dev/hidraw0")};
    MachineKeys::Entry second{QStringLiteral("SN#2"), QStringLiteral("SN"), QStringLiteral("Bench B"),
                              QStringLiteral("/dev/hidraw1")};
    QVERIFY(database.keepMachines({first, second}));
    second.name = QStringLiteral("Gel Bench");
    // Keeping an entry whose key is already known replaces it. The first entry stays and the order
    // is unchanged.
    QVERIFY(database.keepMachines({second}));
    QCOMPARE(database.machines(), (QVector<MachineKeys::Entry>{first, second}));
}

void RunDatabaseTest::newerFileIsLeftAlone()
{
    {
        SideConnection side(path());
        // Version 99 stands for a file written by a newer release of the schema.
        QVERIFY(side.exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    RunDatabase database(path());
    QVERIFY(!database.open(RunDatabase::Recovery::KeepUnreadableAside));
    QVERIFY2(database.errorText().contains(QStringLiteral("newer version")), qPrintable(database.errorText()));
    // Nothing is set aside, and the file still has no tables: open() changed nothing.
    QVERIFY(database.keptAsidePath().isEmpty());
    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), 99);
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), 0);
}

void RunDatabaseTest::damagedFileIsLeftAloneWhenAsked()
{
    // 2048 bytes that do not form an SQLite file.
    const QByteArray garbage(2048, '\x5a');
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    RunDatabase database(path());
    QVERIFY(!database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    QVERIFY2(database.errorText().startsWith(QStringLiteral("it is damaged")), qPrintable(database.errorText()));
    QFile file(path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), garbage);
    // No copy or side file was made next to it.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 1);
}

void RunDatabaseTest::stateKeepsEveryField()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    const qint64 run = database.beginRun(startOf(QStringLiteral("S1"), kMorning));
    RecordedState state;
    state.clockTime = kMorning.addMSecs(1234);
    // 4000000000 is above the largest signed 32-bit value but fits a quint32, so the run time must
    // be stored without a sign.
    state.runTime = 4000000000u;
    state.step = 7;
    state.cycle = 30;
    state.status = PAUSED;
    state.error = HIGH_LID_TEMPERATURE;
    // The block temperature goes through float first, as a machine's readings do, and must come
    // back equal.
    state.blockTemp = double(94.3f);
    state.lidTemp = 104.75;
    state.probeTemp = -1.5;
    QVERIFY(database.appendStates(run, {state}));
    QCOMPARE(database.states(run), QVector<RecordedState>{state});

    const std::optional<RunSummary> summary = database.run(run);
    QVERIFY(summary);
    QCOMPARE(summary->lastRunTime, 4000000000u);
    QCOMPARE(summary->lastClockTime, state.clockTime);
    QCOMPARE(summary->stateCount, qint64(1));
    QCOMPARE(summary->outcome, RunOutcome::Running);
    // A run with no end has an invalid end time.
    QVERIFY(!summary->endedAt.isValid());

    SideConnection side(path());
    // Clock times are stored as UTC text with milliseconds, and status and error as their enum
    // names.
    QCOMPARE(side.value(QStringLiteral("SELECT clock_time || ' ' || status || ' ' || error FROM states")).toString(),
             QStringLiteral("2024-05-06T08:00:01.234Z PAUSED HIGH_LID_TEMPERATURE"));
}

void RunDatabaseTest::runsComeNewestFirstPageByPage()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    // Three runs begin in each second, so that pages break between runs of the same start.
    constexpr int kRuns = 250;
    // i / 3 gives three runs in each second, and the serials cycle through four machines. Ids grow
    // with i, so newest first means ids 250 down to 1.
    for (int i = 0; i < kRuns; ++i)
        QVERIFY(database.beginRun(startOf(QStringLiteral("S%1").arg(i % 4), kMorning.addSecs(i / 3))) > 0);

    QVector<RunSummary> listed;
    for (;;) {
        // Each page after the first continues from the last run listed so far. 250 runs give pages
        // of 100, 100 and 50, and the short page ends the loop.
        const QVector<RunSummary> page = database.newestRuns(100, listed.isEmpty() ? nullptr : &listed.constLast());
        listed += page;
        if (page.size() < 100)
            break;
    }
    QCOMPARE(listed.size(), kRuns);
    for (int i = 0; i < kRuns; ++i)
        QCOMPARE(listed.at(i).id, qint64(kRuns - i));

    // Each page is read through the index, not by sorting the whole table.
    SideConnection side(path());
    // This query mirrors the paging condition. Column 3 of EXPLAIN QUERY PLAN holds each step's
    // detail text.
    const QStringList plan = QVariant(side.column(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM runs WHERE"
                                                                 " (started_at, id) < ('x', 5) ORDER BY started_at"
                                                                 " DESC, id DESC LIMIT 100"),
                                                  3))
                                 .toStringList();
    QVERIFY2(plan.join(QLatin1Char(' ')).contains(QStringLiteral("runs_newest_first")), qPrintable(plan.join('|')));
    // A TEMP B-TREE step would mean SQLite sorts the rows instead of reading them in index order.
    QVERIFY2(!plan.join(QLatin1Char(' ')).contains(QStringLiteral("TEMP B-TREE")), qPrintable(plan.join('|')));
}

void RunDatabaseTest::deletingKeepsOpenRuns()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    const qint64 ended = database.beginRun(startOf(QStringLiteral("S1"), kMorning));
    const qint64 open = database.beginRun(startOf(QStringLiteral("S2"), kMorning.addSecs(10)));
    QVERIFY(database.appendStates(ended, {stateAt(kMorning, 0, 30), stateAt(kMorning.addSecs(1), 1, 31)}));
    QVERIFY(database.appendStates(open, {stateAt(kMorning.addSecs(10), 0, 30)}));
    QVERIFY(database.endRun(ended, RunOutcome::Stopped, kMorning.addSecs(2)));

    // Both ids are asked for but only the ended run goes. The call still succeeds, and the open
    // run keeps its state.
    QVERIFY(database.deleteRuns({ended, open}));
    QVERIFY(!database.run(ended));
    QVERIFY(database.states(ended).isEmpty());
    QVERIFY(database.run(open));
    QCOMPARE(database.states(open).size(), 1);
    QCOMPARE(database.openRuns().size(), 1);
}

void RunDatabaseTest::previewFollowsTheBlockOverRunTime()
{
    // A minute at 30 °C, then a minute at 90 °C: each half of the picture holds its temperature.
    QVector<double> times, temperatures;
    // 121 samples, one a second, over 0 to 120 s, squeezed into 8 points.
    for (int second = 0; second <= 120; ++second) {
        times << second;
        temperatures << (second < 60 ? 30.0 : 90.0);
    }
    const QVector<float> preview = RunPreview::fromSamples(times, temperatures, 8);
    QCOMPARE(preview, (QVector<float>{30, 30, 30, 30, 90, 90, 90, 90}));
    // Encoding and decoding give back the same points.
    QCOMPARE(RunPreview::decode(RunPreview::encode(preview)), preview);
    // One state, or one run time throughout, gives one point; none gives none.
    QCOMPARE(RunPreview::fromSamples({5, 5}, {40, 50}, 8), QVector<float>{45});
    QVERIFY(RunPreview::fromSamples({}, {}, 8).isEmpty());
    // A stretch without states carries the last temperature on.
    QCOMPARE(RunPreview::fromSamples({0, 1, 7}, {20, 40, 80}, 8), (QVector<float>{20, 40, 40, 40, 40, 40, 40, 80}));
}

// The test needs no GUI application. Because the QObject class is declared in this .cpp, its moc
// output is included at the end of the file.
QTEST_GUILESS_MAIN(RunDatabaseTest)
#include "RunDatabaseTest.moc"
