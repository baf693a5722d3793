// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/LearnedRates.h"
#include "record/MachineKeys.h"
#include "record/RecordedState.h"
#include "record/RunDatabase.h"
#include "record/RunOutcome.h"
#include "record/RunSideFile.h"
#include "record/RunStart.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Keeps every run of every machine in the run history file as it happens, from
// its first state to its last, whatever happens to the program. One recorder
// serves the whole program; each machine's run model feeds it what its machine
// does, by the machine's key (see MachineKeys: the recorder keeps the map of
// keys in the history file, and gives a machine attached in this session its
// key through attachMachine(), machineNamed() and machineKey()):
//
//   recordState(serial, state)         every state report, as it arrives
//                                      (TavroConnection::stateRecieved), before
//                                      the model draws it; the answer says which
//                                      run the state went into and, when the
//                                      state continued a run recorded before the
//                                      program started, hands back that run's
//                                      earlier states so that the plot and Save
//                                      Data can show the whole run
//   programUploaded(serial, program)   when the machine shows back a protocol
//                                      uploaded to it
//                                      (TavroConnection::uploadConfirmed): the
//                                      open run ends as "replaced" and the
//                                      next state of the new run begins one
//   programReported(serial, program)   when the machine says which protocol it
//                                      holds (TavroConnection::programRecieved)
//   setMachineName(serial, name)       when the machine's name is known or
//                                      changes (TavroConnection::settingsRecieved)
//   machineRunStates(serial)           the states of the machine's current (or
//                                      last) run, for Save Data through
//                                      DataLogWriter::save
//
// The rules of where runs begin and end are RunRules'. A run begins at the
// first state of a run in progress (RUNNING, PAUSED, START_UP) that does not
// continue the machine's open run; it ends at FINISHED ("complete"), STOPPED
// ("stopped") or RESET ("reset"), at an upload ("replaced"), or when the
// machine is next seen in another run or not seen for a day ("interrupted").
// A state that continues an open run goes into it, also after the machine was
// unplugged or the program restarted.
//
// Each state is committed to the file as it arrives. When the file cannot be
// opened or written (held by another program, a full disk), problem() says why
// once, and the states wait in memory: they are written, in order and from the
// run's first state, as soon as the file can be written again (tried again at
// most every kRetrySeconds: at the next state or by a timer). What waits in
// memory is bounded: beyond kMaxWaitingStatesPerMachine states per machine it
// goes to a side file (RunSideFile), as does whatever still waits when the
// program closes (writeAside). Side files left by an earlier session are
// moved into the history when it opens, before any run goes on in it.
class RunRecorder : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kRetrySeconds = 5;
    // An hour of a machine's states at one a second: more than this many per
    // machine seen do not wait in memory but go to a side file.
    static constexpr int kMaxWaitingStatesPerMachine = 3600;
    // How often open runs are checked for having been given up.
    static constexpr int kAbandonedCheckMs = 60 * 60 * 1000;

    // What became of one state.
    struct StateRecord
    {
        // The run the state went into in the file; 0 when it went into no run,
        // or into one not (yet) written.
        qint64 runId = 0;
        // Whether the state went into a run (also one that is not recorded).
        bool inRun = false;
        // The state began a new run.
        bool beganRun = false;
        // The run ended with this state.
        std::optional<RunOutcome> endedAs;
        // When the state continued a run recorded before this program started:
        // that run's states before this one, oldest first. Empty otherwise.
        QVector<RecordedState> earlierStates;
    };

    // Opens the file at `databasePath` (a damaged one is kept aside), closes
    // runs given up while the program was not running and starts the periodic
    // check. The clock gives the time now, in UTC; the system clock unless given.
    explicit RunRecorder(const QString &databasePath = RunDatabase::defaultPath(), Clock clock = Clock(),
                         QObject *parent = nullptr);
    ~RunRecorder() override;

    // A state that arrived earlier (held while its machine's key was not yet
    // known) goes in with the time it arrived; an invalid time is now.
    StateRecord recordState(const QString &serial, const PCRState &state, const QDateTime &arrivedAt = QDateTime());
    void programUploaded(const QString &serial, const TavroProgram &program);
    void programReported(const QString &serial, const TavroProgram &program);
    void setMachineName(const QString &serial, const QString &name);
    QVector<RecordedState> machineRunStates(const QString &serial) const;

    // --- What is learned of each machine -----------------------------------------
    // A machine's ramp rates are learned again from its newest complete runs
    // (MachineRateLearner) each time one of its runs completes in the file.
    LearnedRates learnedRates(const QString &machineKey) const { return m_database.learnedRates(machineKey); }
    // Back to the default rates; the machine learns again only from runs begun after this.
    bool forgetLearnedRates(const QString &machineKey);
    // Keeps the run's whole length as estimated when it began running, in the
    // file's run `runId`; false when it cannot be kept.
    bool recordEstimate(qint64 runId, qint64 estimatedSeconds);

    // --- Machine keys -----------------------------------------------------------
    // A machine found on the bus in this session, with its serial number and
    // where it is attached; its key follows from machineKey().
    MachineKeys::Seat attachMachine(const QString &serialNumber, const QString &attachment);
    // The name the machine reports; a machine with a key keeps it when renamed.
    void machineNamed(MachineKeys::Seat seat, const QString &name);
    // The machine's key; empty while it waits for the machine's name (see MachineKeys::key).
    QString machineKey(MachineKeys::Seat seat, bool withoutName = false);
    bool sharesNameWithTwin(MachineKeys::Seat seat) const { return m_keys.sharesNameWithTwin(seat); }
    const MachineKeys &machineKeys() const { return m_keys; }
    // The runs in the file that a machine of this session is recording now;
    // any other run left "running" belongs to no machine here and may be closed.
    QSet<qint64> followedRunIds() const;

    // Whether states are going to the file now.
    bool isRecording() const;
    // The problems told so far, in plain words, oldest first; each is also
    // announced once by problem().
    QStringList problems() const { return m_problems; }
    QString databasePath() const { return m_database.path(); }
    // The number of states that wait in memory for the file.
    int unwrittenStateCount() const;

    // What the history does not hold yet, for the user deciding whether to close.
    struct Unwritten
    {
        // States waiting in memory, and those written to a side file this session.
        qint64 waitingStates = 0;
        qint64 asideStates = 0;
        // The names of the machines whose runs they are (their serial numbers
        // while not known).
        QStringList machines;
        // Why the history does not take them, in plain words.
        QString reason;
    };
    Unwritten unwritten() const;
    // Whether anything (a state, a run's start, details or end) waits in memory.
    bool hasWaiting() const { return !m_unwritten.isEmpty(); }
    // Writes what waits in memory to the session's side file; the file
    // written (or written before, when nothing waits), empty with the reason.
    QString writeAside(QString *error = nullptr);
    // The session's side files that still wait for the history.
    QStringList sideFiles() const { return m_sideFile.paths(); }
    // What the user was told that is no problem (side files merged), oldest first.
    QStringList notices() const { return m_notices; }

public slots:
    // Writes what waits in memory, if any; false while writing still fails.
    bool writePending();
    // Ends, as "interrupted", open runs whose machine has not been seen for a day.
    void closeAbandonedRuns();

signals:
    // Something the user must know about the recording, in plain words.
    void problem(const QString &text);
    // Something the user should hear of that went well (states brought back).
    void notice(const QString &text);
    // A run began, ended or changed its details in the file: the history's list changed.
    void runsChanged();
    // A state went into this run in the file.
    void stateRecorded(qint64 runId);
    // What is learned of the machine under this key changed (learned or forgotten).
    void learnedRatesChanged(const QString &machineKey);
    // A machine of this session told its name: twins may now share one, or no longer.
    void machineNamesChanged();

private:
    struct Run;
    struct Machine;

    Machine &machine(const QString &serial);
    void adoptOpenRunFromFile(const QString &serial, Machine &machine);
    // After the file could first be opened late: machines followed meanwhile
    // take up their open runs, or close those their runs since went past.
    void adoptOpenRunsLate();
    // Moves side files of earlier sessions into the history.
    void mergeEarlierSideFiles();
    // Moves the session's own side files into the history; false while it cannot.
    bool mergeOwnSideFiles(bool *changed);
    void boundWaitingStates();
    std::shared_ptr<Run> beginRun(const QString &serial, Machine &machine, const QDateTime &now);
    void endRun(Machine &machine, RunOutcome outcome, const QDateTime &endedAt);
    void queue(const std::shared_ptr<Run> &run);
    bool ensureOpen();
    void tell(const QString &text);
    void tellIfKeptAside();
    void tellNotRecording();
    void noteWriteFailure();
    // Writes the entries of the key map made or changed since last written.
    void keepMachineKeys();
    // Learns the machine's rates again from its runs in the file.
    void learnRates(const QString &machineKey);
    void scheduleRetry();
    QString fullDiskText() const;
    QDateTime now() const { return m_clock(); }

    Clock m_clock;
    RunDatabase m_database;
    QHash<QString, std::shared_ptr<Machine>> m_machines;
    MachineKeys m_keys;
    // Entries of the key map that wait for the file.
    QVector<MachineKeys::Entry> m_unwrittenKeys;
    // Runs with something not yet in the file, in the order it happened.
    QList<std::shared_ptr<Run>> m_unwritten;
    QDateTime m_retryAt;
    QTimer m_retryTimer;
    QTimer m_abandonedTimer;
    bool m_toldNotRecording = false;
    bool m_toldWriteFailure = false;
    bool m_toldAside = false;
    QStringList m_problems;
    QStringList m_notices;
    RunSideFile m_sideFile;
    qint64 m_nextSideKey = 0;
    // Runs with states in the session's side files, by their key there.
    QHash<qint64, std::weak_ptr<Run>> m_asideRuns;
};
