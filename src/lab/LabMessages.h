// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabMachineState.h"
#include "record/RecordedState.h"
#include "record/RunSummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>

// The lab's message contract: the topics a PC publishes under and the JSON of
// each message, as docs/lab-messages.md describes them for the lab service and
// anyone's scripts. Every payload is a UTF-8 JSON object carrying "v": 1.
class LabMessages
{
public:
    static constexpr int kVersion = 1;
    static constexpr char kRoot[] = "cyclora/v1";

    // What a PC says of itself on its online topic.
    struct Online
    {
        bool online = true;
        QString pc;
        QString name;
        QString version;
        // IANA name, so that consumers can show local clock times.
        QString timeZone;
    };

    // What the run history knows of a run, as its summary goes out.
    struct Run
    {
        RunSummary summary;
        QByteArray protocolText;
    };

    // The happenings told on the events topic.
    enum class EventKind
    {
        RunComplete,
        Fault,
        Unplugged,
    };

    struct Event
    {
        EventKind kind = EventKind::RunComplete;
        QString machine;
        QString machineName;
        QString runUuid;
        // The seq of the run's state at which it happened; -1 when not known.
        qint64 seq = -1;
        QDateTime time;
        Error fault = NO_ERROR;
        // What happened, in plain words.
        QString text;
    };

    // A consumer's request for a run's states again, both ends included.
    struct ResendRequest
    {
        QString runUuid;
        qint64 fromSeq = 0;
        qint64 toSeq = 0;
    };

    // One topic level holding a key: '/', '+', '#', '%' and control
    // characters percent-encoded (their UTF-8 bytes), so that the key stays one
    // level and never acts as a wildcard.
    static QString topicLevel(const QString &key);

    static QString onlineTopic(const QString &pc);
    static QString machineStateTopic(const QString &pc, const QString &machine);
    static QString runTopic(const QString &pc, const QString &runUuid);
    static QString runStatesTopic(const QString &pc, const QString &runUuid);
    static QString eventsTopic(const QString &pc);
    static QString resendTopic(const QString &pc);

    static QByteArray onlinePayload(const Online &online);
    static QJsonObject machineStateObject(const QString &pc, const LabMachineState &state);
    static QByteArray machineStatePayload(const QString &pc, const LabMachineState &state);
    static QByteArray runPayload(const QString &pc, const Run &run);
    // A batch of a run's states, the first of them at `firstSeq`.
    static QByteArray runStatesPayload(const QString &pc, const QString &runUuid, const QString &machine,
                                       qint64 firstSeq, const QVector<RecordedState> &states);
    static QByteArray eventPayload(const QString &pc, const Event &event);
    // The request in a payload; nothing when it is not one this version reads.
    static std::optional<ResendRequest> parseResendRequest(const QByteArray &payload);
    // What a consumer sends on a PC's resend topic.
    static QByteArray resendRequestPayload(const ResendRequest &request);

    // The words of the run history's files: "RUNNING", "HIGH_BLOCK_TEMPERATURE", "complete".
    static QString statusName(Status status);
    static QString errorName(Error error);
    static QString eventName(EventKind kind);
    // UTC, to the millisecond, with a "Z".
    static QString timeText(const QDateTime &time);
};
