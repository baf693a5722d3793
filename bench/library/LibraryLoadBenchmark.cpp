// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The start of the program with a working library of 0, 1,000 and 10,000
// protocols, as a user sees it: the time until the window is on the screen,
// the time until the whole library is in the list, the processor time spent
// until then, the longest stretch in which the window did not answer (a 10 ms
// timer's lateness) and the peak memory. Each start runs in a process of its own, so that memory and caches
// of one do not count for the next; the starts alternate between the sizes
// and the medians are compared side by side.
//
// Targets: the window within 1.3 times the empty start with 10,000 protocols,
// no stall over 100 ms, and 10,000 protocols costing at most 11 times 1,000.
// The cost of a library is the processor time its start takes beyond the empty
// start's: its wall time is not, as part of a small library is read on the
// second core while the window is being built, and that part would not count.

#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "protocol/TavroProgram.h"
#include "ui/app/PCRGui.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSizes[] = {0, 1000, 10000};
constexpr int kRepetitions = 5;
constexpr int kProbeIntervalMs = 10;
// A start that has not shown the whole library by then is reported as such.
constexpr qint64 kGiveUpMs = 120000;

constexpr double kShownTarget = 1.3;
constexpr double kScalingTarget = 11.0;
constexpr double kStallTargetMs = 100.0;

struct Start
{
    double shownMs = 0;
    double readyMs = 0;
    // Processor time of the whole process, every thread, from the start of
    // the window until then.
    double readyCpuMs = 0;
    // Building the window stalls the loop even with an empty library; the
    // target is about what comes after the window is up.
    double windowStallMs = 0;
    double maxStallMs = 0;
    double peakMegabytes = 0;
    int rows = 0;
};

QByteArray libraryOf(int size)
{
    TavroProgramModel model;
    for (int i = 0; i < size; ++i) {
        TavroProgram program = TavroProgram::defaultProgram();
        program.setName(QStringLiteral("Protocol %1").arg(i + 1));
        model.appendProgram(program, false);
    }
    return ProgramExporter::libraryText(model);
}

double processCpuMs()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
}

// One start in this process: writes the library under a fresh home folder,
// opens the window and waits for the whole library.
[[noreturn]] void measureStart(int size, int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "cyclora.*.debug=false");
    const QString folder = home.path() + QStringLiteral("/Cyclora");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/Current Library.plf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(libraryOf(size)) < 0)
        std::exit(2);
    file.close();

    QApplication app(argc, argv);
    Start start;

    // The probe: how late each 10 ms tick comes is how long the window could
    // not answer the user.
    QElapsedTimer clock;
    qint64 lastTick = 0;
    QTimer probe;
    probe.setInterval(kProbeIntervalMs);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        start.maxStallMs = std::max(start.maxStallMs, double(now - lastTick - kProbeIntervalMs));
        lastTick = now;
    });

    const double cpuAtStart = processCpuMs();
    clock.start();
    probe.start();
    PCRGui window(nullptr, Qt::WindowFlags(), home.path());
    window.show();
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    start.shownMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // The tick that ends the window's building still counts for the window.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    start.windowStallMs = start.maxStallMs;
    start.maxStallMs = 0;
    // Rows may come in after the window is up.
    while (window.programModel()->count() < size && clock.elapsed() < kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    start.readyMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    start.readyCpuMs = processCpuMs() - cpuAtStart;
    start.rows = window.programModel()->count();
    // The probe's last tick, so a stall at the very end is counted too.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    start.peakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // The window is not closed: closing writes the library, which is not what is measured.
    const bool written = std::fwrite(&start, sizeof start, 1, stdout) == 1 && std::fflush(stdout) == 0;
    std::_Exit(written ? 0 : 3);
}

bool startInChild(int size, int argc, char **argv, Start &start)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        measureStart(size, argc, argv);
    }
    close(pipeEnds[1]);
    const bool read = ::read(pipeEnds[0], &start, sizeof start) == sizeof start;
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    std::map<int, std::vector<Start>> starts;
    for (int repetition = 0; repetition < kRepetitions; ++repetition) {
        for (int size : kSizes) {
            Start start;
            if (!startInChild(size, argc, argv, start)) {
                std::fprintf(stderr, "the start with %d protocols failed\n", size);
                return 1;
            }
            if (start.rows != size) {
                std::fprintf(stderr, "the start with %d protocols showed %d\n", size, start.rows);
                return 1;
            }
            starts[size].push_back(start);
        }
    }

    std::map<int, Start> medians;
    std::printf("%10s %10s %10s %14s %15s %16s %9s   (medians of %d starts; stalls: the worst)\n", "protocols",
                "shown ms", "ready ms", "ready CPU ms", "window stall ms", "loading stall ms", "peak MB", kRepetitions);
    for (int size : kSizes) {
        std::vector<double> shown, ready, readyCpu, windowStall, stall, memory;
        for (const Start &start : starts[size]) {
            windowStall.push_back(start.windowStallMs);
            shown.push_back(start.shownMs);
            ready.push_back(start.readyMs);
            readyCpu.push_back(start.readyCpuMs);
            stall.push_back(start.maxStallMs);
            memory.push_back(start.peakMegabytes);
        }
        Start &m = medians[size];
        m.shownMs = median(shown);
        m.readyMs = median(ready);
        m.readyCpuMs = median(readyCpu);
        m.windowStallMs = *std::max_element(windowStall.begin(), windowStall.end());
        m.maxStallMs = *std::max_element(stall.begin(), stall.end());
        m.peakMegabytes = median(memory);
        std::printf("%10d %10.1f %10.1f %14.1f %15.1f %16.1f %9.1f\n", size, m.shownMs, m.readyMs, m.readyCpuMs,
                    m.windowStallMs, m.maxStallMs, m.peakMegabytes);
    }

    const double shownRatio = medians[10000].shownMs / medians[0].shownMs;
    // What the library itself costs: the processor time beyond the empty start.
    const double loadOf1k = medians[1000].readyCpuMs - medians[0].readyCpuMs;
    const double loadOf10k = medians[10000].readyCpuMs - medians[0].readyCpuMs;
    const double wallOf1k = medians[1000].readyMs - medians[0].readyMs;
    const double wallOf10k = medians[10000].readyMs - medians[0].readyMs;
    const double scaling = loadOf10k / loadOf1k;
    // A library read while the window is built stalls it beyond what building
    // an empty window does; that counts as a stall of the loading too.
    double worstStall = 0;
    for (int size : kSizes) {
        const double buildingBeyondEmpty = medians[size].windowStallMs - medians[0].windowStallMs;
        worstStall = std::max({worstStall, medians[size].maxStallMs, buildingBeyondEmpty});
    }
    std::printf("window shown, 10k / empty: %.2fx (target <= %.1fx) %s\n", shownRatio, kShownTarget,
                shownRatio <= kShownTarget ? "met" : "MISSED");
    std::printf("ready, 10k / 1k:           %.2fx (whole start)\n", medians[10000].readyMs / medians[1000].readyMs);
    std::printf("ready beyond empty, 10k / 1k: %.2fx (wall time; see above)\n", wallOf10k / wallOf1k);
    std::printf("library load, 10k / 1k:    %.2fx (target <= %.0fx) %s\n", scaling, kScalingTarget,
                scaling <= kScalingTarget ? "met" : "MISSED");
    std::printf("longest stall while loading: %.1f ms (target <= %.0f ms) %s\n", worstStall, kStallTargetMs,
                worstStall <= kStallTargetMs ? "met" : "MISSED");
    return 0;
}
