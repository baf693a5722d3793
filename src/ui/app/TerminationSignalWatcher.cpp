// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/TerminationSignalWatcher.h"

#include "ui/app/AppLogging.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The index into this array is the index into m_previous and m_installed. The loops below count
// three entries.
constexpr int kWatchedSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Written by the handler, read on the GUI thread; -1 while no watcher exists.
volatile sig_atomic_t s_writeSocket = -1;

} // namespace

TerminationSignalWatcher::TerminationSignalWatcher(QObject *parent) : QObject(parent)
{
    // The write socket is one process-wide value, so a second watcher would take over the first's
    // handler target.
    Q_ASSERT(s_writeSocket == -1);
    // Non-blocking, so the handler's write can never block and readSignal's loop stops once the
    // pair is empty. Close-on-exec, so child processes do not inherit the ends.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, m_sockets) != 0) {
        qCWarning(lcApp) << "Cannot watch for termination signals:" << strerror(errno);
        // With both ends at -1 the destructor closes nothing, and isWatching() stays false because
        // no notifier was made.
        m_sockets[0] = m_sockets[1] = -1;
        return;
    }
    // End 0 is written by the handler and end 1 is read by the notifier. It is published before
    // any handler is installed, so an early signal finds a socket.
    s_writeSocket = m_sockets[0];

    struct sigaction action = {};
    action.sa_handler = &TerminationSignalWatcher::handleSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts back the default action after one delivery, so a second signal ends the
    // program. SA_RESTART restarts system calls the signal interrupted.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int i = 0; i < 3; ++i) {
        if (::sigaction(kWatchedSignals[i], &action, &m_previous[i]) != 0) {
            qCWarning(lcApp) << "Cannot catch signal" << kWatchedSignals[i] << strerror(errno);
            // This undoes only the handlers already installed and closes the pair. The notifier is
            // never made.
            restoreHandlers();
            return;
        }
        m_installed[i] = true;
    }

    m_notifier = new QSocketNotifier(m_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignalWatcher::readSignal);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    restoreHandlers();
}

void TerminationSignalWatcher::restoreHandlers()
{
    for (int i = 0; i < 3; ++i) {
        if (m_installed[i])
            ::sigaction(kWatchedSignals[i], &m_previous[i], nullptr);
        m_installed[i] = false;
    }
    // The notifier goes before the socket it watches is closed.
    delete m_notifier;
    m_notifier = nullptr;
    // The handlers are already restored by this point; the handler then sees -1 and writes
    // nothing.
    s_writeSocket = -1;
    for (int &socket : m_sockets) {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
}

void TerminationSignalWatcher::handleSignal(int signalNumber)
{
    // Only async-signal-safe calls here; errno belongs to the interrupted code.
    const int savedErrno = errno;
    const int socket = s_writeSocket;
    if (socket >= 0) {
        // The watched signal numbers are small and fit in one byte.
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // When the buffer is full, the non-blocking write fails and that byte is not delivered.
        [[maybe_unused]] const ssize_t written = ::write(socket, &byte, 1);
    }
    errno = savedErrno;
}

void TerminationSignalWatcher::readSignal()
{
    unsigned char byte = 0;
    // Every queued byte is drained, one emit each, until read reports nothing left.
    while (::read(m_sockets[1], &byte, 1) == 1) {
        qCDebug(lcApp) << "Closing on signal" << byte;
        emit terminationRequested(byte);
    }
}
