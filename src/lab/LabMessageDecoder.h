// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabMachineState.h"
#include "lab/LabMessages.h"
#include "record/RecordedState.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// The reading side of the lab's message contract (docs/lab-messages.md): what
// a consumer makes of the topics and payloads that LabMessages writes. Every
// function takes bytes from the network as they came and answers nothing for
// anything that is not a message of this version: not JSON, not an object,
// another "v", a field missing or of the wrong type, too large, or a payload
// whose "pc" is not the topic's.
class LabMessageDecoder
{
public:
    // Larger payloads are dropped unread; a run's protocol text is the largest part of any message.
    static constexpr int kMaxPayloadBytes = 4 * 1024 * 1024;
    // A batch of a run's states holds at most this many.
    static constexpr int kMaxStatesPerBatch = 10000;

    enum class TopicKind
    {
        Online,
        MachineState,
        Run,
        RunStates,
        Events,
        Resend,
    };

    // A topic under cyclora/v1, its keys percent-decoded.
    struct Topic
    {
        TopicKind kind = TopicKind::Online;
        QString pc;
        QString machine;
        QString runUuid;
    };

    struct MachineState
    {
        QString pc;
        LabMachineState state;
    };

    struct RunStates
    {
        QString pc;
        QString runUuid;
        QString machine;
        // The seq of the first state; the others follow one by one.
        qint64 firstSeq = 0;
        QVector<RecordedState> states;
    };

    // The key a topic level holds (the reverse of LabMessages::topicLevel);
    // nothing for a level with a bad escape or bytes that are not UTF-8.
    static std::optional<QString> topicKey(const QString &level);
    static std::optional<Topic> parseTopic(const QString &topic);

    static std::optional<LabMessages::Online> decodeOnline(const QByteArray &payload);
    static std::optional<MachineState> decodeMachineState(const QByteArray &payload);
    // A run's summary; an empty payload (a deleted run) is not one.
    static std::optional<LabMessages::Run> decodeRun(const QByteArray &payload, QString *pc = nullptr);
    static std::optional<RunStates> decodeRunStates(const QByteArray &payload);
    // A happening on a PC's events topic; `pc` gets the PC it speaks for.
    static std::optional<LabMessages::Event> decodeEvent(const QByteArray &payload, QString *pc = nullptr);

    // The reverse of LabMessages::statusName and errorName.
    static std::optional<Status> statusFromName(const QString &name);
    static std::optional<Error> errorFromName(const QString &name);
};
