// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// cyclora-sim: simulated thermal cyclers for Cyclora, and the command that
// drives them while they run.
#include "CycloraVersion.h"
#include "sim/SimDaemon.h"
#include "sim/SimRuntimePaths.h"
#include "sim/SimulatedMachine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QSet>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// Each wait of the control client (connect, write, every read) may take this long; a daemon silent
// for this long after its last bytes ends the reply.
constexpr int kControlTimeoutMs = 5000;
// Caps both --machines and the number of --machine entries; the total is checked once the list is
// built either way.
constexpr int kMaxMachines = 64;
// Filled with the machine's index padded to four digits, so the third machine becomes SIM-0003.
constexpr char kDefaultSerialPattern[] = "SIM-%1";
constexpr char kDefaultNamePattern[] = "Simulated Cycler %1";

// Shown by --help and after "no command given"; the command list here matches the daemon commands
// named in the positional argument's description.
const char kDescription[] = R"(Simulated thermal cyclers for Cyclora.

cyclora-sim run [options] starts the machines and keeps them running in the
foreground until "cyclora-sim stop", Ctrl+C or SIGTERM. Each machine speaks
the thermal cycler's USB HID protocol on a local socket under the runtime
folder. Cyclora reaches them through the hidapi stand-in:

  LD_PRELOAD=/path/to/libcyclora-hidapi-sim.so cyclora

A new machine is idle (STOPPED, heaters off) and holds its factory protocol.
Unplugging a machine does not stop it: its run goes on, and once plugged in
again it reports where it has got to.

Commands to a running cyclora-sim (SERIAL may be "all" except for speed, and
"#N" for the N-th machine in the list; a serial number shared by several
machines names them all; list shows a missing serial number as "-"):
  list                        the machines and what they are doing
  counts                      per machine: the state reports sent, those
                              of them in a run (running, paused, start-up),
                              the reports dropped because the program had
                              stopped reading, and the bytes it has not
                              yet taken
  plug SERIAL                 plug the machine's USB cable in
  unplug SERIAL               pull it out (the program's next read fails)
  fault SERIAL FAULT [VALUE]  inject a fault; FAULT is one of
                                no-power (heaters off and the run frozen
                                  until cleared; a run in progress then
                                  waits, paused, for the program to resume it)
                                low-block-temperature, low-lid-temperature,
                                slow-block-heater, slow-lid-heater,
                                high-block-temperature, high-lid-temperature
                                  (reported in the machine's state; a slow
                                  heater also heats at a quarter of its rate)
                                garbage [BYTES]  send BYTES of noise (128)
                                split [MS]  send the next state report in two
                                  parts, the second MS of wall time later (1500)
  clear SERIAL [FAULT]        clear one fault, or all of them
  state SERIAL STATE          press a button on the machine itself: running,
                              paused, stopped, start-up or reset
  speed FACTOR [SERIAL]       machine time runs FACTOR times faster than wall
                              time (0 to 10000; all machines unless SERIAL)
  stop                        stop the daemon and its machines

Machine description for --machine:
  SERIAL[,name=NAME][,firmware=MAJOR.MINOR][,speed=F][,heat=R][,cool=R][,lid=R]
  SERIAL uses letters, digits, '.', '_' and '-'; NAME has up to 20 characters
  and no comma; the firmware defaults to 1.10, which Cyclora supports.
  heat, cool and lid are the rates in degrees Celsius per second at which the
  block heats, the block cools and the lid heats (above 0, at most 20); by
  default the block moves at 1.5 and the lid heats at 0.5.
  Cheap machines on the shared USB id often carry one serial number, or none:
  with --shared-serials, machines may repeat a SERIAL or leave it empty
  ("--machine ,name=NAME").

Runtime folder: --runtime-dir, else $CYCLORA_SIM_DIR, else
$XDG_RUNTIME_DIR/cyclora-sim, else /tmp/cyclora-sim-$UID. The hidapi stand-in
finds the machines through $CYCLORA_SIM_DIR or the same defaults.)";

// Prints one prefixed line on standard error and returns exit status 1, so callers can write
// "return fail(...)".
int fail(const QString &message)
{
    std::fprintf(stderr, "cyclora-sim: %s\n", qPrintable(message));
    return 1;
}

// Accepts exactly two dot-separated unsigned numbers: "1.10" gives major 1 and minor 10, while
// "1", "1.2.3" and "1.x" fail. On failure major and minor may already have been overwritten.
bool parseFirmware(const QString &text, quint32 &major, quint32 &minor)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    bool majorOk = false;
    bool minorOk = false;
    if (parts.size() == 2) {
        major = parts.at(0).toUInt(&majorOk);
        minor = parts.at(1).toUInt(&minorOk);
    }
    return majorOk && minorOk;
}

// Speed 0 is allowed, and the upper bound is the daemon's kMaxSpeed; speed is written even when
// the text is refused.
bool parseSpeed(const QString &text, double &speed)
{
    bool ok = false;
    speed = text.toDouble(&ok);
    return ok && speed >= 0.0 && speed <= SimDaemon::kMaxSpeed;
}

// The rate must be strictly above zero and at most kMaxRampRate, so "0" and "-1" are both refused.
bool parseRate(const QString &text, float &rate)
{
    bool ok = false;
    rate = text.toFloat(&ok);
    return ok && rate > 0.0f && rate <= SimulatedMachine::kMaxRampRate;
}

// The first comma field is the serial number; the rest are key=value fields applied left to right,
// so a repeated key ends with its last value. Speed and firmware start at the run's speed and the
// default firmware; name and rates keep MachineSetup's own initial values unless given.
bool parseMachine(const QString &text, double defaultSpeed, bool sharedSerials, SimDaemon::MachineSetup &setup,
                  QString &error)
{
    const QStringList fields = text.split(QLatin1Char(','));
    setup.serialNumber = fields.first();
    setup.speed = defaultSpeed;
    setup.firmwareMajor = SimulatedMachine::kDefaultFirmwareMajor;
    setup.firmwareMinor = SimulatedMachine::kDefaultFirmwareMinor;
    // An empty serial passes only under --shared-serials; every other serial, an empty one
    // included, must pass SimRuntimePaths' check.
    const bool noSerial = sharedSerials && setup.serialNumber.isEmpty();
    if (!noSerial && !SimRuntimePaths::isValidSerialNumber(setup.serialNumber.toStdString())) {
        error = QStringLiteral("not a serial number: \"%1\"").arg(setup.serialNumber);
        return false;
    }
    for (const QString &field : fields.mid(1)) {
        // section splits at the first '=' only: "name=a=b" gives key "name" and value "a=b". A
        // field with no '=' has an empty value.
        const QString key = field.section(QLatin1Char('='), 0, 0);
        const QString value = field.section(QLatin1Char('='), 1);
        // Every key needs a non-empty value, so "name=" or a bare "firmware" is refused.
        bool ok = !value.isEmpty();
        if (key == QLatin1String("name"))
            setup.name = value;
        else if (key == QLatin1String("firmware"))
            ok = ok && parseFirmware(value, setup.firmwareMajor, setup.firmwareMinor);
        else if (key == QLatin1String("speed"))
            ok = ok && parseSpeed(value, setup.speed);
        else if (key == QLatin1String("heat"))
            ok = ok && parseRate(value, setup.blockHeatingRate);
        else if (key == QLatin1String("cool"))
            ok = ok && parseRate(value, setup.blockCoolingRate);
        else if (key == QLatin1String("lid"))
            ok = ok && parseRate(value, setup.lidHeatingRate);
        else
            ok = false;
        // Stops at the first unusable field, quoting it together with the whole description.
        if (!ok) {
            error = QStringLiteral("in --machine %1: cannot use \"%2\"").arg(text, field);
            return false;
        }
    }
    return true;
}

// Turns the command line into SimDaemon options, starts the daemon and runs the event loop until a
// signal or a stop command. Returns the loop's status, or 1 with a message for bad options or a
// failed start.
int runDaemon(QCoreApplication &app, const QCommandLineParser &parser, const QString &directory)
{
    SimDaemon::Options options;
    options.runtimeDirectory = directory;
    // Parsed before the machines because it is the default speed of every --machine that sets
    // none.
    double speed = 1.0;
    if (parser.isSet("speed") && !parseSpeed(parser.value("speed"), speed))
        return fail(QStringLiteral("--speed must be a number from 0 to %1").arg(SimDaemon::kMaxSpeed));
    if (parser.isSet("report-period")) {
        bool ok = false;
        options.reportPeriodMs = parser.value("report-period").toLongLong(&ok);
        if (!ok || options.reportPeriodMs < 1)
            return fail(QStringLiteral("--report-period must be a whole number of milliseconds, 1 or more"));
    }
    if (parser.isSet("noise")) {
        bool ok = false;
        options.noise = parser.value("noise").toFloat(&ok);
        if (!ok || options.noise < 0.0f || options.noise > 5.0f)
            return fail(QStringLiteral("--noise must be from 0 to 5 degrees"));
    }

    if (parser.isSet("cycles")) {
        bool ok = false;
        options.factoryCycles = parser.value("cycles").toUInt(&ok);
        if (!ok || options.factoryCycles < 1 || options.factoryCycles > 100000)
            return fail(QStringLiteral("--cycles must be a whole number from 1 to 100000"));
    }

    // Serial numbers seen so far; a repeat is refused unless shared serials are allowed, in which
    // case several empty serials are accepted too.
    options.sharedSerialNumbers = parser.isSet("shared-serials");
    QSet<QString> serials;
    for (const QString &text : parser.values("machine")) {
        SimDaemon::MachineSetup setup;
        QString error;
        if (!parseMachine(text, speed, options.sharedSerialNumbers, setup, error))
            return fail(error);
        if (serials.contains(setup.serialNumber) && !options.sharedSerialNumbers)
            return fail(QStringLiteral("two machines with serial number %1 (--shared-serials allows it)")
                            .arg(setup.serialNumber));
        serials.insert(setup.serialNumber);
        options.machines.append(setup);
    }
    // Default machines are made only when no --machine was given; --machines is then ignored.
    // Example: --machines 3 gives SIM-0001 to SIM-0003, named "Simulated Cycler 1" to "Simulated
    // Cycler 3".
    if (options.machines.isEmpty()) {
        bool ok = true;
        // ok starts true so that, without --machines, the count 1 passes the check.
        const int count = parser.isSet("machines") ? parser.value("machines").toInt(&ok) : 1;
        if (!ok || count < 1 || count > kMaxMachines)
            return fail(QStringLiteral("--machines must be from 1 to %1").arg(kMaxMachines));
        for (int i = 1; i <= count; ++i) {
            SimDaemon::MachineSetup setup;
            setup.serialNumber = QString::fromLatin1(kDefaultSerialPattern).arg(i, 4, 10, QLatin1Char('0'));
            setup.name = QString::fromLatin1(kDefaultNamePattern).arg(i);
            setup.firmwareMajor = SimulatedMachine::kDefaultFirmwareMajor;
            setup.firmwareMinor = SimulatedMachine::kDefaultFirmwareMinor;
            setup.speed = speed;
            options.machines.append(setup);
        }
    }
    // Needed for the --machine route, whose loop above does not count.
    if (options.machines.size() > kMaxMachines)
        return fail(QStringLiteral("at most %1 machines").arg(kMaxMachines));

    SimDaemon daemon(options);
    QString error;
    // shutDown runs after a failed start too, before the error is printed.
    if (!daemon.start(error)) {
        daemon.shutDown();
        return fail(error);
    }

    // A write to a peer that has closed its end then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    // Ctrl+C, SIGTERM and SIGHUP end the event loop: held back from delivery and
    // read from a descriptor instead, so that no handler interrupts anything.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&endSignals, number);
    // The signals are blocked so that they wait on the descriptor instead of taking their default
    // action. The descriptor is never read: the first readiness quits the loop, and the notifier
    // is disabled once exec returns.
    const int signalDescriptor = ::signalfd(-1, &endSignals, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalDescriptor < 0 || ::pthread_sigmask(SIG_BLOCK, &endSignals, nullptr) != 0)
        return fail(QStringLiteral("cannot watch for signals"));
    QSocketNotifier signalNotifier(signalDescriptor, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    // Queued, so quit runs from the event loop after the code that emitted stopRequested has
    // returned.
    QObject::connect(&daemon, &SimDaemon::stopRequested, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // The "ready" line comes after a successful start and is flushed at once, since standard
    // output to a pipe is fully buffered.
    std::printf("cyclora-sim: %d machine(s) in %s\n", int(options.machines.size()), qPrintable(directory));
    for (const SimDaemon::MachineSetup &setup : qAsConst(options.machines))
        std::printf("  %s  speed %gx\n", qPrintable(setup.serialNumber), setup.speed);
    std::printf("cyclora-sim: ready\n");
    std::fflush(stdout);

    const int status = app.exec();
    // The daemon is shut down before the signal descriptor is closed.
    daemon.shutDown();
    signalNotifier.setEnabled(false);
    ::close(signalDescriptor);
    std::printf("cyclora-sim: stopped\n");
    return status;
}

// Sends one command line to the daemon's control socket and prints the reply: every line but the
// last is printed as output, and the last is either "ok" or the error.
int sendCommand(const QString &directory, const QString &line)
{
    const QString path = QString::fromStdString(SimRuntimePaths::controlSocket(directory.toStdString()));
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kControlTimeoutMs))
        return fail(QStringLiteral("no cyclora-sim runs in %1 (start one with: cyclora-sim run)").arg(directory));
    socket.write(line.toUtf8() + '\n');
    socket.waitForBytesWritten(kControlTimeoutMs);
    QByteArray reply;
    // Reads until the daemon closes the connection or stays silent for kControlTimeoutMs; the
    // readAll after the loop picks up bytes that came with the disconnect.
    while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(kControlTimeoutMs))
        reply.append(socket.readAll());
    reply.append(socket.readAll());

    // Empty lines are dropped. A reply "A\nB\nerror: X" prints A and B, then "cyclora-sim: X" on
    // standard error with status 1; mid(7) strips the seven characters of "error: ".
    QStringList lines = QString::fromUtf8(reply).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return fail(QStringLiteral("cyclora-sim did not answer"));
    const QString last = lines.takeLast();
    for (const QString &text : qAsConst(lines))
        std::printf("%s\n", qPrintable(text));
    if (last == QLatin1String("ok"))
        return 0;
    return fail(last.startsWith(QLatin1String("error: ")) ? last.mid(7) : last);
}

} // namespace

// "run" starts the daemon in this process; any other command is joined with single spaces and sent
// as one line, so "fault SIM-0001 split 500" reaches the daemon word for word.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cyclora-sim"));
    QCoreApplication::setApplicationVersion(QLatin1String(Cyclora::kVersionText));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument("command", "run, list, counts, plug, unplug, fault, clear, state, speed or stop.",
                                 "command [arguments]");
    parser.addOptions({
        {"runtime-dir", "Folder of the daemon's sockets (see above).", "dir"},
        {"machines", "run: number of machines SIM-0001, SIM-0002, ... (default 1).", "count"},
        {"machine", "run: one machine, as described above; repeat for more.", "machine"},
        {"speed", "run: machine time runs this many times faster than wall time (default 1).", "factor"},
        {"report-period", "run: milliseconds of machine time between state reports (default 1000).", "ms"},
        {"noise", "run: noise on reported temperatures, standard deviation in degrees (default 0).", "degrees"},
        {"cycles",
         "run: cycles of the factory protocol (default 30, a run of about 75 minutes; 1000 run for more than a day).",
         "count"},
        {"shared-serials", "run: machines may share a serial number, or have none (see above)."},
    });
    // Answers --help and --version itself and exits, as it does with an error for an unknown
    // option.
    parser.process(app);

    const QStringList arguments = parser.positionalArguments();
    // Status 2 for a missing command, apart from the 1 that fail returns.
    if (arguments.isEmpty()) {
        std::fprintf(stderr, "cyclora-sim: no command given\n\n%s", qPrintable(parser.helpText()));
        return 2;
    }
    // A relative --runtime-dir is made absolute against the current folder and cleaned; without
    // one, SimRuntimePaths' default folder is used.
    const QString directory = parser.isSet("runtime-dir")
                                  ? QDir::cleanPath(QDir::current().absoluteFilePath(parser.value("runtime-dir")))
                                  : QString::fromStdString(SimRuntimePaths::defaultDirectory());
    if (arguments.first() == QLatin1String("run")) {
        // run takes no positional arguments after the command itself.
        if (arguments.size() != 1)
            return fail(QStringLiteral("run takes options only"));
        return runDaemon(app, parser, directory);
    }
    return sendCommand(directory, arguments.join(QLatin1Char(' ')));
}
