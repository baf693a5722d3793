// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// What the lab link costs the window: one state report on a monitoring page
// (recorded, shown, plotted and drawn), with the lab link off and with it on
// and connected to a local mosquitto, the events the state leads to included
// (the publisher's slices of work run in the same event loop). The link must
// add at most a tenth.

#include "lab/MosquittoBroker.h"

#include "device/TavroConnection.h"
#include "protocol/TavroProgram.h"
#include "record/RunRecorder.h"
#include "run/MachineRun.h"
#include "ui/app/LabLinkBridge.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <qwt_plot.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kEarlierStates = 5000;
constexpr double kTargetRatio = 1.1;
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

MosquittoBroker &broker()
{
    static MosquittoBroker running;
    static const bool started = running.start();
    if (!started)
        std::printf("mosquitto could not be started: the link's case measures a link that is not connected\n");
    return running;
}

// A recorded monitoring page, fed as its connection feeds it; with the lab
// link on, the window's bridge takes each state after the page.
struct Station
{
    explicit Station(bool linked)
    {
        connection = std::make_unique<TavroConnection>(nullptr);
        connection->sendProgram(longProgram());
        recorder = std::make_unique<RunRecorder>(folder.filePath(QStringLiteral("Run History.sqlite")),
                                                 [this] { return now; });
        recorder->programUploaded(kSerial, longProgram());
        page = std::make_unique<PCRVisualizer>(connection.get(), nullptr);
        page->run()->setRecorder(recorder.get(), kSerial, QStringLiteral("bench:0"));
        page->resize(1000, 700);
        if (linked) {
            bridge = std::make_unique<LabLinkBridge>(recorder.get());
            bridge->watch(connection.get(), page->run());
            LabBrokerSettings settings;
            settings.host = QStringLiteral("127.0.0.1");
            settings.port = broker().port();
            bridge->start(settings, QStringLiteral("bench"));
            for (int waited = 0; waited < 5000 && !bridge->publisher()->isConnected(); waited += 10)
                QTest::qWait(10);
        }
        for (int i = 0; i < kEarlierStates; ++i)
            handle();
        page->show();
        QCoreApplication::processEvents();
        image = QImage(page->plot()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void handle()
    {
        now = now.addSecs(1);
        emit connection->stateRecieved(stateAt(next++));
        QCoreApplication::processEvents();
    }

    QTemporaryDir folder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::unique_ptr<RunRecorder> recorder;
    std::unique_ptr<TavroConnection> connection;
    std::unique_ptr<PCRVisualizer> page;
    std::unique_ptr<LabLinkBridge> bridge;
    QImage image;
    quint32 next = 0;
};

std::map<bool, std::unique_ptr<Station>> g_stations;
std::map<bool, double> g_meanMicroseconds;

void BM_StateWithLabLink(benchmark::State &state)
{
    const bool linked = state.range(0) != 0;
    std::unique_ptr<Station> &kept = g_stations[linked];
    if (!kept)
        kept = std::make_unique<Station>(linked);
    Station &station = *kept;
    for (auto _ : state) {
        station.handle();
        station.page->plot()->render(&station.image);
    }
    if (linked) {
        state.counters["connected"] = station.bridge->publisher()->isConnected() ? 1 : 0;
        state.counters["waiting"] = double(station.bridge->publisher()->waitingStateCount());
    }
}
BENCHMARK(BM_StateWithLabLink)
    ->ArgName("link")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(500)
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

// Prints the ratio of the link's mean to the mean without it.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean")
                g_meanMicroseconds[run.benchmark_name().find("link:1") != std::string::npos] =
                    run.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    // The two cases' repetitions take turns, so that a load that comes and
    // goes on the computer weighs on both alike.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (g_meanMicroseconds.count(false) && g_meanMicroseconds.count(true)) {
        const double ratio = g_meanMicroseconds[true] / g_meanMicroseconds[false];
        std::printf("One state with the lab link on / off: %.3f (target at most %.1f): %s\n", ratio, kTargetRatio,
                    ratio <= kTargetRatio ? "met" : "NOT met");
    }
    g_stations.clear();
    return 0;
}
