// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QTimer>

#include <memory>

// A secret store held in memory, answering later as the desktop's does; or,
// switched off, answering as a desktop where none runs.
class MemorySecretStore : public SecretStore
{
public:
    // What is kept, by key; shared so that a test still sees it once the store is handed over.
    using Entries = std::shared_ptr<QHash<QString, QString>>;

    explicit MemorySecretStore(Entries entries, bool running = true) : m_entries(std::move(entries)), m_running(running)
    {
    }

    void read(const QString &key, Reply reply) override
    {
        Answer answer = status();
        if (answer.status == Status::Done) {
            if (m_entries->contains(key))
                answer.secret = m_entries->value(key);
            else
                answer.status = Status::NotFound;
        }
        later(std::move(reply), answer);
    }

    void write(const QString &key, const QString &secret, Reply reply) override
    {
        const Answer answer = status();
        if (answer.status == Status::Done)
            m_entries->insert(key, secret);
        later(std::move(reply), answer);
    }

    void remove(const QString &key, Reply reply) override
    {
        Answer answer = status();
        if (answer.status == Status::Done && m_entries->remove(key) == 0)
            answer.status = Status::NotFound;
        later(std::move(reply), answer);
    }

private:
    Answer status() const
    {
        Answer answer;
        answer.status = m_running ? Status::Done : Status::NoStore;
        if (!m_running)
            answer.error = QStringLiteral("The name org.freedesktop.secrets was not provided by any .service files");
        return answer;
    }

    static void later(Reply reply, const Answer &answer)
    {
        QTimer::singleShot(0, [reply = std::move(reply), answer] { reply(answer); });
    }

    Entries m_entries;
    bool m_running;
};
