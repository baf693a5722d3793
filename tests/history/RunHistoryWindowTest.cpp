// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The run history window on a history file of a few runs: the list, newest
// first, page by page; the plot of the selected run; the exports, the way to
// the library, and deleting after a confirmation (answered by ModalAnswers,
// file dialogs through FileChooser's seam).

#include "app/ModalAnswers.h"

#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "record/DataLogWriter.h"
#include "record/RunDatabase.h"
#include "record/RunHistoryModel.h"
#include "record/RunRecorder.h"
#include "ui/common/FileChooser.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/history/RunOutcomeDelegate.h"
#include "ui/history/RunPlot.h"
#include "ui/history/RunStretchItem.h"
#include "ui/history/RunTemperatureCurve.h"
#include "ui/library/RowSelectionTable.h"

#include <QAction>
#include <QBuffer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>

namespace {

// A fixed UTC instant that every seeded run is offset from; expected start texts convert it with
// toLocalTime(), so the checks hold in any time zone.
const QDateTime kMorning(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);

// The default program under a new name. Seeded runs record its text, so a protocol exported or
// sent to the library can be compared with programText(namedProgram(name)).
TavroProgram namedProgram(const QString &name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    return program;
}

// One run to seed: which machine and protocol, how many one-per-second states it gets, how it
// ended, and whether a probe reading is stored.
struct Seed
{
    QString machine;
    QString protocol;
    // Seconds after kMorning; a negative value places the run earlier, as the 250 runs one day
    // back in readsALongHistoryPageByPage do.
    qint64 startOffsetSeconds;
    int states;
    // Left empty, the run is never ended and stays open (listed as Running), which the deletion
    // and closing tests rely on.
    std::optional<RunOutcome> outcome;
    bool withProbe;
};

// Begins a run under the serial "SIM-" plus the machine name, stores `states` states one second
// apart (run time 0 to states-1), and ends it at start plus `states` seconds when an outcome is
// given. For Bench B's 300 states the list shows a length of 0:04:59.
qint64 addRun(RunDatabase &database, const Seed &seed)
{
    const QDateTime start = kMorning.addSecs(seed.startOffsetSeconds);
    const qint64 id = database.beginRun(RunStart{QStringLiteral("SIM-") + seed.machine, seed.machine, seed.protocol,
                                                 ProgramExporter::programText(namedProgram(seed.protocol)), start});
    QVector<RecordedState> states;
    for (int second = 0; second < seed.states; ++second) {
        RecordedState state;
        state.clockTime = start.addSecs(second);
        state.runTime = quint32(second);
        state.status = RUNNING;
        // A sawtooth from 25 to 94 °C. For second 119 it gives 25 + 49 = 74, the last sample
        // plotsTheSelectedRun expects.
        state.blockTemp = 25.0 + second % 70;
        state.lidTemp = 105.0;
        // Without a probe the value stays 0, the reading that makes the plot hide the probe curve.
        state.probeTemp = seed.withProbe ? state.blockTemp - 0.5 : 0.0;
        states << state;
    }
    database.appendStates(id, states);
    if (seed.outcome)
        database.endRun(id, *seed.outcome, start.addSecs(seed.states));
    return id;
}

// A complete run that went through a lid heater fault (run time 100 to 110 s),
// three minutes without power (at 120 s) and five minutes unplugged (200 to 500 s).
qint64 addTroubledRun(RunDatabase &database, qint64 startOffsetSeconds)
{
    const QDateTime start = kMorning.addSecs(startOffsetSeconds);
    const qint64 id = database.beginRun(RunStart{QStringLiteral("SIM-Bench E"), QStringLiteral("Bench E"),
                                                 QStringLiteral("Standard PCR"),
                                                 ProgramExporter::programText(namedProgram("Standard PCR")), start});
    QVector<RecordedState> states;
    // Run time and clock time are passed apart, so the run clock can stand still or jump while the
    // wall clock goes on. Status is RUNNING even for NO_POWER states; only the error field tells
    // them apart.
    const auto add = [&](quint32 runTime, qint64 clockSecond, Error error) {
        RecordedState state;
        state.clockTime = start.addSecs(clockSecond);
        state.runTime = runTime;
        state.status = RUNNING;
        state.error = error;
        state.blockTemp = 60.0 + runTime % 30;
        state.lidTemp = 105.0;
        states << state;
    };
    // Clock and run time match here. States 100 to 109 carry the lid fault and 110 does not, which
    // the window reports as the span 100 to 110 (0:01:40 to 0:01:50).
    for (quint32 second = 0; second < 120; ++second)
        add(second, second, second >= 100 && second < 110 ? SLOW_LID_HEATER : NO_ERROR);
    // Six NO_POWER states at clock 120, 150 … 270, all at run time 120. The run clock is frozen,
    // so the power loss is a zero-width span at 120, and the clock gap of 300 − 120 = 180 s reads
    // "off for 3 min 0 s".
    for (qint64 clock = 120; clock < 300; clock += 30)
        add(120, clock, NO_POWER);
    // Run time picks up at 120 with the clock 180 s ahead, the time spent without power; this
    // piece has 81 states, 120 to 200.
    for (quint32 second = 120; second <= 200; ++second)
        add(second, second + 180, NO_ERROR);
    // Nothing between run time 200 and 500: the unplugged stretch, expected as "No state from
    // 0:03:20 to 0:08:20". The clock jumps by the same 300 s.
    for (quint32 second = 500; second <= 600; ++second)
        add(second, second + 180, NO_ERROR);
    database.appendStates(id, states);
    // The last state is at clock 600 + 180 = 780, so the run ends one second after it.
    database.endRun(id, RunOutcome::Complete, start.addSecs(781));
    return id;
}

} // namespace

// Each test gets a fresh history file with the same three runs from init(), so run ids and row
// positions repeat from test to test.
class RunHistoryWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void listsRunsNewestFirst();
    void plotsTheSelectedRun();
    void exportsTheRunsData();
    void exportsAndAddsTheRunsProtocol();
    void deletesOnlyAfterConfirmation();
    void runLeftOpenCanBeClosedAndDeleted();
    void readsALongHistoryPageByPage();
    void followsTheRecorder();
    void historyThatCannotBeWrittenIsListedReadOnly();
    void marksRunsThatWentThroughFaults();
    void plotsWhatARunWentThrough();
    void plotBreaksWhereStatesAreMissing();

private:
    // The same file is opened by the test's RunDatabase and by each RunHistoryWindow, so writes
    // from either side are seen by the other.
    QString path() const { return m_dir->filePath(QStringLiteral("Run History.sqlite")); }
    // Buttons are found by object name; renaming one in the window breaks these lookups, which
    // then return null.
    QPushButton *button(RunHistoryWindow &window, const char *name)
    {
        return window.findChild<QPushButton *>(QLatin1String(name));
    }

    // Replaced in each init(), which removes the previous test's folder and its history file.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept open during a test so the test can seed and check runs beside the window; reset in
    // cleanup() before the folder goes.
    std::unique_ptr<RunDatabase> m_database;
    // Queue of answers for modal dialogs; cleanup() fails a test that left one unused.
    std::unique_ptr<ModalAnswers> m_answers;
    // Ids of the three runs from init(): complete, stopped, and still open.
    qint64 m_complete = 0;
    qint64 m_stopped = 0;
    qint64 m_running = 0;
};

// Loads the compiled cyclora resources once, before any window needs its images or styles.
void RunHistoryWindowTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
}

// Seeds three runs an hour apart. Newest first they list as Ramp (open, row 0), Colony PCR
// (stopped, row 1) and Standard PCR (complete, with probe, row 2), the rows the tests select.
void RunHistoryWindowTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_database = std::make_unique<RunDatabase>(path());
    QVERIFY(m_database->open(RunDatabase::Recovery::LeaveUnreadableAlone));
    m_complete = addRun(*m_database, {"Bench A", "Standard PCR", 0, 120, RunOutcome::Complete, true});
    m_stopped = addRun(*m_database, {"Bench B", "Colony PCR", 3600, 300, RunOutcome::Stopped, false});
    m_running = addRun(*m_database, {"Bench A", "Ramp", 7200, 45, std::nullopt, false});
    m_answers = std::make_unique<ModalAnswers>();
}

// Both checks catch a test that expected a dialog that never opened. The database closes here,
// before the next init() drops its folder.
void RunHistoryWindowTest::cleanup()
{
    QCOMPARE(m_answers->pending(), 0);
    m_answers.reset();
    m_database.reset();
    QVERIFY(!FileChooser::hasPendingAnswer());
}

void RunHistoryWindowTest::historyThatCannotBeWrittenIsListedReadOnly()
{
    // A folder that cannot be written: SQLite cannot make the index it keeps
    // beside a file in write-ahead-log mode. (Tests run as root, whom no
    // permission bit stops; a link to nowhere in its place stops everyone.)
    m_database.reset();
    // QFile::link makes a symbolic link whose target lies in a folder that does not exist, so
    // SQLite cannot create the shared-memory file at that name.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("nowhere/index")), path() + QStringLiteral("-shm")));

    RunHistoryWindow window(path());
    // Reading still works: all three runs are listed, newest first.
    QCOMPARE(window.model()->rowCount(), 3);
    QCOMPARE(window.model()->runAt(0).protocolName, QStringLiteral("Ramp"));
    QVERIFY2(window.statusText().contains(QStringLiteral("can be read but not written")) &&
                 window.statusText().contains(QStringLiteral("nothing new is recorded")),
             qPrintable(window.statusText()));
    // The selected run is drawn; nothing can be deleted.
    QCOMPARE(window.shownRunId(), m_running);
    // Row 2 is the complete run, drawn even though the file is read-only.
    window.runList()->selectRow(2);
    QCOMPARE(window.shownRunId(), m_complete);
    // Deleting is off in read-only mode, while exporting only reads, so it stays enabled.
    QVERIFY(!window.findChild<QPushButton *>(QStringLiteral("deleteButton"))->isEnabled());
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("exportDataButton"))->isEnabled());
    // The recording's own problem does not hide why the list is read-only.
    window.showRecordingProblem(QStringLiteral("Cyclora cannot write to the run history file."));
    QVERIFY(window.statusText().contains(QStringLiteral("can be read but not written")));
}

void RunHistoryWindowTest::listsRunsNewestFirst()
{
    {
        // A second connection writes the estimate and closes before the window opens, so the
        // window reads it from the file.
        RunDatabase database(path());
        QVERIFY(database.open(RunDatabase::Recovery::LeaveUnreadableAlone));
        // 4321 s is 1 h 12 min 1 s, shown as "estimated 1:12:01".
        QVERIFY(database.setEstimatedSeconds(m_complete, 4321));
    }
    RunHistoryWindow window(path());
    RunHistoryModel *model = window.model();
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0, RunHistoryModel::MachineColumn).data().toString(), QStringLiteral("Bench A"));
    QCOMPARE(model->index(0, RunHistoryModel::ProtocolColumn).data().toString(), QStringLiteral("Ramp"));
    QCOMPARE(model->index(0, RunHistoryModel::OutcomeColumn).data().toString(), QStringLiteral("Running"));
    QCOMPARE(model->index(1, RunHistoryModel::ProtocolColumn).data().toString(), QStringLiteral("Colony PCR"));
    // The 300-state stopped run, with run times 0 to 299.
    QCOMPARE(model->index(1, RunHistoryModel::DurationColumn).data().toString(), QStringLiteral("0:04:59"));
    QCOMPARE(model->index(1, RunHistoryModel::OutcomeColumn).data().toString(), QStringLiteral("Stopped"));
    // Start times are shown in local time to the minute.
    QCOMPARE(model->index(2, RunHistoryModel::StartColumn).data().toString(),
             kMorning.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    QCOMPARE(model->index(2, RunHistoryModel::OutcomeColumn).data().toString(), QStringLiteral("Complete"));
    // The estimate made as the run began stands beside its length.
    QVERIFY(model->index(2, RunHistoryModel::DurationColumn)
                .data()
                .toString()
                .endsWith(QStringLiteral(" (estimated 1:12:01)")));
    // Every run has its picture: kept with an ended run, worked out for one still open.
    for (int row = 0; row < 3; ++row)
        QVERIFY(!model->index(row, RunHistoryModel::PreviewColumn)
                     .data(RunHistoryModel::PreviewRole)
                     .value<QVector<float>>()
                     .isEmpty());
}

void RunHistoryWindowTest::plotsTheSelectedRun()
{
    RunHistoryWindow window(path());
    window.show();
    // Waits until the window is on screen so the plot has laid out its axes.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The newest run is shown at first.
    QCOMPARE(window.shownRunId(), m_running);
    // The open run is selected at first; all 45 of its states are plotted.
    QCOMPARE(int(window.plot()->blockCurve()->dataSize()), 45);

    window.runList()->selectRow(2);
    QCOMPARE(window.shownRunId(), m_complete);
    const RunPlot *plot = window.plot();
    QCOMPARE(int(plot->blockCurve()->dataSize()), 120);
    // x is run time and y the block temperature, 25 + 119 % 70 = 74.
    QCOMPARE(plot->blockCurve()->sample(119), QPointF(119, 25 + 119 % 70));
    QVERIFY(plot->lidCurve()->isVisible());
    QVERIFY(plot->probeCurve()->isVisible());
    // The x axis ends at the last run time, 119.
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 119.0);
    // The lid at 105 °C widens the temperature axis past the usual 100.
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 110.0);

    // A machine without a probe reports 0 for it: no probe curve.
    window.runList()->selectRow(1);
    // Row 1 is the stopped run, stored without probe readings.
    QCOMPARE(window.shownRunId(), m_stopped);
    QVERIFY(!plot->probeCurve()->isVisible());
    // The probe curve is emptied as well as hidden, so no earlier run's points remain.
    QCOMPARE(int(plot->probeCurve()->dataSize()), 0);
}

void RunHistoryWindowTest::exportsTheRunsData()
{
    RunHistoryWindow window(path());
    window.runList()->selectRow(2);
    const QString file = m_dir->filePath(QStringLiteral("run.csv"));
    // Gives the file dialog an answer ahead of time, so no dialog blocks the test; the request is
    // kept for checking.
    FileChooser::setNextAnswer(file);
    button(window, "exportDataButton")->click();

    const FileChooser::Request request = FileChooser::lastRequest();
    QVERIFY(request.save);
    QCOMPARE(request.filter, QStringLiteral("Comma separated values (*.csv)"));
    // Suggested name: machine, local start time to the minute, then "-data.csv".
    QCOMPARE(request.startPath, QStringLiteral("Bench A-") +
                                    kMorning.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmm")) +
                                    QStringLiteral("-data.csv"));
    // The expected bytes come from DataLogWriter on the stored states, so the check is that the
    // window writes exactly what the writer makes.
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    QVERIFY(DataLogWriter::write(expected, m_database->states(m_complete)));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray log = written.readAll();
    QCOMPARE(log, expected.data());
    // 120 states and one more line, each ending in CRLF.
    QCOMPARE(log.count("\r\n"), 121);
    QVERIFY(window.statusText().contains(QStringLiteral("saved")));

    // Cancelling the dialog writes nothing.
    QVERIFY(QFile::remove(file));
    // An empty answer stands for a cancelled dialog.
    FileChooser::setNextAnswer(QString());
    button(window, "exportDataButton")->click();
    QVERIFY(!QFile::exists(file));
}

void RunHistoryWindowTest::exportsAndAddsTheRunsProtocol()
{
    RunHistoryWindow window(path());
    window.runList()->selectRow(1);
    const QString file = m_dir->filePath(QStringLiteral("colony.plf"));
    FileChooser::setNextAnswer(file);
    button(window, "exportProtocolButton")->click();
    // The suggested name is the protocol name with the .plf extension.
    QCOMPARE(FileChooser::lastRequest().startPath, QStringLiteral("Colony PCR.plf"));
    TavroProgramModel imported;
    // Reads the exported file back to prove it is a library with that one program.
    ProgramExporter::importProgramLibraryFromFile(file, imported);
    QCOMPARE(imported.count(), 1);
    QCOMPARE(imported.programAt(0).name(), QStringLiteral("Colony PCR"));
    QCOMPARE(imported.programAt(0).steps_size(), TavroProgram::kPcrStepCount);

    // Adding to the library is reported by signal; the window does not change the library itself.
    QSignalSpy added(&window, &RunHistoryWindow::addProgramToLibrary);
    button(window, "addToLibraryButton")->click();
    QCOMPARE(added.count(), 1);
    // The signal's only argument, the program, taken from the QVariant the spy stored.
    const TavroProgram program = added.first().first().value<TavroProgram>();
    QCOMPARE(program.name(), QStringLiteral("Colony PCR"));
    // The text equals that of the program the run began with, so the stored text is rebuilt whole.
    QCOMPARE(ProgramExporter::programText(program), ProgramExporter::programText(namedProgram("Colony PCR")));
}

void RunHistoryWindowTest::deletesOnlyAfterConfirmation()
{
    RunHistoryWindow window(path());
    window.show();
    QPushButton *remove = button(window, "deleteButton");
    // The run in progress cannot go.
    window.runList()->selectRow(0);
    QVERIFY(!remove->isEnabled());

    QItemSelectionModel *selection = window.runList()->selectionModel();
    // Rows 1 and 2 are added to the selection, so both ended runs are chosen.
    selection->select(window.model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(window.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(remove->isEnabled());

    // A cancel comes first: the confirmation opens, but nothing may be removed.
    m_answers->push(ModalAnswers::cancel());
    remove->click();
    // The confirmation is an AlertMessageBox naming the count and saying open runs are kept.
    QCOMPARE(m_answers->answeredClasses(), QStringList{QStringLiteral("AlertMessageBox")});
    QVERIFY(m_answers->alertTexts().first().contains(QStringLiteral("Delete the 2 selected runs")));
    QVERIFY(m_answers->alertTexts().first().contains(QStringLiteral("in progress are kept")));
    QCOMPARE(window.model()->rowCount(), 3);
    QVERIFY(m_database->run(m_complete));

    // Confirmed, both runs and their states are gone; the open run keeps its 45 states.
    m_answers->push(ModalAnswers::confirm());
    remove->click();
    QCOMPARE(window.model()->rowCount(), 1);
    QCOMPARE(window.model()->runAt(0).id, m_running);
    QVERIFY(!m_database->run(m_complete));
    QVERIFY(!m_database->run(m_stopped));
    QVERIFY(m_database->states(m_stopped).isEmpty());
    QCOMPARE(m_database->states(m_running).size(), 45);
}

void RunHistoryWindowTest::runLeftOpenCanBeClosedAndDeleted()
{
    // A run left "running" by a machine that is now recorded under another key;
    // the run of m_running is still being recorded.
    const qint64 leftOpen = addRun(*m_database, {"Bench C", "Ramp", 9000, 30, std::nullopt, false});
    RunHistoryWindow window(path());
    window.show();
    // The window asks this function which open runs are being recorded now; only m_running is.
    window.setRunsInProgress([this] { return QSet<qint64>{m_running}; });
    QPushButton *remove = button(window, "deleteButton");
    QAction *close = window.closeRunAction();
    QCOMPARE(window.model()->runAt(0).id, leftOpen);
    QCOMPARE(window.model()->runAt(1).id, m_running);

    // The run being recorded can be neither deleted nor closed.
    window.runList()->selectRow(1);
    QVERIFY(!remove->isEnabled());
    QVERIFY(!close->isEnabled());
    // The other open run, recorded by no attached machine, can be both.
    window.runList()->selectRow(0);
    QVERIFY(remove->isEnabled());
    QVERIFY(close->isEnabled());
    QVERIFY2(window.statusText().contains(QStringLiteral("no machine attached now is recording it")),
             qPrintable(window.statusText()));

    // Closed, it ends when it was last seen and keeps its states.
    close->trigger();
    std::optional<RunSummary> closed = m_database->run(leftOpen);
    QVERIFY(closed);
    QCOMPARE(closed->outcome, RunOutcome::Interrupted);
    QCOMPARE(closed->endedAt, kMorning.addSecs(9000 + 29));
    QCOMPARE(m_database->states(leftOpen).size(), 30);
    QCOMPARE(window.model()->runAt(0).outcome, RunOutcome::Interrupted);
    // Once ended, closing no longer applies.
    QVERIFY(!close->isEnabled());

    // Another one left open goes at once with Delete, with the run being recorded kept.
    const qint64 another = addRun(*m_database, {"Bench D", "Ramp", 9500, 10, std::nullopt, false});
    // The window re-reads the file to list the run added behind its back.
    window.refresh();
    QItemSelectionModel *selection = window.runList()->selectionModel();
    window.runList()->selectRow(0);
    QCOMPARE(window.model()->runAt(0).id, another);
    // Rows now run another, leftOpen, m_running; row 2, the recorded run, is added to the
    // selection, and the deletion must skip it.
    selection->select(window.model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(window.model()->runAt(2).id, m_running);
    m_answers->push(ModalAnswers::confirm());
    remove->click();
    QVERIFY(m_answers->alertTexts().last().contains(QStringLiteral("in progress are kept")));
    QVERIFY(!m_database->run(another));
    QVERIFY(m_database->states(another).isEmpty());
    // The recorded run is untouched and still open.
    QCOMPARE(m_database->run(m_running)->outcome, RunOutcome::Running);
}

void RunHistoryWindowTest::readsALongHistoryPageByPage()
{
    // 250 runs one day before kMorning, one second apart, all older than the three from init().
    for (int i = 0; i < 250; ++i)
        addRun(*m_database, {"Bench C", "Short", -86400 + i, 2, RunOutcome::Complete, false});
    RunHistoryWindow window(path());
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Only the first pages are read: the view asks for one more while it lays itself out.
    QVERIFY2(window.model()->rowCount() <= 2 * RunHistoryModel::kPageSize,
             qPrintable(QString::number(window.model()->rowCount())));
    QVERIFY(window.model()->canFetchMore(QModelIndex()));

    // Scrolling to the end reads on, still newest first.
    for (int turn = 0; turn < 10 && window.model()->canFetchMore(QModelIndex()); ++turn) {
        window.runList()->scrollToBottom();
        QCoreApplication::processEvents();
    }
    // 250 seeded plus the 3 from init().
    QCOMPARE(window.model()->rowCount(), 253);
    QVERIFY(!window.model()->canFetchMore(QModelIndex()));
    // Each row's start is no later than the row above it, across page boundaries too.
    for (int row = 1; row < window.model()->rowCount(); ++row)
        QVERIFY(window.model()->runAt(row - 1).startedAt >= window.model()->runAt(row).startedAt);
}

void RunHistoryWindowTest::followsTheRecorder()
{
    RunHistoryWindow window(path());
    window.runList()->selectRow(1);
    QCOMPARE(window.shownRunId(), m_stopped);

    // A fixed clock for the recorder, 9000 s after kMorning, later than every seeded run.
    QDateTime now = kMorning.addSecs(9000);
    RunRecorder recorder(path(), [&now] { return now; });
    // The recorder's change signal makes the window re-read the list.
    connect(&recorder, &RunRecorder::runsChanged, &window, &RunHistoryWindow::refresh);
    PCRState state;
    state.set_step(1);
    state.set_cycle(0);
    state.set_timeinsec(0);
    state.set_steptimeinsec(0);
    state.set_blocktemp(30.0f);
    state.set_lidtemp(40.0f);
    state.set_probetemp(0.0f);
    state.set_powervoltage(12.0f);
    state.set_status(START_UP);
    state.set_error(NO_ERROR);
    // A first state from a machine with no run open starts a new one in the file.
    recorder.recordState(QStringLiteral("SIM-0009"), state);

    // The new run is listed first; the run being looked at stays selected and shown.
    QCOMPARE(window.model()->rowCount(), 4);
    QCOMPARE(window.model()->runAt(0).machineSerial, QStringLiteral("SIM-0009"));
    QCOMPARE(window.shownRunId(), m_stopped);
    QCOMPARE(window.runList()->selectionModel()->selectedRows().size(), 1);
    // The new run is inserted above, so the stopped run moves from row 1 to row 2 and stays the
    // only selected row.
    QCOMPARE(window.runList()->selectionModel()->selectedRows().first().row(), 2);
}

// QTEST_MAIN needs only the class declaration, so the slots defined below it run as well.
QTEST_MAIN(RunHistoryWindowTest)
#include "RunHistoryWindowTest.moc"

void RunHistoryWindowTest::marksRunsThatWentThroughFaults()
{
    // An hour before kMorning, older than the other three, so row 3.
    const qint64 troubled = addTroubledRun(*m_database, -3600);
    RunHistoryWindow window(path());
    RunHistoryModel *model = window.model();
    const int row = model->rowOfRun(troubled);
    QCOMPARE(row, 3);
    const QModelIndex outcome = model->index(row, RunHistoryModel::OutcomeColumn);
    QCOMPARE(outcome.data().toString(), QStringLiteral("Complete"));
    QVERIFY(
        qobject_cast<RunOutcomeDelegate *>(window.runList()->itemDelegateForColumn(RunHistoryModel::OutcomeColumn)));
    // Read off the window's thread: the mark comes a moment after the list.
    QTRY_VERIFY(RunOutcomeDelegate::isMarked(outcome));
    const QString tip = outcome.data(Qt::ToolTipRole).toString();
    // 100 and 110 s of run time read 0:01:40 and 0:01:50.
    QVERIFY2(tip.contains(QStringLiteral("Lid heater error from run time 0:01:40 to 0:01:50")), qPrintable(tip));
    QVERIFY2(tip.contains(QStringLiteral("Power lost at run time 0:02:00, off for 3 min 0 s")), qPrintable(tip));
    // The unplugged gap, 200 to 500 s.
    QVERIFY2(tip.contains(QStringLiteral("No state from run time 0:03:20 to 0:08:20")), qPrintable(tip));
    // Runs that went smoothly carry no mark and no tip.
    for (int other = 0; other < 3; ++other)
        model->index(other, RunHistoryModel::OutcomeColumn).data(RunHistoryModel::StretchesRole);
    // Only once every read is done does a missing mark prove the run is clean.
    QTRY_VERIFY(!model->isReadingStretches());
    for (int other = 0; other < 3; ++other) {
        const QModelIndex clean = model->index(other, RunHistoryModel::OutcomeColumn);
        QVERIFY(!RunOutcomeDelegate::isMarked(clean));
        QVERIFY(!clean.data(Qt::ToolTipRole).isValid());
    }
}

void RunHistoryWindowTest::plotsWhatARunWentThrough()
{
    const qint64 troubled = addTroubledRun(*m_database, -3600);
    RunHistoryWindow window(path());
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    RunPlot *plot = window.plot();
    using Spans = QVector<QPair<double, double>>;
    // A run without trouble shows no stretch and no legend entry for one.
    QCOMPARE(window.shownRunId(), m_running);
    for (auto kind : {RunStretch::Kind::Fault, RunStretch::Kind::PowerLoss, RunStretch::Kind::Unseen}) {
        QVERIFY(!plot->stretchItem(kind)->isVisible());
        // Without the Legend attribute the item has no legend entry.
        QVERIFY(!plot->stretchItem(kind)->testItemAttribute(QwtPlotItem::Legend));
    }

    window.runList()->selectRow(window.model()->rowOfRun(troubled));
    QCOMPARE(window.shownRunId(), troubled);
    // The stretches arrive from the reading thread, so the first check polls. The power loss is a
    // zero-width span at run time 120, where the run clock stood still.
    QTRY_COMPARE(plot->stretchItem(RunStretch::Kind::Fault)->stretches(), (Spans{{100, 110}}));
    QCOMPARE(plot->stretchItem(RunStretch::Kind::PowerLoss)->stretches(), (Spans{{120, 120}}));
    QCOMPARE(plot->stretchItem(RunStretch::Kind::Unseen)->stretches(), (Spans{{200, 500}}));
    // Counts the legend widgets the plot holds for one item: 1 when listed, 0 when not.
    const auto legendEntries = [plot](const QwtPlotItem *item) {
        return qobject_cast<QwtLegend *>(plot->legend())
            ->legendWidgets(plot->itemToInfo(const_cast<QwtPlotItem *>(item)))
            .size();
    };
    for (auto kind : {RunStretch::Kind::Fault, RunStretch::Kind::PowerLoss, RunStretch::Kind::Unseen}) {
        QVERIFY(plot->stretchItem(kind)->isVisible());
        QCOMPARE(legendEntries(plot->stretchItem(kind)), 1);
    }
    // Back on a run without trouble, nor a probe, their legend entries go.
    window.runList()->selectRow(window.model()->rowOfRun(m_stopped));
    // The stopped run's stretch reading must finish before the hidden items are checked.
    QTRY_VERIFY(!window.model()->isReadingStretches());
    for (auto kind : {RunStretch::Kind::Fault, RunStretch::Kind::PowerLoss, RunStretch::Kind::Unseen}) {
        QVERIFY(!plot->stretchItem(kind)->isVisible());
        QCOMPARE(legendEntries(plot->stretchItem(kind)), 0);
    }
    // The stopped run has no probe readings, so the probe curve leaves the legend while the block
    // curve stays.
    QCOMPARE(legendEntries(plot->probeCurve()), 0);
    QCOMPARE(legendEntries(plot->blockCurve()), 1);
}

void RunHistoryWindowTest::plotBreaksWhereStatesAreMissing()
{
    const qint64 troubled = addTroubledRun(*m_database, -3600);
    RunHistoryWindow window(path());
    window.resize(900, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.runList()->selectRow(window.model()->rowOfRun(troubled));
    RunPlot *plot = window.plot();
    // The curves break where the machine was unplugged: no block red (nor lid
    // orange) between 200 and 500 s.
    const auto *block = dynamic_cast<RunTemperatureCurve *>(plot->blockCurve());
    QVERIFY(block);
    // Indices of the states where each unbroken piece starts: 0, and 120 + 6 + 81 = 207, the first
    // state at run time 500.
    QCOMPARE(block->pieceStarts(), (QVector<int>{0, 120 + 6 + 81}));
    plot->replot();
    const QImage canvas = plot->canvas()->grab().toImage();
    // The grabbed image is in device pixels, so plot coordinates are scaled by this ratio.
    const double ratio = canvas.devicePixelRatio();
    // Three pixels in from each end skip the pen width and smoothing of the pieces' ends.
    const int from = int(std::ceil(plot->transform(QwtPlot::xBottom, 200) * ratio)) + 3;
    const int to = int(std::floor(plot->transform(QwtPlot::xBottom, 500) * ratio)) - 3;
    // The checked band must be wide enough for an empty result to mean something.
    QVERIFY(to - from > 50);
    int red = 0;
    for (int x = from; x <= to; ++x) {
        for (int y = 0; y < canvas.height(); ++y) {
            const QColor colour = canvas.pixelColor(x, y);
            // A pixel counts as red when its red channel tops both green and blue by more than 60.
            red += colour.red() > colour.green() + 60 && colour.red() > colour.blue() + 60 ? 1 : 0;
        }
    }
    // No red in the band: the block curve draws nothing across the unplugged stretch.
    QCOMPARE(red, 0);
}
