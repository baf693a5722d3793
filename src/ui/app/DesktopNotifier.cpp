// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/DesktopNotifier.h"

#include "ui/app/AppLogging.h"
#include "ui/common/Constants.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

// Leaves the notice on screen for as long as the desktop thinks right.
constexpr int kServerChosenTimeout = -1;

} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent) : RunNotifier(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // The bus tracks the service: a notification daemon started later is heard too.
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(QLatin1String(kService), QLatin1String(kPath), QLatin1String(kInterface),
                  QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifier::notify(TavroConnection *machine, const QString &summary, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    const QString desktopEntry = QGuiApplication::desktopFileName();
    QVariantMap hints;
    if (!desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), desktopEntry);
    const QString showText = tr("Show");
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    // The summary is plain text to every service; the body is read as markup by
    // most, so a machine named "<b>" must not turn bold.
    call << QString::fromLatin1(Cyclora::kApplicationName) << uint(0) << desktopEntry << summary << body.toHtmlEscaped()
         << QStringList({QLatin1String(kDefaultAction), showText, QLatin1String(kShowAction), showText}) << hints
         << kServerChosenTimeout;

    // Never waits: the service answers while the run goes on.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, machine](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            qCDebug(lcApp) << "Desktop notification not shown:" << reply.error().name();
        else
            m_openNotices.insert(reply.value(), machine);
        finished->deleteLater();
    });
}

void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    // The service tells every listener of every program's notices.
    TavroConnection *machine = m_openNotices.value(id);
    if (!machine)
        return;
    if (actionKey == QLatin1String(kShowAction) || actionKey == QLatin1String(kDefaultAction))
        emit showRequested(machine);
}

void DesktopNotifier::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    m_openNotices.remove(id);
}
