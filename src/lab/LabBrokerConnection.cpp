// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabBrokerConnection.h"

#include "lab/LabLogging.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

constexpr int kReconnectFirstSeconds = 1;
// Where the system keeps the certificates it trusts, for a broker without a CA file of its own.
constexpr char kSystemCaFolder[] = "/etc/ssl/certs";
// The broker's answers to a connect (MQTT 3.1.1).
constexpr int kConnackBadCredentials = 4;
constexpr int kConnackNotAuthorised = 5;
// How libmosquitto logs a failed TLS handshake, which it may tell no other way
// when the handshake ends on its network thread.
constexpr char kOpenSslErrorPrefix[] = "OpenSSL Error";
constexpr char kVerifyFailed[] = "certificate verify failed";

void initialiseLibrary()
{
    // A process-wide once-flag: every connection calls this, and the library is initialised only
    // by the first.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

} // namespace

// For MOSQ_ERR_ERRNO the text comes from errorNumber, which the caller must capture right after
// the failing call, before anything else can overwrite errno.
QString LabBrokerConnection::connectFailure(int result, int errorNumber)
{
    switch (result) {
    case MOSQ_ERR_EAI:
        return tr("the host name is not known");
    case MOSQ_ERR_ERRNO:
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    case MOSQ_ERR_TLS:
        return tr("the secure connection could not be set up");
    default:
        return QString::fromUtf8(mosquitto_strerror(result));
    }
}

// What libmosquitto's threads share with the connection: the client, and the
// object its callbacks reach, cleared (under the lock) before that goes away.
struct LabBrokerConnection::Session
{
    mosquitto *client = nullptr;
    std::mutex lock;
    // Wakes the first connect's thread from its wait between tries when the connection closes.
    std::condition_variable wake;
    LabBrokerConnection *target = nullptr;
    bool closed = false;
    // Set by the connect thread under the lock; close reads it under the same lock to learn
    // whether there is a network thread to stop.
    bool loopStarted = false;

    ~Session()
    {
        if (client)
            mosquitto_destroy(client);
    }

    // Runs `call` with the connection on its thread, if it still follows this session then.
    template <typename Call> void post(Call call)
    {
        std::lock_guard<std::mutex> guard(lock);
        postLocked(std::move(call));
    }

    // Callers must hold `lock`. The queued lambda checks again on the connection's thread, so a
    // callback posted before a close, or before a later open replaced this session, is dropped
    // rather than delivered to the new session.
    template <typename Call> void postLocked(Call call)
    {
        if (!target)
            return;
        LabBrokerConnection *connection = target;
        const Session *self = this;
        QMetaObject::invokeMethod(
            connection,
            [connection, self, call] {
                if (connection->m_session.get() == self)
                    call(connection);
            },
            Qt::QueuedConnection);
    }
};

LabBrokerConnection::LabBrokerConnection(QObject *parent) : QObject(parent)
{
    initialiseLibrary();
}

LabBrokerConnection::~LabBrokerConnection()
{
    close();
}

void LabBrokerConnection::open(const LabBrokerSettings &settings, const QString &clientId, const Will &will)
{
    // Any earlier session is closed first, so at most one client per connection ever reaches this
    // object.
    close();
    auto session = std::make_shared<Session>();
    session->target = this;
    // The session pointer becomes the callback data for every callback below; the client asks for
    // a clean session unless a persistent one is configured.
    session->client = mosquitto_new(clientId.toUtf8().constData(), !m_persistentSession, session.get());
    if (!session->client) {
        tellFailure(Problem::NotReachable,
                    tr("the connection could not be made: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    mosquitto *client = session->client;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // With exponential backoff, libmosquitto's own reconnects after a lost connection wait from
    // kReconnectFirstSeconds up to kReconnectMaxSeconds.
    mosquitto_reconnect_delay_set(client, kReconnectFirstSeconds, kReconnectMaxSeconds, true);
    if (!settings.user.isEmpty()) {
        mosquitto_username_pw_set(client, settings.user.toUtf8().constData(),
                                  settings.password.isEmpty() ? nullptr : settings.password.toUtf8().constData());
    }
    if (settings.tls) {
        const QByteArray caFile = settings.caFile.toLocal8Bit();
        // With no CA file of its own the broker is checked against the system's certificate
        // folder; with one, only that file is used.
        const int result = mosquitto_tls_set(client, caFile.isEmpty() ? nullptr : caFile.constData(),
                                             caFile.isEmpty() ? kSystemCaFolder : nullptr, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            tellFailure(Problem::TlsFailure, caFile.isEmpty()
                                                 ? QString::fromUtf8(mosquitto_strerror(result))
                                                 : tr("the CA file %1 cannot be read").arg(settings.caFile));
            return;
        }
    }
    if (!will.topic.isEmpty()) {
        // The will is retained and sent at least once, so the broker publishes it if this client
        // vanishes without a clean disconnect.
        mosquitto_will_set(client, will.topic.toUtf8().constData(), will.payload.size(), will.payload.constData(),
                           int(Qos::AtLeastOnce), true);
    }

    mosquitto_connect_callback_set(client, [](mosquitto *, void *data, int code) {
        auto *shared = static_cast<Session *>(data);
        shared->post([code](LabBrokerConnection *connection) { connection->onConnack(code); });
    });
    mosquitto_log_callback_set(client, [](mosquitto *, void *data, int level, const char *text) {
        // Only error-level lines starting with the OpenSSL prefix pass. The detail is the text
        // after the last colon: a line ending ":certificate verify failed" yields "certificate
        // verify failed", which onTlsError turns into the advice about the CA file.
        if (!(level & MOSQ_LOG_ERR) || std::strncmp(text, kOpenSslErrorPrefix, std::strlen(kOpenSslErrorPrefix)) != 0)
            return;
        auto *shared = static_cast<Session *>(data);
        const QString detail = QString::fromUtf8(text).section(QLatin1Char(':'), -1).trimmed();
        shared->post([detail](LabBrokerConnection *connection) { connection->onTlsError(detail); });
    });
    mosquitto_disconnect_callback_set(client, [](mosquitto *, void *data, int result) {
        auto *shared = static_cast<Session *>(data);
        shared->post([result](LabBrokerConnection *connection) { connection->onDisconnect(result); });
    });
    mosquitto_publish_callback_set(client, [](mosquitto *, void *data, int messageId) {
        auto *shared = static_cast<Session *>(data);
        shared->post([messageId](LabBrokerConnection *connection) { emit connection->published(messageId); });
    });
    mosquitto_subscribe_callback_set(client, [](mosquitto *, void *data, int, int, const int *) {
        auto *shared = static_cast<Session *>(data);
        shared->post([](LabBrokerConnection *connection) { emit connection->subscribed(); });
    });
    mosquitto_message_callback_set(client, [](mosquitto *, void *data, const mosquitto_message *message) {
        auto *shared = static_cast<Session *>(data);
        const QString topic = QString::fromUtf8(message->topic);
        // Topic and payload are copied here, on the network thread, because the message struct is
        // not kept after the callback returns.
        const QByteArray payload(static_cast<const char *>(message->payload), message->payloadlen);
        shared->post(
            [topic, payload](LabBrokerConnection *connection) { emit connection->messageArrived(topic, payload); });
    });
    // The session is installed only after the client is fully set up; on an early failure above,
    // the local shared pointer drops it and its destructor destroys the client.
    m_session = session;
    m_tls = settings.tls;
    m_problem = Problem::None;
    m_tlsFailure.clear();

    qCInfo(lcLab).noquote() << "Connecting to the lab's broker at" << settings.address()
                            << (settings.tls ? "(TLS)" : "");
    const QByteArray host = settings.host.toUtf8();
    const int port = settings.port;
    // The first connect resolves the host name, which may take long: never on this thread.
    // libmosquitto's thread reconnects after a connection is lost, but not
    // after a first connect that failed: until one succeeds, this thread tries
    // again, waiting longer each time, until the connection is closed.
    std::thread([session, host, port] {
        int delaySeconds = kReconnectFirstSeconds;
        // The lock is taken only after mosquitto_connect_async returns, so a slow name lookup
        // never blocks close or the callbacks.
        std::unique_lock<std::mutex> guard(session->lock, std::defer_lock);
        for (;;) {
            const int result = mosquitto_connect_async(session->client, host.constData(), port, kKeepAliveSeconds);
            // errno is saved before locking, because taking the lock may change it.
            const int errorNumber = errno;
            guard.lock();
            // Checking under the lock orders this thread against close: either close has already
            // run and no network loop is started, or the loop is recorded as started before close
            // can look.
            if (session->closed)
                return;
            if (result == MOSQ_ERR_SUCCESS) {
                session->loopStarted = mosquitto_loop_start(session->client) == MOSQ_ERR_SUCCESS;
                return;
            }
            session->postLocked([result, errorNumber](LabBrokerConnection *connection) {
                connection->onConnectResult(result, errorNumber);
            });
            // The wait ends early when close sets closed and notifies. Example: with
            // kReconnectFirstSeconds 1, the waits between failed tries run 1, 2, 4, 8 seconds and
            // so on, doubling until kReconnectMaxSeconds.
            session->wake.wait_for(guard, std::chrono::seconds(delaySeconds), [&] { return session->closed; });
            if (session->closed)
                return;
            guard.unlock();
            delaySeconds = std::min(delaySeconds * 2, kReconnectMaxSeconds);
        }
    }).detach();
}

void LabBrokerConnection::close(const QString &lastTopic, const QByteArray &lastPayload)
{
    if (!m_session)
        return;
    // The detached connect thread holds its own copy of the session, so the session and its client
    // live on until that thread ends.
    const std::shared_ptr<Session> session = std::move(m_session);
    m_session.reset();
    const bool wasConnected = m_connected;
    m_connected = false;
    bool loopStarted = false;
    {
        std::lock_guard<std::mutex> guard(session->lock);
        // Clearing target under the lock means no callback can post to this object afterwards,
        // even one already running on another thread.
        session->target = nullptr;
        session->closed = true;
        loopStarted = session->loopStarted;
    }
    session->wake.notify_all();
    // With no network loop the connect thread is the only user of the client, and the notify above
    // has already made it return.
    if (!loopStarted)
        return;
    // A last retained message goes out only over a live connection, sent at least once.
    if (wasConnected && !lastTopic.isEmpty()) {
        mosquitto_publish(session->client, nullptr, lastTopic.toUtf8().constData(), lastPayload.size(),
                          lastPayload.constData(), int(Qos::AtLeastOnce), true);
    }
    mosquitto_disconnect(session->client);
    // Connected, the thread ends once the last message and the goodbye are out;
    // otherwise it may be waiting to try again, and is stopped.
    mosquitto_loop_stop(session->client, !wasConnected);
    qCInfo(lcLab) << "Disconnected from the lab's broker";
}

int LabBrokerConnection::publish(const QString &topic, const QByteArray &payload, Qos qos, bool retain)
{
    // The returned id matches the one later carried by the published signal; -1 means there is no
    // session or libmosquitto refused the message.
    if (!m_session)
        return -1;
    int messageId = -1;
    const int result = mosquitto_publish(m_session->client, &messageId, topic.toUtf8().constData(), payload.size(),
                                         payload.constData(), int(qos), retain);
    if (result != MOSQ_ERR_SUCCESS) {
        qCDebug(lcLab) << "Not published on" << topic << ":" << mosquitto_strerror(result);
        return -1;
    }
    return messageId;
}

bool LabBrokerConnection::subscribe(const QString &topic, Qos qos)
{
    // True only means the request was queued; the subscribed signal tells when the broker
    // answered.
    return m_session &&
           mosquitto_subscribe(m_session->client, nullptr, topic.toUtf8().constData(), int(qos)) == MOSQ_ERR_SUCCESS;
}

void LabBrokerConnection::tellFailure(Problem problem, const QString &detail)
{
    m_problem = problem;
    m_detail = detail;
    QString reason;
    switch (problem) {
    case Problem::Refused:
        reason = tr("refused: %1").arg(detail);
        break;
    case Problem::TlsFailure:
        reason = tr("TLS failure: %1").arg(detail);
        break;
    case Problem::None:
    case Problem::NotReachable:
        // None has no text of its own and is reported as not reachable.
        reason = tr("not reachable: %1").arg(detail);
        break;
    }
    // Told once while tries fail alike; libmosquitto's thread goes on trying.
    if (reason != m_refusal)
        qCWarning(lcLab).noquote() << "Lab broker:" << reason;
    m_refusal = reason;
    // The failed signal is emitted on every failure; only the warning log is suppressed for a
    // repeat. m_refusal is cleared on a successful connack, so the same failure after a success is
    // logged again.
    emit failed(reason);
}

void LabBrokerConnection::onConnectResult(int result, int errorNumber)
{
    if (result == MOSQ_ERR_TLS)
        tellFailure(Problem::TlsFailure, m_tlsFailure.isEmpty() ? connectFailure(result, errorNumber) : m_tlsFailure);
    else
        tellFailure(Problem::NotReachable, connectFailure(result, errorNumber));
}

void LabBrokerConnection::onTlsError(const QString &detail)
{
    m_tlsFailure = detail == QLatin1String(kVerifyFailed)
                       ? tr("the broker's certificate is not trusted (check the CA file)")
                       : detail;
    // Over a live connection the text is only stored; while connecting it is reported as a
    // failure.
    if (!m_connected)
        tellFailure(Problem::TlsFailure, m_tlsFailure);
}

void LabBrokerConnection::onConnack(int code)
{
    if (code != 0) {
        m_connected = false;
        QString reason;
        // Broker refusal codes 4 and 5 get advice about the credentials; any other nonzero code
        // uses libmosquitto's connack text.
        if (code == kConnackBadCredentials)
            reason = tr("bad user name or password");
        else if (code == kConnackNotAuthorised)
            reason = tr("not authorised (check the user name and password)");
        else
            reason = QString::fromUtf8(mosquitto_connack_string(code));
        tellFailure(Problem::Refused, reason);
        return;
    }
    m_refusal.clear();
    m_problem = Problem::None;
    m_connected = true;
    qCInfo(lcLab) << "Connected to the lab's broker";
    emit connected();
}

void LabBrokerConnection::onDisconnect(int result)
{
    const bool wasConnected = m_connected;
    m_connected = false;
    if (!wasConnected) {
        // The broker closes the connection after refusing the login: the refusal is the news.
        if (result == MOSQ_ERR_SUCCESS || m_problem == Problem::Refused)
            return;
        // Dropped before the broker answered: over TLS, the handshake failed
        // (the broker's certificate is not trusted, or not for this host).
        if (m_tls)
            tellFailure(Problem::TlsFailure, tr("the broker's certificate is not trusted, or the broker "
                                                "does not speak TLS on this port"));
        else
            tellFailure(Problem::NotReachable, QString::fromUtf8(mosquitto_strerror(result)));
        return;
    }
    // From a live connection the loss is always signalled and logged; libmosquitto's thread then
    // reconnects on its own, with the backoff set in open.
    const bool tlsFailure = result == MOSQ_ERR_TLS;
    m_problem = tlsFailure ? Problem::TlsFailure : Problem::NotReachable;
    const QString reason = tlsFailure ? tr("TLS failure: %1").arg(QString::fromUtf8(mosquitto_strerror(result)))
                                      : tr("connection lost: %1").arg(QString::fromUtf8(mosquitto_strerror(result)));
    qCWarning(lcLab).noquote() << "Lab broker:" << reason;
    emit disconnected(reason);
}
