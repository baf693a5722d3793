// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerConnection.h"
#include "lab/LabBrokerSettings.h"
#include "lab/LabMachineState.h"
#include "lab/LabMessages.h"
#include "record/RunDatabase.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

// Publishes every machine's state and every run to the lab's MQTT broker, as
// docs/lab-messages.md describes, with nothing lost when the broker or the
// network goes away.
//
// A run's states are published from the run history file, which the publisher
// reads through a connection of its own: the recorder tells it that a run has
// new states (RunRecorder::stateRecorded) and it sends them on in batches,
// each with its seq, keeping in the file the highest seq the broker has
// acknowledged. After a reconnection, or a restart of the program, it resumes
// after that seq, also for runs that ended meanwhile, until each run is wholly
// with the broker. The work is done in small paced slices on the window's
// thread and never touches the network there, so that neither the window nor
// the recording waits on the broker.
class LabPublisher : public QObject
{
    Q_OBJECT

public:
    // States per message on a run's states topic.
    static constexpr int kBatchSize = 100;
    // Batches sent and not yet acknowledged, over all runs.
    static constexpr int kMaxBatchesInFlight = 20;
    // The pace of the work: one slice this often while there is work.
    static constexpr int kSliceIntervalMs = 20;
    // A machine's state goes out at most this often, unless its status, fault or attachment changes.
    static constexpr int kMachineStateIntervalMs = 1000;
    // Past runs taken up per slice when the older history is published.
    static constexpr int kPastRunsPerSlice = 10;
    // Runs deleted from the history by another window are looked for this often.
    static constexpr int kDeletedCheckMs = 5000;
    // Events kept while not connected; the oldest are dropped beyond.
    static constexpr int kMaxWaitingEvents = 1000;
    // What the broker acknowledged goes to the file at most this often (and when
    // the link stops): a program killed in between sends those states again.
    static constexpr int kAckWriteIntervalMs = 1000;
    // Resend requests waiting; further ones are dropped until these are answered.
    static constexpr int kMaxWaitingResends = 100;

    // Who this PC is to the lab.
    struct Identity
    {
        // The <pc> topic level: the broker user name when one is set, else the PC's UUID.
        QString pc;
        QString name;
        QString version;
        QString timeZone;
    };

    explicit LabPublisher(const QString &databasePath, QObject *parent = nullptr);
    // Leaves without a last word: the broker's last will tells the lab.
    ~LabPublisher() override;

    // Connects and publishes from now on, and marks the runs still open as the lab's.
    void start(const LabBrokerSettings &settings, const Identity &identity);
    // Says "offline" and disconnects.
    void stop();

    bool isStarted() const { return m_connection != nullptr; }
    bool isConnected() const { return m_connection && m_connection->isConnected(); }
    // What kind of trouble keeps the link from connecting (None while connected or stopped).
    LabBrokerConnection::Problem problem() const;
    // Publishes the runs that ended before the link was on, paced as a catch-up
    // is; they are marked in the run history, so that a restart goes on with
    // them. How many runs that adds; -1 when the run history cannot be written.
    int publishPastRuns();
    // The address of the broker, "host:port".
    QString brokerAddress() const { return m_settings.address(); }
    QString brokerHost() const { return m_settings.host; }
    // Why the link is not connected, in plain words; empty while connected.
    QString notConnectedReason() const { return m_reason; }
    // States of the published runs that the broker has not yet acknowledged.
    qint64 waitingStateCount() const;
    Identity identity() const { return m_identity; }

public slots:
    // The machine's latest state report, its unplugging (attached false), or a
    // change of its name or protocol. `runId` in the state is the run history's
    // id of the run the state went into (0 for none).
    void updateMachineState(const LabMachineState &state, qint64 runId);
    // A happening worth telling, in the run `runId` (0 for none).
    void publishEvent(const LabMessages::Event &event, qint64 runId);
    // The recorder wrote states of this run.
    void runRecorded(qint64 runId);
    // The recorder began, ended or changed a run.
    void runsChanged();

signals:
    // Connected, disconnected, or the reason changed.
    void statusChanged();

private:
    struct Batch
    {
        int messageId = -1;
        qint64 lastSeq = 0;
        bool acknowledged = false;
    };
    struct Run
    {
        qint64 id = 0;
        QString uuid;
        QString machine;
        qint64 stateCount = 0;
        bool ended = false;
        qint64 ackedSeq = -1;
        qint64 nextSeq = 0;
        QList<Batch> inFlight;
        // The last summary published; published again when it changes.
        QByteArray summarySent;
        // The message id of the summary of the ended run, and whether the broker has it.
        int finalSummaryId = -1;
        bool finalSummaryAcked = false;
        bool ackToWrite = false;
        RunDatabase::StateCursor cursor;
    };
    struct Machine
    {
        LabMachineState state;
        qint64 runId = 0;
        bool waiting = false;
        bool sentOnce = false;
        QElapsedTimer sinceSent;
        Status sentStatus = STOPPED;
        Error sentError = NO_ERROR;
        bool sentAttached = true;
    };
    struct Resend
    {
        qint64 runId = 0;
        QString uuid;
        QString machine;
        qint64 nextSeq = 0;
        qint64 lastSeq = 0;
    };
    struct PendingMessage
    {
        QString topic;
        QByteArray payload;
    };

    bool ensureDatabase();
    void onConnected();
    void onNotConnected(const QString &reason);
    void onPublished(int messageId);
    void onMessage(const QString &topic, const QByteArray &payload);
    void schedule();
    // One slice of the work: summaries, batches of states, acknowledgements written.
    void work();
    void follow(qint64 runId);
    bool refresh(Run &run);
    void publishSummary(Run &run, bool force);
    int sendStates(Run &run, int budget);
    int sendResends(int budget);
    // Writes what the broker acknowledged, unless it was written less than kAckWriteIntervalMs ago.
    void writeAcknowledgements(bool now = false);
    void finishDoneRuns();
    void publishDeletedRuns();
    void publishMachineState(Machine &machine);
    void publishWaitingMachineStates();
    QString runUuid(qint64 runId);
    QString topicOnline() const { return LabMessages::onlineTopic(m_identity.pc); }
    QByteArray onlinePayload(bool online) const;

    RunDatabase m_database;
    LabBrokerSettings m_settings;
    Identity m_identity;
    LabBrokerConnection *m_connection = nullptr;
    QString m_reason;
    QHash<qint64, Run> m_runs;
    // Runs told of by the recorder since the last slice.
    QSet<qint64> m_touched;
    bool m_runsChanged = false;
    QHash<QString, Machine> m_machines;
    QHash<qint64, QString> m_uuids;
    QList<Resend> m_resends;
    // Past runs marked for the lab and not yet taken up, oldest first.
    QList<qint64> m_pastRuns;
    QList<PendingMessage> m_waitingEvents;
    // Message ids of what waits for the broker's acknowledgement: the run, or the deleted run's UUID.
    QHash<int, qint64> m_batchRun;
    QHash<int, qint64> m_summaryRun;
    QHash<int, QString> m_deletedRun;
    QSet<QString> m_deletedSent;
    QTimer m_slice;
    QTimer m_machineStateTimer;
    QTimer m_deletedTimer;
    QElapsedTimer m_sinceAcksWritten;
};
