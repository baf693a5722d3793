// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// How well the remaining time estimates simulated machines that move at rates
// of their own: three machines (at the rates assumed of every machine, twice
// as fast, half as fast) each run the factory protocol three times through the
// program's run model and run history, at high speed in machine time. For
// each run it prints the estimate made at the run's start against the run's
// actual length, and the worst error of the remaining time from half-way on
// against the actual time left. Targets: from the second run on, the start
// estimate within 1 %; from half-way on, within 0.5 % of the time left or 2 s,
// whichever is larger.

#include "device/TavroConnection.h"
#include "record/RunDatabase.h"
#include "record/RunRecorder.h"
#include "run/MachineRun.h"
#include "sim/SimulatedBus.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr qint64 kMachineTimePerPollMs = 5000;
constexpr int kMostPolls = 10000;
constexpr int kRunsPerMachine = 3;
constexpr double kStartTargetPercent = 1.0;
constexpr double kMidRunTargetShare = 0.005;
constexpr double kMidRunTargetFloorSeconds = 2.0;

struct MachineCase
{
    const char *serial;
    const char *label;
    float heat;
    float cool;
    float lid;
};

constexpr MachineCase kMachines[] = {
    {"SIM-DEFAULT", "defaults", 0.0f, 0.0f, 0.0f},
    {"SIM-FASTER", "2x faster", 3.0f, 3.0f, 1.0f},
    {"SIM-SLOWER", "2x slower", 0.75f, 0.75f, 0.25f},
};

struct Sample
{
    quint32 elapsed;
    quint64 remaining;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "estimate_benchmark: no temporary folder\n");
        return 1;
    }
    RunRecorder recorder(dir.filePath(QStringLiteral("Run History.sqlite")));
    SimulatedBus bus;

    std::printf("%-10s %3s %10s %10s %9s %14s %12s\n", "machine", "run", "estimate", "actual", "start err",
                "mid-run worst", "allowed");
    bool targetsMet = true;
    for (const MachineCase &setup : kMachines) {
        SimulatedMachine *machine = bus.addMachine(QLatin1String(setup.serial), QLatin1String(setup.label));
        machine->setRampRates(setup.heat, setup.cool, setup.lid);
        auto connection =
            std::make_unique<TavroConnection>(bus.open(bus.devicePath(QLatin1String(setup.serial)).toUtf8()));
        MachineRun run(connection.get());
        run.unplugTimer()->stop();
        run.setRecorder(&recorder, QLatin1String(setup.serial), QStringLiteral("/dev/hidraw0"));
        connection->poll();
        const TavroProgram protocol(machine->program());

        for (int pass = 1; pass <= kRunsPerMachine; ++pass) {
            bus.advance(1000);
            connection->poll();
            connection->sendProgram(protocol);
            QVector<Sample> samples;
            qint64 runId = 0;
            for (int polls = 0; polls < kMostPolls && (polls < 2 || machine->status() != FINISHED); ++polls) {
                bus.advance(kMachineTimePerPollMs);
                connection->poll();
                if (run.recordedRunId() > 0)
                    runId = run.recordedRunId();
                samples.append({run.elapsedSeconds(), run.remainingSeconds()});
            }
            bus.advance(2000);
            connection->poll();
            RunDatabase history(recorder.databasePath());
            const std::optional<RunSummary> summary = history.openReadOnly() ? history.run(runId) : std::nullopt;
            if (!summary || summary->outcome != RunOutcome::Complete || summary->estimatedSeconds < 0) {
                std::printf("%-10s %3d did not complete with an estimate\n", setup.label, pass);
                targetsMet = false;
                continue;
            }
            const double actual = summary->lastRunTime;
            const double startError = 100.0 * (double(summary->estimatedSeconds) - actual) / actual;
            double worst = 0.0;
            double allowedAtWorst = kMidRunTargetFloorSeconds;
            bool midRunMet = true;
            for (const Sample &sample : samples) {
                if (sample.elapsed < actual / 2.0 || sample.elapsed >= actual)
                    continue;
                const double left = actual - sample.elapsed;
                const double error = qAbs(double(sample.remaining) - left);
                const double allowed = qMax(kMidRunTargetFloorSeconds, kMidRunTargetShare * left);
                if (error > allowed) {
                    midRunMet = false;
                    std::printf("  missed at %u s: %llu s left estimated, %.0f s actually\n", sample.elapsed,
                                static_cast<unsigned long long>(sample.remaining), left);
                }
                if (error > worst) {
                    worst = error;
                    allowedAtWorst = allowed;
                }
            }
            const bool startMet = pass == 1 || qAbs(startError) <= kStartTargetPercent;
            targetsMet = targetsMet && startMet && midRunMet;
            std::printf("%-10s %3d %9llds %9.0fs %+8.2f%% %13.0fs %11.1fs %s%s\n", setup.label, pass,
                        static_cast<long long>(summary->estimatedSeconds), actual, startError, worst, allowedAtWorst,
                        startMet ? "" : " START-MISSED", midRunMet ? "" : " MID-RUN-MISSED");
        }
        const LearnedRates learned = recorder.learnedRates(run.machineKey());
        const RampRates rates = learned.rates();
        std::printf("%-10s learned from %d runs: heating %.2f °C/s (%+.1f s), cooling %.2f °C/s (%+.1f s), "
                    "lid %.2f °C/s (%+.1f s)\n",
                    setup.label, learned.runCount, rates.heating.degreesPerSecond, rates.heating.settlingSeconds,
                    rates.cooling.degreesPerSecond, rates.cooling.settlingSeconds, rates.lid.degreesPerSecond,
                    rates.lid.settlingSeconds);
    }
    std::printf("targets %s: start estimate within %.0f %% from the second run; from half-way, within %.1f %% of "
                "the time left or %.0f s\n",
                targetsMet ? "met" : "MISSED", kStartTargetPercent, kMidRunTargetShare * 100.0,
                kMidRunTargetFloorSeconds);
    return targetsMet ? 0 : 2;
}
