// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/LabLinkBridge.h"

#include "CycloraVersion.h"
#include "device/TavroConnection.h"
#include "lab/LabLinkSettings.h"
#include "record/RunRecorder.h"
#include "run/MachineRun.h"

#include <QSysInfo>
#include <QTimeZone>

namespace {

LabMessages::EventKind labKind(RunEvents::Kind kind)
{
    switch (kind) {
    case RunEvents::Kind::RunComplete:
        return LabMessages::EventKind::RunComplete;
    case RunEvents::Kind::Fault:
        return LabMessages::EventKind::Fault;
    case RunEvents::Kind::Unplugged:
        return LabMessages::EventKind::Unplugged;
    }
    // Reached only by a value outside the three named kinds.
    return LabMessages::EventKind::RunComplete;
}

} // namespace

// The publisher is built on the recorder's database path; the recorder's signals are forwarded to
// it and its status changes are relayed as this object's own.
LabLinkBridge::LabLinkBridge(RunRecorder *recorder, QObject *parent)
    : QObject(parent), m_publisher(recorder->databasePath())
{
    connect(recorder, &RunRecorder::stateRecorded, &m_publisher, &LabPublisher::runRecorded);
    connect(recorder, &RunRecorder::runsChanged, &m_publisher, &LabPublisher::runsChanged);
    connect(&m_publisher, &LabPublisher::statusChanged, this, &LabLinkBridge::statusChanged);
}

void LabLinkBridge::start(const LabBrokerSettings &settings, const QString &pcName)
{
    LabPublisher::Identity identity;
    // The broker user name, when set, doubles as the PC's id; otherwise the id saved in the
    // settings is used.
    identity.pc = settings.user.isEmpty() ? LabLinkSettings::pcId() : settings.user;
    identity.name = pcName.isEmpty() ? QSysInfo::machineHostName() : pcName;
    // Only major and minor, e.g. "3.1".
    identity.version = QStringLiteral("%1.%2").arg(Cyclora::kSoftwareMajorVersion).arg(Cyclora::kSoftwareMinorVersion);
    identity.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // Cleared so that statusText() shows the publisher's own reason again rather than an earlier
    // start problem.
    m_problem.clear();
    m_publisher.start(settings, identity);
}

void LabLinkBridge::stop()
{
    m_problem.clear();
    m_publisher.stop();
    // Emitted here so the status text is read again with the problem gone.
    emit statusChanged();
}

void LabLinkBridge::showProblem(const QString &reason)
{
    // The publisher is stopped first, so statusText() takes the "not connected" branch and shows
    // `reason`.
    m_publisher.stop();
    m_problem = reason;
    emit statusChanged();
}

QString LabLinkBridge::Watched::key() const
{
    // `run` is a QPointer: once the MachineRun is destroyed the key is empty and the machine is no
    // longer published.
    return run ? run->machineKey() : QString();
}

void LabLinkBridge::watch(TavroConnection *connection, MachineRun *run)
{
    // operator[] inserts a default entry for a connection not yet watched, or reuses the existing
    // one.
    Watched &watched = m_machines[connection];
    watched.run = run;
    // After the machine's run, which took the state in first.
    connect(connection, &TavroConnection::stateRecieved, this,
            [this, connection](const PCRState &state) { takeState(connection, state); });
    connect(connection, &TavroConnection::settingsRecieved, this, [this, connection] { takeDetails(connection); });
    connect(connection, &TavroConnection::programRecieved, this, [this, connection] { takeDetails(connection); });
    connect(connection, &TavroConnection::detached, this, [this, connection] { takeUnplug(connection); });
    // Drops the entry when the connection goes away, so the hash holds nothing for a connection
    // that no longer exists.
    connect(connection, &QObject::destroyed, this, [this, connection] { m_machines.remove(connection); });
}

void LabLinkBridge::takeState(TavroConnection *connection, const PCRState &state)
{
    auto watched = m_machines.find(connection);
    // A machine is published under its key only: until the key is known there
    // is no topic for it.
    if (watched == m_machines.end() || watched->key().isEmpty())
        return;
    // A reference into the hash: the state is kept there, and takeDetails() and takeUnplug()
    // republish it later.
    LabMachineState &lab = watched->state;
    lab.machine = watched->key();
    // A valid receivedAt also marks that a first state has come, which takeDetails() waits for.
    lab.receivedAt = QDateTime::currentDateTimeUtc();
    lab.attached = true;
    lab.machineSerial = connection->serialNumber();
    lab.machineName = connection->machineName();
    lab.protocolName = connection->program().name();
    lab.status = state.status();
    lab.error = state.error();
    lab.step = state.step();
    lab.cycle = state.cycle();
    lab.blockTemp = state.blocktemp();
    lab.lidTemp = state.lidtemp();
    lab.probeTemp = state.probetemp();
    lab.runTime = state.timeinsec();
    // Text only for a real fault; with NO_ERROR the field is empty.
    lab.faultText = state.error() == NO_ERROR
                        ? QString()
                        : RunEvents::detail(RunEvents::Event{RunEvents::Kind::Fault, state.error()});
    // 0 stands for "no run" when the machine has no MachineRun or it was destroyed.
    qint64 runId = 0;
    if (watched->run) {
        lab.remainingSeconds = watched->run->remainingSeconds();
        lab.expectedEnd = watched->run->expectedEnd();
        lab.progress = watched->run->progress();
        runId = watched->run->recordedRunId();
    }
    m_publisher.updateMachineState(lab, runId);
}

void LabLinkBridge::takeDetails(TavroConnection *connection)
{
    auto watched = m_machines.find(connection);
    // Name or program changes are only sent after a first state has filled the rest of the record.
    if (watched == m_machines.end() || !watched->state.receivedAt.isValid() || watched->state.machine.isEmpty())
        return;
    watched->state.machineName = connection->machineName();
    watched->state.protocolName = connection->program().name();
    m_publisher.updateMachineState(watched->state, watched->run ? watched->run->recordedRunId() : 0);
}

void LabLinkBridge::takeUnplug(TavroConnection *connection)
{
    auto watched = m_machines.find(connection);
    // A machine never published is ignored; otherwise its last state goes out again with attached
    // set to false.
    if (watched == m_machines.end() || watched->state.machine.isEmpty())
        return;
    watched->state.attached = false;
    m_publisher.updateMachineState(watched->state, watched->run ? watched->run->recordedRunId() : 0);
}

void LabLinkBridge::tellEvents(TavroConnection *connection, const RunEvents::Outcome &outcome)
{
    // value() copies the entry, or gives a default one for an unknown connection, whose empty key
    // makes the call return.
    const Watched watched = m_machines.value(connection);
    if (watched.key().isEmpty())
        return;
    // One message per event, each stamped with the current time.
    for (const RunEvents::Event &event : outcome.events) {
        LabMessages::Event told;
        told.kind = labKind(event.kind);
        told.machine = watched.key();
        told.machineName = connection->machineName();
        told.time = QDateTime::currentDateTimeUtc();
        told.fault = event.fault;
        told.text = RunEvents::detail(event);
        m_publisher.publishEvent(told, watched.run ? watched.run->recordedRunId() : 0);
    }
}

QString LabLinkBridge::statusText() const
{
    if (m_publisher.isConnected())
        return tr("Lab link: connected to %1").arg(m_publisher.brokerHost());
    // A problem set through showProblem() wins over the publisher's own reason.
    return tr("Lab link: not connected (%1)").arg(m_problem.isEmpty() ? m_publisher.notConnectedReason() : m_problem);
}

QString LabLinkBridge::statusToolTip() const
{
    // %n picks the plural form from the count.
    return tr("%n state(s) waiting to be sent to the lab's broker", nullptr, int(m_publisher.waitingStateCount()));
}
