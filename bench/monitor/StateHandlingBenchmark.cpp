// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The cost of one state report on a monitoring page as a run grows: the status
// display, the plot's new point and a redraw of the plot rendered into an image,
// with 1,000 and with 50,000 points already plotted. A redraw must cost about the
// plot's width, so the two should differ little.

#include "MedianReporter.h"
#include "device/TavroConnection.h"
#include "protocol/TavroProgram.h"
#include "run/MachineRun.h"
#include "ui/monitor/PCRControlWidget.h"
#include "ui/monitor/PCRVisualizer.h"

#include <QApplication>
#include <QImage>
#include <QTime>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

namespace {

constexpr int kPageWidth = 1000;
constexpr int kPageHeight = 700;
// Whole-handling cost at 50,000 points may be at most this many times that at 1,000.
constexpr double kTargetRatio = 1.5;

// Cycles of the PCR run drawn across the plot when the picture is kept the same
// at every run length.
constexpr double kCyclesDrawn = 30.0;
// The length of one cycle of a real PCR run in seconds, for the dense picture.
constexpr double kRealCycleSeconds = 140.0;
// The protocol's estimate puts the run's end this far beyond the points plotted,
// so that they fill the same share of the time axis at every length.
constexpr double kRemainingShare = 0.25;

constexpr quint32 kCycles = 1000;

// A protocol long enough for any run here: the default with many cycles.
TavroProgram longProgram()
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(kCycles);
    return program;
}

// A machine's state during annealing: the step time counts up through 30-second
// holds as on a machine, the block swings through the cycle's temperatures, and
// the cycle is chosen so that the estimate leaves about a quarter of the run.
struct RunShape
{
    quint32 points = 0;
    double cycleSeconds = kRealCycleSeconds;
    quint32 cycle = 1;

    RunShape(const TavroProgram &program, quint32 points, bool samePicture)
        : points(points), cycleSeconds(samePicture ? points / kCyclesDrawn : kRealCycleSeconds)
    {
        // Walked back from the last cycle until the estimate leaves the wanted share.
        const double wanted = points * kRemainingShare;
        for (cycle = kCycles; cycle > 1; --cycle) {
            if (static_cast<double>(program.remainingMilliseconds(stateAt(points, cycle))) / 1000.0 >= wanted)
                break;
        }
    }

    PCRState stateAt(quint32 second, quint32 atCycle) const
    {
        PCRState state;
        state.set_step(3);
        state.set_cycle(atCycle);
        state.set_timeinsec(second);
        state.set_steptimeinsec(second % 30);
        const float block = float(77.0 + 17.0 * std::sin(second * 2.0 * M_PI / cycleSeconds));
        state.set_blocktemp(block);
        state.set_lidtemp(105.0f);
        state.set_probetemp(block - 0.4f);
        state.set_powervoltage(12.0f);
        state.set_status(RUNNING);
        state.set_error(NO_ERROR);
        return state;
    }
    PCRState stateAt(quint32 second) const { return stateAt(second, cycle); }
};

// A monitoring page on a detached connection that holds the protocol; states are
// handed to it as the connection hands them on.
struct Page
{
    Page(int points, bool samePicture) : program(longProgram()), shape(program, quint32(points), samePicture)
    {
        connection = std::make_unique<TavroConnection>(nullptr);
        connection->sendProgram(program); // kept, though no machine hears it
        page = std::make_unique<PCRVisualizer>(connection.get(), nullptr);
        page->resize(kPageWidth, kPageHeight);
        page->show();
        QCoreApplication::processEvents();
        for (int i = 0; i <= points; ++i)
            handle();
        image = QImage(page->plot()->size(), QImage::Format_ARGB32_Premultiplied);
    }

    void handle() { emit connection->stateRecieved(shape.stateAt(next++)); }

    TavroProgram program;
    RunShape shape;
    std::unique_ptr<TavroConnection> connection;
    std::unique_ptr<PCRVisualizer> page;
    QImage image;
    quint32 next = 1;
};

void measure(benchmark::State &state, bool samePicture)
{
    Page page(int(state.range(0)), samePicture);
    for (auto _ : state) {
        page.handle();
        page.page->plot()->render(&page.image);
    }
    state.counters["points"] = page.page->run()->series().size();
}

// The same picture at both lengths (30 cycles across the plot): the cost of the
// number of points alone. This is the figure held to the target.
void BM_StateHandling(benchmark::State &state)
{
    measure(state, true);
}
BENCHMARK(BM_StateHandling)->Arg(1000)->Arg(50000)->Iterations(200)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// Cycles of 140 s at both lengths: at 50,000 points the cycles merge into a solid
// band, which takes longer to ink whatever the number of points behind it.
void BM_StateHandlingDenseBand(benchmark::State &state)
{
    measure(state, false);
}
BENCHMARK(BM_StateHandlingDenseBand)
    ->Arg(1000)
    ->Arg(50000)
    ->Iterations(200)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

// For comparison: the curve given copies of the whole series on every state and
// drawing every point, as the plot was first described.
void BM_CopyingCurveRedraw(benchmark::State &state)
{
    QwtPlot plot;
    plot.resize(kPageWidth - 60, kPageHeight - 260);
    plot.setAxisScale(QwtPlot::yLeft, 20, 100);
    plot.setAxisScale(QwtPlot::xBottom, 0, double(state.range(0)) / (1.0 - kRemainingShare));
    auto *curve = new QwtPlotCurve;
    curve->setPen(QPen(QColor(255, 0, 0)));
    curve->setRenderHint(QwtPlotItem::RenderAntialiased);
    curve->attach(&plot);
    plot.show();
    const TavroProgram program = longProgram();
    const RunShape shape(program, quint32(state.range(0)), true);
    QVector<double> x, y;
    for (int i = 0; i <= state.range(0); ++i) {
        x.append(i);
        y.append(shape.stateAt(quint32(i)).blocktemp());
    }
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        x.append(x.size());
        y.append(shape.stateAt(quint32(y.size())).blocktemp());
        curve->setSamples(x, y);
        plot.replot();
        plot.render(&image);
    }
}
BENCHMARK(BM_CopyingCurveRedraw)->Arg(1000)->Arg(50000)->Iterations(50)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(cyclora);
    MedianReporter reporter;
    if (!reporter.run(&argc, argv))
        return 1;

    int result = 0;
    for (const std::string name : {"BM_StateHandling", "BM_StateHandlingDenseBand", "BM_CopyingCurveRedraw"}) {
        const std::string small = name + "/1000", large = name + "/50000";
        if (!reporter.has(small, large))
            continue;
        const double ratio = reporter.cpuTimes[large] / reporter.cpuTimes[small];
        std::printf("%s (median CPU time per state): %.0f us at 1,000 points, %.0f us at 50,000 points, ratio %.2f "
                    "(wall time %.0f us and %.0f us, ratio %.2f)\n",
                    name.c_str(), reporter.cpuTimes[small], reporter.cpuTimes[large], ratio, reporter.realTimes[small],
                    reporter.realTimes[large], reporter.realTimes[large] / reporter.realTimes[small]);
        if (name == "BM_StateHandling" && ratio > kTargetRatio) {
            std::printf("  above the target of %.1f\n", kTargetRatio);
            result = 2;
        }
    }
    return result;
}
