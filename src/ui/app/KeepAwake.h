// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QDBusUnixFileDescriptor>

// Keeps the computer and its display awake while the program runs, so that a
// run of several hours is not interrupted by sleep or a locked screen. The
// request lapses when the object (and with it the process) goes away.
class KeepAwake
{
public:
    KeepAwake() = default;
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;

    // Asks the system once; quietly does nothing where there is no one to ask.
    void request();

    bool holdsDisplay() const { return m_screenSaverCookie != 0; }
    bool holdsSystem() const { return m_sleepInhibitor.isValid(); }

private:
    void inhibitScreenSaver();
    void inhibitSleep();

    quint32 m_screenSaverCookie = 0;
    // login1 keeps the inhibition for as long as this descriptor stays open.
    QDBusUnixFileDescriptor m_sleepInhibitor;
};
