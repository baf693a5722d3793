// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The cost of the remaining-time estimate of one state report as a protocol's
// cycle count grows: the default PCR protocol with 30 cycles and with four
// billion. The estimate counts a loop's repeats rather than walking them, so
// the two should cost about the same. For comparison, the walk the estimate
// replaced: every step in turn through the record's nextStep, stopped after a
// million steps as it was.

#include "MedianReporter.h"
#include "protocol/TavroProgram.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

constexpr quint32 kFewCycles = 30;
constexpr quint32 kManyCycles = 4000000000u;
// The estimate at four billion cycles may cost at most this many times that at 30.
constexpr double kTargetRatio = 2.0;
constexpr int kWalkLimit = 1000000;

TavroProgram programWith(quint32 cycles)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(cycles);
    return program;
}

// The start of a run: initial denaturation, first cycle, block and lid cold.
PCRState runStart()
{
    PCRState state;
    state.set_step(1);
    state.set_cycle(1);
    state.set_timeinsec(0);
    state.set_steptimeinsec(0);
    state.set_blocktemp(25.0f);
    state.set_lidtemp(25.0f);
    state.set_probetemp(25.0f);
    state.set_powervoltage(12.0f);
    state.set_status(RUNNING);
    state.set_error(NO_ERROR);
    return state;
}

void BM_RemainingTime(benchmark::State &state)
{
    const TavroProgram program = programWith(quint32(state.range(0)));
    const PCRState start = runStart();
    qint64 remaining = 0;
    for (auto _ : state) {
        remaining = program.remainingMilliseconds(start);
        benchmark::DoNotOptimize(remaining);
    }
    state.counters["hours"] = double(remaining) / 3.6e6;
}
BENCHMARK(BM_RemainingTime)->Arg(kFewCycles)->Arg(kManyCycles)->Repetitions(3)->Unit(benchmark::kMicrosecond);

// The steps walked one by one, as the estimate was made before.
void BM_WalkedRemainingTime(benchmark::State &state)
{
    const TavroProgram program = programWith(quint32(state.range(0)));
    const PCRState start = runStart();
    for (auto _ : state) {
        PCRState cursor(start);
        int walked = 0;
        for (PCRStep step = program.stepAt(cursor); step.IsInitialized() && walked < kWalkLimit; ++walked)
            step = program.nextStep(cursor);
        benchmark::DoNotOptimize(walked);
    }
}
BENCHMARK(BM_WalkedRemainingTime)->Arg(kFewCycles)->Arg(kManyCycles)->Repetitions(3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    MedianReporter reporter;
    if (!reporter.run(&argc, argv))
        return 1;

    int result = 0;
    for (const std::string name : {"BM_RemainingTime", "BM_WalkedRemainingTime"}) {
        const std::string few = name + "/" + std::to_string(kFewCycles);
        const std::string many = name + "/" + std::to_string(kManyCycles);
        if (!reporter.has(few, many))
            continue;
        const double ratio = reporter.cpuTimes[many] / reporter.cpuTimes[few];
        std::printf("%s (median CPU time per estimate): %.2f us at %u cycles, %.2f us at %u cycles, ratio %.2f\n",
                    name.c_str(), reporter.cpuTimes[few], kFewCycles, reporter.cpuTimes[many], kManyCycles, ratio);
        if (name == "BM_RemainingTime" && ratio > kTargetRatio) {
            std::printf("  above the target of %.1f\n", kTargetRatio);
            result = 2;
        }
    }
    return result;
}
