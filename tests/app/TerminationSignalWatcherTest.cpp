// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/app/TerminationSignalWatcher.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

// Counts deliveries of a signal to the handler that was there before the watcher.
volatile sig_atomic_t s_previousHandlerCalls = 0;
// Installed as the SIGTERM handler before a watcher exists, so the test can tell whether it is in
// place again once the watcher is gone.
void previousHandler(int)
{
    // A plain read and store rather than an increment, since increments of a volatile object are
    // deprecated from C++20 on.
    s_previousHandlerCalls = s_previousHandlerCalls + 1;
}

} // namespace

class TerminationSignalWatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void signalReachesTheGuiThread_data();
    void signalReachesTheGuiThread();
    void secondSignalIsNotCaughtAgain();
    void previousHandlersComeBack();
};

void TerminationSignalWatcherTest::signalReachesTheGuiThread_data()
{
    QTest::addColumn<int>("signalNumber");
    // Each row runs signalReachesTheGuiThread once, with that signal number fetched into the test.
    QTest::addRow("logout or shutdown") << SIGTERM;
    QTest::addRow("Ctrl+C in a terminal") << SIGINT;
    QTest::addRow("terminal closed") << SIGHUP;
}

void TerminationSignalWatcherTest::signalReachesTheGuiThread()
{
    QFETCH(int, signalNumber);
    TerminationSignalWatcher watcher;
    QVERIFY(watcher.isWatching());
    QSignalSpy requested(&watcher, &TerminationSignalWatcher::terminationRequested);

    // In a single-threaded program raise returns only after the handler has run, so the handler
    // has already been called here.
    QCOMPARE(::raise(signalNumber), 0);
    // The handler only wrote a byte; the request arrives through the event loop.
    QCOMPARE(requested.count(), 0);
    // QTRY_COMPARE spins the event loop until the spy has seen the emission, or fails after its
    // timeout.
    QTRY_COMPARE(requested.count(), 1);
    // The first emission's first argument carries the number of the signal that fired.
    QCOMPARE(requested.at(0).at(0).toInt(), signalNumber);
}

void TerminationSignalWatcherTest::secondSignalIsNotCaughtAgain()
{
    TerminationSignalWatcher watcher;
    QSignalSpy requested(&watcher, &TerminationSignalWatcher::terminationRequested);
    QCOMPARE(::raise(SIGINT), 0);
    QTRY_COMPARE(requested.count(), 1);
    // A second Ctrl+C while the window closes must end the program at once.
    struct sigaction current = {};
    // A null new action reads the current disposition without changing it.
    QCOMPARE(::sigaction(SIGINT, nullptr, &current), 0);
    QVERIFY(current.sa_handler == SIG_DFL);
    struct sigaction untouched = {};
    QCOMPARE(::sigaction(SIGTERM, nullptr, &untouched), 0);
    // Only the signal that fired goes back to the default; SIGTERM, which was not raised, keeps
    // the watcher's handler.
    QVERIFY(untouched.sa_handler != SIG_DFL);
}

void TerminationSignalWatcherTest::previousHandlersComeBack()
{
    struct sigaction previous = {};
    struct sigaction counting = {};
    counting.sa_handler = &previousHandler;
    sigemptyset(&counting.sa_mask);
    // The old disposition is saved here and put back at the end, so later tests find SIGTERM as it
    // was.
    QCOMPARE(::sigaction(SIGTERM, &counting, &previous), 0);
    s_previousHandlerCalls = 0;
    {
        // The watcher is built and destroyed inside this block, so it must hand SIGTERM back to
        // the counting handler.
        TerminationSignalWatcher watcher;
        QVERIFY(watcher.isWatching());
    }
    // The handler runs before raise returns, so the count is read at once, without the event loop.
    QCOMPARE(::raise(SIGTERM), 0);
    QCOMPARE(int(s_previousHandlerCalls), 1);
    ::sigaction(SIGTERM, &previous, nullptr);
}

// A QCoreApplication is enough, since the watcher needs an event loop but no widgets.
QTEST_GUILESS_MAIN(TerminationSignalWatcherTest)
#include "TerminationSignalWatcherTest.moc"
