#include "run/RunStatus.h"

#include <array>

namespace RunStatus {

namespace {

constexpr quint32 kSecondsPerDay = 24 * 60 * 60;
constexpr char kStepTimeFormat[] = "mm:ss";

// How a step's icon is drawn and which way the block moves towards it.
struct StepLook
{
    const char *prefix;
    const char *motion;
    const char *icon;
};

constexpr char kHeating[] = " (heating)";
constexpr char kCooling[] = " (cooling)";

// Indexed by the machine's step number; step 0 has no label.
constexpr std::array<StepLook, kLastLabelledStep + 1> kStepLooks = {{
    {"", "", ""},
    {"Initial Denaturation ", kHeating, ":/Resources/ico-1.png"},
    {"Denaturation  ", kHeating, ":/Resources/ico-1.png"},
    {"Annealing  ", kCooling, ":/Resources/ico-2.png"},
    {"Extension   ", kHeating, ":/Resources/ico-3.png"},
    {"Final Extension  ", kHeating, ":/Resources/ico-3.png"},
    {"Final Extension  ", kHeating, ":/Resources/ico-3.png"},
    {"Final Hold ", kCooling, ":/Resources/blank.png"},
    {"Final Hold ", kCooling, ":/Resources/blank.png"},
}};

QChar finalStepMarker(const QString &stepLabel)
{
    return stepLabel.size() > kFinalStepMarkerIndex ? stepLabel.at(kFinalStepMarkerIndex) : QChar();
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

QTime clockTime(quint32 seconds)
{
    return QTime(0, 0).addSecs(static_cast<int>(seconds % kSecondsPerDay));
}

quint32 secondsOfDay(const QTime &time)
{
    return time.isValid() ? static_cast<quint32>(QTime(0, 0).secsTo(time)) : 0;
}

int progressPercent(quint32 elapsedSeconds, quint32 remainingSeconds)
{
    if (elapsedSeconds == 0)
        return 0;
    // Worked in 64 bits: the same truncated value as 32-bit unsigned arithmetic for
    // every run shorter than 497 days, and a machine reporting a run time near the
    // 32-bit limit can neither wrap the sum into a division by zero nor the product
    // into a value outside 0 to 100.
    const quint64 elapsed = elapsedSeconds;
    return static_cast<int>(elapsed * quint64(kFullProgress) / (elapsed + remainingSeconds));
}

QString sampleTemperatureText(float blockTemp)
{
    return QStringLiteral("Sample Temperature (C):") + QString::number(blockTemp, 'f', 1);
}

QString lidTemperatureText(float lidTemp)
{
    const QString reading = QString::number(lidTemp, 'f', 1);
    if (lidTemp > kLidCautionTemperature)
        return QStringLiteral("<font color='white'>Lid Temperature (C): ") + reading +
               QStringLiteral("</font><br><img src=':/Resources/ico-hot.png' /><font color='red'>CAUTION, lid "
                              "hot!</font>");
    return QStringLiteral("Lid Temperature (C):") + reading;
}

QString stepTimeText(quint32 stepTimeInSec)
{
    return clockTime(stepTimeInSec).toString(QLatin1String(kStepTimeFormat));
}

QString pcrStepLabel(quint32 step, quint32 stepTimeInSec)
{
    if (step == 0 || step > kLastLabelledStep)
        return QString();
    const StepLook &look = kStepLooks[step];
    const bool holding = stepTimeInSec != 0;
    return QLatin1String(look.prefix) + stepTimeText(stepTimeInSec) + QLatin1String(holding ? "" : look.motion) +
           QStringLiteral("<br><br><img src='") + QLatin1String(look.icon) + QStringLiteral("'  /><br><br>");
}

QString cycleText(const QString &stepLabel, quint32 cycle, quint32 cycleNumber)
{
    const QChar marker = finalStepMarker(stepLabel);
    if (cycle == 0 || marker == kFinalExtensionMarker || marker == kFinalHoldMarker)
        return QString();
    return QStringLiteral(" cycle %1 of %2").arg(cycle).arg(cycleNumber);
}

bool isFinalHoldLabel(const QString &stepLabel)
{
    return finalStepMarker(stepLabel) == kFinalHoldMarker;
}

bool isAwaitingInitialTemp(const QString &stepLabel, float blockTemp, float initializationTemp)
{
    return stepLabel.startsWith(QLatin1Char('I')) && blockTemp <= initializationTemp - kInitialTemperatureMargin;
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
        line.label = QLatin1String(kLinearRampLabel);
        line.shown = rampStepText(line.label, state.steptimeinsec());
        break;
    case TavroProgram::Kind::HeatBlock:
        line.label = QLatin1String(kHeatBlockLabel);
        line.shown = rampStepText(line.label, state.steptimeinsec());
        break;
    case TavroProgram::Kind::Pcr:
        line.label = pcrStepLabel(state.step(), state.steptimeinsec());
        line.awaitingInitialTemp = isAwaitingInitialTemp(line.label, state.blocktemp(), initializationTemp);
        line.shown = line.label + cycleText(line.label, state.cycle(), cycleNumber);
        break;
    }
    return line;
}

QString faultText(Error error)
{
    switch (error) {
    case LOW_BLOCK_TEMPERATURE:
        return QStringLiteral(" [Low Block Temperature Error, Restart]");
    case LOW_LID_TEMPERATURE:
        return QStringLiteral(" [Low Lid Temperature Error, Restart or Repair]");
    case SLOW_BLOCK_HEATER:
        return QStringLiteral(" [Block Heater Error, Restart]");
    case SLOW_LID_HEATER:
        return QStringLiteral(" [Lid Heater Error, Restart]");
    case HIGH_BLOCK_TEMPERATURE:
        return QStringLiteral(" [Hight Block Temperature Error, Restart]");
    case HIGH_LID_TEMPERATURE:
        return QStringLiteral(" [Hight Lid Temperature Error, Restart]");
    case NO_ERROR:
    case NO_POWER:
        break;
    }
    return QString();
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

bool unplugCheck(UnplugWatch &watch, quint32 elapsedSeconds, bool showingLoading)
{
    if (elapsedSeconds != watch.lastSeenElapsed) {
        watch.lastSeenElapsed = elapsedSeconds;
        watch.staleTicks = 0;
        return false;
    }
    const bool unplugged = !showingLoading || watch.staleTicks >= kLoadingStaleTicks;
    ++watch.staleTicks;
    return unplugged;
}

StatusOutcome composeStatus(const StatusInput &input, RunFlags &flags)
{
    StatusOutcome outcome;
    PanelEffects &effects = outcome.effects;
    QString line = QLatin1String(kStatusPrefix);

    switch (input.status) {
    case PAUSED:
        if (flags.pausedByUser) {
            line += QStringLiteral(" Paused");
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
        line += QStringLiteral(" Stopped");
        showLook(flags, effects, ButtonLook::Stopped);
        break;
    case START_UP:
        break;
    case RESET:
        showLook(flags, effects, ButtonLook::Reset);
        break;
    case FINISHED:
        flags.runComplete = true;
        line += QStringLiteral(" Complete");
        showLook(flags, effects, ButtonLook::Finished);
        break;
    }

    // Power came back while the run was not over: carry on where the user left it.
    if (flags.powerLost && !flags.runComplete) {
        flags.powerLost = false;
        if (flags.stopRequested) {
            reset(flags, effects);
        } else if (input.lidTemp >= kLidReadyTemperature) {
            play(flags, input.lidTemp, effects);
        } else {
            showLook(flags, effects, ButtonLook::Running);
            effects.sends.append(START_UP);
        }
        line = QLatin1String(kRunningStatus);
        flags.pausedByUser = false;
    }

    if (input.error == NO_POWER) {
        flags.powerLost = true;
        flags.pausedByUser = false;
        showLook(flags, effects, ButtonLook::Idle);
        line = QLatin1String(kNoPowerStatus);
    } else {
        line += faultText(input.error);
    }

    // Nothing to report: the machine should be doing what the user last asked.
    if (line == QLatin1String(kStatusPrefix)) {
        if (flags.pausedByUser) {
            effects.sends.append(PAUSED);
            showLook(flags, effects, ButtonLook::Paused);
            line = QLatin1String(kPausedStatus);
        } else if (flags.stopRequested) {
            flags.pausedByUser = false;
            flags.runComplete = false;
            effects.sends.append(STOPPED);
            line = QLatin1String(kStoppedStatus);
        } else {
            if (input.lidTemp >= kLidReadyTemperature && !isFinalHoldLabel(input.stepLabel))
                play(flags, input.lidTemp, effects);
            showLook(flags, effects, ButtonLook::Running);
            line = QLatin1String(kRunningStatus);
        }
    }

    if (input.loading || effects.loading) {
        flags.pausedByUser = false;
        flags.stopRequested = false;
        showLook(flags, effects, ButtonLook::Finished);
        outcome.statusLine = QLatin1String(kLoadingStatus);
    } else {
        outcome.statusLine = line;
    }
    return outcome;
}

} // namespace RunStatus
