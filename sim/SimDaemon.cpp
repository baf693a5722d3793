// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimDaemon.h"

#include "sim/SimMachineHost.h"
#include "sim/SimRuntimePaths.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTime>

namespace {

// answerControl aborts a connection that has buffered more than this many bytes without a complete
// line, and reads at most this many bytes of the line it answers.
constexpr int kControlLineLimit = 4096;
// How long start waits for a connection to an existing control socket; if none is made in time,
// the socket is taken as left behind by a daemon that died.
constexpr int kProbeTimeoutMs = 500;
// The target word that selects every host; speed without a serial number uses it too.
const QString kAll = QStringLiteral("all");
// "#2" names the second machine, whatever its serial number.
const QLatin1Char kMachineNumberMark('#');

// One row of kFaults, which is searched both ways: faultFromName maps a control word to the Error,
// and faultText maps an Error back to its word for the list output.
struct FaultName
{
    const char *name;
    Error error;
};

constexpr FaultName kFaults[] = {
    {"no-power", NO_POWER},
    {"low-block-temperature", LOW_BLOCK_TEMPERATURE},
    {"low-lid-temperature", LOW_LID_TEMPERATURE},
    {"slow-block-heater", SLOW_BLOCK_HEATER},
    {"slow-lid-heater", SLOW_LID_HEATER},
    {"high-block-temperature", HIGH_BLOCK_TEMPERATURE},
    {"high-lid-temperature", HIGH_LID_TEMPERATURE},
};
// Faults that are not machine Errors: execute checks for them before the kFaults table, sending
// garbage to the machine's injectGarbage and split to the host's injectSplitMessage; faultNames
// lists them after the table.
constexpr char kGarbageFault[] = "garbage";
constexpr char kSplitFault[] = "split";

// Maps a state word of the control command to the Status that execute passes to the machine's
// command.
struct StateName
{
    const char *name;
    Status status;
};

constexpr StateName kStates[] = {
    {"running", RUNNING}, {"paused", PAUSED}, {"stopped", STOPPED}, {"start-up", START_UP}, {"reset", RESET},
};

// Linear search of kFaults; when no name matches it returns false and leaves error unchanged.
bool faultFromName(const QString &name, Error &error)
{
    for (const FaultName &fault : kFaults) {
        if (name == QLatin1String(fault.name)) {
            error = fault.error;
            return true;
        }
    }
    return false;
}

// Errors missing from kFaults are shown as "-", the same mark listMachines uses for an empty
// column.
QString faultText(Error error)
{
    for (const FaultName &fault : kFaults) {
        if (fault.error == error)
            return QString::fromLatin1(fault.name);
    }
    return QStringLiteral("-");
}

// Hours are not wrapped, and the width of 2 is only a minimum: 3725 s gives "01:02:05" and 360000
// s gives "100:00:00".
QString runTime(quint32 seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// The timer is only configured here; start starts it once every socket is listening. PreciseTimer
// keeps the 20 ms ticks close to their interval.
SimDaemon::SimDaemon(const Options &options, QObject *parent) : QObject(parent), m_options(options)
{
    m_ticker.setTimerType(Qt::PreciseTimer);
    m_ticker.setInterval(kTickMs);
    connect(&m_ticker, &QTimer::timeout, this, &SimDaemon::tick);
}

// shutDown can run a second time after an explicit call: m_control is null by then, and unplug
// returns early for a host that is already unplugged.
SimDaemon::~SimDaemon()
{
    shutDown();
}

// The order is the kFaults order followed by garbage and split. This is the list that the
// unknown-fault error reply shows.
QStringList SimDaemon::faultNames()
{
    QStringList names;
    for (const FaultName &fault : kFaults)
        names.append(QString::fromLatin1(fault.name));
    names << QString::fromLatin1(kGarbageFault) << QString::fromLatin1(kSplitFault);
    return names;
}

// The order of steps matters. The folders are made first, then a live daemon is probed for, then
// leftovers are removed, then each machine socket is made, then the control socket, and the clock
// starts last. Any failure returns false at once and leaves the hosts made so far in m_hosts,
// where shutDown unplugs them.
bool SimDaemon::start(QString &error)
{
    const QString directory = m_options.runtimeDirectory;
    const QString devices = QString::fromStdString(SimRuntimePaths::devicesFolder(directory.toStdString()));
    const QString controlPath = QString::fromStdString(SimRuntimePaths::controlSocket(directory.toStdString()));
    // Only the user who runs the machines may drive them, or offer others.
    for (const QString &folder : {directory, devices}) {
        // makeFolder returns an empty string on success; any other string is the reason the folder
        // was refused.
        const std::string refusal = SimRuntimePaths::makeFolder(folder.toStdString());
        if (!refusal.empty()) {
            error = QStringLiteral("refusing the runtime folder %1: %2").arg(folder, QString::fromStdString(refusal));
            return false;
        }
    }

    // A connection that succeeds within the timeout means a live daemon already serves this
    // folder. Without this check, the removals below would take away that daemon's sockets.
    QLocalSocket probe;
    probe.connectToServer(controlPath);
    if (probe.waitForConnected(kProbeTimeoutMs)) {
        error = QStringLiteral("another cyclora-sim already serves %1").arg(directory);
        return false;
    }
    // What a daemon that died left behind.
    QLocalServer::removeServer(controlPath);
    // QDir::System is included so that socket files are listed too. Every file in the devices
    // folder is removed, not only names this run will reuse.
    for (const QString &entry : QDir(devices).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        QFile::remove(QDir(devices).filePath(entry));

    // The number counts from 1, so it matches the #N form that targets accepts.
    for (int number = 1; number <= m_options.machines.size(); ++number) {
        const MachineSetup &setup = m_options.machines.at(number - 1);
        // With shared serial numbers, SimRuntimePaths::socketName combines the serial number with
        // the machine number, so that duplicate or empty serial numbers still get distinct socket
        // files. Otherwise the serial number itself is the socket name.
        const QString socketName =
            m_options.sharedSerialNumbers
                ? QString::fromStdString(SimRuntimePaths::socketName(setup.serialNumber.toStdString(), number))
                : setup.serialNumber;
        const QString path = QDir(devices).filePath(socketName);
        // The path is checked before any host tries to listen, so that the error names the path
        // and suggests a shorter folder.
        if (!SimRuntimePaths::fitsSocketAddress(path.toStdString())) {
            error = QStringLiteral("the socket path %1 is too long; choose a shorter runtime folder").arg(path);
            return false;
        }
        // A reportPeriodMs or factoryCycles of 0 keeps the machine's own value. Noise and ramp
        // rates are always passed on; a rate of 0 keeps the machine's default.
        auto machine = std::make_unique<SimulatedMachine>(setup.serialNumber, setup.name, setup.firmwareMajor,
                                                          setup.firmwareMinor);
        if (m_options.reportPeriodMs > 0)
            machine->setReportPeriodMs(m_options.reportPeriodMs);
        machine->setNoise(m_options.noise);
        machine->setRampRates(setup.blockHeatingRate, setup.blockCoolingRate, setup.lidHeatingRate);
        if (m_options.factoryCycles > 0)
            machine->setFactoryCycles(m_options.factoryCycles);
        // The host is appended before plug is called, so a host whose plug fails is still in
        // m_hosts for shutDown to unplug.
        auto *host = new SimMachineHost(std::move(machine), devices, socketName, setup.speed, this);
        m_hosts.append(host);
        if (!host->plug(error))
            return false;
    }

    m_control = new QLocalServer(this);
    // UserAccessOption limits the control socket to the user who runs the daemon, matching the
    // folder check above.
    m_control->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_control->listen(controlPath)) {
        error = QStringLiteral("cannot listen on %1: %2").arg(controlPath, m_control->errorString());
        return false;
    }
    connect(m_control, &QLocalServer::newConnection, this, &SimDaemon::acceptControl);

    // Starting the clock and zeroing m_lastTickMs together means the first tick measures elapsed
    // time from this point.
    m_wallClock.start();
    m_lastTickMs = 0;
    m_ticker.start();
    return true;
}

void SimDaemon::shutDown()
{
    // The ticker stops first, so that no tick advances or delivers to a machine while its sockets
    // are being closed.
    m_ticker.stop();
    for (SimMachineHost *host : qAsConst(m_hosts))
        host->unplug();
    if (m_control != nullptr) {
        const QString path = m_control->fullServerName();
        m_control->close();
        // close stops listening, and removeServer then deletes any socket file that is left, so a
        // later start finds no stale control socket.
        QLocalServer::removeServer(path);
        delete m_control;
        m_control = nullptr;
    }
}

// Elapsed time comes from the wall clock rather than from kTickMs, so late timer firings lose no
// time. For example, ticks at 20 ms and then at 47 ms pass 27 ms to every host.
void SimDaemon::tick()
{
    const qint64 now = m_wallClock.elapsed();
    const qint64 elapsed = now - m_lastTickMs;
    m_lastTickMs = now;
    for (SimMachineHost *host : qAsConst(m_hosts))
        host->advanceWallTime(elapsed, now);
}

void SimDaemon::acceptControl()
{
    // The null check covers a connection signal that arrives after shutDown has deleted the
    // server.
    while (m_control != nullptr && m_control->hasPendingConnections()) {
        QLocalSocket *socket = m_control->nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answerControl(socket); });
        // Parented to the server, each socket is deleted once its client disconnects.
        // answerControl closes the connection after one reply.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
}

// Waits until a whole line has arrived. A line that is too long is aborted without a reply. For
// example, "plug #9" with two machines is answered with "error: no machine number 9", and a
// successful list ends with its table and then "ok".
void SimDaemon::answerControl(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kControlLineLimit)
            socket->abort();
        return;
    }
    const QString line = QString::fromUtf8(socket->readLine(kControlLineLimit)).trimmed();
    bool ok = false;
    QStringList reply = execute(line, ok);
    if (ok) {
        reply.append(QStringLiteral("ok"));
    } else {
        // A failed command always gets a last line, so that the error prefix has a line to go on.
        if (reply.isEmpty())
            reply.append(QStringLiteral("failed"));
        reply.last() = QStringLiteral("error: ") + reply.last();
    }
    socket->write(reply.join(QLatin1Char('\n')).toUtf8() + '\n');
    socket->flush();
    socket->disconnectFromServer();
    // stopRequested is emitted only after the reply has been written and flushed, so the client
    // receives "ok" before the daemon stops.
    if (ok && line == QLatin1String("stop"))
        emit stopRequested();
}

// "all" gives every host, and "#N" gives the N-th host counting from 1. Anything else is matched
// exactly against serial numbers and may give several hosts when they are shared. An empty result
// always comes with error set. A serial number that starts with # is always read as a machine
// number.
QList<SimMachineHost *> SimDaemon::targets(const QString &serialNumber, QString &error) const
{
    if (serialNumber == kAll)
        return m_hosts;
    if (serialNumber.startsWith(kMachineNumberMark)) {
        bool ok = false;
        const int number = serialNumber.midRef(1).toInt(&ok);
        if (ok && number >= 1 && number <= m_hosts.size())
            return {m_hosts.at(number - 1)};
        error = QStringLiteral("no machine number %1").arg(serialNumber.mid(1));
        return {};
    }
    QList<SimMachineHost *> found;
    for (SimMachineHost *host : m_hosts) {
        if (host->serialNumber() == serialNumber)
            found.append(host);
    }
    if (found.isEmpty())
        error = QStringLiteral("no machine with serial number %1").arg(serialNumber);
    return found;
}

QStringList SimDaemon::listMachines() const
{
    QStringList lines;
    // Negative widths left-align and positive ones right-align, and a value wider than its field
    // pushes the later columns right. Each chained arg fills the lowest placeholder that is left,
    // so the calls must stay in column order.
    lines.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13")
                     .arg(QStringLiteral("SERIAL"), -12)
                     .arg(QStringLiteral("NAME"), -20)
                     .arg(QStringLiteral("FIRMWARE"), -8)
                     .arg(QStringLiteral("PLUGGED"), -7)
                     .arg(QStringLiteral("HANDLES"), 7)
                     .arg(QStringLiteral("SPEED"), 7)
                     .arg(QStringLiteral("STATUS"), -8)
                     .arg(QStringLiteral("STEP"), 4)
                     .arg(QStringLiteral("CYCLE"), 5)
                     .arg(QStringLiteral("RUN TIME"), 9)
                     .arg(QStringLiteral("BLOCK/LID C"), -11)
                     .arg(QStringLiteral("FAULTS"), -8)
                     .arg(QStringLiteral("ASKED")));
    for (const SimMachineHost *host : m_hosts) {
        const SimulatedMachine &machine = host->machine();
        QStringList faults;
        // Several active faults are joined with commas, for example "no-power,slow-lid-heater".
        for (Error fault : machine.faults())
            faults.append(faultText(fault));
        // What the program has asked the machine for since the daemon started.
        QStringList asked;
        // A column stays at "-" until the program has sent either action at least once.
        if (machine.actionCount(GET_MACHINE_SETTINGS) > 0)
            asked.append(QStringLiteral("settings"));
        if (machine.actionCount(GET_CURRENT_PROGRAM) > 0)
            asked.append(QStringLiteral("program"));
        lines.append(
            QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10 %11 %12 %13")
                .arg(host->serialNumber().isEmpty() ? QStringLiteral("-") : host->serialNumber(), -12)
                .arg(machine.machineName(), -20)
                .arg(QStringLiteral("%1.%2")
                         .arg(machine.machineSettings().firmwaremajorversion())
                         .arg(machine.machineSettings().firmwareminorversion()),
                     -8)
                .arg(host->isPlugged() ? QStringLiteral("yes") : QStringLiteral("no"), -7)
                .arg(host->connectionCount(), 7)
                .arg(QString::number(host->speed()) + QLatin1Char('x'), 7)
                .arg(QString::fromStdString(Status_Name(machine.status())), -8)
                .arg(machine.step(), 4)
                .arg(machine.cycle(), 5)
                .arg(runTime(machine.timeInSec()), 9)
                .arg(QStringLiteral("%1/%2").arg(machine.blockTemp(), 0, 'f', 1).arg(machine.lidTemp(), 0, 'f', 1), -11)
                .arg(faults.isEmpty() ? QStringLiteral("-") : faults.join(QLatin1Char(',')), -8)
                .arg(asked.isEmpty() ? QStringLiteral("-") : asked.join(QLatin1Char('+'))));
    }
    return lines;
}

QStringList SimDaemon::countReports() const
{
    // Space-separated with no alignment. STATES and RUN-STATES are counted by the machine, while
    // DROPPED and UNREAD come from the host's sockets.
    QStringList lines{QStringLiteral("SERIAL STATES RUN-STATES DROPPED UNREAD")};
    for (const SimMachineHost *host : m_hosts) {
        lines.append(QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(host->serialNumber().isEmpty() ? QStringLiteral("-") : host->serialNumber())
                         .arg(host->machine().statesSent())
                         .arg(host->machine().runStatesSent())
                         .arg(host->droppedReports())
                         .arg(host->unreadBytes()));
    }
    return lines;
}

// Words are split on spaces with empty parts skipped, so extra spaces are harmless. Every branch
// also checks the word count, and a wrong count falls through to the unknown-command reply. ok
// starts false, so every early return with a reason reports a failure.
QStringList SimDaemon::execute(const QString &line, bool &ok)
{
    ok = false;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {QStringLiteral("empty command")};
    const QString &command = words.first();
    QString error;

    if (command == QLatin1String("list") && words.size() == 1) {
        ok = true;
        return listMachines();
    }
    if (command == QLatin1String("counts") && words.size() == 1) {
        ok = true;
        return countReports();
    }
    // Succeeds with no reply lines; answerControl emits stopRequested for it.
    if (command == QLatin1String("stop") && words.size() == 1) {
        ok = true;
        return {};
    }
    if ((command == QLatin1String("plug") || command == QLatin1String("unplug")) && words.size() == 2) {
        const QList<SimMachineHost *> hosts = targets(words.at(1), error);
        // If a plug fails, the command stops at that host. Hosts earlier in the list stay plugged
        // and the reply is the error.
        for (SimMachineHost *host : hosts) {
            if (command == QLatin1String("unplug"))
                host->unplug();
            else if (!host->plug(error))
                return {error};
        }
        ok = !hosts.isEmpty();
        return ok ? QStringList() : QStringList{error};
    }
    if (command == QLatin1String("fault") && (words.size() == 3 || words.size() == 4)) {
        const QList<SimMachineHost *> hosts = targets(words.at(1), error);
        if (hosts.isEmpty())
            return {error};
        const QString &name = words.at(2);
        bool numberOk = true;
        // -1 means no value was given, so garbage and split fall back to their defaults. A fourth
        // word must be a non-negative integer.
        const int value = words.size() == 4 ? words.at(3).toInt(&numberOk) : -1;
        if (!numberOk || (words.size() == 4 && value < 0))
            return {QStringLiteral("not a count: %1").arg(words.at(3))};
        Error fault = NO_ERROR;
        // The name is the same for every host, so an unknown name returns on the first host before
        // anything is injected. A machine fault given with a value is also rejected as unknown.
        for (SimMachineHost *host : hosts) {
            if (name == QLatin1String(kGarbageFault))
                host->machine().injectGarbage(value >= 0 ? value : kDefaultGarbageBytes);
            else if (name == QLatin1String(kSplitFault))
                host->injectSplitMessage(value >= 0 ? value : kDefaultSplitMs);
            else if (faultFromName(name, fault) && words.size() == 3)
                host->machine().injectFault(fault);
            else
                return {
                    QStringLiteral("unknown fault %1; faults: %2").arg(name, faultNames().join(QStringLiteral(", ")))};
        }
        ok = true;
        return {};
    }
    if (command == QLatin1String("clear") && (words.size() == 2 || words.size() == 3)) {
        const QList<SimMachineHost *> hosts = targets(words.at(1), error);
        if (hosts.isEmpty())
            return {error};
        Error fault = NO_ERROR;
        // Without a fault name, every fault is cleared. A name is checked before any host is
        // touched.
        if (words.size() == 3 && !faultFromName(words.at(2), fault))
            return {QStringLiteral("unknown fault %1").arg(words.at(2))};
        for (SimMachineHost *host : hosts) {
            if (words.size() == 3)
                host->machine().clearFault(fault);
            else
                host->machine().clearFaults();
        }
        ok = true;
        return {};
    }
    if (command == QLatin1String("state") && words.size() == 3) {
        const QList<SimMachineHost *> hosts = targets(words.at(1), error);
        if (hosts.isEmpty())
            return {error};
        for (const StateName &state : kStates) {
            if (words.at(2) == QLatin1String(state.name)) {
                for (SimMachineHost *host : hosts)
                    host->machine().command(state.status);
                ok = true;
                return {};
            }
        }
        return {QStringLiteral("unknown state %1; states: running, paused, stopped, start-up, reset").arg(words.at(2))};
    }
    if (command == QLatin1String("speed") && (words.size() == 2 || words.size() == 3)) {
        bool numberOk = false;
        const double speed = words.at(1).toDouble(&numberOk);
        // The negated comparison also rejects NaN. A speed of 0 is accepted and stops machine
        // time, because the host multiplies wall time by it.
        if (!numberOk || !(speed >= 0.0) || speed > kMaxSpeed)
            return {QStringLiteral("speed must be a number from 0 to %1").arg(kMaxSpeed)};
        // The factor comes before the optional target, the reverse of the other commands.
        const QList<SimMachineHost *> hosts = targets(words.size() == 3 ? words.at(2) : kAll, error);
        if (hosts.isEmpty())
            return {error};
        for (SimMachineHost *host : hosts)
            host->setSpeed(speed);
        ok = true;
        return {};
    }
    // The whole line is echoed back, including commands that were known but given the wrong number
    // of words.
    return {QStringLiteral("unknown command: %1 (see cyclora-sim --help)").arg(line)};
}
