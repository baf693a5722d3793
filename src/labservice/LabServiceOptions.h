// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerSettings.h"
#include "labservice/LabStoreSettings.h"
#include "labservice/LabWebhookTarget.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

// What cyclora-lab is asked to do by its command line.
struct LabServiceOptions
{
    Q_DECLARE_TR_FUNCTIONS(LabServiceOptions)

public:
    static constexpr char kDefaultBroker[] = "mqtt://localhost";
    static constexpr char kDefaultListenAddress[] = "127.0.0.1";
    static constexpr int kDefaultListenPort = 8470;
    // The broker's password, like the desktop's, comes from the environment and never from the command line.
    static constexpr char kPasswordVariable[] = "CYCLORA_LAB_PASSWORD";

    enum class Outcome
    {
        Run,
        // --help or --version was answered in `text`.
        Answered,
        // The command line is wrong: `text` says why.
        Refused,
    };

    Outcome outcome = Outcome::Run;
    QString text;
    LabBrokerSettings broker;
    LabStoreSettings store;
    QString listenAddress = QLatin1String(kDefaultListenAddress);
    int listenPort = kDefaultListenPort;
    // The config file the settings were read from, if any (default /etc/cyclora/lab.conf).
    QString configFile;
    // The access token the pages and the API ask for; empty when none is needed.
    QByteArray token;
    // The web server's certificate and key: it speaks HTTPS when both are given.
    QString tlsCertFile;
    QString tlsKeyFile;
    // Several instances with the same group split the writing of the runs' states.
    QString group;
    // Runs that ended more than this many days ago are deleted; 0 keeps every run.
    int keepDays = 0;
    // Only from the config file: their URLs carry secrets.
    QVector<LabWebhookTarget> webhooks;

    // Reads the arguments (the program's name first); the broker password from `password`.
    static LabServiceOptions parse(const QStringList &arguments, const QString &password);
};
