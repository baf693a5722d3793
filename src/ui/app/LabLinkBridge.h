// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerSettings.h"
#include "lab/LabMachineState.h"
#include "lab/LabPublisher.h"
#include "run/RunEvents.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class MachineRun;
class RunRecorder;
class TavroConnection;

// Hands what the window's machines do to the lab link: each machine's state
// after its run has taken it in (so that the run it went into is known), its
// unplugging, and the happenings the desktop notifies.
class LabLinkBridge : public QObject
{
    Q_OBJECT

public:
    LabLinkBridge(RunRecorder *recorder, QObject *parent = nullptr);

    // Connects to the broker; `pcName` labels the PC (the host name when empty).
    void start(const LabBrokerSettings &settings, const QString &pcName = QString());
    // Says "offline" and disconnects: the link is switched off.
    void stop();
    LabPublisher *publisher() { return &m_publisher; }
    // Why the link could not be started (a bad broker address), until it is.
    void showProblem(const QString &reason);

    // Follows a machine from now on, under the run history's key for it, which
    // the run learns once the machine has told enough to be told from its twins.
    void watch(TavroConnection *connection, MachineRun *run);
    void tellEvents(TavroConnection *connection, const RunEvents::Outcome &outcome);

    // "Lab link: connected to host" or "Lab link: not connected (reason)".
    QString statusText() const;
    // How many states wait to be sent.
    QString statusToolTip() const;

signals:
    void statusChanged();

private:
    struct Watched
    {
        QPointer<MachineRun> run;
        LabMachineState state;

        // Empty until the run history has filed the machine under a key.
        QString key() const;
    };

    void takeState(TavroConnection *connection, const PCRState &state);
    void takeDetails(TavroConnection *connection);
    void takeUnplug(TavroConnection *connection);

    LabPublisher m_publisher;
    QString m_problem;
    QHash<TavroConnection *, Watched> m_machines;
};
