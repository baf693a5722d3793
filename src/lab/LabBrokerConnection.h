// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// The connection to the lab's MQTT broker, through libmosquitto on its own
// network thread. Nothing here waits on the network: the connect (whose host
// name lookup blocks) runs on a thread of its own, libmosquitto's thread then
// keeps the connection and reconnects after a loss, and what it reports reaches
// this object's thread through queued calls. A message published while the
// connection is up but before the broker has it waits in libmosquitto.
class LabBrokerConnection : public QObject
{
    Q_OBJECT

public:
    static constexpr int kKeepAliveSeconds = 30;
    // Reconnection waits 1, 2, 4... seconds between tries, up to this.
    static constexpr int kReconnectMaxSeconds = 8;

    enum class Qos
    {
        AtMostOnce = 0,
        AtLeastOnce = 1,
    };

    // What kind of trouble the last failed() or disconnected() told of.
    enum class Problem
    {
        None,
        // The host name is not known, nothing answers, or the connection dropped.
        NotReachable,
        // The broker answered and turned the login down.
        Refused,
        // The secure connection could not be set up (the broker's certificate, the CA file).
        TlsFailure,
    };

    // What the broker keeps for others when this connection drops.
    struct Will
    {
        QString topic;
        QByteArray payload;
    };

    explicit LabBrokerConnection(QObject *parent = nullptr);
    // Drops the connection without a last word (close() says it).
    ~LabBrokerConnection() override;

    // Starts connecting (and reconnecting until closed); connected() or
    // failed() tells how it went. Any earlier connection is dropped first.
    void open(const LabBrokerSettings &settings, const QString &clientId, const Will &will);
    // Publishes a last message, when connected, and disconnects.
    void close(const QString &lastTopic = QString(), const QByteArray &lastPayload = QByteArray());
    bool isConnected() const { return m_connected; }
    Problem problem() const { return m_problem; }
    // What failed() told, without its kind: "the host name is not known".
    QString failureDetail() const { return m_detail; }
    // With a persistent session (set before open()), the broker keeps this
    // client's subscriptions and queues its QoS 1 messages while it is away, so
    // that a consumer restarted under the same client id misses nothing.
    void setPersistentSession(bool persistent) { m_persistentSession = persistent; }

    // The message id, whose delivery published() tells (for QoS 1, once the
    // broker has acknowledged it); -1 when it could not be handed over.
    int publish(const QString &topic, const QByteArray &payload, Qos qos, bool retain);
    bool subscribe(const QString &topic, Qos qos);

signals:
    void connected();
    // A try to connect failed, or the broker refused: in plain words, for "not
    // connected (reason)". Tries go on unless the reason is final.
    void failed(const QString &reason);
    void disconnected(const QString &reason);
    void published(int messageId);
    // The broker has acknowledged a subscription: messages on its topics reach this connection from now on.
    void subscribed();
    void messageArrived(const QString &topic, const QByteArray &payload);

private:
    struct Session;

    static QString connectFailure(int result, int errorNumber);
    // Tells "<kind>: <detail>", as "refused: bad user name or password".
    void tellFailure(Problem problem, const QString &detail);
    void onConnectResult(int result, int errorNumber);
    void onConnack(int code);
    void onTlsError(const QString &detail);
    void onDisconnect(int result);

    std::shared_ptr<Session> m_session;
    bool m_connected = false;
    Problem m_problem = Problem::None;
    QString m_detail;
    bool m_tls = false;
    // What failed in the handshake, in plain words, from libmosquitto's log.
    QString m_tlsFailure;
    bool m_persistentSession = false;
    // The last reason told for not being connected, so that a retry that fails alike is not logged again.
    QString m_refusal;
};
