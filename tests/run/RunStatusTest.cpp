// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunStatus.h"

#include <QtTest>

using namespace RunStatus;

// Declaring these as metatypes lets them serve as QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(Status)
Q_DECLARE_METATYPE(Error)
Q_DECLARE_METATYPE(RunStatus::ButtonLook)
Q_DECLARE_METATYPE(RunStatus::ProgressEffect)
Q_DECLARE_METATYPE(TavroProgram::Kind)

namespace {

// Flags as a compact bit set in the tables.
enum FlagBit
{
    // Each flag owns one bit, so rows combine them with |; for example, Paused | Stop | Complete |
    // Armed is 43.
    Paused = 1,
    Stop = 2,
    PowerLost = 4,
    Complete = 8,
    Awaiting = 16,
    Armed = 32,
};

// Each masked int converts to true when non-zero, so any set bit turns on its field and the rest
// stay false.
RunFlags flagsFrom(int bits)
{
    RunFlags flags;
    flags.pausedByUser = bits & Paused;
    flags.stopRequested = bits & Stop;
    flags.powerLost = bits & PowerLost;
    flags.runComplete = bits & Complete;
    flags.awaitingInitialTemp = bits & Awaiting;
    flags.alarmArmed = bits & Armed;
    return flags;
}

// The inverse of flagsFrom: a round trip through bits gives the same flags, which lets a row state
// the expected flags after a call as a single int.
int bitsOf(const RunFlags &flags)
{
    return (flags.pausedByUser ? Paused : 0) | (flags.stopRequested ? Stop : 0) | (flags.powerLost ? PowerLost : 0) |
           (flags.runComplete ? Complete : 0) | (flags.awaitingInitialTemp ? Awaiting : 0) |
           (flags.alarmArmed ? Armed : 0);
}

// Status values are copied into an int list in the order they were queued, so they compare against
// the QList<int> columns, where an empty list means nothing was sent.
QList<int> sendsOf(const PanelEffects &effects)
{
    QList<int> sends;
    for (Status status : effects.sends)
        sends.append(status);
    return sends;
}

} // namespace

class RunStatusTest : public QObject
{
    Q_OBJECT

private slots:
    void progress_data();
    void progress();
    void durationText_data();
    void durationText();
    void temperatureTexts_data();
    void temperatureTexts();
    void stepLabels_data();
    void stepLabels();
    void stepTimeShowsMinutesAndSeconds_data();
    void stepTimeShowsMinutesAndSeconds();
    void cycleText_data();
    void cycleText();
    void stepLineOfEachKind_data();
    void stepLineOfEachKind();
    void awaitingInitialTemp_data();
    void awaitingInitialTemp();
    void commands_data();
    void commands();
    void statusLine_data();
    void statusLine();
    void powerBackTellsWhetherTheRunResumed_data();
    void powerBackTellsWhetherTheRunResumed();
    void faultTextsSayWhatToDo_data();
    void faultTextsSayWhatToDo();
    void powerOutageNote_data();
    void powerOutageNote();
    void progressEffects_data();
    void progressEffects();
    void unplugCheck_data();
    void unplugCheck();
};

void RunStatusTest::progress_data()
{
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<quint32>("remaining");
    QTest::addColumn<int>("percent");
    // The percent is elapsed over elapsed plus remaining, truncated: 2 and 1 give 200 / 3 = 66,
    // and nothing run with nothing left gives 0 rather than a division by zero.
    QTest::addRow("nothing run yet") << 0u << 4000u << 0;
    QTest::addRow("nothing run, nothing left") << 0u << 0u << 0;
    QTest::addRow("half way") << 600u << 600u << 50;
    QTest::addRow("truncated, not rounded") << 2u << 1u << 66;
    // One second left out of 1001 is 99.9 %, which truncates to 99; only nothing left reaches 100.
    QTest::addRow("one second left is 99") << 1000u << 1u << 99;
    QTest::addRow("nothing left is 100") << 1000u << 0u << 100;
    // The last two rows hold only if neither the sum nor the product is taken in 32 bits:
    // 0xFFFFFFFF + 1 would wrap to 0, and 50000000 * 100 = 5000000000 is above 2^32.
    QTest::addRow("sum wraps 32 bits") << 0xFFFFFFFFu << 1u << 99;
    QTest::addRow("product wraps 32 bits") << 50000000u << 0u << 100;
}

void RunStatusTest::progress()
{
    QFETCH(quint32, elapsed);
    QFETCH(quint32, remaining);
    QFETCH(int, percent);
    QCOMPARE(progressPercent(elapsed, remaining), percent);
}

void RunStatusTest::durationText_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("axis");
    // The default form leaves the hours unpadded, while a width of 2 pads them to two digits;
    // hours count on past 24 instead of rolling into days.
    QTest::addRow("start") << quint64(0) << "0:00:00"
                           << "00:00:00";
    QTest::addRow("hour, minutes, seconds") << quint64(3725) << "1:02:05"
                                            << "01:02:05";
    QTest::addRow("last second of a day") << quint64(86399) << "23:59:59"
                                          << "23:59:59";
    QTest::addRow("a day") << quint64(86400) << "24:00:00"
                           << "24:00:00";
    QTest::addRow("25 hours") << quint64(90000) << "25:00:00"
                              << "25:00:00";
    // 0xFFFFFFFF s is 4294967295 s: 1193046 h take 4294965600 s, leaving 1695 s, which is 28 min
    // 15 s; an hour count longer than the width is shown in full.
    QTest::addRow("largest run time") << quint64(0xFFFFFFFFu) << "1193046:28:15"
                                      << "1193046:28:15";
}

void RunStatusTest::durationText()
{
    QFETCH(quint64, seconds);
    QFETCH(QString, field);
    QFETCH(QString, axis);
    QCOMPARE(RunStatus::durationText(seconds), field);
    QCOMPARE(RunStatus::durationText(seconds, 2), axis);
}

void RunStatusTest::temperatureTexts_data()
{
    QTest::addColumn<float>("lid");
    QTest::addColumn<QString>("lidText");
    // Only a lid above 60.0 counts as hot: exactly 60.0 stays plain text, while 60.1 switches to
    // white HTML text with the hot icon and a caution line.
    QTest::addRow("cold lid") << 25.0f << "Lid Temperature (C): 25.0";
    QTest::addRow("exactly 60.0 is not hot") << 60.0f << "Lid Temperature (C): 60.0";
    QTest::addRow("60.1 is hot") << 60.1f
                                 << "<font color='white'>Lid Temperature (C): 60.1</font><br><img "
                                    "src=':/Resources/ico-hot.png' /><font color='#ff8f8f'>CAUTION, lid hot!</font>";
    QTest::addRow("working lid") << 105.0f
                                 << "<font color='white'>Lid Temperature (C): 105.0</font><br><img "
                                    "src=':/Resources/ico-hot.png' /><font color='#ff8f8f'>CAUTION, lid hot!</font>";
}

void RunStatusTest::temperatureTexts()
{
    QFETCH(float, lid);
    QFETCH(QString, lidText);
    QCOMPARE(lidTemperatureText(lid), lidText);
    // Sample temperatures show one decimal, rounded, so 24.96 becomes 25.0.
    QCOMPARE(sampleTemperatureText(94.5f), QStringLiteral("Sample Temperature (C): 94.5"));
    QCOMPARE(sampleTemperatureText(24.96f), QStringLiteral("Sample Temperature (C): 25.0"));
}

void RunStatusTest::stepLabels_data()
{
    QTest::addColumn<quint32>("step");
    QTest::addColumn<quint32>("stepTime");
    QTest::addColumn<QString>("label");
    // Each icon string is appended right after the time or the heating or cooling note; the double
    // space before the slash is part of the expected markup.
    const QString ico1 = QStringLiteral("<br><br><img src=':/Resources/ico-1.png'  /><br><br>");
    const QString ico2 = QStringLiteral("<br><br><img src=':/Resources/ico-2.png'  /><br><br>");
    const QString ico3 = QStringLiteral("<br><br><img src=':/Resources/ico-3.png'  /><br><br>");
    const QString blank = QStringLiteral("<br><br><img src=':/Resources/blank.png'  /><br><br>");
    // Step 0, and anything past 8, gives an empty label whatever the step time.
    QTest::addRow("no step") << 0u << 25u << QString();
    QTest::addRow("no step, moving") << 0u << 0u << QString();
    // A step time of 0 adds a direction note: annealing and the final hold say cooling, and the
    // other steps say heating. Steps 1 and 2 share the first icon, 3 has the second, 4 to 6 the
    // third, and 7 and 8 the blank one.
    QTest::addRow("1 holding") << 1u << 25u << "Initial Denaturation 00:25" + ico1;
    QTest::addRow("1 moving") << 1u << 0u << "Initial Denaturation 00:00 (heating)" + ico1;
    // The spaces between a step's name and its time differ from step to step and are part of the
    // expected text.
    QTest::addRow("2 holding") << 2u << 25u << "Denaturation  00:25" + ico1;
    QTest::addRow("2 moving") << 2u << 0u << "Denaturation  00:00 (heating)" + ico1;
    QTest::addRow("3 holding") << 3u << 25u << "Annealing  00:25" + ico2;
    QTest::addRow("3 moving") << 3u << 0u << "Annealing  00:00 (cooling)" + ico2;
    QTest::addRow("4 holding") << 4u << 25u << "Extension   00:25" + ico3;
    QTest::addRow("4 moving") << 4u << 0u << "Extension   00:00 (heating)" + ico3;
    // Steps 5 and 6 give the same label, as do steps 7 and 8.
    QTest::addRow("5 holding") << 5u << 25u << "Final Extension  00:25" + ico3;
    QTest::addRow("5 moving") << 5u << 0u << "Final Extension  00:00 (heating)" + ico3;
    QTest::addRow("6 holding") << 6u << 25u << "Final Extension  00:25" + ico3;
    QTest::addRow("6 moving") << 6u << 0u << "Final Extension  00:00 (heating)" + ico3;
    QTest::addRow("7 holding") << 7u << 25u << "Final Hold 00:25" + blank;
    QTest::addRow("7 moving") << 7u << 0u << "Final Hold 00:00 (cooling)" + blank;
    QTest::addRow("8 holding") << 8u << 25u << "Final Hold 00:25" + blank;
    QTest::addRow("8 moving") << 8u << 0u << "Final Hold 00:00 (cooling)" + blank;
    QTest::addRow("9 is past the table") << 9u << 25u << QString();
    QTest::addRow("far past the table") << 0xFFFFFFFFu << 0u << QString();
}

void RunStatusTest::stepLabels()
{
    QFETCH(quint32, step);
    QFETCH(quint32, stepTime);
    QFETCH(QString, label);
    QCOMPARE(pcrStepLabel(step, stepTime), label);
}

void RunStatusTest::stepTimeShowsMinutesAndSeconds_data()
{
    QTest::addColumn<quint32>("seconds");
    QTest::addColumn<QString>("shown");
    // Minutes and seconds take two digits each, and the hours are dropped rather than added to the
    // minutes: 3725 s (1 h 2 min 5 s) shows as 02:05.
    QTest::addRow("zero") << 0u << "00:00";
    QTest::addRow("seconds") << 25u << "00:25";
    QTest::addRow("minutes") << 150u << "02:30";
    QTest::addRow("hours are not shown") << 3725u << "02:05";
}

void RunStatusTest::stepTimeShowsMinutesAndSeconds()
{
    QFETCH(quint32, seconds);
    QFETCH(QString, shown);
    QCOMPARE(stepTimeText(seconds), shown);
    // The ramp line is the given name, a colon and a space, then the same MM:SS text.
    QCOMPARE(rampStepText(QStringLiteral("Linear Ramp"), seconds), "Linear Ramp: " + shown);
}

void RunStatusTest::cycleText_data()
{
    QTest::addColumn<quint32>("step");
    QTest::addColumn<quint32>("cycle");
    QTest::addColumn<QString>("text");
    // With a cycle above 0, the text is " cycle N of total" with a leading space so it can follow
    // a step label directly; the total is the 30 passed below.
    QTest::addRow("denaturation") << 2u << 3u << " cycle 3 of 30";
    QTest::addRow("annealing") << 3u << 30u << " cycle 30 of 30";
    QTest::addRow("extension") << 4u << 1u << " cycle 1 of 30";
    QTest::addRow("initial denaturation") << 1u << 1u << " cycle 1 of 30";
    // Cycle 0 shows nothing, and steps 5 to 8 never show a cycle even with a cycle number set;
    // step 0 still does.
    QTest::addRow("cycle 0 shows none") << 2u << 0u << "";
    QTest::addRow("final extension 5 never") << 5u << 31u << "";
    QTest::addRow("final extension 6 never") << 6u << 31u << "";
    QTest::addRow("final hold 7 never") << 7u << 31u << "";
    QTest::addRow("final hold 8 never") << 8u << 31u << "";
    QTest::addRow("no label, cycle shown") << 0u << 2u << " cycle 2 of 30";
}

void RunStatusTest::cycleText()
{
    QFETCH(quint32, step);
    QFETCH(quint32, cycle);
    QFETCH(QString, text);
    QCOMPARE(RunStatus::cycleText(step, cycle, 30), text);
}

void RunStatusTest::stepLineOfEachKind_data()
{
    QTest::addColumn<TavroProgram::Kind>("kind");
    QTest::addColumn<quint32>("step");
    QTest::addColumn<quint32>("cycle");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("finalHold");
    const QString ico3 = QStringLiteral("<br><br><img src=':/Resources/ico-3.png'  /><br><br>");
    const QString blank = QStringLiteral("<br><br><img src=':/Resources/blank.png'  /><br><br>");
    // For PCR the line is the step label followed by the cycle text; steps 5 to 8 drop the cycle
    // text even when the cycle is 31.
    QTest::addRow("PCR extension") << TavroProgram::Kind::Pcr << 4u << 3u
                                   << "Extension   00:25" + ico3 + " cycle 3 of 30" << false;
    QTest::addRow("PCR final extension") << TavroProgram::Kind::Pcr << 6u << 31u << "Final Extension  00:25" + ico3
                                         << false;
    // Only PCR steps 7 and 8 mark the final hold.
    QTest::addRow("PCR final hold 7") << TavroProgram::Kind::Pcr << 7u << 31u << "Final Hold 00:25" + blank << true;
    QTest::addRow("PCR final hold 8") << TavroProgram::Kind::Pcr << 8u << 0u << "Final Hold 00:25" + blank << true;
    // A step past the table gives neither a label nor cycle text.
    QTest::addRow("PCR past the table") << TavroProgram::Kind::Pcr << 9u << 0u << QString() << false;
    // Other kinds ignore the step number, show their own name with the step time, and never mark a
    // final hold.
    QTest::addRow("ramp at step 7") << TavroProgram::Kind::LinearRamp << 7u << 0u << "Linear Ramp: 00:25" << false;
    QTest::addRow("heat block at step 8") << TavroProgram::Kind::HeatBlock << 8u << 0u << "Heat Block: 00:25" << false;
}

void RunStatusTest::stepLineOfEachKind()
{
    QFETCH(TavroProgram::Kind, kind);
    QFETCH(quint32, step);
    QFETCH(quint32, cycle);
    QFETCH(QString, shown);
    QFETCH(bool, finalHold);
    // Each row sets only the step and the cycle; the step time of 25 s and the block at 90.0 are
    // shared, so every label shows 00:25.
    PCRState state;
    state.set_step(step);
    state.set_cycle(cycle);
    state.set_steptimeinsec(25);
    state.set_blocktemp(90.0f);
    // 94.0 is the initial denaturation target handed to stepLine, and 30 is the cycle total.
    const StepLine line = stepLine(kind, state, 30, 94.0f);
    QCOMPARE(line.shown, shown);
    QCOMPARE(line.finalHold, finalHold);
    // The initial denaturation wait is a PCR run's alone.
    QCOMPARE(line.awaitingInitialTemp.has_value(), kind == TavroProgram::Kind::Pcr);
}

void RunStatusTest::awaitingInitialTemp_data()
{
    QTest::addColumn<quint32>("step");
    QTest::addColumn<float>("block");
    QTest::addColumn<bool>("awaiting");
    // Only step 1 waits, and only while the block is far enough below the target: 0.2 below still
    // waits and 0.05 below does not, so the cut-off lies between the two.
    QTest::addRow("initial denaturation, cold block") << 1u << 25.0f << true;
    QTest::addRow("initial denaturation, 0.2 below") << 1u << 93.8f << true;
    QTest::addRow("initial denaturation, 0.05 below") << 1u << 93.95f << false;
    QTest::addRow("initial denaturation, at target") << 1u << 94.0f << false;
    // Any other step never waits, however cold the block.
    QTest::addRow("denaturation, cold block") << 2u << 25.0f << false;
    QTest::addRow("no step") << 0u << 25.0f << false;
}

void RunStatusTest::awaitingInitialTemp()
{
    QFETCH(quint32, step);
    QFETCH(float, block);
    QFETCH(bool, awaiting);
    QCOMPARE(isAwaitingInitialTemp(step, block, 94.0f), awaiting);
}

void RunStatusTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("flagsBefore");
    QTest::addColumn<float>("lid");
    QTest::addColumn<QList<int>>("sends");
    QTest::addColumn<ButtonLook>("look");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<int>("flagsAfter");

    // play clears the pause, stop and completion flags but keeps the alarm armed.
    QTest::addRow("play runs") << "play" << (Paused | Stop | Complete | Armed) << 25.0f << QList<int>{RUNNING}
                               << ButtonLook::Unchanged << false << int(Armed);
    // While the block warms for the initial denaturation, the lid decides: at 103.0 or more the
    // machine is told to run, and below that to start up; Awaiting is left set either way. Without
    // Awaiting, as in the first row, a lid of 25.0 still sends RUNNING.
    QTest::addRow("play while the block warms and the lid is cold starts up")
        << "play" << int(Awaiting) << 102.9f << QList<int>{START_UP} << ButtonLook::Unchanged << false << int(Awaiting);
    QTest::addRow("play while the block warms and the lid is ready runs")
        << "play" << int(Awaiting) << 103.0f << QList<int>{RUNNING} << ButtonLook::Unchanged << false << int(Awaiting);
    // pause sets the pause flag and shows the paused button.
    QTest::addRow("pause") << "pause" << 0 << 25.0f << QList<int>{PAUSED} << ButtonLook::Paused << false << int(Paused);
    // stop replaces the pause and completion flags with the stop flag.
    QTest::addRow("stop") << "stop" << (Paused | Complete) << 25.0f << QList<int>{STOPPED} << ButtonLook::Unchanged
                          << false << int(Stop);
    // reset clears every flag except PowerLost and puts the panel into loading.
    QTest::addRow("reset") << "reset" << (Paused | Stop | Complete | Armed | PowerLost) << 25.0f << QList<int>{RESET}
                           << ButtonLook::Reset << true << int(PowerLost);
    // The loading alert sends nothing, clears only the stop and keeps the user's pause.
    QTest::addRow("loading alert drops a stop")
        << "loading" << (Stop | Paused) << 25.0f << QList<int>{} << ButtonLook::Finished << true << int(Paused);
}

void RunStatusTest::commands()
{
    QFETCH(QString, command);
    QFETCH(int, flagsBefore);
    QFETCH(float, lid);
    QFETCH(QList<int>, sends);
    QFETCH(ButtonLook, look);
    QFETCH(bool, loading);
    QFETCH(int, flagsAfter);

    // Each command changes flags in place and fills effects; both are checked afterwards against
    // the row.
    RunFlags flags = flagsFrom(flagsBefore);
    PanelEffects effects;
    // Any command word other than the four listed goes to loadingAlert; the table uses "loading"
    // for it.
    if (command == QLatin1String("play"))
        play(flags, lid, effects);
    else if (command == QLatin1String("pause"))
        pause(flags, effects);
    else if (command == QLatin1String("stop"))
        stop(flags, effects);
    else if (command == QLatin1String("reset"))
        reset(flags, effects);
    else
        loadingAlert(flags, effects);
    QCOMPARE(sendsOf(effects), sends);
    QCOMPARE(effects.look, look);
    QCOMPARE(effects.loading, loading);
    QCOMPARE(bitsOf(flags), flagsAfter);
}

void RunStatusTest::statusLine_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("flagsBefore");
    QTest::addColumn<float>("lid");
    QTest::addColumn<bool>("finalHold");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QString>("line");
    QTest::addColumn<ButtonLook>("look");
    QTest::addColumn<QList<int>>("sends");
    QTest::addColumn<int>("flagsAfter");

    // none is the empty list of sends, and ext is plain false for the finalHold column in rows
    // that are not the final hold.
    const QList<int> none;
    const bool ext = false;

    // The machine does what it was asked.
    QTest::addRow("running, lid warming")
        << RUNNING << NO_ERROR << 0 << 80.0f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    // A machine that runs, has finished, has stopped or waits reset is never told
    // to run but by the user: a run told to run just after it finished starts again.
    QTest::addRow("running, lid at 103.0 is not told to run")
        << RUNNING << NO_ERROR << 0 << 103.0f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    // A FINISHED report sets the completion flag, as the flags after the call show.
    QTest::addRow("finished, lid hot, is not told to run")
        << FINISHED << NO_ERROR << 0 << 105.0f << ext << false << "Status:  Complete" << ButtonLook::Finished << none
        << int(Complete);
    QTest::addRow("stopped, lid hot, is not told to run")
        << STOPPED << NO_ERROR << 0 << 105.0f << ext << false << "Status:  Stopped" << ButtonLook::Stopped << none << 0;
    // A reset machine shows "Status: Running" in these rows and is sent nothing, even with the lid
    // hot.
    QTest::addRow("reset, lid hot, waits for play")
        << RESET << NO_ERROR << 0 << 105.0f << false << false << "Status: Running" << ButtonLook::Running << none << 0;
    QTest::addRow("running, lid at 102.9 asks nothing")
        << RUNNING << NO_ERROR << 0 << 102.9f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    // The final hold while running changes nothing in the line, the sends or the flags.
    QTest::addRow("final hold is left alone")
        << RUNNING << NO_ERROR << 0 << 105.0f << true << false << "Status: Running" << ButtonLook::Running << none << 0;
    // A machine starting up is told to run once the lid reaches 103.0 or more (104.0 here); at
    // 102.9 or colder it is left to warm.
    QTest::addRow("starting up, lid ready") << START_UP << NO_ERROR << 0 << 104.0f << ext << false << "Status: Running"
                                            << ButtonLook::Running << QList<int>{RUNNING} << 0;
    QTest::addRow("starting up, lid cold")
        << START_UP << NO_ERROR << 0 << 40.0f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    QTest::addRow("starting up, lid at 102.9")
        << START_UP << NO_ERROR << 0 << 102.9f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    // In the final hold, a machine starting up is not told to run, even with the lid at 105.0.
    QTest::addRow("starting up into the final hold") << START_UP << NO_ERROR << 0 << 105.0f << true << false
                                                     << "Status: Running" << ButtonLook::Running << none << 0;
    QTest::addRow("reset machine, lid cold")
        << RESET << NO_ERROR << 0 << 40.0f << false << false << "Status: Running" << ButtonLook::Running << none << 0;
    // The paused line has two spaces after the colon, as do the stopped, complete and fault lines;
    // only the running and loading lines have one.
    QTest::addRow("paused by the user") << PAUSED << NO_ERROR << int(Paused) << 105.0f << ext << false
                                        << "Status:  Paused" << ButtonLook::Paused << none << int(Paused);
    // A pause the user did not ask for is undone by sending RUNNING when the lid is hot, but not
    // with the lid at 80.0.
    QTest::addRow("paused by the machine is resumed")
        << PAUSED << NO_ERROR << 0 << 105.0f << ext << false << "Status: Running" << ButtonLook::Running
        << QList<int>{RUNNING} << 0;
    QTest::addRow("paused by the machine, lid cold")
        << PAUSED << NO_ERROR << 0 << 80.0f << ext << false << "Status: Running" << ButtonLook::Running << none << 0;
    QTest::addRow("stopped") << STOPPED << NO_ERROR << int(Stop) << 105.0f << ext << false << "Status:  Stopped"
                             << ButtonLook::Stopped << none << int(Stop);
    QTest::addRow("stopped by the machine")
        << STOPPED << NO_ERROR << 0 << 105.0f << ext << false << "Status:  Stopped" << ButtonLook::Stopped << none << 0;
    // Finishing clears a stop and sets completion, while the alarm stays armed.
    QTest::addRow("finished") << FINISHED << NO_ERROR << (Stop | Armed) << 105.0f << true << false
                              << "Status:  Complete" << ButtonLook::Finished << none << (Complete | Armed);

    // The machine has not yet done what the user asked: ask again, once a report.
    QTest::addRow("pause not yet taken") << RUNNING << NO_ERROR << int(Paused) << 105.0f << ext << false
                                         << "Status:  Paused" << ButtonLook::Paused << QList<int>{PAUSED}
                                         << int(Paused);
    // A pending stop is sent again on each report and clears the completion flag, leaving the
    // button look unchanged; a pending pause above is re-sent the same way.
    QTest::addRow("stop not yet taken") << RUNNING << NO_ERROR << (Stop | Complete) << 105.0f << ext << false
                                        << "Status:  Stopped" << ButtonLook::Unchanged << QList<int>{STOPPED}
                                        << int(Stop);
    QTest::addRow("stop not yet taken by a machine paused on its own")
        << PAUSED << NO_ERROR << int(Stop) << 105.0f << ext << false << "Status:  Stopped" << ButtonLook::Unchanged
        << QList<int>{STOPPED} << int(Stop);
    // A fault takes the place of the paused word in the line, while the pending pause still goes
    // out.
    QTest::addRow("pause not yet taken, with a fault")
        << RUNNING << LOW_BLOCK_TEMPERATURE << int(Paused) << 105.0f << ext << false
        << "Status:  [Low Block Temperature Error: start the run again]" << ButtonLook::Paused << QList<int>{PAUSED}
        << int(Paused);
    QTest::addRow("pause while starting up")
        << START_UP << NO_ERROR << int(Paused) << 60.0f << ext << false << "Status:  Paused" << ButtonLook::Paused
        << QList<int>{PAUSED} << int(Paused);
    // With a stop pending on a reset machine, STOPPED is still sent and the reset look stays.
    QTest::addRow("stop while reset") << RESET << NO_ERROR << int(Stop) << 60.0f << ext << false << "Status:  Stopped"
                                      << ButtonLook::Reset << QList<int>{STOPPED} << int(Stop);

    // Faults.
    QTest::addRow("low block") << RUNNING << LOW_BLOCK_TEMPERATURE << 0 << 105.0f << ext << false
                               << "Status:  [Low Block Temperature Error: start the run again]" << ButtonLook::Running
                               << none << 0;
    // The fault text follows the state word for paused, stopped and complete lines, and the low
    // lid text also says to repair the machine if the fault recurs.
    QTest::addRow("low lid while paused")
        << PAUSED << LOW_LID_TEMPERATURE << int(Paused) << 50.0f << ext << false
        << "Status:  Paused [Low Lid Temperature Error: start the run again; repair if it recurs]" << ButtonLook::Paused
        << none << int(Paused);
    QTest::addRow("slow block heater") << RUNNING << SLOW_BLOCK_HEATER << 0 << 105.0f << ext << false
                                       << "Status:  [Block Heater Error: start the run again]" << ButtonLook::Running
                                       << none << 0;
    // A slow lid heater while starting up leaves the button look unchanged.
    QTest::addRow("slow lid heater") << START_UP << SLOW_LID_HEATER << 0 << 50.0f << ext << false
                                     << "Status:  [Lid Heater Error: start the run again]" << ButtonLook::Unchanged
                                     << none << 0;
    QTest::addRow("high block") << STOPPED << HIGH_BLOCK_TEMPERATURE << 0 << 50.0f << ext << false
                                << "Status:  Stopped [High Block Temperature Error: start the run again]"
                                << ButtonLook::Stopped << none << 0;
    // A fault on a finished run still sets completion.
    QTest::addRow("high lid") << FINISHED << HIGH_LID_TEMPERATURE << 0 << 50.0f << ext << false
                              << "Status:  Complete [High Lid Temperature Error: start the run again]"
                              << ButtonLook::Finished << none << int(Complete);

    // Power loss and recovery.
    QTest::addRow("power lost") << PAUSED << NO_POWER << int(Paused) << 105.0f << ext << false
                                << "Status:  [No Power: check the machine's power supply]" << ButtonLook::Idle << none
                                << int(PowerLost);
    // A NO_POWER report, as in the row above, trades the pause flag for PowerLost and shows the
    // idle button. When the power comes back with the run paused, the lid again decides between
    // RUNNING at 103.0 and START_UP below it; PowerLost is cleared and a set Awaiting is kept.
    QTest::addRow("power back, lid at 103.0 plays")
        << PAUSED << NO_ERROR << (PowerLost | Awaiting) << 103.0f << ext << false << "Status: Running"
        << ButtonLook::Unchanged << QList<int>{RUNNING} << int(Awaiting);
    QTest::addRow("power back, lid at 102.9 starts up")
        << PAUSED << NO_ERROR << int(PowerLost) << 102.9f << ext << false << "Status: Running" << ButtonLook::Running
        << QList<int>{START_UP} << 0;
    // In the states below with no paused run to take up, power coming back sends nothing and only
    // clears PowerLost.
    QTest::addRow("power back while running asks nothing")
        << RUNNING << NO_ERROR << int(PowerLost) << 105.0f << ext << false << "Status: Running" << ButtonLook::Running
        << none << 0;
    QTest::addRow("power back while stopped asks nothing")
        << STOPPED << NO_ERROR << int(PowerLost) << 105.0f << ext << false << "Status: Running" << ButtonLook::Stopped
        << none << 0;
    QTest::addRow("power back while reset, lid cold, asks nothing")
        << RESET << NO_ERROR << int(PowerLost) << 60.0f << false << false << "Status: Running" << ButtonLook::Running
        << none << 0;
    // A machine starting up with a ready lid is told to run, just as without a power loss.
    QTest::addRow("power back while starting up, lid ready, runs")
        << START_UP << NO_ERROR << int(PowerLost) << 104.0f << ext << false << "Status: Running"
        << ButtonLook::Unchanged << QList<int>{RUNNING} << 0;
    QTest::addRow("power back while starting up, lid cold, asks nothing")
        << START_UP << NO_ERROR << int(PowerLost) << 60.0f << ext << false << "Status: Running" << ButtonLook::Running
        << none << 0;
    // A stop asked for before the power went turns the recovery into a reset: RESET is sent, the
    // line shows loading, and every flag is cleared, the alarm included.
    QTest::addRow("power back with a stop pending resets")
        << PAUSED << NO_ERROR << (PowerLost | Stop | Armed) << 105.0f << ext << false << "Status: Loading"
        << ButtonLook::Finished << QList<int>{RESET} << 0;
    // The recovery still sends START_UP for the cold lid, and the NO_POWER in the same report sets
    // PowerLost again.
    QTest::addRow("power still out: recovery, then the loss again")
        << PAUSED << NO_POWER << int(PowerLost) << 60.0f << ext << false
        << "Status:  [No Power: check the machine's power supply]" << ButtonLook::Idle << QList<int>{START_UP}
        << int(PowerLost);
    // Power coming back after the run finished recovers nothing, and PowerLost stays set.
    QTest::addRow("a finished run is not recovered")
        << FINISHED << NO_ERROR << (PowerLost | Complete) << 105.0f << ext << false << "Status:  Complete"
        << ButtonLook::Finished << none << (PowerLost | Complete);

    // Loading: whatever the state says, the panel waits for the plot.
    QTest::addRow("loading") << RUNNING << NO_ERROR << 0 << 50.0f << false << true << "Status: Loading"
                             << ButtonLook::Finished << none << 0;
    // Loading also clears the user's pause and stop flags.
    QTest::addRow("loading drops the user's pause and stop")
        << STOPPED << NO_ERROR << (Paused | Stop) << 50.0f << false << true << "Status: Loading" << ButtonLook::Finished
        << none << 0;
    // Even while loading, a NO_POWER report sets PowerLost, though the line does not show it.
    QTest::addRow("loading with a fault") << RUNNING << NO_POWER << 0 << 50.0f << false << true << "Status: Loading"
                                          << ButtonLook::Finished << none << int(PowerLost);
}

void RunStatusTest::statusLine()
{
    QFETCH(Status, status);
    QFETCH(Error, error);
    QFETCH(int, flagsBefore);
    QFETCH(float, lid);
    QFETCH(bool, finalHold);
    QFETCH(bool, loading);
    QFETCH(QString, line);
    QFETCH(ButtonLook, look);
    QFETCH(QList<int>, sends);
    QFETCH(int, flagsAfter);

    // Fields left unset keep StatusInput's defaults; composeStatus changes flags through the
    // reference and returns the line and effects.
    StatusInput input;
    input.status = status;
    input.error = error;
    input.lidTemp = lid;
    input.finalHold = finalHold;
    input.loading = loading;
    RunFlags flags = flagsFrom(flagsBefore);
    const StatusOutcome outcome = composeStatus(input, flags);
    QCOMPARE(outcome.statusLine, line);
    QCOMPARE(outcome.effects.look, look);
    QCOMPARE(sendsOf(outcome.effects), sends);
    QCOMPARE(bitsOf(flags), flagsAfter);
}

void RunStatusTest::powerBackTellsWhetherTheRunResumed_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<Error>("error");
    QTest::addColumn<int>("flagsBefore");
    QTest::addColumn<bool>("resumed");
    // A run counts as resumed only when PowerLost was set, the power is back, no stop is pending,
    // and the machine is paused, running or starting up; a fault other than NO_POWER does not
    // prevent it.
    QTest::addRow("a paused run plays") << PAUSED << NO_ERROR << int(PowerLost) << true;
    QTest::addRow("a run that already runs again") << RUNNING << NO_ERROR << int(PowerLost) << true;
    QTest::addRow("warming its lid") << START_UP << NO_ERROR << int(PowerLost) << true;
    QTest::addRow("power back with another fault") << PAUSED << SLOW_LID_HEATER << int(PowerLost) << true;
    QTest::addRow("a stop pending resets instead") << PAUSED << NO_ERROR << (PowerLost | Stop) << false;
    QTest::addRow("a stopped machine has no run") << STOPPED << NO_ERROR << int(PowerLost) << false;
    QTest::addRow("a reset machine has no run") << RESET << NO_ERROR << int(PowerLost) << false;
    QTest::addRow("a finished run is not taken up") << FINISHED << NO_ERROR << int(PowerLost) << false;
    QTest::addRow("the power is still off") << PAUSED << NO_POWER << int(PowerLost) << false;
    QTest::addRow("the power never went") << PAUSED << NO_ERROR << 0 << false;
}

void RunStatusTest::powerBackTellsWhetherTheRunResumed()
{
    QFETCH(Status, status);
    QFETCH(Error, error);
    QFETCH(int, flagsBefore);
    QFETCH(bool, resumed);
    StatusInput input;
    input.status = status;
    input.error = error;
    // A lid of 105.0 is above the 103.0 at which the panel runs rather than starts up, so the lid
    // plays no part in these rows.
    input.lidTemp = 105.0f;
    RunFlags flags = flagsFrom(flagsBefore);
    QCOMPARE(composeStatus(input, flags).runResumed, resumed);
}

void RunStatusTest::faultTextsSayWhatToDo_data()
{
    QTest::addColumn<Error>("error");
    // Rows come from every valid fault except NO_ERROR and NO_POWER, whose text asks for the power
    // supply instead; each row is named after the enum value, and "%s" keeps a name from being
    // read as a format.
    for (int value = Error_MIN; value <= Error_MAX; ++value) {
        if (Error_IsValid(value) && value != NO_ERROR && value != NO_POWER)
            QTest::addRow("%s", Error_Name(static_cast<Error>(value)).c_str()) << static_cast<Error>(value);
    }
}

void RunStatusTest::faultTextsSayWhatToDo()
{
    // A bare "Restart" left the user to guess whether the machine, the program
    // or the run was meant.
    QFETCH(Error, error);
    const QString text = faultText(error);
    QVERIFY2(text.contains(QStringLiteral("start the run again")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Restart")), qPrintable(text));
}

void RunStatusTest::powerOutageNote_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QString>("note");
    // The note starts with a space and sits in parentheses so it can be appended to another line;
    // the duration uses the unpadded hours form.
    QTest::addRow("a short loss, run resumed") << quint64(5) << true << " (power was off for 0:00:05; the run resumed)";
    QTest::addRow("an hour and more") << quint64(3725) << true << " (power was off for 1:02:05; the run resumed)";
    QTest::addRow("no run to resume") << quint64(42) << false << " (power was off for 0:00:42)";
}

void RunStatusTest::powerOutageNote()
{
    QFETCH(quint64, seconds);
    QFETCH(bool, resumed);
    QFETCH(QString, note);
    QCOMPARE(RunStatus::powerOutageNote(seconds, resumed), note);
}

void RunStatusTest::progressEffects_data()
{
    QTest::addColumn<bool>("armed");
    QTest::addColumn<int>("percent");
    QTest::addColumn<ProgressEffect>("effect");
    QTest::addColumn<bool>("armedAfter");
    // addRow takes a printf-style format, hence %% for a percent sign. In these rows an unarmed
    // alarm below 100 is armed and nothing happens; once armed, 50 rescales the axis, and 100
    // sounds the alarm and disarms it.
    QTest::addRow("1 %% arms") << false << 1 << ProgressEffect::None << true;
    QTest::addRow("99 %% arms") << false << 99 << ProgressEffect::None << true;
    QTest::addRow("armed: the axis follows") << true << 50 << ProgressEffect::Rescale << true;
    QTest::addRow("armed: 100 %% sounds and disarms") << true << 100 << ProgressEffect::Alarm << false;
    QTest::addRow("not armed: 100 %% is silent") << false << 100 << ProgressEffect::None << false;
    // 0 % neither arms nor disarms, and nothing happens.
    QTest::addRow("0 %% leaves the alarm armed") << true << 0 << ProgressEffect::None << true;
    QTest::addRow("0 %% does not arm") << false << 0 << ProgressEffect::None << false;
}

void RunStatusTest::progressEffects()
{
    QFETCH(bool, armed);
    QFETCH(int, percent);
    QFETCH(ProgressEffect, effect);
    QFETCH(bool, armedAfter);
    // Paused is set in every row to show that progressChanged touches only the alarm flag.
    RunFlags flags = flagsFrom(armed ? int(Armed | Paused) : int(Paused));
    QCOMPARE(progressChanged(flags, percent), effect);
    QCOMPARE(bitsOf(flags), (armedAfter ? int(Armed) : 0) | int(Paused));
}

void RunStatusTest::unplugCheck_data()
{
    // At each tick of the check: how many reports the machine's link has read
    // so far, whether it still holds the machine ('+') or let go after a failed
    // read ('-'); whether the status line shows the loading status; and at
    // which ticks the machine is called unplugged.
    QTest::addColumn<QList<quint64>>("reports");
    QTest::addColumn<QString>("attached");
    QTest::addColumn<bool>("loading");
    QTest::addColumn<QList<bool>>("unplugged");
    // A tick whose report count is above the one before, starting from 0, counts as heard from,
    // and the machine is not called unplugged.
    QTest::addRow("reports arriving") << QList<quint64>{1, 2, 3, 4} << "++++" << false
                                      << QList<bool>{false, false, false, false};
    // Without loading, one silent tick already calls the machine unplugged: the first 5 is new,
    // and the next two are not.
    QTest::addRow("one silent tick") << QList<quint64>{5, 5, 5} << "+++" << false << QList<bool>{false, true, true};
    // The count starts at 0, so a first tick with no report is already silent.
    QTest::addRow("no report yet") << QList<quint64>{0, 0} << "++" << false << QList<bool>{true, true};
    // While loading, three silent ticks pass, and the fourth calls the machine unplugged.
    QTest::addRow("loading waits three silent ticks more")
        << QList<quint64>{0, 0, 0, 0, 0} << "+++++" << true << QList<bool>{false, false, false, true, true};
    // The report on the fourth tick ends the silence, and the three silent ticks after it stay
    // within the allowance.
    QTest::addRow("a report starts the count again") << QList<quint64>{0, 0, 0, 7, 7, 7, 7} << "+++++++" << true
                                                     << QList<bool>{false, false, false, false, false, false, false};
    // A link that let go calls the machine unplugged at once, whatever reports came before and
    // even while loading; the next tick is still unplugged because the 2 brings no new report.
    QTest::addRow("a failed read, even with reports before it")
        << QList<quint64>{1, 2, 2} << "+-+" << false << QList<bool>{false, true, true};
    QTest::addRow("a failed read while loading") << QList<quint64>{1, 1} << "+-" << true << QList<bool>{false, true};
    // After the failed read, a rising count on a held link reads as plugged in again.
    QTest::addRow("plugged in again and reporting")
        << QList<quint64>{1, 1, 3, 4} << "+-++" << false << QList<bool>{false, true, false, false};
}

void RunStatusTest::unplugCheck()
{
    QFETCH(QList<quint64>, reports);
    QFETCH(QString, attached);
    QFETCH(bool, loading);
    QFETCH(QList<bool>, unplugged);
    // A fresh watch for each row; unplugCheck keeps its state from one tick to the next in this
    // watch.
    UnplugWatch watch;
    QList<bool> seen;
    // attached and unplugged hold one entry per tick, so they match reports in length.
    for (int tick = 0; tick < reports.size(); ++tick)
        seen.append(RunStatus::unplugCheck(watch, attached.at(tick) == QLatin1Char('+'), reports.at(tick), loading));
    QCOMPARE(seen, unplugged);
}

QTEST_GUILESS_MAIN(RunStatusTest)
#include "RunStatusTest.moc"
