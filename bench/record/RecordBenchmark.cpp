// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// What keeping every run costs.
//
// 1. One state report on a monitoring page (status display, the plot's new
//    point, a redraw of the plot into an image) with 50,000 states of the run
//    already there, with and without the recorder committing the state to the
//    run history: recording must add at most a tenth.
// 2. The recorder alone, per state, with none and with 50,000 states of the run
//    in the file: committing a state must not grow with the run.
// 3. The Run History window from construction to its first paint, on an empty
//    history and on one of 10,000 runs holding 5,000,000 states: it reads one
//    page, so the two should be close.

#include "device/TavroConnection.h"
#include "library/ProgramExporter.h"
#include "protocol/TavroProgram.h"
#include "record/RunDatabase.h"
#include "record/RunPreview.h"
#include "record/RunRecorder.h"
#include "ui/history/RunHistoryWindow.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <benchmark/benchmark.h>
#include <qwt_plot.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

namespace {

constexpr int kRecordedStates = 50000;
constexpr double kTargetRecordingRatio = 1.1;
constexpr int kHistoryRuns = 10000;
// A history that fills the list's first page and no more.
constexpr int kOnePage = 100;
constexpr int kStatesPerRun = 500;
constexpr double kTargetFirstPaintRatio = 1.5;
const QString kSerial = QStringLiteral("SIM-0001");

TavroProgram longProgram()
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(1000);
    return program;
}

PCRState stateAt(quint32 second)
{
    PCRState state;
    state.set_step(3);
    state.set_cycle(1 + second / 140);
    state.set_timeinsec(second);
    state.set_steptimeinsec(second % 30);
    const float block = float(77.0 + 17.0 * std::sin(second * 2.0 * M_PI / 140.0));
    state.set_blocktemp(block);
    state.set_lidtemp(105.0f);
    state.set_probetemp(block - 0.4f);
    state.set_powervoltage(12.0f);
    state.set_status(RUNNING);
    state.set_error(NO_ERROR);
    return state;
}

// A clock that moves a second per state, as a machine reports.
struct StateClock
{
    QDateTime now = QDateTime::currentDateTimeUtc();
    RunRecorder::Clock function()
    {
        return [this] { return now; };
    }
};

// A monitoring page on a detached connection that holds the protocol, fed the
// way the connection feeds it; with a recorder, each state is recorded first.
struct RecordedPage
{
    RecordedPage(bool recording)
    {
        connection = std::make_unique<TavroConnection>(nullptr);
        connection->sendProgram(longProgram()); // kept, though no machine hears it
        if (recording) {
            recorder =
                std::make_unique<RunRecorder>(folder.filePath(QStringLiteral("Run History.sqlite")), clock.function());
            recorder->programUploaded(kSerial, longProgram());
        }
        page = std::make_unique<PCRVisualizer>(connection.get(), nullptr);
        page->resize(1000, 700);
        // Fed before it is shown, so that the run's first 50,000 states are not each drawn.
        for (int i = 0; i < kRecordedStates; ++i)
            handle();
        page->show();
        QCoreApplication::processEvents();
        image = QImage(page->plot()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void handle()
    {
        const PCRState state = stateAt(next++);
        clock.now = clock.now.addSecs(1);
        if (recorder)
            recorder->recordState(kSerial, state);
        emit connection->stateRecieved(state);
    }

    QTemporaryDir folder;
    StateClock clock;
    std::unique_ptr<RunRecorder> recorder;
    std::unique_ptr<TavroConnection> connection;
    std::unique_ptr<PCRVisualizer> page;
    QImage image;
    quint32 next = 0;
};

// One page for each case, kept over the repetitions (each adds its states to the
// same run) and let go before the application ends.
std::map<bool, std::unique_ptr<RecordedPage>> g_pages;

void BM_PageStateRecording(benchmark::State &state)
{
    std::unique_ptr<RecordedPage> &kept = g_pages[state.range(0) != 0];
    if (!kept)
        kept = std::make_unique<RecordedPage>(state.range(0) != 0);
    RecordedPage &page = *kept;
    for (auto _ : state) {
        page.handle();
        page.page->plot()->render(&page.image);
    }
    state.counters["recorded"] = page.recorder ? page.recorder->machineRunStates(kSerial).size() : 0;
}
BENCHMARK(BM_PageStateRecording)
    ->ArgName("recording")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

void BM_RecorderState(benchmark::State &state)
{
    QTemporaryDir folder;
    StateClock clock;
    RunRecorder recorder(folder.filePath(QStringLiteral("Run History.sqlite")), clock.function());
    quint32 next = 0;
    const auto record = [&] {
        clock.now = clock.now.addSecs(1);
        recorder.recordState(kSerial, stateAt(next++));
    };
    for (int i = 0; i < state.range(0); ++i)
        record();
    for (auto _ : state)
        record();
}
BENCHMARK(BM_RecorderState)
    ->ArgName("states")
    ->Arg(0)
    ->Arg(kRecordedStates)
    ->Iterations(2000)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// A history file of this many runs, made once: the runs one by one, their
// states in one statement, all inside one transaction.
QString generatedHistory(int runCount)
{
    static QTemporaryDir folder;
    static std::map<int, QString> made;
    QString &path = made[runCount];
    if (!path.isEmpty())
        return path;
    path = folder.filePath(QStringLiteral("Run History %1.sqlite").arg(runCount));
    QElapsedTimer generation;
    generation.start();
    {
        RunDatabase database(path);
        database.open(RunDatabase::Recovery::LeaveUnreadableAlone);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("generator"));
        db.setDatabaseName(path);
        db.open();
        // Written once and thrown away: no log, no waiting for the disk.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=OFF"));
        QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
        QVector<double> times, temperatures;
        for (int second = 0; second < kStatesPerRun; ++second) {
            times << second;
            temperatures << stateAt(quint32(second)).blocktemp();
        }
        const QByteArray preview = RunPreview::encode(RunPreview::fromSamples(times, temperatures));
        const QString protocol = QString::fromUtf8(ProgramExporter::programText(longProgram()));
        const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-400);
        db.transaction();
        QSqlQuery runs(db);
        runs.prepare(QStringLiteral(
            "INSERT INTO runs (machine_serial, machine_name, protocol_name, protocol, started_at, ended_at, outcome,"
            " last_run_time, last_clock_time, state_count, preview) VALUES (?, ?, ?, ?, ?, ?, 'complete', ?, ?, ?, "
            "?)"));
        for (int run = 0; run < runCount; ++run) {
            const QDateTime start = first.addSecs(qint64{run} * 3600);
            runs.bindValue(0, QStringLiteral("SIM-%1").arg(run % 4));
            runs.bindValue(1, QStringLiteral("Bench %1").arg(run % 4));
            runs.bindValue(2, QStringLiteral("Standard PCR"));
            runs.bindValue(3, protocol);
            runs.bindValue(4, start.toString(Qt::ISODateWithMs));
            runs.bindValue(5, start.addSecs(kStatesPerRun).toString(Qt::ISODateWithMs));
            runs.bindValue(6, kStatesPerRun - 1);
            runs.bindValue(7, start.addSecs(kStatesPerRun - 1).toString(Qt::ISODateWithMs));
            runs.bindValue(8, kStatesPerRun);
            runs.bindValue(9, preview);
            runs.exec();
        }
        QSqlQuery states(db);
        if (!states.exec(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                    " INSERT INTO states (run_id, clock_time, run_time, step, cycle, status, error, block_temp, "
                    "lid_temp,"
                    " probe_temp) SELECT i / %2 + 1, strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-400 days', ((i / %2) * "
                    "3600"
                    " + i % %2) || ' seconds'), i % %2, 3, 1, 'RUNNING', 'NO_ERROR', 77 + 17 * sin(i % %2 * 0.0449),"
                    " 105, 76.6 + 17 * sin(i % %2 * 0.0449) FROM n")
                    .arg(runCount * kStatesPerRun - 1)
                    .arg(kStatesPerRun)))
            std::printf("states not generated: %s\n", qPrintable(states.lastError().text()));
        db.commit();
        QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("generator"));
    std::printf("History of %d runs and %d states generated in %.1f s\n", runCount, runCount * kStatesPerRun,
                static_cast<double>(generation.elapsed()) / 1000.0);
    return path;
}

void BM_HistoryFirstPaint(benchmark::State &state)
{
    QTemporaryDir emptyFolder;
    const QString path = state.range(0) != 0 ? generatedHistory(int(state.range(0)))
                                             : emptyFolder.filePath(QStringLiteral("Run History.sqlite"));
    // The recorder holds the file open while the program runs, so the window's
    // connection is never the last to close it (which would fold the log back in).
    RunDatabase recorders(path);
    recorders.open(RunDatabase::Recovery::LeaveUnreadableAlone);
    for (auto _ : state) {
        RunHistoryWindow window(path);
        window.resize(1000, 720);
        const QPixmap painted = window.grab();
        benchmark::DoNotOptimize(painted);
    }
}
BENCHMARK(BM_HistoryFirstPaint)
    ->ArgName("runs")
    ->Arg(0)
    ->Arg(kOnePage)
    ->Arg(kHistoryRuns)
    ->Iterations(20)
    ->Repetitions(5)
    ->Unit(benchmark::kMillisecond);

// Keeps the medians of the repeated runs (the CPU time of the one thread that
// works, which other programs on the machine disturb less, and the wall time).
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = {run.GetAdjustedCPUTime(),
                                                                                 run.GetAdjustedRealTime()};
        }
        ConsoleReporter::ReportRuns(runs);
    }
    struct Times
    {
        double cpu = 0;
        double real = 0;
    };
    std::map<std::string, Times> medians;
};

// Prints one ratio; false when it is above its target.
bool printRatio(const MedianReporter &reporter, const char *what, const std::string &off, const std::string &on,
                const char *unit, double target)
{
    const auto a = reporter.medians.find(off);
    const auto b = reporter.medians.find(on);
    if (a == reporter.medians.end() || b == reporter.medians.end())
        return true;
    const double ratio = b->second.cpu / a->second.cpu;
    std::printf("%s: %.1f %s against %.1f %s, ratio %.2f (wall time %.1f and %.1f, ratio %.2f)%s\n", what,
                b->second.cpu, unit, a->second.cpu, unit, ratio, b->second.real, a->second.real,
                b->second.real / a->second.real, target > 0 && ratio > target ? "  ABOVE TARGET" : "");
    return target <= 0 || ratio <= target;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(cyclora);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_pages.clear();

    std::printf("\nMedian CPU time:\n");
    bool met = printRatio(reporter, "A state on a page of 50,000, recording on against off",
                          "BM_PageStateRecording/recording:0", "BM_PageStateRecording/recording:1", "us",
                          kTargetRecordingRatio);
    printRatio(reporter, "The recorder's commit of a state, at 50,000 states against none", "BM_RecorderState/states:0",
               "BM_RecorderState/states:50000", "us", 0);
    met = printRatio(reporter, "Run History first paint, 10,000 runs against none", "BM_HistoryFirstPaint/runs:0",
                     "BM_HistoryFirstPaint/runs:10000", "ms", kTargetFirstPaintRatio) &&
          met;
    printRatio(reporter, "Run History first paint, 10,000 runs against one page of 100",
               "BM_HistoryFirstPaint/runs:100", "BM_HistoryFirstPaint/runs:10000", "ms", 0);
    return met ? 0 : 2;
}
