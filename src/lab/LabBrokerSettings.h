// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QCoreApplication>
#include <QString>

#include <optional>

// Where the lab's broker is and how to log in to it.
struct LabBrokerSettings
{
    Q_DECLARE_TR_FUNCTIONS(LabBrokerSettings)

public:
    static constexpr int kPlainPort = 1883;
    static constexpr int kTlsPort = 8883;

    QString host;
    int port = kPlainPort;
    // mqtts: the connection is encrypted and the broker's certificate checked,
    // against the CA file when one is given, else against the system's.
    bool tls = false;
    QString caFile;
    QString user;
    QString password;

    // "host:port", for messages.
    QString address() const;

    // What is wrong with these settings, in plain words ("the port must be
    // from 1 to 65535"); empty when they can be used.
    QString problem() const;

    // Reads mqtt://[user@]host[:port] or mqtts://[user@]host[:port]; nothing,
    // with the reason in plain words in `error`, for anything else.
    static std::optional<LabBrokerSettings> fromUrl(const QString &url, QString *error);
};
