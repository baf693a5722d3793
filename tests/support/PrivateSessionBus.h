// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A D-Bus session bus of the test's own: a dbus-daemon with no services to
// start and nothing of the user's desktop on it, stopped (killed) by stop() or
// when the object goes. Where setpriv is found the daemon also dies with the
// test process, so a crashed test leaves none behind.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // False, with the reason in errorText(), when no daemon could be started.
    bool start();
    void stop();
    bool isRunning() const { return m_daemon.state() != QProcess::NotRunning; }

    // The address clients connect to (as DBUS_SESSION_BUS_ADDRESS holds it).
    QString address() const { return m_address; }
    QString errorText() const { return m_errorText; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QString m_errorText;
};
