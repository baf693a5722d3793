// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"
#include "record/LearnedRates.h"
#include "record/RecordedState.h"
#include "run/PowerLossWatch.h"
#include "run/RemainingEstimate.h"
#include "run/RunEnvelope.h"
#include "run/RunSeries.h"
#include "run/RunStatus.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>

class QTimer;
class RunRecorder;
class TavroConnection;

// The run of one connected machine as its monitoring page shows it: every state
// report of the machine's connection becomes the page's texts, times, progress,
// button look and plotted values here, and the page's commands become the run
// states sent to the machine. The page's widgets only render what this holds
// and tell of through its signals; the rules themselves are RunStatus's.
class MachineRun : public QObject
{
    Q_OBJECT

public:
    // A machine that has sent no report for this long is taken to be unplugged.
    static constexpr int kUnplugCheckIntervalMs = 4000;
    // The run time of no state yet.
    static constexpr quint32 kNoRunTime = 0xFFFFFFFFu;
    // When plotting starts, the time axis ends this much short of the run's estimated end.
    static constexpr int kInitialAxisShortfall = 20;
    // What the page keeps of a machine's states outside any run, for Save Data
    // while the run history holds no run of it: the last hour, and no more
    // states than an hour brings at one report a second, however fast the
    // machine reports. An idle machine thus costs the same memory after an
    // hour as after a week.
    static constexpr qint64 kOutsideRunSpanSeconds = qint64{60} * 60;
    static constexpr int kOutsideRunStates = 3600;
    // The time axis spans at least this many seconds from 0, so that an idle
    // machine's or a short run's plot never runs into negative times.
    static constexpr double kMinimumTimeAxisSeconds = 60.0;

    // Watches the connection, which must outlive the run.
    explicit MachineRun(TavroConnection *connection, QObject *parent = nullptr);
    ~MachineRun() override;

    TavroConnection *connection() const { return m_connection; }

    // Keeps every state of this machine in the run history through `recorder`
    // (which must outlive the run), under the machine's key, which the recorder
    // maps from the machine's serial number, name and attachment (its HID path).
    // While the key waits for the machine's name, the states wait here (at most
    // MachineKeys::kNameWaitSeconds) and then go in with the times they came.
    // A state that continues a run recorded before the program started brings
    // that run's earlier states into the plot and Save Data.
    void setRecorder(RunRecorder *recorder, const QString &serialNumber, const QString &attachment);
    // The key the machine is known by from session to session; empty until known.
    QString machineKey() const { return m_machineKey; }
    // Whether a machine with the same serial number holds the same name, so that
    // the two cannot be told apart: the user is asked to name them apart.
    bool sharesNameWithTwin() const { return m_sharesNameWithTwin; }
    QString machineName() const { return m_machineName; }
    // The run history's id of the run the latest state went into; 0 for none.
    qint64 recordedRunId() const { return m_recordedRunId; }

    // The page's texts; empty until first set.
    QString programText() const { return m_programText; }
    QString statusText() const { return m_statusText; }
    QString stepText() const { return m_stepText; }
    QString sampleTemperatureText() const { return m_sampleText; }
    QString lidTemperatureText() const { return m_lidText; }
    // The machine's fault that the status line shows; NO_ERROR while it shows
    // none (also while loading or unplugged).
    Error fault() const { return m_fault; }
    // What the status line adds after a loss of power during this run: how long
    // the power was off. Empty when the power never went, and again from the
    // next run (a reset, or a run time that starts again).
    QString powerOutageNote() const { return m_powerNote; }
    // How the status line asks for the user's eye.
    enum class StatusTone
    {
        Plain,
        // The power was off during the run; it goes on.
        Notice,
        // The machine reports a fault now.
        Fault,
    };
    StatusTone statusTone() const { return m_statusTone; }

    quint32 elapsedSeconds() const { return m_elapsedSeconds; }
    quint64 remainingSeconds() const { return m_remainingSeconds; }
    // When the run is expected to end (UTC): now plus the remaining time, while
    // a run goes on; invalid while paused, outside a run, or with nothing left.
    QDateTime expectedEnd() const;
    // What the run history has learned of this machine's ramps; the remaining
    // time counts with them from the next run's start.
    const LearnedRates &learnedRates() const { return m_learned; }
    // Back to the default rates; learned again only from runs begun after this.
    bool forgetLearnedRates();
    // Elapsed plus remaining run time, on which the plot's time axis is scaled.
    quint64 totalSeconds() const { return m_totalSeconds; }
    int progress() const { return m_progress; }
    // Unchanged until a look has been shown.
    RunStatus::ButtonLook look() const { return m_look; }
    const RunStatus::RunFlags &flags() const { return m_flags; }
    // The kind of the protocol the machine runs, as the machine last told it.
    TavroProgram::Kind kind() const { return m_kind; }

    // Whether a state has been plotted since the plot last (re)started.
    bool plotStarted() const { return m_plotStarted; }
    // The largest run time seen since the plot last restarted, or kNoRunTime.
    quint32 lastRunTime() const { return m_lastRunTime; }
    // The plotted values outside any run, for Save Data, of which it keeps about
    // the last hour (see kOutsideRunSpanSeconds); the recorder keeps those of a
    // run, also while the run history cannot be written.
    const RunSeries &series() const { return m_series; }
    // What the plot draws of the run: memory bounded whatever the run's length.
    const RunEnvelope &envelope() const { return m_envelope; }
    // Writes the data log of the run, from the run history when it holds the
    // run (then with the points from before a restart), else from the plotted
    // values; the file is replaced only once written. False when it could not be.
    bool writeDataFile(const QString &fileName) const;
    // Where each plotted state's local time is read (the system clock unless
    // replaced, as tests do). The data log counts it in seconds from the start
    // of the day on which the plot started, so that a run past midnight goes on
    // counting (and a change to or from summer time does not jump it).
    void setClock(std::function<QDateTime()> clock);

    // The unplug check's timer, running from construction; tests stop it and fire
    // the check themselves.
    QTimer *unplugTimer() const { return m_unplugTimer; }

public slots:
    // The page's commands.
    void play();
    void pause();
    void stop();
    void reset();

    void loadingAlert();
    // One tick of the unplug check.
    void checkUnplugged();
    // One state report of the machine: the status display, then the plot.
    void handleState(const PCRState &state);
    // Starts the plot afresh: the series are dropped and the next state only starts it.
    void restartPlot();

signals:
    void timesChanged();
    void progressChanged(int percent);
    void temperatureTextsChanged(const QString &sampleText, const QString &lidText);
    void stepTextChanged(const QString &text);
    void statusTextChanged(const QString &text);
    void faultChanged(Error fault);
    // The power is back after this many seconds off; the run went on where it
    // stood when runResumed is true.
    void powerRestored(quint64 offSeconds, bool runResumed);
    void programTextChanged(const QString &text);
    void lookChanged(RunStatus::ButtonLook look);
    // The run has just completed: the page sounds the alarm.
    void alarmDue();
    // The plot's time axis should run from 0 to this many seconds.
    void timeAxisChanged(double end);
    void seriesAppended();
    // The series were dropped for a new plot.
    void seriesReset();
    // The page asks to be shown in front of the others.
    void frontRequested();
    void machineNameChanged(const QString &name);
    void learnedRatesChanged();
    void sharesNameWithTwinChanged(bool shared);

private:
    void takeProgram(const TavroProgram &program);
    // The machine showed back the protocol uploaded to it: the run history ends
    // the run it was running as replaced.
    void uploadTaken();
    void takeSettings(const MachineSettings &settings);
    void machineReset();
    void bringToFront();
    void apply(const RunStatus::PanelEffects &effects);
    // Applies one of the panel's rules that needs nothing but the flags.
    void command(void (*rule)(RunStatus::RunFlags &, RunStatus::PanelEffects &));
    void showStatus(const PCRState &state, const QDateTime &arrival);
    // Shows the step line of this state, or raises the loading alert while the
    // plot has not yet started; true when the run is in its final hold.
    bool showStep(const PCRState &state);
    void plot(const PCRState &state, const QDateTime &now);
    // Keeps a plotted state's values for Save Data; of a stretch outside any run
    // only the last span is kept.
    void keepValues(double clockTime, const PCRState &state, bool outsideRun);
    // How many of the oldest entries of the stretch outside any run fall beyond
    // its span; they are dropped in batches and never written.
    int outsideRunExcess() const;
    void setProgress(int percent);
    void setTimeAxis(double estimatedEnd);
    // The block temperatures of the recorded run the plot shows, for the
    // envelope to rebuild finer columns from; empty when the record does not
    // hold that run.
    QVector<QPointF> recordedCurve() const;
    void setStepText(const QString &text, bool loading);
    // The status line, and the fault it shows (NO_ERROR for none).
    void setStatusText(const QString &text, bool loading, Error fault = NO_ERROR);
    void setProgramText(const QString &text);
    void setLook(RunStatus::ButtonLook look);
    float lastLidTemp() const;

    TavroConnection *m_connection;
    QString m_machineName;

    QString m_programText;
    QString m_statusText;
    QString m_stepText;
    QString m_sampleText;
    QString m_lidText;
    // Whether the step line and the status line show the loading alert.
    bool m_stepLoading = false;
    bool m_statusLoading = false;
    Error m_fault = NO_ERROR;
    StatusTone m_statusTone = StatusTone::Plain;
    PowerLossWatch m_powerWatch;
    QString m_powerNote;

    quint32 m_elapsedSeconds = 0;
    quint64 m_remainingSeconds = 0;
    quint64 m_totalSeconds = 0;
    // The remaining time of the last state while a run goes on; -1 otherwise.
    qint64 m_goingOnRemainingMs = -1;
    LearnedRates m_learned;
    // The rates the current run is estimated with: those learned when it started.
    RampRates m_runRates;
    RemainingEstimate m_estimate;
    // A run begun in this session whose estimate at its start is still to be kept.
    bool m_estimateToRecord = false;
    int m_progress = 0;
    RunStatus::ButtonLook m_look = RunStatus::ButtonLook::Unchanged;
    RunStatus::RunFlags m_flags;
    RunStatus::UnplugWatch m_unplugWatch;
    QTimer *m_unplugTimer = nullptr;

    // What the step line needs of the protocol the machine runs.
    TavroProgram::Kind m_kind = TavroProgram::Kind::Pcr;
    quint32 m_cycleNumber = 0;
    float m_initializationTemp = 0.0f;

    RunSeries m_series;
    // Where in the series the current stretch of states outside any run
    // begins; -1 when the last state kept was in a run.
    int m_outsideRunFrom = -1;
    RunEnvelope m_envelope;
    bool m_plotStarted = false;
    quint32 m_lastRunTime = kNoRunTime;

    // Whether the machine's key is known, deciding it when it can be; on the
    // decision the recorder is told what waited for it.
    bool haveKey(bool withoutName = false);
    void updateNameClash();
    void reloadLearnedRates();
    // A member, not a lambda, so that a second setRecorder() does not connect it twice.
    void ratesLearnedFor(const QString &key);
    // The remaining time of this state in milliseconds, and what follows from it.
    qint64 estimateRemaining(const PCRState &state, const TavroProgram &program);

    RunRecorder *m_recorder = nullptr;
    int m_seat = -1;
    QString m_machineKey;
    bool m_nameKnown = false;
    bool m_sharesNameWithTwin = false;
    // States that came while the key waited for the machine's name, with their arrival.
    QVector<QPair<PCRState, QDateTime>> m_statesAwaitingKey;
    // The run's states recorded before this program started, waiting for the
    // plot to start.
    QVector<RecordedState> m_earlierStates;
    // Whether the state being handled went into a run of the run history.
    bool m_stateRecorded = false;
    qint64 m_recordedRunId = 0;
    // Local midnight of the day the plot started, in milliseconds since the epoch.
    qint64 m_plotDayStartMs = 0;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTimeUtc;
};

Q_DECLARE_METATYPE(RunStatus::ButtonLook)
