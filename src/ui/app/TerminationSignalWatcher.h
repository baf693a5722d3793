// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

// Turns the signals with which a session ends a program (SIGTERM at logout or
// shutdown, SIGHUP when its terminal goes away, SIGINT for Ctrl+C) into a Qt
// signal delivered on the GUI thread, so that the window can be closed as the
// user would close it and the working library is written.
//
// The handler only writes one byte into a socket pair; the GUI thread reads it
// through a socket notifier. Each signal is caught once: a second one while the
// window is closing ends the program the usual way, so a close that hangs can
// still be cut short. Only one watcher may exist at a time.
class TerminationSignalWatcher : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignalWatcher(QObject *parent = nullptr);
    ~TerminationSignalWatcher() override;

    // False when the socket pair or a handler could not be set up; the program
    // then ends on these signals as if there were no watcher.
    bool isWatching() const { return m_notifier != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    static void handleSignal(int signalNumber);
    void readSignal();
    void restoreHandlers();

    int m_sockets[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
    struct sigaction m_previous[3];
    bool m_installed[3] = {false, false, false};
};
