// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabStoreSettings.h"

#include <QElapsedTimer>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Looks at the running service instances every few seconds, on a thread of its
// own so that a slow count in the database never holds the publishing up: each
// one's processor time and resident memory (from /proc), the states published
// so far and the states the database holds.
class LabServiceSampler
{
public:
    struct Sample
    {
        // Since the sampler started.
        double seconds = 0.0;
        // Per instance: user and system time in seconds, and resident memory in MiB.
        QVector<double> cpuSeconds;
        QVector<double> rssMiB;
        qint64 published = 0;
        // -1 when the database could not be read.
        qint64 written = -1;
    };

    LabServiceSampler(const QVector<qint64> &pids, const LabStoreSettings &store,
                      std::function<qint64()> publishedStates, int intervalMs);
    ~LabServiceSampler();

    void start();
    // Takes a sample now, as well as those on the interval, and waits for it.
    Sample sampleNow();
    void stop();
    QVector<Sample> samples() const;

    static double cpuSecondsOf(qint64 pid);
    static double rssMiBOf(qint64 pid);

private:
    void run();
    Sample take(class LabBenchDatabase &database);

    const QVector<qint64> m_pids;
    const LabStoreSettings m_store;
    const std::function<qint64()> m_published;
    const int m_intervalMs;
    QElapsedTimer m_clock;
    std::thread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_taken;
    bool m_stopping = false;
    bool m_wanted = false;
    quint64 m_takenCount = 0;
    QVector<Sample> m_samples;
};
