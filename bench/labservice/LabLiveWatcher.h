// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
class Client;
}

// Watches the lab page's live stream (GET /api/v1/live, Server-Sent Events)
// as a browser does, on a thread of its own, and tells how long each machine
// state took from its publishing to the page: each event is the whole lab, and
// a machine's state is new on the page at the first event that carries its
// later "time" (the moment the load generator published it).
class LabLiveWatcher
{
public:
    explicit LabLiveWatcher(int port);
    ~LabLiveWatcher();

    // Counts the states published from `countFromMs` (milliseconds since the epoch) on.
    void start(qint64 countFromMs);
    void stop();

    // Milliseconds from publishing to the page, one per state that reached it.
    std::vector<double> delaysMs() const;
    qint64 events() const { return m_events; }
    // Why the stream ended early, if it did.
    QString problem() const;

private:
    void run();
    void take(const QByteArray &data, qint64 arrivedMs);

    const int m_port;
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_events{0};
    qint64 m_countFromMs = 0;
    QByteArray m_buffer;
    // The newest "time" seen per "pc/machine".
    QHash<QString, qint64> m_seen;
    mutable std::mutex m_lock;
    std::vector<double> m_delays;
    QString m_problem;
};
