// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "LabServiceSampler.h"

#include "LabBenchDatabase.h"

#include <QFile>
#include <QList>

#include <unistd.h>

namespace {

// In /proc/<pid>/stat, after the command's closing parenthesis: utime and stime.
constexpr int kUserTimeField = 11;
// These index the fields after ')', where index 0 is stat's third field, the state; so 11 and 12
// are stat's 14th and 15th.
constexpr int kSystemTimeField = 12;
constexpr double kKiBPerMiB = 1024.0;

} // namespace

LabServiceSampler::LabServiceSampler(const QVector<qint64> &pids, const LabStoreSettings &store,
                                     std::function<qint64()> publishedStates, int intervalMs)
    : m_pids(pids), m_store(store), m_published(std::move(publishedStates)), m_intervalMs(intervalMs)
{
}

LabServiceSampler::~LabServiceSampler()
{
    stop();
}

// The text is split after the last ')', because the command name may hold spaces or parentheses.
// Clock ticks are divided by the ticks per second. Returns -1 if the process is gone or the line
// is too short.
double LabServiceSampler::cpuSecondsOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    const QByteArray text = file.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    if (fields.size() <= kSystemTimeField)
        return -1.0;
    const double ticks = fields.at(kUserTimeField).toDouble() + fields.at(kSystemTimeField).toDouble();
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// VmRSS is in kB, so 81920 / 1024 = 80 MiB. Returns -1 if the file or the line is missing.
double LabServiceSampler::rssMiBOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1.0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified().split(' ').value(0).toDouble() / kKiBPerMiB;
    }
    return -1.0;
}

// sampleNow waits on this thread, so start must come before it. Without a thread, stop returns at
// once.
void LabServiceSampler::start()
{
    m_clock.start();
    m_thread = std::thread([this] { run(); });
}

// m_stopping is set under the lock so run's wait sees it. join waits out any sample being taken.
void LabServiceSampler::stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

// Wakes the thread and waits until its count passes the value at entry, so the sample returned was
// taken after the call. Once stopping, it returns the last sample, or a default one if there is
// none.
LabServiceSampler::Sample LabServiceSampler::sampleNow()
{
    std::unique_lock<std::mutex> guard(m_lock);
    const quint64 before = m_takenCount;
    m_wanted = true;
    m_wake.notify_all();
    m_taken.wait(guard, [&] { return m_takenCount > before || m_stopping; });
    return m_samples.isEmpty() ? Sample() : m_samples.last();
}

QVector<LabServiceSampler::Sample> LabServiceSampler::samples() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_samples;
}

LabServiceSampler::Sample LabServiceSampler::take(LabBenchDatabase &database)
{
    Sample sample;
    sample.seconds = double(m_clock.nsecsElapsed()) / 1e9;
    for (qint64 pid : m_pids) {
        sample.cpuSeconds.append(cpuSecondsOf(pid));
        sample.rssMiB.append(rssMiBOf(pid));
    }
    sample.published = m_published();
    sample.written = database.stateCount();
    return sample;
}

// The database connection is opened on this thread. If it fails, every sample's `written` is -1.
// The lock is released while sampling, so sampleNow and samples() aren't held up by /proc and the
// query. wait_for ends early on stop or a request.
void LabServiceSampler::run()
{
    LabBenchDatabase database(QStringLiteral("lab-bench-sampler"));
    const bool opened = database.open(m_store);
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stopping) {
        guard.unlock();
        Sample sample = take(database);
        if (!opened)
            sample.written = -1;
        guard.lock();
        m_samples.append(sample);
        ++m_takenCount;
        m_wanted = false;
        m_taken.notify_all();
        m_wake.wait_for(guard, std::chrono::milliseconds(m_intervalMs), [this] { return m_stopping || m_wanted; });
    }
    // Releases any sampleNow still waiting once the loop ends.
    m_taken.notify_all();
}
