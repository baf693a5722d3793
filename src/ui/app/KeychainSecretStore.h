// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/SecretStore.h"

#include <QObject>

// The desktop's secret store through QtKeychain, which reaches it through
// libsecret (or KWallet) at run time. It never falls back to a plain file.
class KeychainSecretStore : public QObject, public SecretStore
{
    Q_OBJECT

public:
    // `service` names the entries in the store, as the user sees them there.
    explicit KeychainSecretStore(const QString &service, QObject *parent = nullptr);

    void read(const QString &key, Reply reply) override;
    void write(const QString &key, const QString &secret, Reply reply) override;
    void remove(const QString &key, Reply reply) override;

private:
    QString m_service;
};
