// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "ui/app/RunNotifier.h"

#include <QDBusConnection>
#include <QHash>

// Notices through the desktop's notification service (org.freedesktop.Notifications
// on the session bus), each with a "Show" action. Without a bus, or without a
// service on it, notices are quietly dropped: a run goes on without them.
class DesktopNotifier : public RunNotifier
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kShowAction[] = "show";
    // The action a service invokes when the notice itself is clicked.
    static constexpr char kDefaultAction[] = "default";

    explicit DesktopNotifier(const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void notify(TavroConnection *machine, const QString &summary, const QString &body) override;

    // Notices on the desktop that can still be answered.
    int openNoticeCount() const { return m_openNotices.size(); }

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    // The service's id of each notice still open, and the machine it tells of.
    // Connections live as long as the program, so the pointers stay good.
    QHash<uint, TavroConnection *> m_openNotices;
};
