// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabLiveState.h"
#include "labservice/LabStore.h"

#include <QByteArray>
#include <QJsonArray>
#include <QMap>
#include <QString>

#include <optional>

// The lab service's read-only API under /api/v1 (docs/lab-api.md): each
// request answered from the live state and the store as a status, a content
// type and a body. No HTTP here, so that the answers are tested without a
// server; the server only carries them.
class LabApi
{
public:
    static constexpr char kPrefix[] = "/api/v1";
    static constexpr int kDefaultPageSize = 50;

    struct Response
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
        // A download's file name; empty for an answer shown in the browser.
        QString fileName;
    };

    // The store is the calling thread's own; both outlive the API.
    LabApi(LabStore *store, const LabLiveState *live);

    // What the lab page shows, as one JSON object: {"pcs": [...], "machines": [...]}, as the two resources give them.
    QByteArray liveSnapshot() const;

    // Answers a GET of `path` (decoded, without the query) with its query's parameters.
    Response get(const QString &path, const QMap<QString, QString> &parameters) const;

    // The run's page, or a page that says there is no such run (404).
    Response runPage(const QString &runUuid, const QMap<QString, QString> &parameters) const;
    // The run's states as the desktop's Save Data writes them, with clock times of the PC's time zone.
    Response dataLog(const QString &runUuid, const QMap<QString, QString> &parameters) const;
    // The run's protocol as a library file holds it; 404 while the PC has not told it.
    Response protocolFile(const QString &runUuid, const QMap<QString, QString> &parameters) const;

private:
    QJsonArray pcList() const;
    // The machines as a JSON array, each with its PC's name and online flag.
    QByteArray machineList() const;
    Response pcs() const;
    Response machines() const;
    Response runs(const QMap<QString, QString> &parameters) const;
    Response run(const QString &runUuid, const QMap<QString, QString> &parameters) const;
    Response states(const QString &runUuid, const QMap<QString, QString> &parameters, bool csv) const;

    // The run asked for; std::nullopt with the answer to give when it cannot be had.
    std::optional<LabStore::StoredRun> findRun(const QString &runUuid, const QMap<QString, QString> &parameters,
                                               Response *failure) const;

    LabStore *m_store;
    const LabLiveState *m_live;
};
