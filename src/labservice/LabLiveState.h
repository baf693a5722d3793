// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabMachineState.h"
#include "lab/LabMessages.h"

#include <QByteArray>
#include <QMap>
#include <QPair>
#include <QVector>

#include <condition_variable>
#include <mutex>

// What the lab looks like now: each PC's online flag and each machine's latest
// state, in memory. The broker's side writes it on the service's thread; the
// web server's threads read copies.
class LabLiveState
{
public:
    struct Machine
    {
        QString pc;
        LabMachineState state;
        // The state as the API shows it, without its PC's fields: written once
        // per change rather than once per page that reads it.
        QByteArray json;
    };

    void setOnline(const LabMessages::Online &online);
    void setMachine(const QString &pc, const LabMachineState &state);

    // A number that grows with every change.
    quint64 version() const;
    // Waits until the version is past `seen`, `timeoutMs` have passed or
    // wakeWaiters() is called, and returns the version then.
    quint64 waitForChange(quint64 seen, int timeoutMs) const;
    void wakeWaiters();

    // Every PC heard of, ordered by its id.
    QVector<LabMessages::Online> pcs() const;
    // Every machine, ordered by PC and machine key.
    QVector<Machine> machines() const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    quint64 m_version = 0;
    quint64 m_wakes = 0;
    QMap<QString, LabMessages::Online> m_pcs;
    QMap<QPair<QString, QString>, Machine> m_machines;
};
