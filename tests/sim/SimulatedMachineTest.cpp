// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "sim/SimulatedMachine.h"
#include "protocol/TavroProgram.h"

#include <QtTest>

#include <cmath>

// The machine's behaviour over machine time: runs, commands and faults. The
// clock is moved by hand; nothing here waits.
class SimulatedMachineTest : public QObject
{
    Q_OBJECT

private slots:
    void idleAtPowerOn();
    void countsTheStatesItSends();
    void factoryProtocolCanRunForDays();
    void defaultProtocolRunAgreesWithTheEstimate();
    void cyclesCountPassesAsTheDisplayDoes();
    void holdTimeCountsOnlyAtTheTarget();
    void linearRampReachesItsTargetOnTime();
    void startUpOnAColdLidWaitsForTheLid();
    void startUpWithTheLidOffStartsAtOnce();
    void runningStartsAtOnceWithTheLidHeating();
    void pauseFreezesTheRunAndHoldsTemperatures();
    void stopAbandonsTheRunWithHeatersOff();
    void resetReturnsToTheStartAndWaits();
    void powerLossFreezesTheRunUntilRecovery_data();
    void powerLossFreezesTheRunUntilRecovery();
    void faultsAreReported_data();
    void faultsAreReported();
    void slowBlockHeaterHeatsSlowly();
    void rampRatesDifferPerMachine_data();
    void rampRatesDifferPerMachine();
    void statesComeAtTheReportPeriod();
    void noiseIsOffUnlessAsked();
};

namespace {

// advance() takes milliseconds, so one second is 1000.
constexpr qint64 kSecond = 1000;
constexpr qint64 kHourInSeconds = 3600;

// Advances in whole seconds until the predicate holds or the limit passes;
// returns the machine seconds taken, or -1.
template <typename Predicate> qint64 runUntil(SimulatedMachine &machine, Predicate predicate, qint64 limitSeconds)
{
    // The predicate is tested before each one-second step, so a condition that already holds
    // returns 0. On failure the machine has moved limitSeconds + 1 seconds.
    for (qint64 seconds = 0; seconds <= limitSeconds; ++seconds) {
        if (predicate())
            return seconds;
        machine.advance(kSecond);
        // The reports produced in each second are discarded, so long runs do not accumulate them.
        machine.takeInputReports();
    }
    return -1;
}

// Builds a single HOLD step with an empty name and the given lid temperature, 105 by default.
// rampRatesDifferPerMachine uses the result as a PCRProtocol.
TavroProgram holdProtocol(float target, quint32 seconds, float lid = 105.0f)
{
    PCRProtocol protocol;
    protocol.set_protocolname("Hold");
    protocol.set_lidtemp(lid);
    PCRStep *step = protocol.add_steps();
    step->set_stepname("");
    step->set_target(target);
    step->set_time(seconds);
    step->set_type(HOLD);
    return TavroProgram(protocol);
}

} // namespace

void SimulatedMachineTest::idleAtPowerOn()
{
    SimulatedMachine machine("SIM-1");
    machine.advance(10 * kSecond);
    // Ten idle seconds change nothing: the machine stays STOPPED at step 0, at ambient
    // temperature, with no run time.
    const PCRState state = machine.currentState();
    QVERIFY(state.IsInitialized());
    QCOMPARE(state.status(), STOPPED);
    QCOMPARE(state.step(), 0u);
    QCOMPARE(state.timeinsec(), 0u);
    QCOMPARE(state.error(), NO_ERROR);
    QCOMPARE(state.blocktemp(), SimulatedMachine::kAmbientTemp);
    QCOMPARE(state.lidtemp(), SimulatedMachine::kAmbientTemp);
    QCOMPARE(state.powervoltage(), SimulatedMachine::kSupplyVoltage);
    // A new machine holds its factory protocol and a supported firmware version.
    QCOMPARE(machine.programName(), QStringLiteral("Factory Protocol"));
    QCOMPARE(machine.program().steps_size(), TavroProgram::kPcrStepCount);
    QCOMPARE(machine.machineSettings().firmwaremajorversion(), 1u);
    QCOMPARE(machine.machineSettings().firmwareminorversion(), 10u);
}

void SimulatedMachineTest::countsTheStatesItSends()
{
    SimulatedMachine machine("SIM-1");
    machine.advance(5 * kSecond);
    // A state is sent every second whatever the status. runStatesSent counts only RUNNING and
    // PAUSED seconds: 3 + 2 = 5, with the STOPPED seconds adding none, while the total reaches 5 +
    // 3 + 2 + 2 = 12.
    QCOMPARE(machine.statesSent(), qint64(5));
    QCOMPARE(machine.runStatesSent(), qint64(0));
    machine.command(RUNNING);
    machine.advance(3 * kSecond);
    QCOMPARE(machine.statesSent(), qint64(8));
    QCOMPARE(machine.runStatesSent(), qint64(3));
    machine.command(PAUSED);
    machine.advance(2 * kSecond);
    QCOMPARE(machine.runStatesSent(), qint64(5));
    machine.command(STOPPED);
    machine.advance(2 * kSecond);
    QCOMPARE(machine.statesSent(), qint64(12));
    QCOMPARE(machine.runStatesSent(), qint64(5));
    // Reports in flight are counted as sent, read or not.
    QCOMPARE(machine.takeInputReports().size() > 0, true);
}

void SimulatedMachineTest::factoryProtocolCanRunForDays()
{
    SimulatedMachine usual("SIM-1");
    usual.command(RUNNING);
    SimulatedMachine longer("SIM-1");
    longer.setFactoryCycles(1000);
    longer.command(RUNNING);
    // Both machines carry the factory protocol, and the run length is taken from the TavroProgram
    // estimate. Setting 1000 factory cycles stretches it past a day, while the default stays under
    // two hours.
    const qint64 usualSeconds = TavroProgram(usual.program()).remainingMilliseconds(usual.currentState()) / 1000;
    const qint64 longerSeconds = TavroProgram(longer.program()).remainingMilliseconds(longer.currentState()) / 1000;
    QVERIFY2(usualSeconds > 0 && usualSeconds < 2 * kHourInSeconds, qPrintable(QString::number(usualSeconds)));
    QVERIFY2(longerSeconds > 24 * kHourInSeconds, qPrintable(QString::number(longerSeconds)));

    // A protocol of the program's own is left as it was sent.
    SimulatedMachine loaded("SIM-2");
    loaded.loadProgram(TavroProgram::defaultProgram().protocol());
    const QByteArray sent = QByteArray::fromStdString(loaded.program().SerializePartialAsString());
    // setFactoryCycles changes only the factory protocol. A loaded protocol serializes to the same
    // bytes afterwards.
    loaded.setFactoryCycles(1000);
    QCOMPARE(QByteArray::fromStdString(loaded.program().SerializePartialAsString()), sent);
}

void SimulatedMachineTest::defaultProtocolRunAgreesWithTheEstimate()
{
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(TavroProgram::defaultProgram());
    machine.command(RUNNING);
    // The program's record estimates the run; the machine walks it by its own rules.
    const TavroProgram record(machine.program());
    const QTime estimate = record.remainingTime(machine.currentState());
    // remainingTime is returned as a time of day, so seconds from midnight give the estimate in
    // seconds.
    const qint64 estimatedSeconds = QTime(0, 0).secsTo(estimate);

    const qint64 taken = runUntil(
        machine, [&] { return machine.status() == FINISHED; }, 3 * kHourInSeconds);
    QVERIFY2(taken > 0, "the run never finished");
    // The tolerance is 3 % of the estimate, using integer division; an estimate of 5000 s, for
    // example, allows 150 s either way.
    QVERIFY2(
        std::abs(taken - estimatedSeconds) <= estimatedSeconds * 3 / 100,
        qPrintable(QStringLiteral("machine took %1 s, the record estimated %2 s").arg(taken).arg(estimatedSeconds)));
    // The run time stops where the run ended, within the last second advanced.
    QVERIFY(taken - qint64(machine.timeInSec()) <= 1);
    // Past the last step the record estimates nothing more, so the program's progress reaches 100 %.
    QCOMPARE(machine.step(), 8u);
    QCOMPARE(record.remainingTime(machine.currentState()), QTime(0, 0));

    // Heaters off: the block drifts back to ambient.
    machine.advance(1200 * kSecond);
    QVERIFY(std::fabs(machine.blockTemp() - SimulatedMachine::kAmbientTemp) < 0.5f);
}

void SimulatedMachineTest::cyclesCountPassesAsTheDisplayDoes()
{
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(TavroProgram::defaultProgram());
    machine.command(RUNNING);
    QCOMPARE(machine.cycle(), 1u);

    // Count the passes through step 2 (denaturation) and the cycle shown on each.
    QVector<quint32> cyclesSeenAtDenaturation;
    quint32 lastStep = machine.step();
    // Bounded by three hours of machine time, so a run that never finishes ends the loop.
    while (machine.status() != FINISHED && machine.timeInSec() < 3 * kHourInSeconds) {
        machine.advance(kSecond);
        // A pass is counted only on entering step 2, not for every second spent there. The cycle
        // shown on entry must read 1 through 30 in order.
        if (machine.step() == 2 && lastStep != 2)
            cyclesSeenAtDenaturation.append(machine.cycle());
        lastStep = machine.step();
    }
    QCOMPARE(cyclesSeenAtDenaturation.size(), 30);
    for (int pass = 0; pass < 30; ++pass)
        QCOMPARE(cyclesSeenAtDenaturation.at(pass), quint32(pass + 1));
}

void SimulatedMachineTest::holdTimeCountsOnlyAtTheTarget()
{
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(holdProtocol(85.0f, 20));
    machine.command(RUNNING);
    // Heating 60 degrees takes about 40 s; the step time stays 0 meanwhile.
    machine.advance(30 * kSecond);
    QCOMPARE(machine.step(), 1u);
    QCOMPARE(machine.stepTimeInSec(), 0u);
    // After 30 s the block is still heating, below the hold band. The step clock has not started.
    QVERIFY(machine.blockTemp() > 60.0f && machine.blockTemp() < 84.5f);
    const qint64 reached = runUntil(
        machine, [&] { return machine.stepTimeInSec() > 0; }, 60);
    QVERIFY(reached > 0);
    QVERIFY(std::fabs(machine.blockTemp() - 85.0f) <= SimulatedMachine::kHoldBand);
    // The block settles without overshooting.
    float highest = machine.blockTemp();
    runUntil(
        machine,
        [&] {
            highest = qMax(highest, machine.blockTemp());
            return machine.status() == FINISHED;
        },
        60);
    QCOMPARE(machine.status(), FINISHED);
    // The highest temperature seen before FINISHED may not pass the upper edge of the hold band.
    QVERIFY(highest <= 85.0f + SimulatedMachine::kHoldBand);
}

void SimulatedMachineTest::linearRampReachesItsTargetOnTime()
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Ramp");
    ramp.set_starttemp(40.0f);
    ramp.set_finaltemp(70.0f);
    ramp.set_time(600);
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(TavroProgram::fromShortRamp(ramp));
    machine.command(RUNNING);
    // Waits up to 120 s for step 2, the timed part of the 40 to 70 °C ramp.
    QVERIFY(runUntil(
                machine, [&] { return machine.step() == 2; }, 120) > 0);
    machine.advance(300 * kSecond);
    // Halfway through the ramp the block is halfway there.
    QVERIFY2(std::fabs(machine.blockTemp() - 55.0f) < 1.0f, qPrintable(QString::number(machine.blockTemp())));
    QCOMPARE(machine.stepTimeInSec(), 300u);
    QVERIFY(runUntil(
                machine, [&] { return machine.status() == FINISHED; }, 301) > 0);
    QVERIFY(std::fabs(machine.blockTemp() - 70.0f) < 1.0f);
}

void SimulatedMachineTest::startUpOnAColdLidWaitsForTheLid()
{
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(TavroProgram::defaultProgram()); // an upload starts the run in START_UP
    QCOMPARE(machine.status(), START_UP);
    QCOMPARE(machine.step(), 1u);
    machine.advance(60 * kSecond);
    QCOMPARE(machine.status(), START_UP);
    QCOMPARE(machine.stepTimeInSec(), 0u);
    // The run's time counts while the lid warms, so the program sees the run alive.
    QCOMPARE(machine.timeInSec(), 60u);
    QVERIFY(std::fabs(machine.blockTemp() - SimulatedMachine::kAmbientTemp) < 0.5f);

    // From 25 to 103 °C at 0.5 °C/s.
    const qint64 waited = runUntil(
        machine, [&] { return machine.status() == RUNNING; }, 300);
    QVERIFY(waited > 0);
    // 78 °C at 0.5 °C/s takes 156 s, of which 60 s had already passed, with 3 s of slack.
    QVERIFY2(std::abs(60 + waited - 156) <= 3, qPrintable(QString::number(60 + waited)));
    QVERIFY(machine.lidTemp() >= 103.0f);
}

void SimulatedMachineTest::startUpWithTheLidOffStartsAtOnce()
{
    SimulatedMachine machine("SIM-1");
    // The lid target is ambient, so START_UP has nothing to wait for, and 100 ms are enough to
    // reach RUNNING.
    machine.loadProgram(holdProtocol(60.0f, 10, SimulatedMachine::kAmbientTemp));
    machine.advance(100);
    QCOMPARE(machine.status(), RUNNING);
    QCOMPARE(machine.lidTemp(), SimulatedMachine::kAmbientTemp);
}

void SimulatedMachineTest::runningStartsAtOnceWithTheLidHeating()
{
    SimulatedMachine machine("SIM-1");
    machine.command(RUNNING);
    machine.advance(10 * kSecond);
    QCOMPARE(machine.status(), RUNNING);
    QCOMPARE(machine.programName(), QStringLiteral("Factory Protocol"));
    QVERIFY(machine.blockTemp() > 35.0f);
    // A RUNNING command skips the lid wait. The block climbs at once and the lid warms to about 25
    // + 10 × 0.5 = 30 °C.
    QVERIFY(machine.lidTemp() > 29.0f && machine.lidTemp() < 31.0f);
}

void SimulatedMachineTest::pauseFreezesTheRunAndHoldsTemperatures()
{
    SimulatedMachine machine("SIM-1");
    machine.command(RUNNING);
    machine.advance(200 * kSecond);
    const PCRState before = machine.currentState();
    machine.command(PAUSED);
    machine.advance(300 * kSecond);
    const PCRState paused = machine.currentState();
    QCOMPARE(paused.status(), PAUSED);
    // 300 paused seconds move no clock, and both temperatures stay within 0.1 °C.
    QCOMPARE(paused.timeinsec(), before.timeinsec());
    QCOMPARE(paused.step(), before.step());
    QCOMPARE(paused.steptimeinsec(), before.steptimeinsec());
    QVERIFY(std::fabs(paused.blocktemp() - before.blocktemp()) < 0.1f);
    QVERIFY(std::fabs(paused.lidtemp() - before.lidtemp()) < 0.1f);

    machine.command(RUNNING);
    machine.advance(5 * kSecond);
    QCOMPARE(machine.status(), RUNNING);
    // Resuming continues the run clock from where it froze: 5 more seconds.
    QCOMPARE(machine.timeInSec(), before.timeinsec() + 5);
}

void SimulatedMachineTest::stopAbandonsTheRunWithHeatersOff()
{
    SimulatedMachine machine("SIM-1");
    machine.command(RUNNING);
    machine.advance(300 * kSecond);
    const quint32 stoppedAt = machine.timeInSec();
    machine.command(STOPPED);
    machine.advance(1200 * kSecond);
    QCOMPARE(machine.status(), STOPPED);
    // STOPPED freezes the run time while both heaters cool.
    QCOMPARE(machine.timeInSec(), stoppedAt);
    QVERIFY(machine.blockTemp() < 35.0f);
    QVERIFY(machine.lidTemp() < 80.0f);

    // Running again starts a new run from the first step.
    machine.command(RUNNING);
    machine.advance(kSecond);
    QCOMPARE(machine.step(), 1u);
    QCOMPARE(machine.cycle(), 1u);
    // After a stop, RUNNING begins a new run at step 1, cycle 1, with the clock restarted.
    QCOMPARE(machine.timeInSec(), 1u);
}

void SimulatedMachineTest::resetReturnsToTheStartAndWaits()
{
    SimulatedMachine machine("SIM-1");
    machine.command(RUNNING);
    machine.advance(600 * kSecond);
    QVERIFY(machine.step() > 1);
    machine.command(RESET);
    machine.advance(100 * kSecond);
    // RESET stays in RESET at the first step with every counter at zero until a later RUNNING.
    QCOMPARE(machine.status(), RESET);
    QCOMPARE(machine.step(), 1u);
    QCOMPARE(machine.cycle(), 1u);
    QCOMPARE(machine.timeInSec(), 0u);
    QCOMPARE(machine.stepTimeInSec(), 0u);
    machine.command(RUNNING);
    machine.advance(3 * kSecond);
    QCOMPARE(machine.status(), RUNNING);
    QCOMPARE(machine.step(), 1u);
    QCOMPARE(machine.timeInSec(), 3u);
}

void SimulatedMachineTest::powerLossFreezesTheRunUntilRecovery_data()
{
    QTest::addColumn<int>("recoveryCode");
    QTest::addRow("recovered by RUNNING") << int(RUNNING);
    QTest::addRow("recovered by START_UP, lid first") << int(START_UP);
}

void SimulatedMachineTest::powerLossFreezesTheRunUntilRecovery()
{
    QFETCH(int, recoveryCode);
    const auto recovery = static_cast<Status>(recoveryCode);
    SimulatedMachine machine("SIM-1");
    machine.loadProgram(TavroProgram::defaultProgram());
    // loadProgram puts the machine in START_UP; the run then waits for the lid and walks on to
    // step 3.
    QVERIFY(runUntil(
                machine, [&] { return machine.step() == 3; }, 600) > 0);
    const PCRState before = machine.currentState();

    machine.injectFault(NO_POWER);
    machine.advance(600 * kSecond);
    PCRState state = machine.currentState();
    QCOMPARE(state.error(), NO_POWER);
    QCOMPARE(state.status(), PAUSED);
    QCOMPARE(state.powervoltage(), 0.0f);
    QCOMPARE(state.timeinsec(), before.timeinsec());
    QCOMPARE(state.step(), before.step());
    // NO_POWER pauses the run and reports 0 V. Without heating, the lid falls below 90 °C.
    QVERIFY(state.lidtemp() < 90.0f);
    // The program keeps asking to run while the power is out; nothing moves.
    machine.command(RUNNING);
    machine.advance(10 * kSecond);
    // A RUNNING command during the outage moves nothing.
    QCOMPARE(machine.timeInSec(), before.timeinsec());

    machine.clearFault(NO_POWER);
    machine.advance(30 * kSecond);
    state = machine.currentState();
    QCOMPARE(state.error(), NO_ERROR);
    QCOMPARE(state.status(), PAUSED);
    // Clearing the fault removes the error but leaves the run PAUSED until it is commanded again.
    QCOMPARE(state.timeinsec(), before.timeinsec());

    machine.command(recovery);
    machine.advance(kSecond);
    QCOMPARE(machine.status(), recovery);
    if (recovery == START_UP) {
        // START_UP recovery reheats the lid to 103 °C before running.
        QVERIFY(runUntil(
                    machine, [&] { return machine.status() == RUNNING; }, 300) > 0);
        QVERIFY(machine.lidTemp() >= 103.0f);
    }
    // The run goes on where it stopped, not from the beginning.
    QCOMPARE(machine.step(), before.step());
    QCOMPARE(machine.cycle(), before.cycle());
    QVERIFY(runUntil(
                machine, [&] { return machine.status() == FINISHED; }, 3 * kHourInSeconds) > 0);
}

void SimulatedMachineTest::faultsAreReported_data()
{
    QTest::addColumn<int>("faultCode");
    for (Error fault : {LOW_BLOCK_TEMPERATURE, LOW_LID_TEMPERATURE, SLOW_BLOCK_HEATER, SLOW_LID_HEATER,
                        HIGH_BLOCK_TEMPERATURE, HIGH_LID_TEMPERATURE})
        QTest::addRow("%s", Error_Name(fault).c_str()) << int(fault);
}

void SimulatedMachineTest::faultsAreReported()
{
    QFETCH(int, faultCode);
    const auto fault = static_cast<Error>(faultCode);
    SimulatedMachine machine("SIM-1");
    machine.command(RUNNING);
    machine.injectFault(fault);
    machine.advance(kSecond);
    QCOMPARE(machine.currentState().error(), fault);
    // These faults are only reported; the run stays RUNNING.
    QCOMPARE(machine.status(), RUNNING);
    machine.clearFault(fault);
    // clearFault takes effect in currentState() at once, without an advance.
    QCOMPARE(machine.currentState().error(), NO_ERROR);
}

void SimulatedMachineTest::slowBlockHeaterHeatsSlowly()
{
    SimulatedMachine healthy("SIM-1");
    SimulatedMachine faulty("SIM-2");
    faulty.injectFault(SLOW_BLOCK_HEATER);
    for (SimulatedMachine *machine : {&healthy, &faulty}) {
        machine->command(RUNNING);
        machine->advance(20 * kSecond);
    }
    QVERIFY(healthy.blockTemp() > 50.0f);
    // In 20 s a healthy block passes 50 °C, while the slow heater keeps it below 35 °C.
    QVERIFY(faulty.blockTemp() < 35.0f);
}

void SimulatedMachineTest::rampRatesDifferPerMachine_data()
{
    QTest::addColumn<float>("heat");
    QTest::addColumn<float>("cool");
    QTest::addColumn<float>("lid");
    QTest::addColumn<float>("expectedHeat");
    QTest::addColumn<float>("expectedCool");
    QTest::addColumn<float>("expectedLid");
    const float block = SimulatedMachine::kBlockRampRate;
    const float lid = SimulatedMachine::kLidRampRate;
    // A rate of 0 selects the default, as does the negative cooling rate in the "heating only"
    // row. Any rate above kMaxRampRate is clamped to it.
    QTest::addRow("defaults") << 0.0f << 0.0f << 0.0f << block << block << lid;
    QTest::addRow("faster") << 3.0f << 2.5f << 1.0f << 3.0f << 2.5f << 1.0f;
    QTest::addRow("slower") << 0.75f << 0.6f << 0.25f << 0.75f << 0.6f << 0.25f;
    QTest::addRow("heating only") << 2.0f << -1.0f << 0.0f << 2.0f << block << lid;
    QTest::addRow("beyond the fastest") << 50.0f << 50.0f << 50.0f << SimulatedMachine::kMaxRampRate
                                        << SimulatedMachine::kMaxRampRate << SimulatedMachine::kMaxRampRate;
}

void SimulatedMachineTest::rampRatesDifferPerMachine()
{
    QFETCH(float, heat);
    QFETCH(float, cool);
    QFETCH(float, lid);
    QFETCH(float, expectedHeat);
    QFETCH(float, expectedCool);
    QFETCH(float, expectedLid);
    SimulatedMachine machine("SIM-1");
    machine.setRampRates(heat, cool, lid);
    QCOMPARE(machine.blockHeatingRate(), expectedHeat);
    QCOMPARE(machine.blockCoolingRate(), expectedCool);
    QCOMPARE(machine.lidHeatingRate(), expectedLid);
    // The clamped row checks only the stored rates and skips the timing.
    if (expectedHeat >= SimulatedMachine::kMaxRampRate)
        return;

    // Heats to 100 °C and holds, then cools to 10 °C; the lid heats at once.
    PCRProtocol protocol = holdProtocol(100.0f, 5, 115.0f);
    PCRStep *cooling = protocol.add_steps();
    *cooling = protocol.steps(0);
    cooling->set_target(10.0f);
    machine.loadProgram(protocol);
    machine.command(RUNNING);
    const float blockAtStart = machine.blockTemp();
    const float lidAtStart = machine.lidTemp();
    machine.advance(10 * kSecond);
    // After 10 s the block has risen 10 × rate within 0.05 °C (for example 7.5 °C at 0.75). Even
    // at 3 °C/s it is still short of 100, and the lid heats at its own rate.
    QVERIFY(std::fabs(machine.blockTemp() - blockAtStart - 10.0f * expectedHeat) < 0.05f);
    QVERIFY(std::fabs(machine.lidTemp() - lidAtStart - 10.0f * expectedLid) < 0.05f);

    QVERIFY(runUntil(
                machine, [&] { return machine.step() == 2; }, 2000) >= 0);
    const float blockBeforeCooling = machine.blockTemp();
    machine.advance(10 * kSecond);
    // The first 10 s of cooling drop the block by 10 × the cooling rate, for example 25 °C at 2.5
    // °C/s from 100.
    QVERIFY(std::fabs(blockBeforeCooling - machine.blockTemp() - 10.0f * expectedCool) < 0.05f);
}

void SimulatedMachineTest::statesComeAtTheReportPeriod()
{
    SimulatedMachine machine("SIM-1");
    machine.advance(999);
    QVERIFY(machine.takeInputReports().isEmpty());
    machine.advance(1);
    // A report is produced only when a full period has elapsed: 999 ms give none and the next 1 ms
    // gives one.
    QCOMPARE(machine.takeInputReports().size(), 1);
    machine.setReportPeriodMs(250);
    machine.advance(1000);
    // At a 250 ms period, one second yields four reports.
    QCOMPARE(machine.takeInputReports().size(), 4);
}

void SimulatedMachineTest::noiseIsOffUnlessAsked()
{
    // Two machines fed the same way send the same bytes; noise changes the temperatures only.
    SimulatedMachine first("SIM-1");
    SimulatedMachine second("SIM-1");
    first.advance(5 * kSecond);
    second.advance(5 * kSecond);
    // Without noise, identical machines fed identical time produce byte-identical reports.
    QCOMPARE(first.takeInputReports(), second.takeInputReports());
    // Noise makes the next five seconds of reports differ.
    second.setNoise(0.2f);
    first.advance(5 * kSecond);
    second.advance(5 * kSecond);
    QVERIFY(first.takeInputReports() != second.takeInputReports());
}

QTEST_GUILESS_MAIN(SimulatedMachineTest)
#include "SimulatedMachineTest.moc"
