// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabLiveState.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>

// A later message for the same PC replaces its entry whole. The version changes under the lock,
// and waiters are notified once the lock is released, so a woken waiter need not wait on it.
void LabLiveState::setOnline(const LabMessages::Online &online)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_pcs.insert(online.pc, online);
        ++m_version;
    }
    m_changed.notify_all();
}

void LabLiveState::setMachine(const QString &pc, const LabMachineState &state)
{
    // The JSON is built outside the lock, once per state, with its "v" field removed.
    QJsonObject object = LabMessages::machineStateObject(pc, state);
    object.remove(QStringLiteral("v"));
    Machine machine{pc, state, QJsonDocument(object).toJson(QJsonDocument::Compact)};
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Keyed by PC and machine key together: the same machine key under two PCs makes two
        // entries, and a newer state replaces the older one.
        m_machines.insert(qMakePair(pc, state.machine), machine);
        // A PC whose machine speaks is known, even before its online flag arrives.
        if (!m_pcs.contains(pc)) {
            // An entry already there is kept, so a PC reported offline stays offline when its
            // machine's state arrives.
            LabMessages::Online unknown;
            unknown.pc = pc;
            unknown.online = true;
            m_pcs.insert(pc, unknown);
        }
        ++m_version;
    }
    m_changed.notify_all();
}

quint64 LabLiveState::version() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_version;
}

quint64 LabLiveState::waitForChange(quint64 seen, int timeoutMs) const
{
    std::unique_lock<std::mutex> guard(m_lock);
    // The wake count is noted before waiting, so a wakeWaiters() call during the wait ends it even
    // when the version has not moved; the predicate also covers spurious wake-ups.
    const quint64 wakes = m_wakes;
    m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                       [&] { return m_version != seen || m_wakes != wakes; });
    // After a timeout or a wake, the result may still equal seen.
    return m_version;
}

void LabLiveState::wakeWaiters()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_wakes;
    }
    m_changed.notify_all();
}

QVector<LabMessages::Online> LabLiveState::pcs() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return QVector<LabMessages::Online>(m_pcs.cbegin(), m_pcs.cend());
}

QVector<LabLiveState::Machine> LabLiveState::machines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    QVector<Machine> machines;
    machines.reserve(m_machines.size());
    for (const Machine &machine : m_machines)
        machines.append(machine);
    return machines;
}
