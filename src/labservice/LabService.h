// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerConnection.h"
#include "lab/LabBrokerSettings.h"
#include "labservice/LabLiveState.h"
#include "labservice/LabStore.h"

#include <QHash>
#include <QObject>
#include <QPair>
#include <QTimer>

// The lab service's side of the broker: takes in everything the lab's PCs
// publish under cyclora/v1, keeps the PCs' online flags and the machines'
// latest states in the live state and every run and state in the store, and
// asks a PC again for the states of a run that the store lacks. The store
// derives from what it takes in the events that the webhooks tell.
//
// It connects under a fixed client id with a persistent session, so that the
// broker queues the runs' states for it while it is down. A message that is not
// of the contract (malformed, too large, another version, or about another PC
// than its topic names) is logged and dropped.
class LabService : public QObject
{
    Q_OBJECT

public:
    static constexpr char kClientId[] = "cyclora-lab";
    static constexpr char kSubscription[] = "cyclora/v1/#";
    // The prefix of an MQTT shared subscription: the broker hands each message
    // on it to one member of the group.
    static constexpr char kSharePrefix[] = "$share";
    // How often runs with missing states are looked at. A gap is asked for
    // once it has outlived one look (states still on their way close most),
    // and asked for again at every look until it closes.
    static constexpr int kGapCheckIntervalMs = 30000;
    // What is taken in within this time is committed together: a lab's flow
    // of states then costs a few commits a second instead of one per message.
    // A service killed loses at most this much, which it asks for again as gaps.
    static constexpr int kBatchIntervalMs = 100;
    static constexpr int kMaxBatchMessages = 1000;
    // Resend requests per run and look.
    static constexpr int kMaxResendRanges = 16;

    // The store and the live state are the caller's and outlive the service.
    LabService(LabStore *store, LabLiveState *live, QObject *parent = nullptr);
    // Commits what was taken in.
    ~LabService() override;

    // With a group, the runs' states are taken through the group's shared
    // subscription, so that the instances of the group split their writing; each
    // still takes every online flag, machine state, run summary and event itself,
    // so that its live state is the whole lab's.
    void setGroup(const QString &group) { m_group = group; }
    // The topic filters subscribed to, for `group` (none: every topic).
    static QStringList subscriptions(const QString &group);

    void start(const LabBrokerSettings &settings, const QString &clientId = QLatin1String(kClientId));
    void stop();
    bool isConnected() const { return m_connection.isConnected(); }
    void setGapCheckInterval(int milliseconds) { m_gapTimer.setInterval(milliseconds); }
    // 0 commits each message on its own: two services in one thread would
    // otherwise each wait on the other's open batch.
    void setBatchInterval(int milliseconds) { m_batchTimer.setInterval(milliseconds); }

    qint64 droppedMessages() const { return m_dropped; }
    // The states this instance was the first to keep: within a group, its share of the writing.
    qint64 keptStates() const { return m_keptStates; }

public slots:
    // Looks at the runs with missing states and asks for those that stayed missing.
    void checkGaps();

signals:
    // Connected, and the broker has acknowledged every subscription.
    void subscribed();
    // A message was taken in or dropped.
    void messageHandled();
    // What was taken in is in the database for every connection to read.
    void committed();
    void resendRequested(const QString &pc, const QString &runUuid, qint64 fromSeq, qint64 toSeq);
    // New events for the webhooks to tell were committed.
    void eventsRecorded();

private:
    using RunKey = QPair<QString, QString>;

    void onConnected();
    void onSubscribed();
    void onMessage(const QString &topic, const QByteArray &payload);
    bool take(const QString &topic, const QByteArray &payload, QString *reason);
    void watch(const QString &pc, const QString &runUuid);
    void commitBatch();

    LabStore *m_store;
    LabLiveState *m_live;
    LabBrokerConnection m_connection;
    QTimer m_gapTimer;
    QTimer m_batchTimer;
    int m_batchMessages = 0;
    bool m_batchHasEvents = false;
    // The runs that may lack states, with how many looks found them lacking.
    QHash<RunKey, int> m_watched;
    qint64 m_dropped = 0;
    qint64 m_keptStates = 0;
    QString m_group;
    // Subscriptions asked for since the last connect that the broker has not acknowledged yet.
    int m_unacknowledged = 0;
};
