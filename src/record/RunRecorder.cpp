// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunRecorder.h"

#include "library/ProgramExporter.h"
#include "record/RecordLogging.h"
#include "record/RunRules.h"

#include <QDir>

#include <algorithm>

// A run as the recorder follows it: what the file has of it (its id, once
// written) and what still waits to be written.
struct RunRecorder::Run
{
    qint64 id = 0;
    RunStart start;
    // False for a run that began while the file could not be opened: it is
    // followed, so that its end is known, but not kept.
    bool recorded = true;
    // Found open in the file when its machine was first seen: it began before this program started.
    bool fromEarlierSession = false;
    bool earlierStatesHandedBack = false;
    quint32 lastRunTime = 0;
    QDateTime lastClockTime;
    QVector<RecordedState> unwritten;
    bool detailsChanged = false;
    std::optional<RunOutcome> outcome;
    QDateTime endedAt;
    bool endWritten = false;
};

// What the recorder knows of one machine.
struct RunRecorder::Machine
{
    QString name;
    // The protocol the machine holds; empty text while not known.
    QString programName;
    QByteArray programText;
    // The run in progress, and the run in progress or the last one to end.
    std::shared_ptr<Run> open;
    std::shared_ptr<Run> last;
    bool fileChecked = false;
    // The run time of the machine's last state, in a run or not.
    quint32 lastRunTime = 0;
    // Between an upload and the first state of the run it starts.
    bool awaitingUploadedRun = false;
    QDateTime uploadedAt;
    quint32 runTimeBeforeUpload = 0;
};

RunRecorder::RunRecorder(const QString &databasePath, Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_database(databasePath, m_clock)
{
    if (m_database.open(RunDatabase::Recovery::KeepUnreadableAside)) {
        tellIfKeptAside();
        m_keys.addKnown(m_database.machines());
    } else
        tellNotRecording();
    closeAbandonedRuns();

    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &RunRecorder::writePending);
    m_abandonedTimer.setInterval(kAbandonedCheckMs);
    connect(&m_abandonedTimer, &QTimer::timeout, this, &RunRecorder::closeAbandonedRuns);
    m_abandonedTimer.start();
}

RunRecorder::~RunRecorder()
{
    // A last try for what still waits; the file keeps whatever got there before.
    writePending();
}

RunRecorder::Machine &RunRecorder::machine(const QString &serial)
{
    std::shared_ptr<Machine> &known = m_machines[serial];
    if (!known)
        known = std::make_shared<Machine>();
    if (!known->fileChecked)
        adoptOpenRunFromFile(serial, *known);
    return *known;
}

void RunRecorder::adoptOpenRunFromFile(const QString &serial, Machine &machine)
{
    machine.fileChecked = true;
    if (!m_database.isOpen())
        return;
    std::optional<RunSummary> newest;
    for (const RunSummary &run : m_database.openRuns()) {
        if (run.machineSerial != serial)
            continue;
        // Only one run of a machine can be in progress; an older one left open was lost.
        if (newest)
            m_database.endRun(newest->id, RunOutcome::Interrupted, newest->lastClockTime);
        newest = run;
    }
    if (!newest)
        return;
    auto run = std::make_shared<Run>();
    run->id = newest->id;
    run->start = RunStart{serial, newest->machineName, newest->protocolName, m_database.protocolText(newest->id),
                          newest->startedAt};
    run->fromEarlierSession = true;
    run->lastRunTime = newest->lastRunTime;
    run->lastClockTime = newest->lastClockTime;
    machine.open = run;
    machine.last = run;
    machine.lastRunTime = newest->lastRunTime;
}

RunRecorder::StateRecord RunRecorder::recordState(const QString &serial, const PCRState &state,
                                                  const QDateTime &arrivedAt)
{
    const QDateTime arrived = arrivedAt.isValid() ? arrivedAt : now();
    Machine &known = machine(serial);
    StateRecord record;

    if (known.awaitingUploadedRun) {
        if (known.uploadedAt.secsTo(arrived) <= RunRules::kUploadSettleSeconds &&
            RunRules::isLeftOverFromReplacedRun(known.runTimeBeforeUpload, state.timeinsec())) {
            qCDebug(lcRecord) << "State of the replaced run passed over:" << serial << state.timeinsec();
            return record;
        }
    }

    RunRules::OpenRun openRun;
    if (known.open) {
        openRun.protocolText = known.open->start.protocolText;
        openRun.lastRunTime = known.open->lastRunTime;
    }
    const RunRules::Arrival arrival{state.status(), state.timeinsec(), known.programText};
    const RunRules::Decision decision = RunRules::decide(known.open ? &openRun : nullptr, arrival);

    if (decision.closeOpenRunAs) {
        // A run interrupted unseen ended when it was last seen; a reset, now.
        const QDateTime endedAt = *decision.closeOpenRunAs == RunOutcome::Reset || !known.open->lastClockTime.isValid()
                                      ? arrived
                                      : known.open->lastClockTime;
        endRun(known, *decision.closeOpenRunAs, endedAt);
    }

    std::shared_ptr<Run> run;
    if (decision.appendToOpenRun) {
        run = known.open;
    } else if (decision.beginRun) {
        run = beginRun(serial, known, arrived);
        record.beganRun = true;
        known.awaitingUploadedRun = false;
    }
    known.lastRunTime = state.timeinsec();
    if (!run)
        return record;

    if (run->fromEarlierSession && !run->earlierStatesHandedBack) {
        record.earlierStates = m_database.states(run->id) + run->unwritten;
        run->earlierStatesHandedBack = true;
    }
    if (run->recorded)
        run->unwritten.append(RecordedState::fromMessage(state, arrived));
    run->lastRunTime = state.timeinsec();
    run->lastClockTime = arrived;
    record.inRun = true;
    queue(run);
    if (decision.endAfterState) {
        endRun(known, *decision.endAfterState, arrived);
        record.endedAs = decision.endAfterState;
    }

    if (!m_retryAt.isValid() || arrived >= m_retryAt)
        writePending();
    record.runId = run->id;
    return record;
}

std::shared_ptr<RunRecorder::Run> RunRecorder::beginRun(const QString &serial, Machine &machine, const QDateTime &now)
{
    auto run = std::make_shared<Run>();
    run->start = RunStart{serial, machine.name, machine.programName, machine.programText, now};
    // A file that could not be opened is tried again at each new run.
    run->recorded = ensureOpen();
    machine.open = run;
    machine.last = run;
    if (run->recorded)
        qCInfo(lcRecord).noquote() << "Run begins on" << serial;
    else
        qCInfo(lcRecord).noquote() << "Run begins on" << serial << "(not recorded)";
    return run;
}

void RunRecorder::endRun(Machine &machine, RunOutcome outcome, const QDateTime &endedAt)
{
    const std::shared_ptr<Run> run = machine.open;
    if (!run)
        return;
    run->outcome = outcome;
    run->endedAt = endedAt;
    machine.open.reset();
    qCInfo(lcRecord).noquote() << "Run ends on" << run->start.machineSerial << "as" << RunOutcomes::storedText(outcome);
    queue(run);
}

void RunRecorder::queue(const std::shared_ptr<Run> &run)
{
    if (run->recorded && !m_unwritten.contains(run))
        m_unwritten.append(run);
}

void RunRecorder::programUploaded(const QString &serial, const TavroProgram &program)
{
    Machine &known = machine(serial);
    known.programName = program.name();
    known.programText = ProgramExporter::programText(program);
    const QDateTime uploaded = now();
    endRun(known, RunOutcome::Replaced, uploaded);
    known.awaitingUploadedRun = true;
    known.uploadedAt = uploaded;
    known.runTimeBeforeUpload = known.lastRunTime;
    if (!m_retryAt.isValid() || uploaded >= m_retryAt)
        writePending();
}

void RunRecorder::programReported(const QString &serial, const TavroProgram &program)
{
    Machine &known = machine(serial);
    known.programName = program.name();
    known.programText = ProgramExporter::programText(program);
    const std::shared_ptr<Run> run = known.open;
    if (!run)
        return;
    if (run->start.protocolText.isEmpty()) {
        // The run began before the machine had said which protocol it runs.
        run->start.protocolName = known.programName;
        run->start.protocolText = known.programText;
        run->detailsChanged = run->id != 0;
        queue(run);
    } else if (run->start.protocolText != known.programText) {
        // The machine holds another protocol than its open run's, so that run is
        // over: replaced while followed here, or lost if it was taken up from the
        // file on a state that only seemed to continue it.
        endRun(known, run->fromEarlierSession ? RunOutcome::Interrupted : RunOutcome::Replaced,
               run->lastClockTime.isValid() ? run->lastClockTime : now());
    }
    writePending();
}

void RunRecorder::setMachineName(const QString &serial, const QString &name)
{
    Machine &known = machine(serial);
    known.name = name;
    const std::shared_ptr<Run> run = known.open;
    if (!run || run->start.machineName == name)
        return;
    run->start.machineName = name;
    run->detailsChanged = run->id != 0;
    queue(run);
    writePending();
}

QVector<RecordedState> RunRecorder::machineRunStates(const QString &serial) const
{
    const std::shared_ptr<Machine> known = m_machines.value(serial);
    if (!known || !known->last || !known->last->recorded)
        return {};
    const Run &run = *known->last;
    QVector<RecordedState> states = run.id != 0 ? m_database.states(run.id) : QVector<RecordedState>();
    return states + run.unwritten;
}

MachineKeys::Seat RunRecorder::attachMachine(const QString &serialNumber, const QString &attachment)
{
    return m_keys.attach(serialNumber, attachment);
}

void RunRecorder::machineNamed(MachineKeys::Seat seat, const QString &name)
{
    m_keys.setName(seat, name);
    keepMachineKeys();
    emit machineNamesChanged();
}

QString RunRecorder::machineKey(MachineKeys::Seat seat, bool withoutName)
{
    const QString key = m_keys.key(seat, withoutName);
    if (!key.isEmpty())
        keepMachineKeys();
    return key;
}

void RunRecorder::keepMachineKeys()
{
    for (const MachineKeys::Entry &entry : m_keys.takeChanged()) {
        auto same = std::find_if(m_unwrittenKeys.begin(), m_unwrittenKeys.end(),
                                 [&entry](const MachineKeys::Entry &waiting) { return waiting.key == entry.key; });
        if (same != m_unwrittenKeys.end())
            *same = entry;
        else
            m_unwrittenKeys.append(entry);
    }
    // A map that cannot be written now waits for the next change or the next opening.
    if (!m_unwrittenKeys.isEmpty() && m_database.isOpen() && m_database.keepMachines(m_unwrittenKeys))
        m_unwrittenKeys.clear();
}

QSet<qint64> RunRecorder::followedRunIds() const
{
    QSet<qint64> ids;
    for (const std::shared_ptr<Machine> &known : m_machines) {
        if (known->open && known->open->id != 0)
            ids.insert(known->open->id);
    }
    return ids;
}

bool RunRecorder::isRecording() const
{
    return m_database.isOpen() && !m_retryAt.isValid();
}

int RunRecorder::unwrittenStateCount() const
{
    int count = 0;
    for (const std::shared_ptr<Run> &run : m_unwritten)
        count += run->unwritten.size();
    return count;
}

bool RunRecorder::ensureOpen()
{
    if (m_database.isOpen())
        return true;
    if (!m_database.open(RunDatabase::Recovery::KeepUnreadableAside)) {
        qCDebug(lcRecord).noquote() << "Run history still cannot be used:" << m_database.errorText();
        tellNotRecording();
        return false;
    }
    qCInfo(lcRecord).noquote() << "Run history" << m_database.path() << "can be used again";
    tellIfKeptAside();
    m_keys.addKnown(m_database.machines());
    keepMachineKeys();
    return true;
}

bool RunRecorder::writePending()
{
    bool changed = false;
    bool written = true;
    while (!m_unwritten.isEmpty()) {
        const std::shared_ptr<Run> run = m_unwritten.first();
        if (run->id == 0) {
            run->id = m_database.beginRun(run->start);
            if (run->id == 0) {
                written = false;
                break;
            }
            run->detailsChanged = false;
            changed = true;
        }
        if (run->detailsChanged) {
            if (!m_database.updateRunDetails(run->id, run->start.machineName, run->start.protocolName,
                                             run->start.protocolText)) {
                written = false;
                break;
            }
            run->detailsChanged = false;
            changed = true;
        }
        if (!run->unwritten.isEmpty()) {
            if (!m_database.appendStates(run->id, run->unwritten)) {
                written = false;
                break;
            }
            run->unwritten.clear();
            emit stateRecorded(run->id);
        }
        if (run->outcome && !run->endWritten) {
            if (!m_database.endRun(run->id, *run->outcome, run->endedAt)) {
                written = false;
                break;
            }
            run->endWritten = true;
            changed = true;
        }
        m_unwritten.removeFirst();
    }

    if (written) {
        if (m_retryAt.isValid())
            qCInfo(lcRecord).noquote() << "Run history written again";
        m_retryAt = QDateTime();
        m_retryTimer.stop();
    } else {
        noteWriteFailure();
    }
    if (changed)
        emit runsChanged();
    return written;
}

void RunRecorder::noteWriteFailure()
{
    m_retryAt = now().addSecs(kRetrySeconds);
    m_retryTimer.start(kRetrySeconds * 1000);
    qCWarning(lcRecord).noquote() << "Run history not written:" << m_database.errorText() << "-"
                                  << unwrittenStateCount() << "states wait in memory";
    if (m_toldWriteFailure)
        return;
    m_toldWriteFailure = true;
    tell(tr("Cyclora cannot write to the run history file %1 at the moment, because %2. The run's states are kept "
            "in memory and written as soon as the file can be written again.")
             .arg(QDir::toNativeSeparators(m_database.path()), m_database.errorText()));
}

void RunRecorder::closeAbandonedRuns()
{
    const QDateTime checked = now();
    for (const std::shared_ptr<Machine> &known : qAsConst(m_machines)) {
        if (known->open && RunRules::isAbandoned(known->open->lastClockTime, checked))
            endRun(*known, RunOutcome::Interrupted, known->open->lastClockTime);
    }

    bool changed = false;
    for (const RunSummary &run : m_database.openRuns()) {
        bool followed = false;
        for (const std::shared_ptr<Machine> &known : qAsConst(m_machines))
            followed = followed || (known->open && known->open->id == run.id);
        const QDateTime lastSeen = run.lastClockTime.isValid() ? run.lastClockTime : run.startedAt;
        if (!followed && RunRules::isAbandoned(lastSeen, checked)) {
            qCDebug(lcRecord) << "Run" << run.id << "of" << run.machineSerial << "given up";
            changed = m_database.endRun(run.id, RunOutcome::Interrupted, lastSeen) || changed;
        }
    }
    writePending();
    if (changed)
        emit runsChanged();
}

void RunRecorder::tell(const QString &text)
{
    qCWarning(lcRecord).noquote() << text;
    m_problems.append(text);
    emit problem(text);
}

void RunRecorder::tellIfKeptAside()
{
    if (m_database.keptAsidePath().isEmpty())
        return;
    tell(tr("The run history file could not be read, so it was kept as %1 and a new one was started.")
             .arg(QDir::toNativeSeparators(m_database.keptAsidePath())));
}

void RunRecorder::tellNotRecording()
{
    if (m_toldNotRecording)
        return;
    m_toldNotRecording = true;
    tell(tr("Runs are not being recorded: the run history file %1 cannot be used, because %2. Monitoring goes on, "
            "and Cyclora tries again when the next run begins.")
             .arg(QDir::toNativeSeparators(m_database.path()), m_database.errorText()));
}
