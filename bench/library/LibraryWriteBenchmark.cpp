// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// What a change to a long working library costs the window and how soon it is
// on disk. For libraries of 1,000 to 366,000 two-step protocols (the largest
// one is a file of about 50 MB) it deletes a protocol, as the user's Delete
// does, and measures side by side:
//   - the longest stretch in which the window's thread did not answer while
//     the change was written (a 10 ms timer's lateness): the copy of the
//     library that the write starts from, as the write itself runs on a
//     thread of its own;
//   - the time from the change until the file is written (the save delay
//     included), against the "written within a second" promise;
//   - a write of the same library on the window's thread, as every change was
//     written before, which is how long the window would have stood still.
// Each size is measured in a process of its own; the medians are printed.

#include "library/ProgramExporter.h"
#include "library/TavroProgramModel.h"
#include "library/WorkingLibrary.h"
#include "protocol/TavroProgram.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSizes[] = {1000, 3000, 10000, 100000, 366000};
constexpr int kRepetitions = 3;
constexpr int kProbeIntervalMs = 10;
constexpr qint64 kGiveUpMs = 120000;
// The promise of the working library: every change on disk within a second.
constexpr double kWrittenWithinMs = 1000.0;

struct Measure
{
    double fileMegabytes = 0;
    double stallMs = 0;
    double writtenMs = 0;
    double windowWriteMs = 0;
};

TavroProgram rampProtocol(int number)
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname(QStringLiteral("Protocol %1").arg(number).toStdString());
    ramp.set_starttemp(25.0f);
    ramp.set_finaltemp(37.0f);
    ramp.set_time(600);
    return TavroProgram::fromShortRamp(ramp);
}

[[noreturn]] void measureSize(int size, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "cyclora.*.debug=false;cyclora.*.info=false");
    QTemporaryDir folder;
    TavroProgramModel model;
    std::vector<TavroProgram> programs;
    programs.reserve(std::size_t(size));
    for (int i = 0; i < size; ++i)
        programs.push_back(rampProtocol(i + 1));
    model.appendPrograms(std::move(programs), false);
    WorkingLibrary library(model, folder.path());
    library.load();
    Measure measure;

    // The write on the window's thread, as before.
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!library.save(&error))
        std::_Exit(2);
    measure.windowWriteMs = double(clock.nsecsElapsed()) / 1e6;
    measure.fileMegabytes = double(QFileInfo(library.filePath()).size()) / (1024.0 * 1024.0);

    // The change, written as the program writes every change.
    library.setSavingOnChange(true);
    bool written = false;
    QObject::connect(&library, &WorkingLibrary::saved, [&] { written = true; });
    qint64 lastTick = 0;
    QTimer probe;
    probe.setInterval(kProbeIntervalMs);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        measure.stallMs = std::max(measure.stallMs, double(now - lastTick - kProbeIntervalMs));
        lastTick = now;
    });
    clock.restart();
    probe.start();
    model.removeProgramAt(size / 2);
    while (!written && clock.elapsed() < kGiveUpMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    measure.writtenMs = double(clock.nsecsElapsed()) / 1e6;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool sent = written && std::fwrite(&measure, sizeof measure, 1, stdout) == 1 && std::fflush(stdout) == 0;
    std::_Exit(sent ? 0 : 3);
}

bool measureInChild(int size, int argc, char **argv, Measure &measure)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return false;
    // The child's stdout is the pipe; what this process has yet to print must not go there.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        dup2(pipeEnds[1], STDOUT_FILENO);
        measureSize(size, argc, argv);
    }
    close(pipeEnds[1]);
    const bool read = ::read(pipeEnds[0], &measure, sizeof measure) == sizeof measure;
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
    std::printf("%10s %8s %18s %16s %20s %8s   (medians of %d)\n", "protocols", "file MB", "window stall ms",
                "written after ms", "write on window ms", "ratio", kRepetitions);
    int largestWithinPromise = 0;
    for (int size : kSizes) {
        std::vector<double> megabytes, stall, written, windowWrite;
        for (int repetition = 0; repetition < kRepetitions; ++repetition) {
            Measure measure;
            if (!measureInChild(size, argc, argv, measure)) {
                std::fprintf(stderr, "the write of %d protocols failed\n", size);
                return 1;
            }
            megabytes.push_back(measure.fileMegabytes);
            stall.push_back(measure.stallMs);
            written.push_back(measure.writtenMs);
            windowWrite.push_back(measure.windowWriteMs);
        }
        const double stallMs = median(stall);
        const double windowWriteMs = median(windowWrite);
        const double writtenMs = median(written);
        std::printf("%10d %8.1f %18.1f %16.1f %20.1f %7.1fx\n", size, median(megabytes), stallMs, writtenMs,
                    windowWriteMs, windowWriteMs / std::max(stallMs, 1.0));
        if (writtenMs <= kWrittenWithinMs)
            largestWithinPromise = size;
    }
    std::printf("written within %.0f ms of the change: up to %d protocols measured\n", kWrittenWithinMs,
                largestWithinPromise);
    return 0;
}
