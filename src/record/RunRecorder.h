// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/RecordedState.h"
#include "record/RunDatabase.h"
#include "record/RunOutcome.h"
#include "record/RunStart.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

// Keeps every run of every machine in the run history file as it happens, from
// its first state to its last, whatever happens to the program. One recorder
// serves the whole program; each machine's run model feeds it what its machine
// does, by the machine's serial number:
//
//   recordState(serial, state)         every state report, as it arrives
//                                      (TavroConnection::stateRecieved), before
//                                      the model draws it; the answer says which
//                                      run the state went into and, when the
//                                      state continued a run recorded before the
//                                      program started, hands back that run's
//                                      earlier states so that the plot and Save
//                                      Data can show the whole run
//   programUploaded(serial, program)   when the program sends a protocol to the
//                                      machine (TavroConnection::sendProgram):
//                                      the open run ends as "replaced" and the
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
// opened, monitoring goes on unrecorded, problem() says why once, and the next
// run tries again. When a write fails, the states wait in memory and are
// written, in order, as soon as writing works again (tried again at most every
// kRetrySeconds: at the next state or by a timer).
class RunRecorder : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int kRetrySeconds = 5;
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

    StateRecord recordState(const QString &serial, const PCRState &state);
    void programUploaded(const QString &serial, const TavroProgram &program);
    void programReported(const QString &serial, const TavroProgram &program);
    void setMachineName(const QString &serial, const QString &name);
    QVector<RecordedState> machineRunStates(const QString &serial) const;

    // Whether states are going to the file now.
    bool isRecording() const;
    // The problems told so far, in plain words, oldest first; each is also
    // announced once by problem().
    QStringList problems() const { return m_problems; }
    QString databasePath() const { return m_database.path(); }
    // The number of states that wait in memory for the file.
    int unwrittenStateCount() const;

public slots:
    // Writes what waits in memory, if any; false while writing still fails.
    bool writePending();
    // Ends, as "interrupted", open runs whose machine has not been seen for a day.
    void closeAbandonedRuns();

signals:
    // Something the user must know about the recording, in plain words.
    void problem(const QString &text);
    // A run began, ended or changed its details in the file: the history's list changed.
    void runsChanged();
    // A state went into this run in the file.
    void stateRecorded(qint64 runId);

private:
    struct Run;
    struct Machine;

    Machine &machine(const QString &serial);
    void adoptOpenRunFromFile(const QString &serial, Machine &machine);
    std::shared_ptr<Run> beginRun(const QString &serial, Machine &machine, const QDateTime &now);
    void endRun(Machine &machine, RunOutcome outcome, const QDateTime &endedAt);
    void queue(const std::shared_ptr<Run> &run);
    bool ensureOpen();
    void tell(const QString &text);
    void tellIfKeptAside();
    void tellNotRecording();
    void noteWriteFailure();
    QDateTime now() const { return m_clock(); }

    Clock m_clock;
    RunDatabase m_database;
    QHash<QString, std::shared_ptr<Machine>> m_machines;
    // Runs with something not yet in the file, in the order it happened.
    QList<std::shared_ptr<Run>> m_unwritten;
    QDateTime m_retryAt;
    QTimer m_retryTimer;
    QTimer m_abandonedTimer;
    bool m_toldNotRecording = false;
    bool m_toldWriteFailure = false;
    QStringList m_problems;
};
