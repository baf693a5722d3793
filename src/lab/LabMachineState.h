// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"

#include <QDateTime>
#include <QString>

// A machine as the lab sees it: its latest state report, whether it is plugged
// in, and what the program knows of it and of its run.
struct LabMachineState
{
    // The key under which the run history files the machine.
    QString machine;
    // When the latest state report arrived (UTC); invalid before the first.
    QDateTime receivedAt;
    bool attached = true;
    QString machineName;
    QString machineSerial;
    QString protocolName;
    Status status = STOPPED;
    Error error = NO_ERROR;
    quint32 step = 0;
    quint32 cycle = 0;
    double blockTemp = 0.0;
    double lidTemp = 0.0;
    double probeTemp = 0.0;
    quint32 runTime = 0;
    quint64 remainingSeconds = 0;
    // When the run is expected to end (UTC); invalid when not known (no run
    // going on, or paused).
    QDateTime expectedEnd;
    // Percent of the run done, 0 to 100.
    int progress = 0;
    // The fault in plain words; empty without one.
    QString faultText;
    // The id of the run the latest state went into; empty when in none.
    QString runUuid;
};
