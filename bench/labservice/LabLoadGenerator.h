// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerConnection.h"
#include "lab/LabBrokerSettings.h"
#include "lab/LabMachineState.h"
#include "record/RecordedState.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QVector>

#include <atomic>

// A facility's PCs, each with its machines in a run, publishing to the lab's
// broker as the desktop's lab link does: one connection per PC with its
// online flag and a last will saying "offline", each run's summary when it
// begins and ends, and for every machine one state a second as a retained
// machine state (QoS 0) and as the next seq of its run's states (QoS 1). The
// machines' seconds are spread evenly over each second, as machines started at
// different moments are. Resend requests are answered from the states, which
// are a function of the machine and the seq.
class LabLoadGenerator : public QObject
{
    Q_OBJECT

public:
    // The publishing's clock: states due are published this often.
    static constexpr int kTickMs = 5;
    // States per message when a resend request is answered, as the desktop batches them.
    static constexpr int kResendBatchSize = 100;

    struct Run
    {
        QString pc;
        QString uuid;
        QString machine;
        qint64 states = 0;
    };

    LabLoadGenerator(int pcs, int machinesPerPc, QObject *parent = nullptr);
    ~LabLoadGenerator() override;

    void connectAll(const LabBrokerSettings &settings);
    int connectedCount() const;
    // Every PC's summary of its machines' runs, as they begin.
    void beginRuns();
    // Publishes for `seconds` seconds from now; finished() tells the end.
    void start(int seconds);
    // Every run's last summary: complete, with its state count.
    void endRuns();
    // Says "offline" for every PC and disconnects.
    void disconnectAll();

    qint64 publishedStates() const { return m_published; }
    // QoS 1 messages the broker has not acknowledged.
    int unacknowledged() const;
    int disconnections() const { return m_disconnections; }
    qint64 resentStates() const { return m_resent; }
    int resendRequests() const { return m_resendRequests; }
    int pcCount() const { return m_pcs.size(); }
    int machineCount() const { return m_machineCount; }
    QVector<Run> runs() const;

signals:
    void finished();

private:
    struct Machine
    {
        QString serial;
        QString name;
        QString runUuid;
        qint64 nextSeq = 0;
    };
    struct Pc
    {
        QString id;
        QString name;
        LabBrokerConnection *connection = nullptr;
        bool connected = false;
        QVector<Machine> machines;
        QSet<int> waiting;
    };

    void tick();
    void publishState(int slot);
    void answerResend(Pc &pc, const QByteArray &payload);
    QByteArray onlinePayload(const Pc &pc, bool online) const;
    QByteArray runPayload(const Pc &pc, const Machine &machine, bool ended) const;
    // The machine's state at `seq`, which it reported at the run's start plus
    // its offset in the second plus `seq` seconds.
    RecordedState recordedState(int slot, qint64 seq) const;
    LabMachineState machineState(const Machine &machine, const RecordedState &state) const;
    void publish(Pc &pc, const QString &topic, const QByteArray &payload, LabBrokerConnection::Qos qos, bool retain);

    QVector<Pc> m_pcs;
    int m_machinesPerPc;
    int m_machineCount;
    QString m_protocolName;
    QByteArray m_protocolText;
    QDateTime m_runsStarted;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    int m_seconds = 0;
    // The next state to publish: second * machines + the machine's place.
    qint64 m_nextSlot = 0;
    std::atomic<qint64> m_published{0};
    qint64 m_resent = 0;
    int m_resendRequests = 0;
    int m_disconnections = 0;
};
