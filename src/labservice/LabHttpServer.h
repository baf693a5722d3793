// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "labservice/LabLiveState.h"
#include "labservice/LabStoreSettings.h"

#include <QString>

#include <memory>

// The lab service's web server (cpp-httplib), serving LabApi's answers. It
// runs on threads of its own: one that accepts connections, and a fixed set of
// workers that each open a database connection of their own (a connection
// belongs to the thread that opened it) and answer the requests. Accepted
// connections wait in a bounded queue; while it is full, accepting waits.
class LabHttpServer
{
public:
    static constexpr int kWorkerThreads = 8;
    static constexpr int kMaxWaitingConnections = 64;

    // The live state is the caller's and outlives the server.
    LabHttpServer(const LabStoreSettings &store, const LabLiveState *live);
    ~LabHttpServer();
    LabHttpServer(const LabHttpServer &) = delete;
    LabHttpServer &operator=(const LabHttpServer &) = delete;

    // Binds and starts serving; false, with the reason in `error`, when the
    // address cannot be had. Port 0 takes a free one (see port()).
    bool listen(const QString &address, int port, QString *error);
    int port() const;
    void stop();

private:
    struct Server;
    std::unique_ptr<Server> m_server;
};
