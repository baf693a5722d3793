// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The real cyclora program, end to end: on a virtual X display (Xvfb), with
// the hidapi stand-in preloaded so that it finds a simulated machine served by
// a cyclora-sim daemon, and with a home folder of its own. The program must
// ask the machine for its settings and its protocol, and when its window is
// closed (by the window manager's close request, or by the session ending)
// write the working library, with the machine's protocol in it, and exit
// cleanly. Every wait is bounded.

#include "support/TemporaryHome.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr int kWaitMs = 20000;
const char kSerial[] = "SIM-SMOKE";
const char kWindowTitle[] = "Cyclora 1.6";
const char kFactoryProtocol[] = "Factory Protocol";

// A library file as a user would double-click it in a file manager.
QString writeLibraryFile(const QString &path, const QString &protocolName)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(QStringLiteral("---\n"
                              "program library:\n"
                              "  - program: %1\n"
                              "    lid temperature: 105\n"
                              "    steps:\n"
                              "      - step: 1\n"
                              "        type: incubate\n"
                              "        temperature: 94\n"
                              "        time: 120\n")
                   .arg(protocolName)
                   .toUtf8());
    return path;
}

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

QByteArray windowName(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 256), nullptr);
    QByteArray name;
    if (reply)
        name =
            QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

// Sends the top-level window with this title what a window manager's close
// button sends: a WM_DELETE_WINDOW client message. False when no such window.
bool requestWindowClose(const QByteArray &display, const QByteArray &title)
{
    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t protocols = internAtom(connection, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = internAtom(connection, "WM_DELETE_WINDOW");
    const xcb_atom_t netName = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");

    bool sent = false;
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !sent; ++i) {
            if (windowName(connection, children[i], netName, utf8) != title &&
                windowName(connection, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) != title)
                continue;
            xcb_client_message_event_t event = {};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 32;
            event.window = children[i];
            event.type = protocols;
            event.data.data32[0] = deleteWindow;
            event.data.data32[1] = XCB_CURRENT_TIME;
            // Checked, so that the server has handled the request before the
            // connection closes: a server that sees the hang-up first drops
            // what it had not yet read, and the window never hears of it.
            xcb_generic_error_t *error = xcb_request_check(
                connection, xcb_send_event_checked(connection, 0, children[i], XCB_EVENT_MASK_NO_EVENT,
                                                   reinterpret_cast<const char *>(&event)));
            sent = !error;
            free(error);
        }
        free(tree);
    }
    xcb_disconnect(connection);
    return sent;
}

// The protocol names a library file holds, as its "- program:" lines give them.
QStringList namesInLibraryText(const QString &path)
{
    QFile file(path);
    QStringList names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    static const QRegularExpression line(QStringLiteral("^\\s*- program: (.*)$"), QRegularExpression::MultilineOption);
    auto matches = line.globalMatch(QString::fromUtf8(file.readAll()));
    while (matches.hasNext())
        names << matches.next().captured(1).trimmed();
    return names;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    process.waitForFinished(kWaitMs);
}

} // namespace

class CycloraSmokeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void closedWindowWritesTheLibrary_data();
    void closedWindowWritesTheLibrary();
    void killedRightAfterAnEditKeepsIt();
    void secondStartGivesWayToTheFirst();
    void startWithAFileImportsIt();

private:
    QString simControl(const QStringList &arguments);
    // Starts the program and waits until the machine's protocol is in its library.
    bool startAndTakeTheMachineProtocol(QProcess &program, QByteArray &output);
    QString libraryPath() const { return m_home->path() + QStringLiteral("/Cyclora/Current Library.plf"); }
    bool machineWasAskedForSettingsAndProgram();

    QTemporaryDir m_scratch;
    QProcess m_display;
    QByteArray m_displayName;
    QProcess m_daemon;
    QProcess m_program;
    std::unique_ptr<TemporaryHome> m_home;
    int m_runs = 0;
};

void CycloraSmokeTest::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    // Xvfb tells the display number it chose on the descriptor given.
    m_display.start(QStringLiteral("Xvfb"),
                    {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY2(m_display.waitForStarted(kWaitMs), "Xvfb is not installed");
    QByteArray number;
    QElapsedTimer waited;
    waited.start();
    while (!number.contains('\n') && waited.elapsed() < kWaitMs && m_display.state() == QProcess::Running) {
        m_display.waitForReadyRead(500);
        number += m_display.readAllStandardOutput();
    }
    QVERIFY2(number.contains('\n'), "Xvfb did not start");
    m_displayName = ':' + number.trimmed();
}

void CycloraSmokeTest::cleanupTestCase()
{
    stop(m_display);
}

void CycloraSmokeTest::init()
{
    m_home = std::make_unique<TemporaryHome>();
    QVERIFY(m_home->isValid());
    const QString runtime = m_scratch.path() + QStringLiteral("/sim-") + QString::number(++m_runs);
    QVERIFY(QDir().mkpath(runtime));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LD_PRELOAD"));
    environment.insert(QStringLiteral("CYCLORA_SIM_DIR"), runtime);
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral(SIM_DAEMON_PATH), {QStringLiteral("run"), QStringLiteral("--machine"),
                                                     QLatin1String(kSerial) + QStringLiteral(",name=Smoke Bench")});
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("cyclora-sim: ready") && waited.elapsed() < kWaitMs &&
           m_daemon.state() != QProcess::NotRunning) {
        m_daemon.waitForReadyRead(500);
        output += m_daemon.readAll();
    }
    QVERIFY2(output.contains("cyclora-sim: ready"), output.constData());

    // The program as a user starts it, on the machines of this daemon.
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HIDAPI_STAND_IN_PATH));
    m_home->applyTo(environment);
    // The test waits for the trace lines of the machine's protocol taken in and
    // of the working library read.
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                       QStringLiteral("cyclora.app.debug=true;cyclora.library.debug=true"));
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_displayName));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // In sanitizer builds: the stand-in goes ahead of the sanitizer's runtime;
    // and the X keyboard library hands strndup a buffer that is not
    // NUL-terminated, which strndup allows but the strict string check rejects.
    const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") +
                           QStringLiteral("verify_asan_link_order=0:strict_string_checks=0"));
    // The window needs no OpenGL; without it the X platform does not load the
    // software GL driver, which keeps an allocation the leak check cannot
    // name once the driver is unloaded at exit.
    environment.insert(QStringLiteral("QT_XCB_GL_INTEGRATION"), QStringLiteral("none"));
    // No session bus here: the keep-awake request must not start one.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    m_program.setProcessEnvironment(environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
}

void CycloraSmokeTest::cleanup()
{
    stop(m_program);
    if (m_daemon.state() != QProcess::NotRunning)
        simControl({QStringLiteral("stop")});
    stop(m_daemon);
    m_home.reset();
}

QString CycloraSmokeTest::simControl(const QStringList &arguments)
{
    QProcess command;
    command.setProcessEnvironment(m_daemon.processEnvironment());
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QStringLiteral(SIM_DAEMON_PATH), arguments);
    if (!command.waitForFinished(kWaitMs)) {
        command.kill();
        command.waitForFinished();
    }
    return QString::fromLocal8Bit(command.readAll());
}

bool CycloraSmokeTest::machineWasAskedForSettingsAndProgram()
{
    const QStringList lines = simControl({QStringLiteral("list")}).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String(kSerial)))
            return line.contains(QLatin1String("settings+program"));
    }
    return false;
}

bool CycloraSmokeTest::startAndTakeTheMachineProtocol(QProcess &program, QByteArray &output)
{
    program.setProcessEnvironment(m_program.processEnvironment());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CYCLORA_PROGRAM_PATH), QStringList());
    if (!program.waitForStarted(kWaitMs))
        return false;
    // The first scan comes two seconds after start; the machine is then asked.
    // Its answer arrives at the connection's next poll and goes into the library.
    const QByteArray taken = QByteArray("PCRGui::programUpdated ") + kFactoryProtocol;
    const auto settled = [&] {
        output += program.readAll();
        return program.state() == QProcess::NotRunning ||
               (output.contains(taken) && machineWasAskedForSettingsAndProgram());
    };
    QElapsedTimer waited;
    waited.start();
    while (!settled() && waited.elapsed() < kWaitMs)
        program.waitForReadyRead(100);
    return program.state() == QProcess::Running && output.contains(taken);
}

void CycloraSmokeTest::closedWindowWritesTheLibrary_data()
{
    QTest::addColumn<int>("closedBy"); // 0: the window manager's close request, else a signal
    QTest::addRow("window closed by the user") << 0;
    QTest::addRow("session ends (SIGTERM)") << int(SIGTERM);
    QTest::addRow("Ctrl+C in the terminal (SIGINT)") << int(SIGINT);
}

void CycloraSmokeTest::closedWindowWritesTheLibrary()
{
    QFETCH(int, closedBy);
    QByteArray output;
    QVERIFY2(startAndTakeTheMachineProtocol(m_program, output), output.right(4000).constData());
    const QString library = libraryPath();

    if (closedBy == 0) {
        // QTRY evaluates its check once more after success: send the request once.
        bool sent = false;
        QTRY_VERIFY_WITH_TIMEOUT(sent || (sent = requestWindowClose(m_displayName, kWindowTitle)), kWaitMs);
    } else {
        QCOMPARE(::kill(pid_t(m_program.processId()), closedBy), 0);
    }
    const bool finished = m_program.waitForFinished(kWaitMs);
    output += m_program.readAll();
    QVERIFY2(finished, output.right(6000).constData());
    QVERIFY2(m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0, output.constData());

    QFile written(library);
    QVERIFY2(written.open(QIODevice::ReadOnly), output.constData());
    const QByteArray text = written.readAll();
    QVERIFY2(text.startsWith("---") && text.contains("program library:"), text.constData());
    // The protocol the machine reported was taken into the library.
    QVERIFY2(text.contains(QByteArray("- program: ") + kFactoryProtocol), text.constData());
}

void CycloraSmokeTest::killedRightAfterAnEditKeepsIt()
{
    // The edit: the machine's protocol taken into the library. A second later
    // the program is killed, with no chance to write anything at its end.
    QByteArray output;
    QVERIFY2(startAndTakeTheMachineProtocol(m_program, output), output.right(4000).constData());
    QTest::qWait(1000);
    m_program.kill();
    QVERIFY(m_program.waitForFinished(kWaitMs));
    QVERIFY2(namesInLibraryText(libraryPath()).contains(QLatin1String(kFactoryProtocol)), output.constData());

    // The next start, with the machine unplugged, reads the edit back.
    simControl({QStringLiteral("unplug"), QLatin1String(kSerial)});
    QProcess next;
    next.setProcessEnvironment(m_program.processEnvironment());
    next.setProcessChannelMode(QProcess::MergedChannels);
    next.start(QStringLiteral(CYCLORA_PROGRAM_PATH), QStringList());
    QVERIFY(next.waitForStarted(kWaitMs));
    QByteArray nextOutput;
    const QByteArray read = "Working library: 1 protocols read from";
    QTRY_VERIFY_WITH_TIMEOUT((nextOutput += next.readAll()).contains(read) || next.state() == QProcess::NotRunning,
                             kWaitMs);
    QVERIFY2(nextOutput.contains(read), nextOutput.constData());
    QVERIFY2(!nextOutput.contains("could not be read"), nextOutput.constData());
    stop(next);
}

void CycloraSmokeTest::secondStartGivesWayToTheFirst()
{
    QByteArray output;
    QVERIFY2(startAndTakeTheMachineProtocol(m_program, output), output.right(4000).constData());

    // A second start by the same user brings the first to the front and ends.
    QProcess second;
    second.setProcessEnvironment(m_program.processEnvironment());
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(CYCLORA_PROGRAM_PATH), QStringList());
    QVERIFY(second.waitForFinished(kWaitMs));
    const QByteArray secondOutput = second.readAll();
    QVERIFY2(second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0, secondOutput.constData());
    QVERIFY2(secondOutput.contains("Cyclora is already running."), secondOutput.constData());
    QVERIFY2(!secondOutput.contains("Working library:"), secondOutput.constData());
    QTRY_VERIFY_WITH_TIMEOUT((output += m_program.readAll()).contains("Brought to the front by a later start"),
                             kWaitMs);
    QCOMPARE(m_program.state(), QProcess::Running);

    // A later start given a library file hands it to the first, which imports it.
    const QString handed =
        writeLibraryFile(m_home->path() + QStringLiteral("/handed over.plf"), QStringLiteral("Handed Over"));
    QProcess withFile;
    withFile.setProcessEnvironment(m_program.processEnvironment());
    withFile.setProcessChannelMode(QProcess::MergedChannels);
    withFile.setWorkingDirectory(m_home->path());
    withFile.start(QStringLiteral(CYCLORA_PROGRAM_PATH), {QStringLiteral("handed over.plf")});
    QVERIFY(withFile.waitForFinished(kWaitMs));
    const QByteArray withFileOutput = withFile.readAll();
    QVERIFY2(withFile.exitStatus() == QProcess::NormalExit && withFile.exitCode() == 0, withFileOutput.constData());
    QVERIFY2(withFileOutput.contains("brought to the front to import the files"), withFileOutput.constData());
    // The working library is written within a second of the change.
    QTRY_VERIFY_WITH_TIMEOUT(namesInLibraryText(libraryPath()).contains(QStringLiteral("Handed Over")), kWaitMs);
    QVERIFY(QFileInfo::exists(handed));
    QCOMPARE(m_program.state(), QProcess::Running);

    // A first start that was killed leaves its lock behind; the next start takes it.
    m_program.kill();
    QVERIFY(m_program.waitForFinished(kWaitMs));
    QVERIFY(QFileInfo::exists(m_home->path() + QStringLiteral("/Cyclora/cyclora.lock")));
    QProcess third;
    QByteArray thirdOutput;
    QVERIFY2(startAndTakeTheMachineProtocol(third, thirdOutput), thirdOutput.right(4000).constData());
    stop(third);
}

void CycloraSmokeTest::startWithAFileImportsIt()
{
    writeLibraryFile(m_home->path() + QStringLiteral("/first.plf"), QStringLiteral("From The Command Line"));
    m_program.setWorkingDirectory(m_home->path());
    m_program.start(QStringLiteral(CYCLORA_PROGRAM_PATH), {QStringLiteral("first.plf")});
    QVERIFY(m_program.waitForStarted(kWaitMs));
    // The working library is written within a second of the import.
    const auto imported = [this] {
        return namesInLibraryText(libraryPath()).contains(QStringLiteral("From The Command Line"));
    };
    QTRY_VERIFY_WITH_TIMEOUT(imported() || m_program.state() == QProcess::NotRunning, kWaitMs);
    const QByteArray output = m_program.readAll();
    QVERIFY2(imported(), output.constData());
    QCOMPARE(m_program.state(), QProcess::Running);
    stop(m_program);
}

QTEST_GUILESS_MAIN(CycloraSmokeTest)
#include "CycloraSmokeTest.moc"
