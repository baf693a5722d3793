// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "protocol/PcrMessages.h"
#include "protocol/TavroProgram.h"

#include <QString>
#include <QVector>

#include <optional>

// Pure pieces of the run status display: how one state report of a machine
// becomes the texts of its run control panel, and what the panel's commands and
// each state ask of the machine. The panel holds the flags and the widgets; these
// functions hold the rules, so that they can be checked without a machine.
namespace RunStatus {

// A lid above this shows the hot-lid caution; at exactly this it does not.
constexpr float kLidCautionTemperature = 60.0f;
// A lid at least this hot is ready for the run proper; below it the machine is
// asked to start up (warm the lid) rather than run.
constexpr float kLidReadyTemperature = 103.0f;
// During the initial denaturation, a block this far below its target or more is
// still heating up.
constexpr double kInitialTemperatureMargin = 0.1;
// Steps of a PCR protocol, as the machine counts them from 1: the initial
// denaturation, the final extension (5 and 6) and the final hold (7 and 8), the
// last step with a label.
constexpr quint32 kInitialDenaturationStep = 1;
constexpr quint32 kFirstFinalExtensionStep = 5;
constexpr quint32 kFirstFinalHoldStep = 7;
constexpr quint32 kLastLabelledStep = 8;

// The texts of the panel, in English; they are shown through text(), in the
// user's language.
constexpr char kTextContext[] = "RunStatus";
constexpr char kLoadingText[] = QT_TRANSLATE_NOOP("RunStatus", "Loading...");
constexpr char kLoadingStatus[] = QT_TRANSLATE_NOOP("RunStatus", "Status: Loading");
constexpr char kUnpluggedStatus[] = QT_TRANSLATE_NOOP("RunStatus", "Status: USB unplugged");
constexpr char kStatusPrefix[] = QT_TRANSLATE_NOOP("RunStatus", "Status: ");
constexpr char kRunningStatus[] = QT_TRANSLATE_NOOP("RunStatus", "Status: Running");
constexpr char kNoPowerStatus[] =
    QT_TRANSLATE_NOOP("RunStatus", "Status:  [No Power: check the machine's power supply]");
constexpr char kPausedStatus[] = QT_TRANSLATE_NOOP("RunStatus", "Status:  Paused");
constexpr char kStoppedStatus[] = QT_TRANSLATE_NOOP("RunStatus", "Status:  Stopped");
constexpr char kLinearRampLabel[] = QT_TRANSLATE_NOOP("RunStatus", "Linear Ramp");
constexpr char kHeatBlockLabel[] = QT_TRANSLATE_NOOP("RunStatus", "Heat Block");
constexpr char kProgramNamePrefix[] = QT_TRANSLATE_NOOP("RunStatus", "Protocol: ");

// One of the texts above in the user's language.
QString text(const char *englishText);

// While the status line shows the loading status, a silent machine gets this
// many more unplug checks before it is called unplugged.
constexpr int kLoadingStaleTicks = 3;
constexpr int kFullProgress = 100;

// A run time in seconds as hours, minutes and seconds, the hours written with at
// least the given number of digits: "0:16:41", or "00:16:41" on the time axis.
// The hours count on past a day ("25:00:00"); a run is no time of day.
QString durationText(quint64 seconds, int hourDigits = 1);
// The run's progress in whole percent, truncated: 0 at run time 0 and 100 only
// when nothing remains.
int progressPercent(quint32 elapsedSeconds, quint64 remainingSeconds);

QString sampleTemperatureText(float blockTemp);
QString lidTemperatureText(float lidTemp);

// A step's time as minutes and seconds; hours are not shown.
QString stepTimeText(quint32 stepTimeInSec);
// The label of a step of a PCR protocol with its icon; a step time of 0 means the
// block is still heating or cooling towards the step. Step 0 and steps above 8
// have an empty label.
QString pcrStepLabel(quint32 step, quint32 stepTimeInSec);
// " cycle N of M" after a PCR step label, empty for cycle 0 and for the final steps.
QString cycleText(quint32 step, quint32 cycle, quint32 cycleNumber);
bool isFinalHoldStep(quint32 step);
// Whether the run is in its initial denaturation with the block not yet at the
// initial-denaturation temperature.
bool isAwaitingInitialTemp(quint32 step, float blockTemp, float initializationTemp);
// What the step line shows for a linear ramp or a heat block.
QString rampStepText(const QString &label, quint32 stepTimeInSec);

// The step line of one state of a run of the given kind, and what the status
// rules need of the step: whether it is the final hold of a PCR run; the initial
// denaturation wait is worked out for PCR runs only and left as it was for others.
struct StepLine
{
    QString shown;
    bool finalHold = false;
    std::optional<bool> awaitingInitialTemp;
};
StepLine stepLine(TavroProgram::Kind kind, const PCRState &state, quint32 cycleNumber, float initializationTemp);

// The fault text that the status line carries after the status; empty for none.
// A power loss is not appended but replaces the whole line.
QString faultText(Error error);

// What the status line adds once the power is back: how long it was off, and
// whether the run went on from where it stood.
QString powerOutageNote(quint64 seconds, bool runResumed);

// The flags of one run control panel.
struct RunFlags
{
    bool alarmArmed = false;
    bool pausedByUser = false;
    bool stopRequested = false;
    bool powerLost = false;
    bool runComplete = false;
    bool awaitingInitialTemp = false;

    bool operator==(const RunFlags &other) const;
};

// The looks of the four run buttons.
enum class ButtonLook
{
    Unchanged,
    Paused,
    Stopped,
    Finished,
    Running,
    Reset,
    Idle,
};

// What a command of the panel, or one state report, asks the panel to do: raise
// the loading alert first, then send these run states to the machine in order,
// then show this look.
struct PanelEffects
{
    bool loading = false;
    QVector<Status> sends;
    ButtonLook look = ButtonLook::Unchanged;
};

// The panel's four commands. Each changes the flags and adds to the effects.
void play(RunFlags &flags, float lidTemp, PanelEffects &effects);
void pause(RunFlags &flags, PanelEffects &effects);
void stop(RunFlags &flags, PanelEffects &effects);
void reset(RunFlags &flags, PanelEffects &effects);
// The loading alert: "Loading...", the loading status and the finished look.
void loadingAlert(RunFlags &flags, PanelEffects &effects);

// What a change of the run's progress asks for: the plot's time axis follows the
// estimate while the alarm is armed, and the alarm sounds once on reaching 100 %
// if the progress passed through 1 to 99 % since the last alarm or reset.
enum class ProgressEffect
{
    None,
    Rescale,
    Alarm,
};
ProgressEffect progressChanged(RunFlags &flags, int percent);

// The unplug check. A machine that is plugged in reports about every second,
// whatever its run does (a finished, paused, stopped or idle machine's run time
// stands still, but its reports go on coming), so the machine is called
// unplugged when its link let go of it after a failed read, or when no report
// came between two checks; a panel still loading waits a few silent checks
// longer. A machine that is plugged in keeps its last status.
struct UnplugWatch
{
    // The link's count of reports read, at the last check.
    quint64 reportsRead = 0;
    int silentTicks = 0;
};
// One tick of the check, given whether the machine's link holds the machine and
// how many reports it has read so far; true when the status line should now
// say unplugged.
bool unplugCheck(UnplugWatch &watch, bool attached, quint64 reportsRead, bool showingLoading);

// One state report as the status line sees it.
struct StatusInput
{
    Status status = STOPPED;
    Error error = NO_ERROR;
    // The lid of the connection's last state.
    float lidTemp = 0.0f;
    // Whether the run is in the final hold of a PCR protocol (never while loading).
    bool finalHold = false;
    // Whether the step line reads "Loading..." after the step label was worked out.
    bool loading = false;
};

struct StatusOutcome
{
    QString statusLine;
    PanelEffects effects;
    // The power came back and the run was taken up again where it stood (not
    // reset for a pending stop, not a run that had finished).
    bool runResumed = false;
};

// The status line for one state, with the commands that re-assert the user's
// last wish or recover a run after a power loss, and the panel's look.
StatusOutcome composeStatus(const StatusInput &input, RunFlags &flags);

} // namespace RunStatus
