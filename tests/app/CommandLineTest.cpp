// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// What the command line asks for, read without a window; the trace lines that
// print by default and with --verbose; the request a later start sends to the
// running program.

#include "ui/app/CommandLine.h"
#include "CycloraVersion.h"
#include "device/DeviceLogging.h"
#include "library/LibraryLogging.h"
#include "record/RecordLogging.h"
#include "run/RunLogging.h"
#include "ui/app/AppLogging.h"
#include "ui/app/SingleInstance.h"
#include "ui/editors/EditorsLogging.h"
#include "ui/history/HistoryLogging.h"
#include "ui/monitor/MonitorLogging.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using Action = CommandLine::Action;
// The enum and the category pointer are registered as metatypes so that the data tables below can
// hold them as columns and QFETCH can read them back.
Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(const QLoggingCategory *)

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Each _data slot fills a table, and QtTest runs the slot of the same name without the suffix
    // once for each of its rows.
    void readsWhatIsAsked_data();
    void readsWhatIsAsked();
    void helpNamesOurOptionsOnly();
    void displayIsNamed_data();
    void displayIsNamed();
    void traceLinesPrintOnlyWhenAsked_data();
    void traceLinesPrintOnlyWhenAsked();
    void requestMessage_data();
    void requestMessage();
    void requestIsReadOnceWhole_data();
    void requestIsReadOnceWhole();
    void laterStartHandsItsFilesToTheFirst();
    void endlessRequestIsRefused();
};

// Each row gives the arguments after the program name, with the action, the verbose flag and the
// library files expected. Files are made absolute against "/work", the folder the test passes as
// the working one.
void CommandLineTest::readsWhatIsAsked_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("verbose");
    QTest::addColumn<QStringList>("libraryFiles");

    QTest::addRow("nothing: the window") << QStringList{} << Action::OpenWindow << false << QStringList{};
    QTest::addRow("--help") << QStringList{"--help"} << Action::ShowHelp << false << QStringList{};
    QTest::addRow("-h") << QStringList{"-h"} << Action::ShowHelp << false << QStringList{};
    // Help takes precedence over the file, yet the file is still listed, since the test compares
    // the files for every action except Refuse.
    QTest::addRow("help wins over a file")
        << QStringList{"a.plf", "--help"} << Action::ShowHelp << false << QStringList{"/work/a.plf"};
    QTest::addRow("--version") << QStringList{"--version"} << Action::ShowVersion << false << QStringList{};
    QTest::addRow("--verbose") << QStringList{"--verbose"} << Action::OpenWindow << true << QStringList{};
    QTest::addRow("-v") << QStringList{"-v"} << Action::OpenWindow << true << QStringList{};
    // Order is kept, an absolute path keeps its blank, and "../c.plf" climbs out of /work to give
    // "/c.plf".
    QTest::addRow("relative and absolute files, in order")
        << QStringList{"lab/b.plf", "/data/a library.plf", "../c.plf"} << Action::OpenWindow << false
        << QStringList{"/work/lab/b.plf", "/data/a library.plf", "/c.plf"};
    // After "--", a word beginning with a dash is taken as a file, not as an option.
    QTest::addRow("a file that looks like an option, after --")
        << QStringList{"--", "-odd.plf"} << Action::OpenWindow << false << QStringList{"/work/-odd.plf"};
    // Qt's own options are left for the application object.
    QTest::addRow("Qt's -platform and -style") << QStringList{"-platform", "offscreen", "-style=fusion", "x.plf"}
                                               << Action::OpenWindow << false << QStringList{"/work/x.plf"};
    QTest::addRow("Qt's -reverse") << QStringList{"-reverse"} << Action::OpenWindow << false << QStringList{};
    // For refused rows the verbose flag and files are placeholders, because the test returns
    // before comparing them.
    QTest::addRow("unknown option") << QStringList{"--frobnicate"} << Action::Refuse << false << QStringList{};
    QTest::addRow("unknown single-dash word") << QStringList{"-frob"} << Action::Refuse << false << QStringList{};
    // Qt's option without its value is refused rather than taking the next word or nothing.
    QTest::addRow("Qt's -platform without its value")
        << QStringList{"-platform"} << Action::Refuse << false << QStringList{};
    QTest::addRow("--version takes no value") << QStringList{"--version=2"} << Action::Refuse << false << QStringList{};
}

// Checks the action for every row, and checks the flag and the files only when the line is not
// refused.
void CommandLineTest::readsWhatIsAsked()
{
    QFETCH(QStringList, arguments);
    QFETCH(Action, action);
    QFETCH(bool, verbose);
    QFETCH(QStringList, libraryFiles);

    CommandLine commandLine;
    // The list begins with a program name as argv does, so the rows hold only what follows it.
    commandLine.parse(QStringList{QStringLiteral("cyclora")} + arguments, QStringLiteral("/work"));
    QCOMPARE(commandLine.action(), action);
    // An error text must be present exactly when the action is Refuse, and absent for every other
    // action.
    QCOMPARE(commandLine.errorText().isEmpty(), action != Action::Refuse);
    if (action == Action::Refuse)
        return;
    QCOMPARE(commandLine.verbose(), verbose);
    QCOMPARE(commandLine.libraryFiles(), libraryFiles);
}

// The help lists the program's own options and the file argument, but not the Qt options the
// parser lets through. The version line is the application name, a blank, then the version
// constant.
void CommandLineTest::helpNamesOurOptionsOnly()
{
    CommandLine commandLine;
    commandLine.parse({QStringLiteral("cyclora"), QStringLiteral("--help")}, QDir::currentPath());
    const QString help = commandLine.helpText();
    for (const char *shown : {"--help", "--version", "--verbose", "FILE.plf"})
        QVERIFY2(help.contains(QLatin1String(shown)), qPrintable(help));
    for (const char *hidden : {"-platform", "-style", "-display"})
        QVERIFY2(!help.contains(QLatin1String(hidden)), qPrintable(help));
    QCOMPARE(CommandLine::versionText(),
             QCoreApplication::applicationName() + QLatin1Char(' ') + QLatin1String(Cyclora::kVersionText));
}

// Variables are written as NAME=value. A display is named by a non-empty DISPLAY, by
// WAYLAND_DISPLAY, by QT_QPA_PLATFORM, or by a -platform or -display argument, and by no other
// session variable.
void CommandLineTest::displayIsNamed_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("named");

    QTest::addRow("nothing") << QStringList{} << QStringList{} << false;
    // A DISPLAY set to nothing does not count as naming a display.
    QTest::addRow("empty DISPLAY") << QStringList{"DISPLAY="} << QStringList{} << false;
    QTest::addRow("X11") << QStringList{"DISPLAY=:0"} << QStringList{} << true;
    QTest::addRow("Wayland") << QStringList{"WAYLAND_DISPLAY=wayland-0"} << QStringList{} << true;
    QTest::addRow("platform asked for") << QStringList{"QT_QPA_PLATFORM=offscreen"} << QStringList{} << true;
    QTest::addRow("-platform") << QStringList{} << QStringList{"-platform", "offscreen"} << true;
    QTest::addRow("-display") << QStringList{} << QStringList{"-display", ":1"} << true;
    QTest::addRow("a session's other variables")
        << QStringList{"HOME=/home/u", "XDG_SESSION_TYPE=tty"} << QStringList{} << false;
}

void CommandLineTest::displayIsNamed()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(bool, named);

    // A fresh environment, so nothing from the test process's own variables is seen. Each entry is
    // split at its first '=', so "DISPLAY=" gives the name DISPLAY with an empty value.
    QProcessEnvironment variables;
    for (const QString &variable : environment)
        variables.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
    CommandLine commandLine;
    commandLine.parse(QStringList{QStringLiteral("cyclora")} + arguments, QDir::currentPath());
    QCOMPARE(commandLine.namesDisplay(variables), named);
}

// One row for each of the program's logging categories.
void CommandLineTest::traceLinesPrintOnlyWhenAsked_data()
{
    QTest::addColumn<const QLoggingCategory *>("category");
    QTest::addRow("cyclora.app") << &lcApp();
    QTest::addRow("cyclora.device") << &lcDevice();
    QTest::addRow("cyclora.library") << &lcLibrary();
    QTest::addRow("cyclora.record") << &lcRecord();
    QTest::addRow("cyclora.run") << &lcRun();
    QTest::addRow("cyclora.monitor") << &lcMonitor();
    QTest::addRow("cyclora.editors") << &lcEditors();
    QTest::addRow("cyclora.history") << &lcHistory();
}

void CommandLineTest::traceLinesPrintOnlyWhenAsked()
{
    QFETCH(const QLoggingCategory *, category);
    // CTest clears QT_LOGGING_RULES for this test: these are the defaults.
    QVERIFY(!category->isDebugEnabled());
    QVERIFY(category->isInfoEnabled());
    QVERIFY(category->isWarningEnabled());

    // Filter rules are process-wide. The verbose result is read first and the rules are cleared
    // before any check, so a failing row still leaves the defaults for the rows after it.
    QLoggingCategory::setFilterRules(QLatin1String(CommandLine::kVerboseRules));
    const bool verboseDebug = category->isDebugEnabled();
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(verboseDebug);
    QVERIFY(!category->isDebugEnabled());
}

// A request is one "import <path>" line per file followed by "activate", each ending in a line
// feed. Paths are percent-encoded so that they stay on their line: blank becomes %20, line feed
// %0A, percent %25, and é its UTF-8 bytes %C3%A9.
void CommandLineTest::requestMessage_data()
{
    QTest::addColumn<QStringList>("libraryFiles");
    QTest::addColumn<QByteArray>("message");

    QTest::addRow("only to the front") << QStringList{} << QByteArray("activate\n");
    QTest::addRow("one file") << QStringList{"/home/u/lab.plf"} << QByteArray("import /home/u/lab.plf\nactivate\n");
    QTest::addRow("blank, line feed, percent and accents stay on their line")
        << QStringList{"/tmp/my lab\nv2 100%.plf", QStringLiteral("/tmp/r\u00e9sum\u00e9.plf")}
        << QByteArray("import /tmp/my%20lab%0Av2%20100%25.plf\nimport /tmp/r%C3%A9sum%C3%A9.plf\nactivate\n");
}

void CommandLineTest::requestMessage()
{
    QFETCH(QStringList, libraryFiles);
    QFETCH(QByteArray, message);
    // The message is also read back, so the encoding must round-trip to the same list in the same
    // order.
    QCOMPARE(SingleInstance::requestMessage(libraryFiles), message);
    QCOMPARE(SingleInstance::readRequest(message), std::optional<QStringList>(libraryFiles));
}

// A request counts only once a whole "activate" line has arrived. Unknown lines and empty imports
// before it are skipped, and anything after the first one is ignored.
void CommandLineTest::requestIsReadOnceWhole_data()
{
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QStringList>("libraryFiles");

    QTest::addRow("nothing yet") << QByteArray() << false << QStringList{};
    QTest::addRow("a file line, no end yet") << QByteArray("import /a.plf\n") << false << QStringList{};
    QTest::addRow("end line cut short") << QByteArray("import /a.plf\nactiv") << false << QStringList{};
    // Without its line feed the end line is not yet whole, so nothing is returned.
    QTest::addRow("end line without its line feed") << QByteArray("activate") << false << QStringList{};
    QTest::addRow("whole") << QByteArray("import /a.plf\nactivate\n") << true << QStringList{"/a.plf"};
    QTest::addRow("unknown lines and empty imports passed over")
        << QByteArray("hello\nimport \nimport /b.plf\nactivate\n") << true << QStringList{"/b.plf"};
    QTest::addRow("what follows the end is not read")
        << QByteArray("activate\nimport /late.plf\nactivate\n") << true << QStringList{};
}

void CommandLineTest::requestIsReadOnceWhole()
{
    QFETCH(QByteArray, received);
    QFETCH(bool, complete);
    QFETCH(QStringList, libraryFiles);
    const std::optional<QStringList> read = SingleInstance::readRequest(received);
    QCOMPARE(read.has_value(), complete);
    if (complete)
        QCOMPARE(*read, libraryFiles);
}

// The first instance holds the socket in a temporary folder. A second instance on its own thread
// fails to take it and hands over its files, and the first must signal activation once and import
// once, with the whole list in order.
void CommandLineTest::laterStartHandsItsFilesToTheFirst()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString socket = folder.filePath(QStringLiteral("cyclora.socket"));
    SingleInstance first(folder.path(), socket);
    QVERIFY(first.acquire());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    QSignalSpy imports(&first, &SingleInstance::importRequested);

    // The later start waits for the first to hang up, so it runs on a thread of its own.
    QStringList files;
    // Two hundred paths with blanks make a long request, which must still arrive as a single
    // import.
    for (int i = 0; i < 200; ++i)
        files << QStringLiteral("/home/u/protocols for the teaching lab/run %1.plf").arg(i);
    bool reached = false;
    // The lambda captures by reference, and the main thread reads reached only after the thread
    // has finished. QTRY_VERIFY keeps the main thread's events running, so the first instance can
    // accept and read the request meanwhile.
    std::unique_ptr<QThread> later(QThread::create([&] {
        SingleInstance second(folder.path(), socket);
        // The handover happens only when acquiring fails. If the second instance acquired the
        // socket, reached would stay false and the test would fail.
        if (!second.acquire())
            reached = second.activateRunning(files);
    }));
    later->start();
    QTRY_VERIFY(later->isFinished());
    QVERIFY(reached);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(imports.count(), 1);
    // The first argument of the only import signal, read back as the file list.
    QCOMPARE(imports.first().first().toStringList(), files);
}

// A client sends more than the allowed request size. The first instance must drop the connection
// without ever signalling activation.
void CommandLineTest::endlessRequestIsRefused()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString socketPath = folder.filePath(QStringLiteral("cyclora.socket"));
    SingleInstance first(folder.path(), socketPath);
    QVERIFY(first.acquire());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    QLocalSocket client;
    client.connectToServer(socketPath);
    QVERIFY(client.waitForConnected());
    // One byte over the limit, all 'x' with no line feed, so no "activate" line can ever complete.
    client.write(QByteArray(SingleInstance::kMaxRequestBytes + 1, 'x'));
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(activated.count(), 0);
}

// A QCoreApplication without any window, whose event loop the QTRY macros and the local socket
// server need.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "CommandLineTest.moc"
