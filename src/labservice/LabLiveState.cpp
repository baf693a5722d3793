// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabLiveState.h"

void LabLiveState::setOnline(const LabMessages::Online &online)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pcs.insert(online.pc, online);
}

void LabLiveState::setMachine(const QString &pc, const LabMachineState &state)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_machines.insert(qMakePair(pc, state.machine), state);
    // A PC whose machine speaks is known, even before its online flag arrives.
    if (!m_pcs.contains(pc)) {
        LabMessages::Online unknown;
        unknown.pc = pc;
        unknown.online = true;
        m_pcs.insert(pc, unknown);
    }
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
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it)
        machines.append(Machine{it.key().first, it.value()});
    return machines;
}
