// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The side file that keeps run states the history could not take: written in
// parts and merged back whole, into the run it names when the history still
// holds that run, into a new one when the history was replaced meanwhile.

#include "RecordFixture.h"

#include "record/RunDatabase.h"
#include "record/RunSideFile.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {

RecordedState stateAt(quint32 runTime, const QDateTime &clockTime)
{
    return RecordedState::fromMessage(machineState(RUNNING, runTime), clockTime);
}

} // namespace

class RunSideFileTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every row of every test function, so each row starts with an empty
    // temporary folder and a fresh clock. It also points XDG_CACHE_HOME into that folder and
    // clears XDG_RUNTIME_DIR, so files placed under those locations stay inside the folder.
    void init();
    void mergesIntoTheRunItNames_data();
    void mergesIntoTheRunItNames();

private:
    // The history file name contains a space.
    QString path() const { return m_dir->filePath(QStringLiteral("Run History.sqlite")); }

    // This is held by pointer so that init can put a new folder in its place; the old
    // QTemporaryDir removes its files when it is destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    ManualClock m_clock;
};

void RunSideFileTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_clock = ManualClock();
    qputenv("XDG_CACHE_HOME", m_dir->filePath(QStringLiteral("cache")).toLocal8Bit());
    qunsetenv("XDG_RUNTIME_DIR");
}

void RunSideFileTest::mergesIntoTheRunItNames_data()
{
    // Each entry of runs is outcome:stateCount for one run in the history after the merge, oldest
    // run first.
    QTest::addColumn<bool>("historyReplaced");
    QTest::addColumn<QStringList>("runs");
    // The run keeps its first state at run time 0 and takes the four merged states, so it has 5
    // states.
    QTest::addRow("the history holds the run") << false << QStringList{QStringLiteral("complete:5")};
    // The other machine's run keeps its one state and stays running. The side file's four states
    // become a run of their own.
    QTest::addRow("the history was replaced meanwhile")
        << true << QStringList{QStringLiteral("running:1"), QStringLiteral("complete:4")};
}

void RunSideFileTest::mergesIntoTheRunItNames()
{
    QFETCH(bool, historyReplaced);
    QFETCH(QStringList, runs);
    const RunStart start{QStringLiteral("SIM-0001"), QStringLiteral("Bench A"), QStringLiteral("Standard PCR"),
                         QByteArray("---\n"), m_clock.now};
    // The block closes this handle on the history before the side file is written and merged.
    qint64 historyId = 0;
    {
        RunDatabase history(path());
        QVERIFY(history.open(RunDatabase::Recovery::LeaveUnreadableAlone));
        if (historyReplaced) {
            // Another run took the id the side file names.
            RunStart other = start;
            other.machineSerial = QStringLiteral("SIM-0002");
            historyId = history.beginRun(other);
        } else {
            historyId = history.beginRun(start);
        }
        QVERIFY(history.appendStates(historyId, {stateAt(0, m_clock.now)}));
    }

    // The run goes on in two parts written aside; the second one ends it.
    RunSideFile side(path(), m_clock.function());
    // Both parts use key 1, so the second write adds to the first rather than replacing it.
    // states(1) then counts all 4 states.
    RunSideFile::Run part;
    part.key = 1;
    part.historyId = historyId;
    part.start = start;
    part.states = {stateAt(1, m_clock.now.addSecs(1)), stateAt(2, m_clock.now.addSecs(2))};
    QVERIFY(side.write({part}));
    part.states = {stateAt(3, m_clock.now.addSecs(3)), stateAt(4, m_clock.now.addSecs(4))};
    // Only the second part carries an outcome and an end time, and these close the run.
    part.outcome = RunOutcome::Complete;
    part.endedAt = m_clock.now.addSecs(4);
    QVERIFY(side.write({part}));
    // Both writes go into a single file.
    QCOMPARE(side.paths().size(), 1);
    // The name is the history path followed by ".unsaved-" and the clock's local time. The manual
    // clock makes that name known in advance.
    QCOMPARE(QFileInfo(side.lastPath()).fileName(),
             QStringLiteral("Run History.sqlite.unsaved-") +
                 m_clock.now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QCOMPARE(side.states(1).size(), 4);
    // find locates the side files from the history path alone.
    QCOMPARE(RunSideFile::find(path()), side.paths());

    RunDatabase history(path());
    QVERIFY(history.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    RunSideFile::Merged merged;
    QVERIFY(side.mergeInto(history, &merged));
    QCOMPARE(merged.runs, 1);
    QCOMPARE(merged.states, qint64(4));
    QVERIFY(side.paths().isEmpty());
    QVERIFY(RunSideFile::find(path()).isEmpty());

    QStringList found;
    // newestRuns lists the newest run first. Prepending turns the list round to oldest first,
    // which is the order of runs.
    for (const RunSummary &run : history.newestRuns(10)) {
        found.prepend(QStringLiteral("%1:%2").arg(RunOutcomes::storedText(run.outcome)).arg(run.stateCount));
        if (run.machineSerial == start.machineSerial) {
            // historyIds maps the session and then the part key to the run that took the states.
            // When the history was replaced, that run is a new one and not historyId.
            QCOMPARE(merged.historyIds.value(side.session()).value(1), run.id);
            QCOMPARE(run.lastRunTime, 4u);
            QVERIFY(!run.preview.isEmpty());
        }
    }
    QCOMPARE(found, runs);
}

QTEST_GUILESS_MAIN(RunSideFileTest)
#include "RunSideFileTest.moc"
