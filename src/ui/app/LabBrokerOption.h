// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabBrokerSettings.h"

#include <QCoreApplication>
#include <QStringList>

// `--lab-broker URL` on the command line: the lab's broker for this start,
// winning over the settings, with the password from CYCLORA_LAB_PASSWORD.
struct LabBrokerOption
{
    Q_DECLARE_TR_FUNCTIONS(LabBrokerOption)

public:
    static constexpr char kOption[] = "--lab-broker";
    static constexpr char kOptionName[] = "lab-broker";
    static constexpr char kPasswordVariable[] = "CYCLORA_LAB_PASSWORD";
    // The exit status of a start that was given the option while Cyclora already runs.
    static constexpr int kAlreadyRunningExitCode = 2;

    bool given = false;
    // Empty when the URL is not valid; `error` then says why.
    LabBrokerSettings settings;
    QString error;

    bool isValid() const { return given && error.isEmpty(); }

    // The broker at `url` (given as `--lab-broker URL`), with the password from
    // the environment.
    static LabBrokerOption fromUrl(const QString &url);
    // What a start given the option says while Cyclora already runs.
    static QString alreadyRunningText();
};
