// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QString>
#include <QUrl>

// A chat room's incoming webhook that the lab service tells of runs ending and
// faults. The URL holds the room's secret, so it comes only from the config
// file and the log names the webhook by its name, never by its URL.
struct LabWebhookTarget
{
    QString name;
    QUrl url;
};
