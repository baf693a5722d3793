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

// What cyclora-lab is asked to do by its command line and its config file.
struct LabServiceOptions
{
    Q_DECLARE_TR_FUNCTIONS(LabServiceOptions)

public:
    static constexpr char kDefaultBroker[] = "mqtt://localhost";
    static constexpr char kDefaultListenAddress[] = "127.0.0.1";
    static constexpr int kDefaultListenPort = 8470;
    // The broker's password, like the desktop's, comes from the environment and never from the command line.
    static constexpr char kPasswordVariable[] = "CYCLORA_LAB_PASSWORD";
    // Read when it exists and no other file is named with --config.
    static constexpr char kDefaultConfigFile[] = "/etc/cyclora/lab.conf";
    // An access token shorter than this could be guessed by trying; 32 hex digits are 128 bits.
    static constexpr int kMinTokenLength = 32;
    // The most days --keep-days takes: a century.
    static constexpr int kMaxKeepDays = 36500;
    // A group name is one MQTT topic level of these characters, so that it never
    // reaches into the topic's structure.
    static constexpr int kMaxGroupLength = 64;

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

    // Reads the arguments (the program's name first) over the config file (the
    // one named by --config, else `defaultConfigFile` when it exists); the broker
    // password is `password` when it is not empty (CYCLORA_LAB_PASSWORD), else the file's.
    static LabServiceOptions parse(const QStringList &arguments, const QString &password,
                                   const QString &defaultConfigFile = QLatin1String(kDefaultConfigFile));

    // The broker client id: fixed, so that the broker keeps the session across
    // restarts, and within a group one of each instance's own (its computer and
    // listen port), since two connections under one id would push each other out.
    QString brokerClientId(const QString &hostName) const;
};
