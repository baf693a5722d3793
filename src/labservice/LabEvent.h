// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <optional>

// A happening in a run that the lab service tells people of, as it derived it
// from what it stores. Its key names it once and for all, from the PC, the run
// and the seq of the run's state at which it happened, so that whatever the
// service takes in again (a repeated message, a replay after a restart) finds
// the event already known.
struct LabEvent
{
    Q_DECLARE_TR_FUNCTIONS(LabEvent)

public:
    enum class Kind
    {
        // The run's summary says it ended complete.
        RunComplete,
        // A state of the run carries a fault that the state before it did not.
        Fault,
        // The PC told of its machine being unplugged in the middle of the run.
        Unplugged,
        // The PC went offline while the run was open.
        PcOffline,
    };

    Kind kind = Kind::RunComplete;
    QString pc;
    QString run;
    // The seq of the run's state at which it happened; -1 before the run's first state.
    qint64 seq = -1;
    QString machine;
    Error error = NO_ERROR;
    // When it happened (UTC): the PC's time of the state, or when the service learned of it.
    QDateTime time;
    // What the service knows of the names, filled in when the event is told; empty when unknown.
    QString pcName;
    QString machineName;
    QString protocol;
    // When the service recorded it (its own clock): the order in which the webhooks tell events.
    QDateTime recordedAt;

    // "run_complete", "fault", "unplugged", "pc_offline".
    static QString kindName(Kind kind);
    static std::optional<Kind> kindFromName(const QString &name);
    static QString keyOf(Kind kind, const QString &pc, const QString &run, qint64 seq);

    QString key() const { return keyOf(kind, pc, run, seq); }
    // The event with every field, under its JSON names.
    QJsonObject toJson() const;
    // What happened in one plain sentence, with the event's key.
    QString text() const;
    // The body POSTed to a chat room's incoming webhook: {"text": …, "cyclora": {…}}.
    QByteArray webhookPayload() const;
};
