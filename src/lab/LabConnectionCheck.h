// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerConnection.h"
#include "lab/LabBrokerSettings.h"

#include <QObject>
#include <QTimer>

// One try to connect to a broker and log in, for the lab link dialog's "Test
// connection": it never waits on the network on the calling thread, and tells
// in plain words how the try went.
class LabConnectionCheck : public QObject
{
    Q_OBJECT

public:
    // A broker that has neither answered nor failed by then counts as not reachable.
    static constexpr int kGiveUpMs = 10000;

    enum class Outcome
    {
        Connected,
        Refused,
        NotReachable,
        TlsFailure,
    };
    Q_ENUM(Outcome)

    explicit LabConnectionCheck(QObject *parent = nullptr);

    // Starts a try with these settings, dropping one still going on.
    void start(const LabBrokerSettings &settings);
    bool isRunning() const { return m_connection != nullptr; }
    void setGiveUpMs(int milliseconds) { m_giveUp.setInterval(milliseconds); }

signals:
    // `message` says what happened, for the user.
    void finished(LabConnectionCheck::Outcome outcome, const QString &message);

private:
    void finish(Outcome outcome, const QString &reason);

    LabConnectionCheck::Outcome outcomeOf(LabBrokerConnection::Problem problem) const;

    LabBrokerConnection *m_connection = nullptr;
    LabBrokerSettings m_settings;
    QTimer m_giveUp;
};
