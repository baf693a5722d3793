// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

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

#include <mosquitto.h>

#include <functional>

struct BrokerOptions
{
    // A user that must log in, with this password; anyone may connect otherwise.
    QString user;
    QString password;
    // Keeps retained messages and the queues of persistent sessions across a restart.
    bool persistent = false;
};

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
