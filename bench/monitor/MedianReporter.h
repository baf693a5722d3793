// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

// Prints the runs as usual and keeps the medians of their repetitions, by
// "function/argument": the CPU time of the one thread that does the work, which
// other programs on the machine disturb less than the wall time, and the wall time.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string name = run.run_name.function_name + "/" + run.run_name.args;
                cpuTimes[name] = run.GetAdjustedCPUTime();
                realTimes[name] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Runs the benchmarks the command line selects; false for an unknown option.
    bool run(int *argc, char **argv)
    {
        benchmark::Initialize(argc, argv);
        if (benchmark::ReportUnrecognizedArguments(*argc, argv))
            return false;
        benchmark::RunSpecifiedBenchmarks(this);
        benchmark::Shutdown();
        return true;
    }

    // Whether both runs were measured.
    bool has(const std::string &first, const std::string &second) const
    {
        return cpuTimes.count(first) && cpuTimes.count(second);
    }

    std::map<std::string, double> cpuTimes;
    std::map<std::string, double> realTimes;
};
