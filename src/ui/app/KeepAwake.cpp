// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/KeepAwake.h"

#include "ui/app/AppLogging.h"
#include "ui/common/Constants.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// A bus that does not answer must not hold up start-up.
constexpr int kBusTimeoutMs = 2000;

// The desktop shows the reason to the user, for instance when they log out.
QString reason()
{
    return QCoreApplication::translate("KeepAwake", "A thermal cycler run may be in progress");
}

} // namespace

void KeepAwake::request()
{
#ifdef Q_OS_WIN
    // ES_CONTINUOUS keeps the flags in force for this thread until they are set again or the
    // thread ends, so one call holds both the system and the display awake for the whole process.
    SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
#else
    // The two requests go to different buses and are tried one after the other, so if one is
    // refused the other is still asked.
    inhibitScreenSaver();
    inhibitSleep();
#endif
}

void KeepAwake::inhibitScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the cookie stays 0, which holdsDisplay() reads as "not held".
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
    call << QString::fromLatin1(Cyclora::kApplicationName) << reason();
    // The call blocks for at most kBusTimeoutMs; on failure only a debug line is logged and the
    // cookie stays 0.
    const QDBusReply<quint32> reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.isValid())
        m_screenSaverCookie = reply.value();
    else
        qCDebug(lcApp) << "Display keep-awake not available:" << reply.error().name();
}

void KeepAwake::inhibitSleep()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // login1's Inhibit takes what to inhibit, who asks, why, and the mode; "block" keeps sleep and
    // idle actions off while the descriptor is open, rather than only delaying them.
    call << QStringLiteral("sleep:idle") << QString::fromLatin1(Cyclora::kApplicationName) << reason()
         << QStringLiteral("block");
    // On failure m_sleepInhibitor stays invalid, so holdsSystem() reports false.
    const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.isValid())
        m_sleepInhibitor = reply.value();
    else
        qCDebug(lcApp) << "System keep-awake not available:" << reply.error().name();
}
