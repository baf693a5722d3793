// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunStatus.h"

#include <QCoreApplication>
#include <QLocale>

#include <array>

namespace RunStatus {

namespace {

constexpr quint64 kSecondsPerMinute = 60;
constexpr quint64 kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr int kMinuteDigits = 2;

// How a step's icon is drawn and which way the block moves towards it.
struct StepLook
{
    const char *prefix;
    const char *motion;
    const char *icon;
};

constexpr char kHeating[] = QT_TRANSLATE_NOOP("RunStatus", " (heating)");
constexpr char kCooling[] = QT_TRANSLATE_NOOP("RunStatus", " (cooling)");

// Indexed by the machine's step number; step 0 has no label.
constexpr std::array<StepLook, kLastLabelledStep + 1> kStepLooks = {{
    {"", "", ""},
    {QT_TRANSLATE_NOOP("RunStatus", "Initial Denaturation "), kHeating, ":/Resources/ico-1.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Denaturation  "), kHeating, ":/Resources/ico-1.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Annealing  "), kCooling, ":/Resources/ico-2.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Extension   "), kHeating, ":/Resources/ico-3.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Final Extension  "), kHeating, ":/Resources/ico-3.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Final Extension  "), kHeating, ":/Resources/ico-3.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Final Hold "), kCooling, ":/Resources/blank.png"},
    {QT_TRANSLATE_NOOP("RunStatus", "Final Hold "), kCooling, ":/Resources/blank.png"},
}};

// Temperatures with one decimal, written as the user's locale writes numbers, as
// the forms' fields do.
QString temperature(float value)
{
    return QLocale().toString(value, 'f', 1);
}

// A machine that should run but does not: it warms its lid in start-up, or it
// paused although the user did not ask it to (a pause the user asked for is
// seen to before this is asked). A machine that runs, has finished, has stopped
// or waits reset is never told to run but by the user's Play: a run told to run
// just after it finished would start again.
bool waitsToRun(Status status)
{
    return status == START_UP || status == PAUSED;
}

void sendOnce(PanelEffects &effects, Status status)
{
    if (!effects.sends.contains(status))
        effects.sends.append(status);
}

// Every look is shown through here: the finished look also drops a pending stop,
// since there is nothing left to stop.
void showLook(RunFlags &flags, PanelEffects &effects, ButtonLook look)
{
    effects.look = look;
    if (look == ButtonLook::Finished)
        flags.stopRequested = false;
}

} // namespace

QString durationText(quint64 seconds, int hourDigits)
{
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / kSecondsPerHour, hourDigits, 10, zero)
        .arg(seconds % kSecondsPerHour / kSecondsPerMinute, kMinuteDigits, 10, zero)
        .arg(seconds % kSecondsPerMinute, kMinuteDigits, 10, zero);
}

int progressPercent(quint32 elapsedSeconds, quint64 remainingSeconds)
{
    if (elapsedSeconds == 0)
        return 0;
    // Neither the sum nor the product can wrap: the run time is 32 bits, and the
    // estimate is taken as at most 2^57 seconds (some four billion years).
    const quint64 elapsed = elapsedSeconds;
    const quint64 total = elapsed + qMin<quint64>(remainingSeconds, quint64(1) << 57);
    return static_cast<int>(elapsed * quint64(kFullProgress) / total);
}

QString text(const char *englishText)
{
    return QCoreApplication::translate(kTextContext, englishText);
}

QString sampleTemperatureText(float blockTemp)
{
    return QCoreApplication::translate("RunStatus", "Sample Temperature (C): %1").arg(temperature(blockTemp));
}

QString lidTemperatureText(float lidTemp)
{
    if (lidTemp > kLidCautionTemperature)
        return QCoreApplication::translate("RunStatus",
                                           "<font color='white'>Lid Temperature (C): %1</font><br><img "
                                           "src=':/Resources/ico-hot.png' /><font color='#ff8f8f'>CAUTION, "
                                           "lid hot!</font>")
            .arg(temperature(lidTemp));
    return QCoreApplication::translate("RunStatus", "Lid Temperature (C): %1").arg(temperature(lidTemp));
}

QString stepTimeText(quint32 stepTimeInSec)
{
    const QChar zero = QLatin1Char('0');
    return QStringLiteral("%1:%2")
        .arg(stepTimeInSec % kSecondsPerHour / kSecondsPerMinute, kMinuteDigits, 10, zero)
        .arg(stepTimeInSec % kSecondsPerMinute, kMinuteDigits, 10, zero);
}

QString pcrStepLabel(quint32 step, quint32 stepTimeInSec)
{
    if (step == 0 || step > kLastLabelledStep)
        return QString();
    const StepLook &look = kStepLooks[step];
    const bool holding = stepTimeInSec != 0;
    return text(look.prefix) + stepTimeText(stepTimeInSec) + (holding ? QString() : text(look.motion)) +
           QStringLiteral("<br><br><img src='") + QLatin1String(look.icon) + QStringLiteral("'  /><br><br>");
}

QString cycleText(quint32 step, quint32 cycle, quint32 cycleNumber)
{
    const bool finalStep = step >= kFirstFinalExtensionStep && step <= kLastLabelledStep;
    if (cycle == 0 || finalStep)
        return QString();
    return QCoreApplication::translate("RunStatus", " cycle %1 of %2").arg(cycle).arg(cycleNumber);
}

bool isFinalHoldStep(quint32 step)
{
    return step >= kFirstFinalHoldStep && step <= kLastLabelledStep;
}

bool isAwaitingInitialTemp(quint32 step, float blockTemp, float initializationTemp)
{
    return step == kInitialDenaturationStep && blockTemp <= initializationTemp - kInitialTemperatureMargin;
}

QString rampStepText(const QString &label, quint32 stepTimeInSec)
{
    return label + QStringLiteral(": ") + stepTimeText(stepTimeInSec);
}

StepLine stepLine(TavroProgram::Kind kind, const PCRState &state, quint32 cycleNumber, float initializationTemp)
{
    StepLine line;
    switch (kind) {
    case TavroProgram::Kind::LinearRamp:
        line.shown = rampStepText(text(kLinearRampLabel), state.steptimeinsec());
        break;
    case TavroProgram::Kind::HeatBlock:
        line.shown = rampStepText(text(kHeatBlockLabel), state.steptimeinsec());
        break;
    case TavroProgram::Kind::Pcr:
        line.finalHold = isFinalHoldStep(state.step());
        line.awaitingInitialTemp = isAwaitingInitialTemp(state.step(), state.blocktemp(), initializationTemp);
        line.shown =
            pcrStepLabel(state.step(), state.steptimeinsec()) + cycleText(state.step(), state.cycle(), cycleNumber);
        break;
    }
    return line;
}

QString faultText(Error error)
{
    switch (error) {
    case LOW_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunStatus", " [Low Block Temperature Error: start the run again]");
    case LOW_LID_TEMPERATURE:
        return QCoreApplication::translate("RunStatus",
                                           " [Low Lid Temperature Error: start the run again; repair if it recurs]");
    case SLOW_BLOCK_HEATER:
        return QCoreApplication::translate("RunStatus", " [Block Heater Error: start the run again]");
    case SLOW_LID_HEATER:
        return QCoreApplication::translate("RunStatus", " [Lid Heater Error: start the run again]");
    case HIGH_BLOCK_TEMPERATURE:
        return QCoreApplication::translate("RunStatus", " [High Block Temperature Error: start the run again]");
    case HIGH_LID_TEMPERATURE:
        return QCoreApplication::translate("RunStatus", " [High Lid Temperature Error: start the run again]");
    case NO_ERROR:
    case NO_POWER:
        break;
    }
    return QString();
}

QString powerOutageNote(quint64 seconds, bool runResumed)
{
    const QString length = durationText(seconds);
    return runResumed ? QCoreApplication::translate("RunStatus", " (power was off for %1; the run resumed)").arg(length)
                      : QCoreApplication::translate("RunStatus", " (power was off for %1)").arg(length);
}

bool RunFlags::operator==(const RunFlags &other) const
{
    return alarmArmed == other.alarmArmed && pausedByUser == other.pausedByUser &&
           stopRequested == other.stopRequested && powerLost == other.powerLost && runComplete == other.runComplete &&
           awaitingInitialTemp == other.awaitingInitialTemp;
}

void play(RunFlags &flags, float lidTemp, PanelEffects &effects)
{
    flags.pausedByUser = false;
    flags.stopRequested = false;
    flags.runComplete = false;
    // A cold lid would let the samples condense on it: let the machine warm it first.
    const bool lidStillWarming = flags.awaitingInitialTemp && lidTemp < kLidReadyTemperature;
    effects.sends.append(lidStillWarming ? START_UP : RUNNING);
}

void pause(RunFlags &flags, PanelEffects &effects)
{
    flags.pausedByUser = true;
    effects.sends.append(PAUSED);
    showLook(flags, effects, ButtonLook::Paused);
}

void stop(RunFlags &flags, PanelEffects &effects)
{
    flags.stopRequested = true;
    flags.pausedByUser = false;
    flags.runComplete = false;
    effects.sends.append(STOPPED);
}

void reset(RunFlags &flags, PanelEffects &effects)
{
    flags.stopRequested = false;
    loadingAlert(flags, effects);
    flags.alarmArmed = false;
    flags.pausedByUser = false;
    flags.runComplete = false;
    effects.sends.append(RESET);
    showLook(flags, effects, ButtonLook::Reset);
}

void loadingAlert(RunFlags &flags, PanelEffects &effects)
{
    effects.loading = true;
    showLook(flags, effects, ButtonLook::Finished);
}

ProgressEffect progressChanged(RunFlags &flags, int percent)
{
    if (percent > 0 && percent < kFullProgress) {
        if (flags.alarmArmed)
            return ProgressEffect::Rescale;
        flags.alarmArmed = true;
        return ProgressEffect::None;
    }
    if (percent != kFullProgress || !flags.alarmArmed)
        return ProgressEffect::None;
    flags.alarmArmed = false;
    return ProgressEffect::Alarm;
}

bool unplugCheck(UnplugWatch &watch, bool attached, quint64 reportsRead, bool showingLoading)
{
    const bool reported = reportsRead != watch.reportsRead;
    watch.reportsRead = reportsRead;
    if (!attached)
        return true;
    if (reported) {
        watch.silentTicks = 0;
        return false;
    }
    const bool unplugged = !showingLoading || watch.silentTicks >= kLoadingStaleTicks;
    ++watch.silentTicks;
    return unplugged;
}

StatusOutcome composeStatus(const StatusInput &input, RunFlags &flags)
{
    StatusOutcome outcome;
    PanelEffects &effects = outcome.effects;
    const QString prefix = text(kStatusPrefix);
    QString line = prefix;

    switch (input.status) {
    case PAUSED:
        if (flags.pausedByUser) {
            line += QCoreApplication::translate("RunStatus", " Paused");
            showLook(flags, effects, ButtonLook::Paused);
        }
        break;
    case RUNNING:
        // The machine has not yet taken the user's pause or stop: ask again.
        if (flags.pausedByUser)
            pause(flags, effects);
        else if (flags.stopRequested)
            stop(flags, effects);
        else
            showLook(flags, effects, ButtonLook::Running);
        break;
    case STOPPED:
        line += QCoreApplication::translate("RunStatus", " Stopped");
        showLook(flags, effects, ButtonLook::Stopped);
        break;
    case START_UP:
        break;
    case RESET:
        showLook(flags, effects, ButtonLook::Reset);
        break;
    case FINISHED:
        flags.runComplete = true;
        line += QCoreApplication::translate("RunStatus", " Complete");
        showLook(flags, effects, ButtonLook::Finished);
        break;
    }

    // Power came back while the run was not over: carry on where the user left
    // it. A machine waits, paused, to be told so; one that already runs, starts
    // up, has stopped or waits reset is told nothing.
    if (flags.powerLost && !flags.runComplete) {
        flags.powerLost = false;
        const bool stopPending = flags.stopRequested;
        if (stopPending) {
            reset(flags, effects);
        } else if (input.lidTemp >= kLidReadyTemperature) {
            if (waitsToRun(input.status))
                play(flags, input.lidTemp, effects);
        } else {
            showLook(flags, effects, ButtonLook::Running);
            if (input.status == PAUSED)
                effects.sends.append(START_UP);
        }
        line = text(kRunningStatus);
        flags.pausedByUser = false;
        outcome.runResumed = !stopPending && (input.status == RUNNING || waitsToRun(input.status));
    }

    if (input.error == NO_POWER) {
        outcome.runResumed = false;
        flags.powerLost = true;
        flags.pausedByUser = false;
        showLook(flags, effects, ButtonLook::Idle);
        line = text(kNoPowerStatus);
    } else {
        line += faultText(input.error);
    }

    // Nothing to report: the machine should be doing what the user last asked.
    // It is told again only what it does not do yet, once a report.
    if (line == prefix) {
        if (flags.pausedByUser) {
            sendOnce(effects, PAUSED);
            showLook(flags, effects, ButtonLook::Paused);
            line = text(kPausedStatus);
        } else if (flags.stopRequested) {
            flags.pausedByUser = false;
            flags.runComplete = false;
            sendOnce(effects, STOPPED);
            line = text(kStoppedStatus);
        } else {
            if (waitsToRun(input.status) && input.lidTemp >= kLidReadyTemperature && !input.finalHold)
                play(flags, input.lidTemp, effects);
            showLook(flags, effects, ButtonLook::Running);
            line = text(kRunningStatus);
        }
    }

    if (input.loading || effects.loading) {
        flags.pausedByUser = false;
        flags.stopRequested = false;
        showLook(flags, effects, ButtonLook::Finished);
        outcome.statusLine = text(kLoadingStatus);
    } else {
        outcome.statusLine = line;
    }
    return outcome;
}

} // namespace RunStatus
