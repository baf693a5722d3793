// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QTest>
#include <memory>

#include <mosquitto.h>

#include <functional>

struct BrokerOptions
{
    // A user that must log in, with this password; anyone may connect otherwise.
    QString user;
    QString password;
    // Keeps retained messages and the queues of persistent sessions across a restart.
    bool persistent = false;
    // Listens with TLS only, with a server certificate for 127.0.0.1 and
    // localhost signed by a certificate authority of its own (caFile()).
    bool tls = false;
};

// Throwaway certificates, made with the openssl command.
namespace TestCertificates {

inline bool openssl(const QString &folder, const QStringList &arguments)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' ')) << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// A certificate authority, "ca.crt" with its key "ca.key", in `folder`.
inline bool makeAuthority(const QString &folder, const QString &name)
{
    return openssl(
        folder, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.crt"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name});
}

// "server.crt" and "server.key" in `folder`, for 127.0.0.1 and localhost,
// signed by the authority made there.
inline bool makeServer(const QString &folder)
{
    QFile extensions(QDir(folder).filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly))
        return false;
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    extensions.close();
    return openssl(folder,
                   {QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                    QStringLiteral("-subj"), QStringLiteral("/CN=localhost")}) &&
           openssl(folder, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                            QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.crt"),
                            QStringLiteral("-CAkey"), QStringLiteral("ca.key"), QStringLiteral("-CAcreateserial"),
                            QStringLiteral("-out"), QStringLiteral("server.crt"), QStringLiteral("-days"),
                            QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")});
}

} // namespace TestCertificates

// Debian's mosquitto broker, run by the test on a free local port with a
// configuration in a temporary folder, and stopped (cleanly, so that it saves
// what it keeps) when asked or when the test ends.
class MosquittoBroker
{
public:
    using Options = BrokerOptions;

    explicit MosquittoBroker(const Options &options = Options()) : m_options(options) { m_port = freePort(); }
    ~MosquittoBroker() { stop(); }

    static QString binary()
    {
        return QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                              {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    }

    static int freePort()
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        return server.serverPort();
    }

    int port() const { return m_port; }
    // The authority that signed a TLS broker's certificate.
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.crt")); }

    bool start()
    {
        if (!m_dir.isValid())
            return false;
        QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QByteArray text = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
        // As root the broker would switch to its own user, which cannot read this folder.
        text += "user root\nmax_queued_messages 0\nlog_type error\nlog_type warning\n";
        if (m_options.user.isEmpty()) {
            text += "allow_anonymous true\n";
        } else {
            const QString passwords = m_dir.filePath(QStringLiteral("passwords"));
            if (QProcess::execute(
                    QStringLiteral("mosquitto_passwd"),
                    {QStringLiteral("-b"), QStringLiteral("-c"), passwords, m_options.user, m_options.password}) != 0)
                return false;
            text += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
        }
        if (m_options.tls) {
            if (!QFile::exists(caFile()) &&
                !(TestCertificates::makeAuthority(m_dir.path(), QStringLiteral("Test broker CA")) &&
                  TestCertificates::makeServer(m_dir.path())))
                return false;
            text += "cafile " + caFile().toUtf8() + "\ncertfile " +
                    m_dir.filePath(QStringLiteral("server.crt")).toUtf8() + "\nkeyfile " +
                    m_dir.filePath(QStringLiteral("server.key")).toUtf8() + "\n";
        }
        if (m_options.persistent)
            text += "persistence true\npersistence_location " + m_dir.path().toUtf8() + "/\n";
        config.write(text);
        config.close();

        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(binary(), {QStringLiteral("-c"), config.fileName()});
        if (!m_process.waitForStarted())
            return false;
        // Listening once a connection to the port succeeds.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (probe.waitForConnected(100))
                return true;
            if (m_process.state() != QProcess::Running)
                return false;
            QTest::qWait(50);
        }
        return false;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    Options m_options;
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The three kinds of broker a connection meets: anonymous, one with a password
// file holding a single login, and one over TLS with a throwaway authority.
struct BrokerTrio
{
    bool start(const QString &user, const QString &password)
    {
        anonymous = std::make_unique<MosquittoBroker>();
        BrokerOptions login;
        login.user = user;
        login.password = password;
        withPassword = std::make_unique<MosquittoBroker>(login);
        BrokerOptions encrypted;
        encrypted.tls = true;
        tls = std::make_unique<MosquittoBroker>(encrypted);
        return anonymous->start() && withPassword->start() && tls->start();
    }

    std::unique_ptr<MosquittoBroker> anonymous;
    std::unique_ptr<MosquittoBroker> withPassword;
    std::unique_ptr<MosquittoBroker> tls;
};

// A consumer of the lab's topics, as the lab service is: libmosquitto on its
// own thread, every message kept under a lock.
class TestSubscriber
{
public:
    struct Message
    {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    // A persistent session (fixed id, not clean) keeps what the broker queued for it while it was away.
    TestSubscriber(int port, const QString &topic, const QString &clientId = QString())
    {
        mosquitto_lib_init();
        const bool persistent = !clientId.isEmpty();
        m_topic = topic.toUtf8();
        m_client = mosquitto_new(persistent ? clientId.toUtf8().constData() : nullptr, !persistent, this);
        mosquitto_reconnect_delay_set(m_client, 1, 2, false);
        mosquitto_connect_callback_set(m_client, [](mosquitto *client, void *data, int code) {
            auto *self = static_cast<TestSubscriber *>(data);
            if (code == 0)
                mosquitto_subscribe(client, nullptr, self->m_topic.constData(), 1);
        });
        mosquitto_subscribe_callback_set(m_client, [](mosquitto *, void *data, int, int, const int *) {
            auto *self = static_cast<TestSubscriber *>(data);
            QMutexLocker locker(&self->m_lock);
            ++self->m_subscriptions;
        });
        mosquitto_message_callback_set(m_client, [](mosquitto *, void *data, const mosquitto_message *message) {
            auto *self = static_cast<TestSubscriber *>(data);
            QMutexLocker locker(&self->m_lock);
            self->m_messages.append(
                Message{QString::fromUtf8(message->topic),
                        QByteArray(static_cast<const char *>(message->payload), message->payloadlen), message->retain});
        });
        mosquitto_connect_async(m_client, "127.0.0.1", port, 10);
        mosquitto_loop_start(m_client);
    }

    ~TestSubscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }

    bool waitSubscribed()
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            {
                QMutexLocker locker(&m_lock);
                if (m_subscriptions > 0)
                    return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

    QList<Message> messages()
    {
        QMutexLocker locker(&m_lock);
        return m_messages;
    }

    void publish(const QString &topic, const QByteArray &payload)
    {
        mosquitto_publish(m_client, nullptr, topic.toUtf8().constData(), payload.size(), payload.constData(), 1, false);
    }

private:
    mosquitto *m_client = nullptr;
    QByteArray m_topic;
    QMutex m_lock;
    int m_subscriptions = 0;
    QList<Message> m_messages;
};
