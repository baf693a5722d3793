// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunRecorder.h"

#include "record/MachineRateLearner.h"

#include "library/ProgramExporter.h"
#include "record/RecordLogging.h"
#include "record/RunRules.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>

#include <algorithm>

// A run as the recorder follows it: what the file has of it (its id, once
// written) and what still waits to be written.
struct RunRecorder::Run
{
    // 0 while the run has no row in the history; `writePending` gives it one through `beginRun`,
    // and `mergeOwnSideFiles` can set it from the side file's merge.
    qint64 id = 0;
    RunStart start;
    // Found open in the file when its machine was first seen: it began before this program started.
    bool fromEarlierSession = false;
    // Ensures the states already in the file are handed back only once: with the first state that
    // continues the run.
    bool earlierStatesHandedBack = false;
    // The run time of the run's last state, handed to `RunRules` as the open run's.
    quint32 lastRunTime = 0;
    QDateTime lastClockTime;
    // States not yet in the file or a side file. They are cleared by `writePending` after
    // `appendStates`, moved out by `writeAside`, or dropped by `boundWaitingStates`.
    QVector<RecordedState> unwritten;
    // Needed only once the run has an id. Before that, `beginRun` in the file writes `start` as it
    // stands.
    bool detailsChanged = false;
    // Set by `endRun`; `endWritten` marks that the end reached the file or a side file, so it is
    // never written twice.
    std::optional<RunOutcome> outcome;
    QDateTime endedAt;
    bool endWritten = false;
    // The run's key in the session's side files, and how many of its states are there.
    qint64 sideKey = 0;
    // Lets `machineRunStates` and `unwritten` fetch and count the states written aside; it drops
    // to 0 once `mergeOwnSideFiles` succeeds.
    qint64 asideStates = 0;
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
    // Stays false while the file cannot be written, so the search for an open run repeats later.
    bool fileChecked = false;
    // The run time of the machine's last state, in a run or not.
    quint32 lastRunTime = 0;
    // Between an upload and the first state of the run it starts.
    bool awaitingUploadedRun = false;
    QDateTime uploadedAt;
    // The machine's run time at the upload. It tells a late state of the replaced run from the
    // first state of the new one.
    quint32 runTimeBeforeUpload = 0;
};

// A null clock falls back to the current UTC time.
RunRecorder::RunRecorder(const QString &databasePath, Clock clock, QObject *parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      m_database(databasePath, m_clock), m_sideFile(databasePath, m_clock)
{
    // Single-shot: each failure arms it again through `scheduleRetry`.
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &RunRecorder::writePending);
    // Repeats every `kAbandonedCheckMs`.
    m_abandonedTimer.setInterval(kAbandonedCheckMs);
    connect(&m_abandonedTimer, &QTimer::timeout, this, &RunRecorder::closeAbandonedRuns);
    m_abandonedTimer.start();

    // With `KeepUnreadableAside`, an unreadable file is set aside and a new one is started;
    // `tellIfKeptAside` reports this.
    if (m_database.open(RunDatabase::Recovery::KeepUnreadableAside)) {
        tellIfKeptAside();
        m_keys.addKnown(m_database.machines());
        // Before any run is taken up: a run that goes on must go on after the
        // states an earlier session could not write.
        mergeEarlierSideFiles();
    } else {
        tellNotRecording();
        // States then wait in memory until the retry timer calls `writePending`.
        scheduleRetry();
    }
    // Ends runs left open in the file long enough at once, rather than at the first tick. It also
    // calls `writePending`.
    closeAbandonedRuns();
}

RunRecorder::~RunRecorder()
{
    // A last try for what still waits; what the file does not take goes aside.
    if (!writePending() && hasWaiting())
        writeAside();
}

// Creates the entry on first sight. Each lookup searches the file for an open run until that
// search has been made once. The returned reference stays valid because each Machine is held by
// its own `shared_ptr`.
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
    // Returns before `fileChecked` is set, so the search is made again once the file can be used.
    if (!m_database.isWritable())
        return;
    machine.fileChecked = true;
    std::optional<RunSummary> newest;
    // Keeps the last open run `openRuns` lists for this serial and ends each earlier one as
    // `Interrupted` at its last clock time.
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
    // Taken up as a run of an earlier session, so its stored states go back to the caller with the
    // next state. Its protocol text is read from the file.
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

// Flow: drop leftovers of a replaced run, let `RunRules` decide, close and/or begin a run, append
// the state, write, bound memory, then learn rates when a complete run is written.
RunRecorder::StateRecord RunRecorder::recordState(const QString &serial, const PCRState &state,
                                                  const QDateTime &arrivedAt)
{
    // An invalid `arrivedAt` means now.
    const QDateTime arrived = arrivedAt.isValid() ? arrivedAt : now();
    Machine &known = machine(serial);
    StateRecord record;

    if (known.awaitingUploadedRun) {
        // A state within `kUploadSettleSeconds` of an upload that `RunRules` judges left over from
        // the replaced run is dropped whole. Even the machine's `lastRunTime` keeps its value.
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
    // With no open run, null is passed.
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
        // Only a new run clears the wait after an upload; states that begin nothing leave the
        // leftover filter armed.
        known.awaitingUploadedRun = false;
    }
    // Updated even when the state joins no run, so `programUploaded` compares against the latest
    // run time.
    known.lastRunTime = state.timeinsec();
    if (!run)
        return record;

    if (run->fromEarlierSession && !run->earlierStatesHandedBack) {
        // The file's states plus those still in memory. They are handed back once, so the caller
        // can show the run from its beginning.
        record.earlierStates = m_database.states(run->id) + run->unwritten;
        run->earlierStatesHandedBack = true;
    }
    // Appended after any close or begin above, so the state lands in the run the decision chose.
    run->unwritten.append(RecordedState::fromMessage(state, arrived));
    run->lastRunTime = state.timeinsec();
    run->lastClockTime = arrived;
    record.inRun = true;
    queue(run);
    // The state belongs to the run and then ends it; the end is queued behind the state.
    if (decision.endAfterState) {
        endRun(known, *decision.endAfterState, arrived);
        record.endedAs = decision.endAfterState;
    }

    // A new run tries a file that could not be used at once.
    if (!m_retryAt.isValid() || arrived >= m_retryAt || record.beganRun)
        writePending();
    // Runs after the write, so only what the file did not take counts against the limit.
    boundWaitingStates();
    // Still 0 if the run could not yet be written.
    record.runId = run->id;
    // Learned only once the whole run is in the file.
    if (record.endedAs == RunOutcome::Complete && run->id > 0 && !m_unwritten.contains(run))
        learnRates(serial);
    return record;
}

// Gathers up to `kRunsLearnedFrom` runs the file names for this machine, with each one's protocol
// and states. Runs whose protocol cannot be read, or throws while being read, are skipped.
void RunRecorder::learnRates(const QString &machineKey)
{
    QVector<MachineRateLearner::RecordedRun> runs;
    for (const qint64 runId : m_database.runsToLearnFrom(machineKey, MachineRateLearner::kRunsLearnedFrom)) {
        MachineRateLearner::RecordedRun run;
        bool read = false;
        try {
            ProgramExporter::readLibraryText(m_database.protocolText(runId), [&](TavroProgram &&program) {
                run.program = std::move(program);
                read = true;
                return false;
            });
        } catch (const std::exception &error) {
            qCDebug(lcRecord) << "Run" << runId << "holds no protocol to learn from:" << error.what();
        }
        if (!read)
            continue;
        run.states = m_database.states(runId);
        runs.append(run);
    }
    const LearnedRates learned = MachineRateLearner::learn(runs);
    // Runs that show no whole ramp leave what was learned before.
    if (learned.isEmpty() || learned == m_database.learnedRates(machineKey))
        return;
    if (!m_database.keepLearnedRates(machineKey, learned)) {
        qCWarning(lcRecord).noquote() << "The rates learned of" << machineKey
                                      << "cannot be kept:" << m_database.errorText();
        return;
    }
    qCInfo(lcRecord).noquote() << "Rates of" << machineKey << "learned from" << learned.runCount << "runs";
    emit learnedRatesChanged(machineKey);
}

// On failure nothing is emitted and false is returned.
bool RunRecorder::forgetLearnedRates(const QString &machineKey)
{
    if (!m_database.forgetLearnedRates(machineKey))
        return false;
    qCInfo(lcRecord).noquote() << "Rates of" << machineKey << "forgotten";
    emit learnedRatesChanged(machineKey);
    return true;
}

bool RunRecorder::recordEstimate(qint64 runId, qint64 estimatedSeconds)
{
    // A run without an id has no row to hold the estimate.
    if (runId <= 0 || !m_database.setEstimatedSeconds(runId, estimatedSeconds))
        return false;
    emit runsChanged();
    return true;
}

// Exists only in memory until `writePending` writes it. Its protocol is the machine's current one,
// which may be empty until `programReported` fills it in.
std::shared_ptr<RunRecorder::Run> RunRecorder::beginRun(const QString &serial, Machine &machine, const QDateTime &now)
{
    auto run = std::make_shared<Run>();
    run->start = RunStart{serial, machine.name, machine.programName, machine.programText, now};
    machine.open = run;
    machine.last = run;
    qCInfo(lcRecord).noquote() << "Run begins on" << serial;
    return run;
}

void RunRecorder::endRun(Machine &machine, RunOutcome outcome, const QDateTime &endedAt)
{
    // Without an open run there is nothing to end. The ended run stays in `machine.last`, so
    // `machineRunStates` still returns it.
    const std::shared_ptr<Run> run = machine.open;
    if (!run)
        return;
    run->outcome = outcome;
    run->endedAt = endedAt;
    machine.open.reset();
    qCInfo(lcRecord).noquote() << "Run ends on" << run->start.machineSerial << "as" << RunOutcomes::storedText(outcome);
    queue(run);
}

// Queues each run once. The order of first queueing is the order in which `writePending` writes.
void RunRecorder::queue(const std::shared_ptr<Run> &run)
{
    if (!m_unwritten.contains(run))
        m_unwritten.append(run);
}

// Ends the open run as `Replaced` at the upload time and arms the filter for leftover states of
// that run.
void RunRecorder::programUploaded(const QString &serial, const TavroProgram &program)
{
    Machine &known = machine(serial);
    known.programName = program.name();
    known.programText = ProgramExporter::programText(program);
    const QDateTime uploaded = now();
    endRun(known, RunOutcome::Replaced, uploaded);
    known.awaitingUploadedRun = true;
    known.uploadedAt = uploaded;
    // The machine's last run time, taken whether or not that state belonged to a run.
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
        // Only a run with an id needs `updateRunDetails`; a run still at 0 is written with the
        // filled-in start.
        run->detailsChanged = run->id != 0;
        queue(run);
    } else if (run->start.protocolText != known.programText) {
        // The machine holds another protocol than its open run's, so that run is
        // over: replaced while followed here, or lost if it was taken up from the
        // file on a state that only seemed to continue it.
        endRun(known, run->fromEarlierSession ? RunOutcome::Interrupted : RunOutcome::Replaced,
               run->lastClockTime.isValid() ? run->lastClockTime : now());
    }
    // Called even while a retry is pending, unlike in `recordState`.
    writePending();
}

void RunRecorder::setMachineName(const QString &serial, const QString &name)
{
    Machine &known = machine(serial);
    known.name = name;
    const std::shared_ptr<Run> run = known.open;
    // An unchanged name queues nothing and writes nothing.
    if (!run || run->start.machineName == name)
        return;
    run->start.machineName = name;
    run->detailsChanged = run->id != 0;
    queue(run);
    writePending();
}

// Returns the states of the open or last run, oldest first: those in the file, then those written
// aside, then those in memory. It returns an empty list for an unknown machine or one that never
// ran.
QVector<RecordedState> RunRecorder::machineRunStates(const QString &serial) const
{
    const std::shared_ptr<Machine> known = m_machines.value(serial);
    if (!known || !known->last)
        return {};
    const Run &run = *known->last;
    // A run without an id has nothing in the file.
    QVector<RecordedState> states = run.id != 0 ? m_database.states(run.id) : QVector<RecordedState>();
    if (run.asideStates > 0)
        states += m_sideFile.states(run.sideKey);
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
    // A non-empty key is followed by `keepMachineKeys`, so entries `m_keys` reports as changed are
    // written.
    QString key = m_keys.key(seat, withoutName);
    if (!key.isEmpty())
        keepMachineKeys();
    return key;
}

// Merges the changed entries into the waiting list by key, with a later entry replacing an earlier
// one. The whole list is written at once and cleared only on success.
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
    if (!m_unwrittenKeys.isEmpty() && m_database.isWritable() && m_database.keepMachines(m_unwrittenKeys))
        m_unwrittenKeys.clear();
}

// Runs still without an id are left out, as no row of the history can match them.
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
    // False while a retry is pending, even if the file is open.
    return m_database.isWritable() && !m_retryAt.isValid();
}

// Counts each run once. Queued runs count their memory and aside states. Runs written aside and no
// longer queued count their aside states only. Machines are listed by name, or by serial when
// unnamed, each once.
RunRecorder::Unwritten RunRecorder::unwritten() const
{
    Unwritten report;
    QSet<const Run *> counted;
    const auto take = [&](const Run &run, qint64 waiting, qint64 aside) {
        report.waitingStates += waiting;
        report.asideStates += aside;
        const QString machine = run.start.machineName.isEmpty() ? run.start.machineSerial : run.start.machineName;
        if (!report.machines.contains(machine))
            report.machines.append(machine);
    };
    for (const std::shared_ptr<Run> &run : m_unwritten) {
        counted.insert(run.get());
        take(*run, run->unwritten.size(), run->asideStates);
    }
    for (const std::weak_ptr<Run> &weak : m_asideRuns) {
        const std::shared_ptr<Run> run = weak.lock();
        if (run && !counted.contains(run.get()) && run->asideStates > 0)
            take(*run, 0, run->asideStates);
    }
    report.reason = m_database.errorText();
    return report;
}

// Writes every queued run with its pending states and, if not yet written, its end. A run gets a
// side key on its first write aside and keeps it for later writes. On failure it returns empty
// text and leaves memory untouched.
QString RunRecorder::writeAside(QString *error)
{
    // With nothing queued, nothing is written and the last path is returned.
    if (m_unwritten.isEmpty())
        return m_sideFile.lastPath();
    QVector<RunSideFile::Run> parts;
    for (const std::shared_ptr<Run> &run : qAsConst(m_unwritten)) {
        if (run->sideKey == 0)
            run->sideKey = ++m_nextSideKey;
        RunSideFile::Run part;
        part.key = run->sideKey;
        part.historyId = run->id;
        part.start = run->start;
        part.states = run->unwritten;
        if (run->outcome && !run->endWritten) {
            part.outcome = run->outcome;
            part.endedAt = run->endedAt;
        }
        parts.append(part);
    }
    if (!m_sideFile.write(parts, error))
        return QString();
    int states = 0;
    // Only after a successful write do the states leave memory. The runs leave the queue but are
    // kept weakly by side key, so `mergeOwnSideFiles` can hand them their history id.
    for (const std::shared_ptr<Run> &run : qAsConst(m_unwritten)) {
        states += run->unwritten.size();
        run->asideStates += run->unwritten.size();
        run->unwritten.clear();
        run->detailsChanged = false;
        if (run->outcome)
            run->endWritten = true;
        m_asideRuns.insert(run->sideKey, run);
    }
    m_unwritten.clear();
    qCInfo(lcRecord).noquote() << states << "states of runs written to" << m_sideFile.lastPath()
                               << "until the run history can take them";
    return m_sideFile.lastPath();
}

void RunRecorder::boundWaitingStates()
{
    // The limit grows with the machines seen. With 3 machines it is three times
    // `kMaxWaitingStatesPerMachine`; with none, one machine's worth.
    const int limit = kMaxWaitingStatesPerMachine * std::max(1, int(m_machines.size()));
    if (unwrittenStateCount() <= limit)
        return;
    QString error;
    const QString path = writeAside(&error);
    if (!path.isEmpty()) {
        // The notice is given once per episode; `writePending` clears `m_toldAside` on success.
        if (!m_toldAside) {
            m_toldAside = true;
            tell(tr("More run states waited for the run history than Cyclora keeps in memory, so they were written "
                    "to %1. They go into the run history as soon as it can be written again.")
                     .arg(QDir::toNativeSeparators(path)));
        }
        return;
    }
    // Nowhere to put them: the program must not grow until it fails as well.
    const int lost = unwrittenStateCount();
    // Only the states are dropped; queued runs keep their start and end, which are still written.
    for (const std::shared_ptr<Run> &run : qAsConst(m_unwritten))
        run->unwritten.clear();
    tell(tr("%1 run states were lost: the run history could not take them, because %2, and no other file could be "
            "written either (%3).")
             .arg(lost)
             .arg(m_database.errorText(), error));
}

int RunRecorder::unwrittenStateCount() const
{
    int count = 0;
    for (const std::shared_ptr<Run> &run : m_unwritten)
        count += run->unwritten.size();
    return count;
}

// On reopening, it repeats the constructor's steps, writes keys changed meanwhile, and settles
// open runs of machines seen while the file was closed.
bool RunRecorder::ensureOpen()
{
    if (m_database.isWritable())
        return true;
    if (!m_database.open(RunDatabase::Recovery::KeepUnreadableAside)) {
        qCDebug(lcRecord).noquote() << "Run history still cannot be used:" << m_database.errorText();
        tellNotRecording();
        return false;
    }
    qCInfo(lcRecord).noquote() << "Run history" << m_database.path() << "can be used again";
    m_toldNotRecording = false;
    tellIfKeptAside();
    m_keys.addKnown(m_database.machines());
    keepMachineKeys();
    mergeEarlierSideFiles();
    adoptOpenRunsLate();
    return true;
}

// For each machine not yet checked: without an open run, it searches as usual. With a run followed
// meanwhile, it ends every other open run of that machine in the file as `Interrupted`, at its
// last clock time or else its start.
void RunRecorder::adoptOpenRunsLate()
{
    for (auto it = m_machines.cbegin(); it != m_machines.cend(); ++it) {
        Machine &known = *it.value();
        if (known.fileChecked)
            continue;
        if (!known.open) {
            adoptOpenRunFromFile(it.key(), known);
            continue;
        }
        // The run followed while the file was closed began without it: a run
        // left open in the file by an earlier session is over.
        known.fileChecked = true;
        for (const RunSummary &run : m_database.openRuns()) {
            if (run.machineSerial == it.key() && run.id != known.open->id)
                m_database.endRun(run.id, RunOutcome::Interrupted,
                                  run.lastClockTime.isValid() ? run.lastClockTime : run.startedAt);
        }
    }
}

// Skips this session's own side files. A file that fails to merge is logged and tried again on the
// next call. Each success is kept in `m_notices` and emitted.
void RunRecorder::mergeEarlierSideFiles()
{
    bool changed = false;
    for (const QString &path : RunSideFile::find(m_database.path())) {
        if (m_sideFile.paths().contains(path))
            continue;
        RunSideFile::Merged merged;
        QString error;
        if (!RunSideFile::merge(path, m_database, &merged, &error)) {
            qCWarning(lcRecord).noquote() << "Run states in" << path << "not yet added to the run history:" << error;
            continue;
        }
        changed = true;
        qCInfo(lcRecord).noquote() << "Run history:" << merged.states << "states of" << merged.runs
                                   << "runs that an earlier session could not write added from" << path;
        const QString file = QDir::toNativeSeparators(path);
        const QString text = merged.states == 1
                                 ? tr("1 run state that could not be written to the run history when Cyclora last "
                                      "closed was added to it from %1.")
                                       .arg(file)
                                 : tr("%1 run states that could not be written to the run history when Cyclora last "
                                      "closed were added to it from %2.")
                                       .arg(merged.states)
                                       .arg(file);
        m_notices.append(text);
        emit notice(text);
    }
    if (changed)
        emit runsChanged();
}

// True when there is nothing to merge. `*changed` is set only on success.
bool RunRecorder::mergeOwnSideFiles(bool *changed)
{
    if (m_sideFile.paths().isEmpty())
        return true;
    RunSideFile::Merged merged;
    QString error;
    if (!m_sideFile.mergeInto(m_database, &merged, &error)) {
        qCDebug(lcRecord).noquote() << "Side file not yet merged:" << error;
        return false;
    }
    // Each run written aside is in the history now, under the id it has there.
    const QHash<qint64, qint64> ids = merged.historyIds.value(m_sideFile.session());
    for (auto it = m_asideRuns.cbegin(); it != m_asideRuns.cend(); ++it) {
        if (const std::shared_ptr<Run> run = it.value().lock()) {
            // A run the merge reports no id for keeps the one it had.
            run->id = ids.value(it.key(), run->id);
            run->asideStates = 0;
            if (run->id != 0)
                emit stateRecorded(run->id);
        }
    }
    // Entries whose runs are gone are cleared too.
    m_asideRuns.clear();
    qCInfo(lcRecord).noquote() << "Run history:" << merged.states << "states written aside added to it";
    *changed = true;
    return true;
}

// For each queued run, in order, it creates the row, updates the details, appends the states, then
// writes the end. It stops at the first failure, which leaves that run at the front with its
// remaining steps. It returns true only when everything queued was written.
bool RunRecorder::writePending()
{
    bool changed = false;
    // The session's side files hold states older than those in memory.
    bool written = ensureOpen() && mergeOwnSideFiles(&changed);
    while (written && !m_unwritten.isEmpty()) {
        const std::shared_ptr<Run> run = m_unwritten.first();
        if (run->id == 0) {
            run->id = m_database.beginRun(run->start);
            if (run->id == 0) {
                written = false;
                break;
            }
            // `beginRun` wrote the current start, so earlier detail changes are already in it.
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
        // A run leaves the queue only after every step for it has succeeded.
        m_unwritten.removeFirst();
    }

    if (written) {
        if (m_retryAt.isValid())
            qCInfo(lcRecord).noquote() << "Run history written again";
        m_retryAt = QDateTime();
        m_retryTimer.stop();
        // A failure after this is a new episode, and the user hears of it again.
        m_toldWriteFailure = false;
        m_toldAside = false;
    } else {
        noteWriteFailure();
    }
    if (changed)
        emit runsChanged();
    return written;
}

// Until `m_retryAt` passes, `recordState` does not write and leaves that to the timer.
void RunRecorder::scheduleRetry()
{
    m_retryAt = now().addSecs(kRetrySeconds);
    m_retryTimer.start(kRetrySeconds * 1000);
}

// Always schedules a retry. With nothing waiting in memory or aside, the failure only goes to the
// trace. Otherwise it gives one warning per episode, and tells the user once, only when the file
// is open but refused the write; a full disk gets its own text.
void RunRecorder::noteWriteFailure()
{
    scheduleRetry();
    if (!hasWaiting() && m_sideFile.paths().isEmpty()) {
        qCDebug(lcRecord).noquote() << "Run history cannot be used:" << m_database.errorText();
        return;
    }
    // Once an episode is told, its retries go to the trace.
    if (m_toldWriteFailure || m_toldNotRecording)
        qCDebug(lcRecord).noquote() << "Run history not written:" << m_database.errorText() << "-"
                                    << unwrittenStateCount() << "states wait in memory";
    else
        qCWarning(lcRecord).noquote() << "Run history not written:" << m_database.errorText() << "-"
                                      << unwrittenStateCount() << "states wait in memory";
    // A file that could not be opened has been told of already.
    if (m_toldWriteFailure || !m_database.isWritable())
        return;
    m_toldWriteFailure = true;
    if (m_database.isDiskFull()) {
        tell(fullDiskText());
        return;
    }
    tell(tr("Cyclora cannot write to the run history file %1 at the moment, because %2. The run's states are kept "
            "in memory and written as soon as the file can be written again.")
             .arg(QDir::toNativeSeparators(m_database.path()), m_database.errorText()));
}

// Names the mount point when `QStorageInfo` finds one, and otherwise only the file's path.
QString RunRecorder::fullDiskText() const
{
    const QString folder = QFileInfo(m_database.path()).absolutePath();
    const QStorageInfo disk(folder);
    const QString where =
        disk.isValid() && !disk.rootPath().isEmpty()
            ? tr("%1, on the disk mounted at %2")
                  .arg(QDir::toNativeSeparators(m_database.path()), QDir::toNativeSeparators(disk.rootPath()))
            : QDir::toNativeSeparators(m_database.path());
    return tr("The disk holding the run history is full. The run history is %1. The run's states are kept in memory "
              "and written as soon as there is room on that disk again.")
        .arg(where);
}

// First it ends the runs followed here that went unseen too long. Then it ends runs open in the
// file that no machine here follows, using their last clock time or else their start.
// `writePending` then writes the ends the first pass queued.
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

// Logged, kept in `m_problems`, and emitted.
void RunRecorder::tell(const QString &text)
{
    qCWarning(lcRecord).noquote() << text;
    m_problems.append(text);
    emit problem(text);
}

// Says nothing unless this opening set an unreadable file aside.
void RunRecorder::tellIfKeptAside()
{
    if (m_database.keptAsidePath().isEmpty())
        return;
    tell(tr("The run history file could not be read, so it was kept as %1 and a new one was started.")
             .arg(QDir::toNativeSeparators(m_database.keptAsidePath())));
}

void RunRecorder::tellNotRecording()
{
    // Told once per episode; `ensureOpen` clears the flag when the file can be used again.
    if (m_toldNotRecording)
        return;
    m_toldNotRecording = true;
    if (m_database.isDiskFull()) {
        tell(fullDiskText());
        return;
    }
    tell(tr("The run history file %1 cannot be used at the moment, because %2. Monitoring goes on; the states of "
            "runs are kept in memory and written to it as soon as it can be used.")
             .arg(QDir::toNativeSeparators(m_database.path()), m_database.errorText()));
}
