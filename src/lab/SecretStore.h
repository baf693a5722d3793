// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>

#include <functional>

// Where a password is kept between starts: the desktop's secret store, never a
// plain file. Each call answers later, on the caller's thread, through its reply.
class SecretStore
{
public:
    enum class Status
    {
        Done,
        // Read or removed a key that holds nothing.
        NotFound,
        // No secret store runs on this desktop: nothing can be kept.
        NoStore,
        // The store runs but did not do it; `error` says why.
        Failed,
    };
    struct Answer
    {
        Status status = Status::Failed;
        // What was read.
        QString secret;
        QString error;
    };
    using Reply = std::function<void(const Answer &answer)>;

    virtual ~SecretStore() = default;

    virtual void read(const QString &key, Reply reply) = 0;
    virtual void write(const QString &key, const QString &secret, Reply reply) = 0;
    virtual void remove(const QString &key, Reply reply) = 0;
};
