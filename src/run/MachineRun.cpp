// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/MachineRun.h"

#include "device/TavroConnection.h"
#include "protocol/TextConversion.h"
#include "record/DataLogWriter.h"
#include "record/RunRecorder.h"
#include "run/RunLogging.h"

#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

using RunStatus::ButtonLook;

namespace {
constexpr qint64 kMillisecondsPerSecond = 1000;
// The states outside any run are trimmed back to their span once they run this
// far past it, so that each trim moves the series once for many states.
constexpr int kOutsideRunTrimStates = MachineRun::kOutsideRunStates / 4;
constexpr qint64 kOutsideRunTrimSeconds = MachineRun::kOutsideRunSpanSeconds / 4;
} // namespace

MachineRun::MachineRun(TavroConnection *connection, QObject *parent)
    : QObject(parent), m_connection(connection), m_machineName(connection->machineName()),
      m_nameKnown(!m_machineName.isEmpty())
{
    takeProgram(m_connection->program());

    connect(m_connection, &TavroConnection::stateRecieved, this, &MachineRun::handleState);
    connect(m_connection, &TavroConnection::settingsRecieved, this, &MachineRun::takeSettings);
    connect(m_connection, &TavroConnection::resetProgram, this, &MachineRun::machineReset);
    connect(m_connection, &TavroConnection::programRecieved, this,
            [this](const TavroProgram &program, bool) { takeProgram(program); });
    connect(m_connection, &TavroConnection::uploadConfirmed, this, &MachineRun::uploadTaken);

    // Reports read before the run was made say nothing of the first check's span.
    m_unplugWatch.reportsRead = m_connection->reportsRead();
    // The run owns its timer through the object tree.
    m_unplugTimer = new QTimer(this);
    m_unplugTimer->setInterval(kUnplugCheckIntervalMs);
    connect(m_unplugTimer, &QTimer::timeout, this, &MachineRun::checkUnplugged);
    m_unplugTimer->start();
}

MachineRun::~MachineRun() = default;

void MachineRun::setRecorder(RunRecorder *recorder, const QString &serialNumber, const QString &attachment)
{
    m_recorder = recorder;
    m_machineKey.clear();
    m_statesAwaitingKey.clear();
    m_envelope.setSource(m_recorder ? RunEnvelope::Source([this] { return recordedCurve(); }) : RunEnvelope::Source());
    if (!m_recorder)
        return;
    m_seat = m_recorder->attachMachine(serialNumber, attachment);
    connect(m_recorder, &RunRecorder::machineNamesChanged, this, &MachineRun::updateNameClash, Qt::UniqueConnection);
    connect(m_recorder, &RunRecorder::learnedRatesChanged, this, &MachineRun::ratesLearnedFor, Qt::UniqueConnection);
    if (m_nameKnown)
        m_recorder->machineNamed(m_seat, m_machineName);
}

bool MachineRun::haveKey(bool withoutName)
{
    if (!m_recorder)
        return false;
    if (!m_machineKey.isEmpty())
        return true;
    const bool waitedLongEnough = !m_statesAwaitingKey.isEmpty() &&
                                  m_statesAwaitingKey.first().second.secsTo(m_clock()) >= MachineKeys::kNameWaitSeconds;
    m_machineKey = m_recorder->machineKey(m_seat, withoutName || waitedLongEnough);
    if (m_machineKey.isEmpty())
        return false;
    qCDebug(lcRun).noquote() << "Machine" << m_connection->serialNumber() << "recorded as" << m_machineKey;
    reloadLearnedRates();
    if (m_nameKnown)
        m_recorder->setMachineName(m_machineKey, m_machineName);
    if (m_connection->program().protocol().steps_size() > 0)
        m_recorder->programReported(m_machineKey, m_connection->program());
    const QVector<QPair<PCRState, QDateTime>> waiting = std::move(m_statesAwaitingKey);
    m_statesAwaitingKey.clear();
    for (const auto &state : waiting) {
        RunRecorder::StateRecord record = m_recorder->recordState(m_machineKey, state.first, state.second);
        if (!record.earlierStates.isEmpty()) {
            m_earlierStates = std::move(record.earlierStates);
            restartPlot();
        }
    }
    return true;
}

void MachineRun::ratesLearnedFor(const QString &key)
{
    if (key == m_machineKey)
        reloadLearnedRates();
}

void MachineRun::reloadLearnedRates()
{
    const LearnedRates learned =
        m_recorder && !m_machineKey.isEmpty() ? m_recorder->learnedRates(m_machineKey) : LearnedRates();
    if (learned == m_learned)
        return;
    m_learned = learned;
    emit learnedRatesChanged();
}

bool MachineRun::forgetLearnedRates()
{
    return m_recorder && !m_machineKey.isEmpty() && m_recorder->forgetLearnedRates(m_machineKey);
}

qint64 MachineRun::estimateRemaining(const PCRState &state, const TavroProgram &program)
{
    if (!m_estimate.hasStart())
        m_runRates = m_learned.rates();
    const qint64 remainingMs = m_estimate.update(program, state, m_runRates);
    if (m_estimate.startedNow() && m_estimateToRecord && m_recorder && m_recordedRunId > 0) {
        m_estimateToRecord = false;
        m_recorder->recordEstimate(m_recordedRunId, m_estimate.estimatedLengthSeconds());
    }
    const bool goingOn = state.status() == RUNNING || state.status() == START_UP;
    m_goingOnRemainingMs = goingOn && remainingMs > 0 ? remainingMs : -1;
    return remainingMs;
}

QDateTime MachineRun::expectedEnd() const
{
    return m_goingOnRemainingMs < 0 ? QDateTime() : m_clock().addMSecs(m_goingOnRemainingMs);
}

void MachineRun::updateNameClash()
{
    const bool shared = m_recorder && m_recorder->sharesNameWithTwin(m_seat);
    if (shared == m_sharesNameWithTwin)
        return;
    m_sharesNameWithTwin = shared;
    emit sharesNameWithTwinChanged(shared);
}

void MachineRun::uploadTaken()
{
    // The run the upload replaces must end under the machine's key, name or not.
    if (haveKey(true))
        m_recorder->programUploaded(m_machineKey, m_connection->program());
}

void MachineRun::takeProgram(const TavroProgram &program)
{
    // A protocol sent but not yet shown back by the machine may never take: the
    // run history learns of it from uploadTaken, and until then the machine's
    // run goes on as it was.
    if (!m_connection->isUploadPending() && haveKey())
        m_recorder->programReported(m_machineKey, program);
    m_kind = program.kind();
    // The protocol's own count, not the PCR form's: the form edits at most 99
    // cycles, and a machine may run a thousand.
    m_cycleNumber = program.shortPCR().cyclenumber();
    m_initializationTemp = program.shownInitializationTemp();
}

void MachineRun::takeSettings(const MachineSettings &settings)
{
    m_machineName = TextConversion::fromMessageText(settings.machinename());
    m_nameKnown = true;
    if (m_recorder) {
        m_recorder->machineNamed(m_seat, m_machineName);
        if (haveKey())
            m_recorder->setMachineName(m_machineKey, m_machineName);
    }
    emit machineNameChanged(m_machineName);
}

float MachineRun::lastLidTemp() const
{
    return m_connection->state().lidtemp();
}

void MachineRun::setStepText(const QString &text, bool loading)
{
    m_stepLoading = loading;
    if (text == m_stepText)
        return;
    m_stepText = text;
    emit stepTextChanged(m_stepText);
}

void MachineRun::setStatusText(const QString &text, bool loading, Error fault)
{
    m_statusLoading = loading;
    const bool faultChanging = fault != m_fault;
    m_fault = fault;
    if (fault != NO_ERROR)
        m_statusTone = StatusTone::Fault;
    else if (!m_powerNote.isEmpty() && text.endsWith(m_powerNote))
        m_statusTone = StatusTone::Notice;
    else
        m_statusTone = StatusTone::Plain;
    if (text != m_statusText) {
        m_statusText = text;
        emit statusTextChanged(m_statusText);
    }
    if (faultChanging)
        emit faultChanged(m_fault);
}

void MachineRun::setProgramText(const QString &text)
{
    if (text == m_programText)
        return;
    m_programText = text;
    emit programTextChanged(m_programText);
}

void MachineRun::setLook(ButtonLook look)
{
    if (look == ButtonLook::Unchanged || look == m_look)
        return;
    m_look = look;
    emit lookChanged(m_look);
}

void MachineRun::apply(const RunStatus::PanelEffects &effects)
{
    if (effects.loading) {
        setStepText(RunStatus::text(RunStatus::kLoadingText), true);
        setStatusText(RunStatus::text(RunStatus::kLoadingStatus), true);
    }
    // A reset sent here comes back at once as the connection's resetProgram, which
    // restarts the plot and brings the page to the front.
    for (Status status : effects.sends)
        m_connection->setState(status);
    setLook(effects.look);
}

void MachineRun::command(void (*rule)(RunStatus::RunFlags &, RunStatus::PanelEffects &))
{
    RunStatus::PanelEffects effects;
    rule(m_flags, effects);
    apply(effects);
}

void MachineRun::play()
{
    RunStatus::PanelEffects effects;
    RunStatus::play(m_flags, lastLidTemp(), effects);
    apply(effects);
}

void MachineRun::pause()
{
    command(&RunStatus::pause);
}

void MachineRun::stop()
{
    command(&RunStatus::stop);
}

void MachineRun::reset()
{
    command(&RunStatus::reset);
}

void MachineRun::loadingAlert()
{
    command(&RunStatus::loadingAlert);
}

void MachineRun::bringToFront()
{
    loadingAlert();
    emit frontRequested();
    loadingAlert();
}

void MachineRun::machineReset()
{
    bringToFront();
    restartPlot();
}

void MachineRun::checkUnplugged()
{
    if (!RunStatus::unplugCheck(m_unplugWatch, m_connection->isConnected(), m_connection->reportsRead(),
                                m_statusLoading))
        return;
    setStatusText(RunStatus::text(RunStatus::kUnpluggedStatus), false);
    setLook(ButtonLook::Idle);
}

void MachineRun::setProgress(int percent)
{
    if (percent == m_progress)
        return;
    m_progress = percent;
    emit progressChanged(m_progress);
    switch (RunStatus::progressChanged(m_flags, m_progress)) {
    case RunStatus::ProgressEffect::Rescale:
        setTimeAxis(double(m_totalSeconds));
        break;
    case RunStatus::ProgressEffect::Alarm:
        qCDebug(lcRun) << "ALARM";
        bringToFront();
        emit alarmDue();
        break;
    case RunStatus::ProgressEffect::None:
        break;
    }
}

bool MachineRun::showStep(const PCRState &state)
{
    if (!m_plotStarted) {
        loadingAlert();
        return false;
    }
    const RunStatus::StepLine line = RunStatus::stepLine(m_kind, state, m_cycleNumber, m_initializationTemp);
    if (line.awaitingInitialTemp)
        m_flags.awaitingInitialTemp = *line.awaitingInitialTemp;
    setStepText(line.shown, false);
    return line.finalHold;
}

void MachineRun::showStatus(const PCRState &state, const QDateTime &arrival)
{
    const TavroProgram program = m_connection->program();
    // Counted in seconds, not as a time of day: a run may take days. A machine
    // that holds its last step overtime has nothing left.
    const qint64 remainingMs = estimateRemaining(state, program);
    const quint64 remaining = remainingMs > 0 ? quint64(remainingMs) / kMillisecondsPerSecond : 0;
    m_elapsedSeconds = state.timeinsec();
    m_remainingSeconds = remaining;
    m_totalSeconds = state.timeinsec() + remaining;
    emit timesChanged();
    setProgress(RunStatus::progressPercent(state.timeinsec(), remaining));

    m_sampleText = RunStatus::sampleTemperatureText(state.blocktemp());
    m_lidText = RunStatus::lidTemperatureText(state.lidtemp());
    emit temperatureTextsChanged(m_sampleText, m_lidText);

    RunStatus::StatusInput input;
    input.finalHold = showStep(state);
    input.loading = m_stepLoading;
    input.status = state.status();
    input.error = state.error();
    input.lidTemp = lastLidTemp();

    setProgramText(RunStatus::text(RunStatus::kProgramNamePrefix) + program.name());

    const std::optional<quint64> powerOff = m_powerWatch.report(state.error(), arrival);
    // A new loss of power: the note of the last one gives way to its status.
    if (state.error() == NO_POWER)
        m_powerNote.clear();
    const RunStatus::StatusOutcome outcome = RunStatus::composeStatus(input, m_flags);
    // Taken before the effects: a stop that was pending resets the machine,
    // which starts a new run without the note.
    if (powerOff) {
        qCInfo(lcRun).noquote() << "Machine" << m_machineName << "has power again after" << *powerOff << "s";
        m_powerNote = RunStatus::powerOutageNote(*powerOff, outcome.runResumed);
    }
    apply(outcome.effects);
    const bool loading = input.loading || outcome.effects.loading;
    if (loading)
        setStatusText(outcome.statusLine, true);
    else
        setStatusText(outcome.statusLine + m_powerNote, false, state.error());
    if (powerOff)
        emit powerRestored(*powerOff, outcome.runResumed);
}

void MachineRun::plot(const PCRState &state, const QDateTime &now)
{
    const quint32 runTime = state.timeinsec();
    if (m_lastRunTime != kNoRunTime && m_lastRunTime > runTime) {
        // The run time went back: a new run began, which must not mix with the last.
        restartPlot();
    } else {
        m_lastRunTime = runTime;
    }

    if (!m_plotStarted) {
        // A run picked up after a restart counts from the day it began. The
        // local time zone is read here only: reading it costs a look at the
        // system's zone file, too much for every state of every machine.
        const QDate day = (m_earlierStates.isEmpty() ? now : m_earlierStates.first().clockTime).toLocalTime().date();
        m_plotDayStartMs = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
    }
    const auto secondsIntoRun = [this](const QDateTime &time) {
        return double(time.toMSecsSinceEpoch() - m_plotDayStartMs) / double(kMillisecondsPerSecond);
    };
    const double clockTime = secondsIntoRun(now);
    // Save Data reads a run from the recorder, which keeps every state of a run
    // (in the run history, or while it cannot be written, in memory and a side
    // file); only what is outside any run is kept here, value by value, and of
    // that only the last span.
    const bool keepSeries = !m_recorder || !m_stateRecorded;
    // Without a recorder nothing tells a run from the time between runs.
    const bool outsideRun = m_recorder && !m_stateRecorded;
    if (keepSeries)
        keepValues(clockTime, state, outsideRun);
    m_envelope.append(runTime, state.blocktemp());

    if (!m_plotStarted) {
        qCDebug(lcRun) << "NEW VALUE";
        // The first state after (re)starting may be stale; it only starts the plot.
        m_series.clear();
        m_outsideRunFrom = -1;
        m_envelope.clear();
        m_plotStarted = true;
        // Unless it continues a run recorded before the program started: the
        // whole run is shown, from its first state.
        if (!m_earlierStates.isEmpty()) {
            for (const RecordedState &earlier : qAsConst(m_earlierStates)) {
                if (keepSeries)
                    m_series.append(secondsIntoRun(earlier.clockTime.toLocalTime()), earlier.runTime, earlier.blockTemp,
                                    earlier.lidTemp, earlier.probeTemp);
                m_envelope.append(earlier.runTime, earlier.blockTemp);
            }
            if (keepSeries)
                keepValues(clockTime, state, outsideRun);
            m_envelope.append(runTime, state.blocktemp());
            m_earlierStates.clear();
        }
        setTimeAxis(double(m_totalSeconds) - kInitialAxisShortfall);
    }
    emit seriesAppended();
}

void MachineRun::keepValues(double clockTime, const PCRState &state, bool outsideRun)
{
    m_series.append(clockTime, state.timeinsec(), state.blocktemp(), state.lidtemp(), state.probetemp());
    if (!outsideRun) {
        m_outsideRunFrom = -1;
        return;
    }
    if (m_outsideRunFrom < 0)
        m_outsideRunFrom = m_series.size() - 1;
    const int kept = m_series.size() - m_outsideRunFrom;
    const double oldest = m_series.clockTimes().at(m_outsideRunFrom);
    if (kept > kOutsideRunStates + kOutsideRunTrimStates ||
        oldest < clockTime - double(kOutsideRunSpanSeconds + kOutsideRunTrimSeconds))
        m_series.remove(m_outsideRunFrom, outsideRunExcess());
}

int MachineRun::outsideRunExcess() const
{
    if (m_outsideRunFrom < 0 || m_outsideRunFrom >= m_series.size())
        return 0;
    const int size = m_series.size();
    int excess = qMax(0, size - m_outsideRunFrom - kOutsideRunStates);
    const QVector<double> &clockTimes = m_series.clockTimes();
    const double from = clockTimes.at(size - 1) - double(kOutsideRunSpanSeconds);
    while (m_outsideRunFrom + excess < size - 1 && clockTimes.at(m_outsideRunFrom + excess) < from)
        ++excess;
    return excess;
}

void MachineRun::handleState(const PCRState &state)
{
    // Into the run history first: whatever the page does next, the state is kept.
    m_stateRecorded = false;
    if (m_recorder && !haveKey()) {
        m_statesAwaitingKey.append({state, m_clock()});
        // The last of them may be the one that made waiting long enough.
        haveKey();
    } else if (m_recorder) {
        RunRecorder::StateRecord record = m_recorder->recordState(m_machineKey, state);
        m_stateRecorded = record.inRun;
        m_recordedRunId = record.runId;
        if (record.beganRun) {
            m_estimate.restart();
            m_estimateToRecord = true;
        }
        if (!record.earlierStates.isEmpty()) {
            m_earlierStates = std::move(record.earlierStates);
            restartPlot();
        }
    }
    // One reading of the clock for the state: the plot's time and the length
    // of a loss of power are counted alike.
    const QDateTime now = m_clock();
    showStatus(state, now);
    plot(state, now);
}

void MachineRun::setTimeAxis(double estimatedEnd)
{
    const double end = std::max(estimatedEnd, kMinimumTimeAxisSeconds);
    m_envelope.setSpan(end);
    emit timeAxisChanged(end);
}

QVector<QPointF> MachineRun::recordedCurve() const
{
    QVector<QPointF> curve;
    if (!m_recorder || !m_plotStarted || m_machineKey.isEmpty())
        return curve;
    const QVector<RecordedState> states = m_recorder->machineRunStates(m_machineKey);
    // The plot shows the record's run only if that run has got as far as the
    // plot; a state recorded but not yet plotted (the one being handled) is
    // left for the plot to add.
    if (states.isEmpty() || states.last().runTime < m_lastRunTime)
        return curve;
    curve.reserve(states.size());
    for (const RecordedState &state : states) {
        if (state.runTime > m_lastRunTime)
            break;
        curve.append(QPointF(state.runTime, state.blockTemp));
    }
    return curve;
}

void MachineRun::restartPlot()
{
    // A new run: a loss of power in the last one is no longer its concern.
    m_powerNote.clear();
    m_series.clear();
    m_outsideRunFrom = -1;
    m_envelope.clear();
    m_plotStarted = false;
    m_lastRunTime = kNoRunTime;
    emit seriesReset();
}

void MachineRun::setClock(std::function<QDateTime()> clock)
{
    m_clock = clock ? std::move(clock) : std::function<QDateTime()>(&QDateTime::currentDateTimeUtc);
}

bool MachineRun::writeDataFile(const QString &fileName) const
{
    if (fileName.isEmpty())
        return false;
    QString error;
    bool written = false;
    const QVector<RecordedState> recorded =
        m_recorder && !m_machineKey.isEmpty() ? m_recorder->machineRunStates(m_machineKey) : QVector<RecordedState>();
    if (!recorded.isEmpty()) {
        written = DataLogWriter::save(fileName, recorded, &error);
    } else {
        // Not recorded (the history could not be opened): the plotted values.
        QSaveFile file(fileName);
        if (file.open(QIODevice::WriteOnly) && m_series.writeDataLog(file, m_outsideRunFrom, outsideRunExcess()) &&
            file.commit())
            written = true;
        else
            error = file.errorString();
    }
    if (!written)
        qCWarning(lcRun).noquote() << "Cannot write the data log" << fileName << ":" << error;
    return written;
}
