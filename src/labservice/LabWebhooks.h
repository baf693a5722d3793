// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabEvent.h"
#include "labservice/LabWebhookTarget.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class LabStore;
class QNetworkReply;

// Tells chat rooms of the events the store records: each webhook gets every
// event once, in the order they were recorded, as a JSON POST.
//
// What each webhook was told is kept in the database, so that a restart goes on
// where it left off. A webhook tells the events that happened from the moment
// the service first saw it (under its name) on: a webhook added later is not
// flooded with the lab's history, and one that was known tells what happened
// while the service was down once the service has taken those messages in.
//
// A webhook that fails (no connection, a timeout, an answer other than 2xx) is
// tried again with the same event after a wait that doubles up to a cap, and
// its failures are logged under its name: its URL carries the room's secret.
// Delivery is at least once: a message whose answer was lost is sent again.
//
// It works on the thread that owns the store, through Qt's event loop, and
// never waits on the network.
class LabWebhooks : public QObject
{
    Q_OBJECT

public:
    // The first wait after a failure; it doubles with each failure in a row.
    static constexpr int kFirstRetryMs = 5000;
    static constexpr int kMaxRetryMs = 10 * 60 * 1000;
    // A webhook that has not answered in this time has failed.
    static constexpr int kTimeoutMs = 30000;
    // A webhook looks again at the events recorded this long before the last it
    // told: another instance's event, written in a transaction that ended later,
    // may carry an earlier time.
    static constexpr int kRecordedMarginMs = 60000;
    // Events recorded by another instance of the service over the same database are looked for this often.
    static constexpr int kLookIntervalMs = 15000;
    static constexpr char kContentType[] = "application/json";

    // The store is the caller's and outlives this object.
    LabWebhooks(LabStore *store, const QVector<LabWebhookTarget> &targets, QObject *parent = nullptr);
    ~LabWebhooks() override;

    // For tests: shorter waits than a chat room deserves.
    void setRetryDelays(int firstMs, int maxMs);
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void setLookInterval(int milliseconds) { m_lookTimer.setInterval(milliseconds); }

    // The wait before trying a webhook again after `failuresInRow` failures: `firstMs`, doubling, at most `maxMs`.
    static int retryDelay(int failuresInRow, int firstMs, int maxMs);

    // Makes the webhooks known to the database and begins telling; false when
    // the database cannot say where a webhook's telling begins.
    bool start();
    void stop();

public slots:
    // Looks for events not told yet, for every webhook that is not busy or waiting to try again.
    void tellNew();

signals:
    void told(const QString &webhook, const QString &eventKey);
    void failed(const QString &webhook, const QString &eventKey, const QString &reason);

private:
    struct Hook
    {
        LabWebhookTarget target;
        QDateTime since;
        // When the last event told was recorded; invalid until one is.
        QDateTime toldUpTo;
        QNetworkReply *reply = nullptr;
        std::optional<LabEvent> sending;
        int failuresInRow = 0;
        QTimer retryTimer;
    };

    void tell(Hook &hook);
    void onFinished(Hook &hook);

    LabStore *m_store;
    QNetworkAccessManager m_network;
    std::vector<std::unique_ptr<Hook>> m_hooks;
    QTimer m_lookTimer;
    int m_firstRetryMs = kFirstRetryMs;
    int m_maxRetryMs = kMaxRetryMs;
    int m_timeoutMs = kTimeoutMs;
    bool m_started = false;
};
