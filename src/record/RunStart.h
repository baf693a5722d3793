// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// What the run history needs to open a run.
struct RunStart
{
    QString machineSerial;
    QString machineName;
    QString protocolName;
    // The protocol as a library file holds it; empty while the machine's protocol is not known.
    QByteArray protocolText;
    QDateTime startedAt;
};
