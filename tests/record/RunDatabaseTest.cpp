// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The run history file itself: its schema and versions, what it keeps of a
// state, how it lists runs page by page, and what it refuses to touch.

#include "RecordFixture.h"

#include "record/RunDatabase.h"
#include "record/RunPreview.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QDateTime kMorning(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);

RunStart startOf(const QString &serial, const QDateTime &startedAt)
{
    return RunStart{serial, QStringLiteral("Bench"), QStringLiteral("Standard PCR"), QByteArray("---\n"), startedAt};
}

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
    void newerFileIsLeftAlone();
    void damagedFileIsLeftAloneWhenAsked();
    void stateKeepsEveryField();
    void runsComeNewestFirstPageByPage();
    void deletingKeepsOpenRuns();
    void previewFollowsTheBlockOverRunTime();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("Run History.sqlite")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void RunDatabaseTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void RunDatabaseTest::newFileGetsTheSchema()
{
    RunDatabase database(QDir(m_dir->path()).filePath(QStringLiteral("new/folder/Run History.sqlite")));
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    SideConnection side(database.path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    QCOMPARE(side.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(side.column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' ORDER BY name")),
             (QVariantList{"runs_by_uuid", "runs_lab_pending", "runs_newest_first", "runs_open",
                           "sqlite_autoindex_lab_deleted_runs_1", "states_of_run"}));
    // The outcomes the file takes are the six of a run.
    QVERIFY(side.exec(
        QStringLiteral("INSERT INTO runs (machine_serial, started_at, outcome) VALUES ('S', 'x', 'complete')")));
    QVERIFY(
        !side.exec(QStringLiteral("INSERT INTO runs (machine_serial, started_at, outcome) VALUES ('S', 'x', 'lost')")));
}

void RunDatabaseTest::olderFileIsBroughtUpToDate()
{
    // A version-0 file: an SQLite file that holds nothing of ours yet.
    {
        SideConnection side(path());
        QVERIFY(side.exec(QStringLiteral("CREATE TABLE notes (text TEXT)")));
        QVERIFY(side.exec(QStringLiteral("INSERT INTO notes VALUES ('kept')")));
    }
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    QVERIFY(database.beginRun(startOf(QStringLiteral("S1"), kMorning)) > 0);
    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), RunDatabase::kSchemaVersion);
    QCOMPARE(side.value(QStringLiteral("SELECT text FROM notes")).toString(), QStringLiteral("kept"));
}

void RunDatabaseTest::newerFileIsLeftAlone()
{
    {
        SideConnection side(path());
        QVERIFY(side.exec(QStringLiteral("PRAGMA user_version = 99")));
    }
    RunDatabase database(path());
    QVERIFY(!database.open(RunDatabase::Recovery::KeepUnreadableAside));
    QVERIFY2(database.errorText().contains(QStringLiteral("newer version")), qPrintable(database.errorText()));
    QVERIFY(database.keptAsidePath().isEmpty());
    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("PRAGMA user_version")).toInt(), 99);
    QCOMPARE(side.value(QStringLiteral("SELECT count(*) FROM sqlite_master")).toInt(), 0);
}

void RunDatabaseTest::damagedFileIsLeftAloneWhenAsked()
{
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
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files).size(), 1);
}

void RunDatabaseTest::stateKeepsEveryField()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    const qint64 run = database.beginRun(startOf(QStringLiteral("S1"), kMorning));
    RecordedState state;
    state.clockTime = kMorning.addMSecs(1234);
    state.runTime = 4000000000u;
    state.step = 7;
    state.cycle = 30;
    state.status = PAUSED;
    state.error = HIGH_LID_TEMPERATURE;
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
    QVERIFY(!summary->endedAt.isValid());

    SideConnection side(path());
    QCOMPARE(side.value(QStringLiteral("SELECT clock_time || ' ' || status || ' ' || error FROM states")).toString(),
             QStringLiteral("2024-05-06T08:00:01.234Z PAUSED HIGH_LID_TEMPERATURE"));
}

void RunDatabaseTest::runsComeNewestFirstPageByPage()
{
    RunDatabase database(path());
    QVERIFY(database.open(RunDatabase::Recovery::KeepUnreadableAside));
    // Three runs begin in each second, so that pages break between runs of the same start.
    constexpr int kRuns = 250;
    for (int i = 0; i < kRuns; ++i)
        QVERIFY(database.beginRun(startOf(QStringLiteral("S%1").arg(i % 4), kMorning.addSecs(i / 3))) > 0);

    QVector<RunSummary> listed;
    for (;;) {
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
    const QStringList plan = QVariant(side.column(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM runs WHERE"
                                                                 " (started_at, id) < ('x', 5) ORDER BY started_at"
                                                                 " DESC, id DESC LIMIT 100"),
                                                  3))
                                 .toStringList();
    QVERIFY2(plan.join(QLatin1Char(' ')).contains(QStringLiteral("runs_newest_first")), qPrintable(plan.join('|')));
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
    for (int second = 0; second <= 120; ++second) {
        times << second;
        temperatures << (second < 60 ? 30.0 : 90.0);
    }
    const QVector<float> preview = RunPreview::fromSamples(times, temperatures, 8);
    QCOMPARE(preview, (QVector<float>{30, 30, 30, 30, 90, 90, 90, 90}));
    QCOMPARE(RunPreview::decode(RunPreview::encode(preview)), preview);
    // One state, or one run time throughout, gives one point; none gives none.
    QCOMPARE(RunPreview::fromSamples({5, 5}, {40, 50}, 8), QVector<float>{45});
    QVERIFY(RunPreview::fromSamples({}, {}, 8).isEmpty());
    // A stretch without states carries the last temperature on.
    QCOMPARE(RunPreview::fromSamples({0, 1, 7}, {20, 40, 80}, 8), (QVector<float>{20, 40, 40, 40, 40, 40, 40, 80}));
}

QTEST_GUILESS_MAIN(RunDatabaseTest)
#include "RunDatabaseTest.moc"
