// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabLiveState.h"
#include "labservice/LabStoreSettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The lab service's web server (cpp-httplib): the lab page at "/", LabApi's
// answers under /api/v1, and the live stream of the lab (Server-Sent Events at
// /api/v1/live) that keeps the page up to date. It runs on threads of its own:
// one that accepts connections, and a fixed set of workers that each open a
// database connection of their own (a connection belongs to the thread that
// opened it) and answer the requests. A live stream holds its worker for as
// long as it is open, so the workers are enough for the most streams allowed
// and the API beside them; a stream beyond is refused with 503. Accepted
// connections wait in a bounded queue; while it is full, accepting waits.
//
// With an access token, every request is checked before it is routed: a page
// without the token's cookie gets the login page, which asks for the token
// once and keeps it in an HttpOnly cookie; the API takes it as a bearer token
// (or the cookie, for the page's own requests) and answers 401 without it.
// Without TLS the token is taken only from this computer, where it does not
// cross the network.
class LabHttpServer
{
public:
    // Who may come in, and over what.
    struct Access
    {
        // Empty: anyone who can reach the address, which is then a loopback one.
        QByteArray token;
        // Both given: the server speaks HTTPS only.
        QString tlsCertFile;
        QString tlsKeyFile;
    };

    static constexpr char kTokenCookie[] = "cyclora_lab_token";
    // The browser keeps the token a year, so that the page asks for it once.
    static constexpr int kTokenCookieSeconds = 365 * 24 * 3600;

    static constexpr int kMaxLiveStreams = 16;
    static constexpr int kApiWorkers = 8;
    static constexpr int kWorkerThreads = kMaxLiveStreams + kApiWorkers;
    static constexpr int kMaxWaitingConnections = 64;
    // A quiet stream gets a comment line this often, so that a client that went away is noticed.
    static constexpr int kStreamKeepAliveMs = 15000;
    // Changes that come close together go out as one event.
    static constexpr int kStreamGatherMs = 200;

    // The live state is the caller's and outlives the server; stopping wakes its waiting streams.
    LabHttpServer(const LabStoreSettings &store, LabLiveState *live, const Access &access = Access());
    ~LabHttpServer();
    LabHttpServer(const LabHttpServer &) = delete;
    LabHttpServer &operator=(const LabHttpServer &) = delete;

    // Binds and starts serving; false, with the reason in `error`, when the
    // address cannot be had or the certificate or its key cannot be used.
    // Port 0 takes a free one (see port()).
    bool listen(const QString &address, int port, QString *error);
    int port() const;
    void stop();

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};
