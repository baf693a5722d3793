// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "protocol/TavroProgram.h"

#include <QtTest>

#include <cmath>
#include <random>

// Registers the kind enum and the rate set with the meta-type system so they can serve as
// data-table columns and QFETCH targets.
Q_DECLARE_METATYPE(TavroProgram::Kind)
Q_DECLARE_METATYPE(RampRates)

class TavroProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void defaultProgramHasThePcrLayout();
    void shortPcrBecomesSevenSteps();
    void shortRampBecomesTwoSteps();
    void recordIsTheMessageOnTheWire();
    void copiesAreDeep();
    void namesAreLatin1();
    void kindByLayout_data();
    void kindByLayout();
    void stepAtOutsideTheProtocolIsEmpty_data();
    void stepAtOutsideTheProtocolIsEmpty();
    void nextStepFollowsTheCycleLoop_data();
    void nextStepFollowsTheCycleLoop();
    void nextStepPastTheEndIsEmpty();
    void remainingTime_data();
    void remainingTime();
    void remainingTimeEndsOnARunawayLoop();
    void remainingTimeWithAMachinesRates_data();
    void remainingTimeWithAMachinesRates();
    void remainingTimeCountsLoopsAsTheWalkDoes_data();
    void remainingTimeCountsLoopsAsTheWalkDoes();
    void remainingTimeOfHugeLoops_data();
    void remainingTimeOfHugeLoops();
    void incrementName_data();
    void incrementName();
};

namespace {

// Builds a complete PCRState around the step and cycle of interest. walkedEstimate reads the step,
// cycle, time in step, block and lid temperatures; the probe copies the block, and the remaining
// fields only satisfy the required ones.
PCRState cursorAt(quint32 step, quint32 cycle, quint32 stepTime = 0, float block = 25.0f, float lid = 25.0f)
{
    PCRState state;
    state.set_step(step);
    state.set_cycle(cycle);
    state.set_timeinsec(0);
    state.set_steptimeinsec(stepTime);
    state.set_blocktemp(block);
    state.set_lidtemp(lid);
    state.set_probetemp(block);
    state.set_powervoltage(12.0f);
    state.set_status(RUNNING);
    state.set_error(NO_ERROR);
    return state;
}

// Sets all four step fields, including an empty name, so the step is initialized; clearing one of
// them afterwards, as a row below does with the time, leaves it unfinished.
PCRStep makeStep(StepType type, float target, quint32 time)
{
    PCRStep step;
    step.set_stepname("");
    step.set_target(target);
    step.set_time(time);
    step.set_type(type);
    return step;
}

// The lid defaults to 25 so that, with cursorAt's default lid of 25, no lid warming is counted
// unless a row asks for it.
TavroProgram programOf(const QVector<PCRStep> &steps, float lid = 25.0f)
{
    PCRProtocol protocol;
    protocol.set_protocolname("Loops");
    protocol.set_lidtemp(lid);
    for (const PCRStep &step : steps)
        *protocol.add_steps() = step;
    return TavroProgram(protocol);
}

// The estimate as the machine's walk gives it, one step at a time without any
// limit: the lid's warm-up, then each step's heating or cooling at 1.5 degrees a
// second and its time, the first shortened by the time already spent in it.
qint64 walkedEstimate(const TavroProgram &program, const PCRState &state)
{
    // Converts degrees to milliseconds at 1.5 degrees a second, with the sign dropped so cooling
    // costs as much as heating: 80 degrees gives 53333. A NaN from a failed sensor counts 0, and a
    // huge difference saturates at the largest int.
    const auto ramp = [](double degrees) {
        const double milliseconds = std::fabs(degrees) * 1000.0 / 1.5;
        return std::isnan(milliseconds) ? qint64(0) : qint64(std::min(milliseconds, 2147483647.0));
    };
    qint64 remaining = 0;
    // Lid warming counts only at step 1 and only when the program's lid is hotter than the
    // state's; cooling the lid is never counted.
    if (state.step() == 1 && program.lidtemp() > state.lidtemp())
        remaining += ramp(double(program.lidtemp()) - double(state.lidtemp()));
    // The walk advances a copy of the state, because nextStep moves the cursor it is given.
    PCRState cursor(state);
    // stepAt gives the step under the cursor. nextStep moves the cursor on, setting its block
    // temperature to the finished step's target and its time in step to 0. The walk ends at the
    // first step that is not initialized.
    for (PCRStep step = program.stepAt(cursor); step.IsInitialized(); step = program.nextStep(cursor)) {
        // Only the first step walked has time already spent. An overrun makes this negative: 40 s
        // into a 30 s hold gives -10000.
        const qint64 held = (qint64(step.time()) - qint64(cursor.steptimeinsec())) * 1000;
        // A hold adds its move from the block temperature plus its time, while a linear ramp adds
        // only its time. Cycle steps and steps of any other type add nothing.
        if (step.type() == HOLD)
            remaining += ramp(double(cursor.blocktemp()) - double(step.target())) + held;
        else if (step.type() == LINEAR_RAMP)
            remaining += held;
    }
    return remaining;
}

// Every step these programs build has an empty name, so the name is checked along with type,
// target and time.
void compareStep(const PCRStep &step, StepType type, float target, quint32 time)
{
    QVERIFY(step.IsInitialized());
    QCOMPARE(step.stepname(), std::string());
    QCOMPARE(step.type(), type);
    QCOMPARE(step.target(), target);
    QCOMPARE(step.time(), time);
}

} // namespace

void TavroProgramTest::defaultProgramHasThePcrLayout()
{
    const TavroProgram program = TavroProgram::defaultProgram();
    QCOMPARE(program.name(), QStringLiteral("New Protocol"));
    QCOMPARE(program.lidtemp(), 105.0f);
    // The seven steps are an initial hold, the three steps of each pass, a cycle step, a final
    // extension and a final hold at 20 degrees. The cycle step's target 2 is the step to go back
    // to, and its time 30 is the number of passes.
    QCOMPARE(program.steps_size(), 7);
    compareStep(program.steps(0), HOLD, 94.0f, 120);
    compareStep(program.steps(1), HOLD, 94.0f, 30);
    compareStep(program.steps(2), HOLD, 60.0f, 30);
    compareStep(program.steps(3), HOLD, 72.0f, 30);
    compareStep(program.steps(4), CYCLE, 2.0f, 30);
    compareStep(program.steps(5), HOLD, 72.0f, 60);
    compareStep(program.steps(6), HOLD, 20.0f, 30);
    QVERIFY(program.IsInitialized());
}

void TavroProgramTest::shortPcrBecomesSevenSteps()
{
    ShortPCRProtocol shortProtocol;
    shortProtocol.set_protocolname("Colony");
    shortProtocol.set_lidtemp(110.0f);
    shortProtocol.set_initializationtemp(98.0f);
    shortProtocol.set_initializationtime(300);
    shortProtocol.set_denaturationtemp(95.5f);
    shortProtocol.set_denaturationtime(15);
    shortProtocol.set_annealingtemp(55.0f);
    shortProtocol.set_annealingtime(20);
    shortProtocol.set_extensiontemp(68.0f);
    shortProtocol.set_extensiontime(90);
    shortProtocol.set_cyclenumber(35);
    shortProtocol.set_finalextensiontemp(70.0f);
    shortProtocol.set_finalextensiontime(600);

    // The short form's fields fill the default layout's places. The final hold at 20 degrees for
    // 30 s has no field in the short form and always comes out the same.
    const TavroProgram program = TavroProgram::fromShortPCR(shortProtocol);
    QCOMPARE(program.name(), QStringLiteral("Colony"));
    QCOMPARE(program.lidtemp(), 110.0f);
    QCOMPARE(program.steps_size(), 7);
    compareStep(program.steps(0), HOLD, 98.0f, 300);
    compareStep(program.steps(1), HOLD, 95.5f, 15);
    compareStep(program.steps(2), HOLD, 55.0f, 20);
    compareStep(program.steps(3), HOLD, 68.0f, 90);
    compareStep(program.steps(4), CYCLE, 2.0f, 35);
    compareStep(program.steps(5), HOLD, 70.0f, 600);
    compareStep(program.steps(6), HOLD, 20.0f, 30);
}

void TavroProgramTest::shortRampBecomesTwoSteps()
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Anneal oligos");
    ramp.set_starttemp(95.0f);
    ramp.set_finaltemp(25.0f);
    ramp.set_time(2700);

    const TavroProgram program = TavroProgram::fromShortRamp(ramp);
    QCOMPARE(program.name(), QStringLiteral("Anneal oligos"));
    // The lid takes the start temperature, 95 here, and the ramp is preceded by a one-second hold
    // at that temperature.
    QCOMPARE(program.lidtemp(), 95.0f);
    QCOMPARE(program.steps_size(), 2);
    compareStep(program.steps(0), HOLD, 95.0f, 1);
    compareStep(program.steps(1), LINEAR_RAMP, 25.0f, 2700);
}

void TavroProgramTest::recordIsTheMessageOnTheWire()
{
    const TavroProgram program = TavroProgram::defaultProgram();
    // TavroProgram converts to a PCRProtocol reference, so the record is the message itself;
    // reparsing it and wrapping it again gives identical bytes.
    const PCRProtocol &message = program;
    PCRProtocol reparsed;
    QVERIFY(reparsed.ParseFromString(message.SerializeAsString()));
    QCOMPARE(TavroProgram(reparsed).protocol().SerializeAsString(), message.SerializeAsString());
    QCOMPARE(reparsed.steps_size(), 7);
}

void TavroProgramTest::copiesAreDeep()
{
    const TavroProgram original = TavroProgram::defaultProgram();
    // Editing the copy's first step and name must leave the original's values, which still read 94
    // and "New Protocol".
    TavroProgram copy = original;
    copy.mutable_steps(0)->set_target(50.0f);
    copy.set_protocolname("Copy");
    QCOMPARE(original.steps(0).target(), 94.0f);
    QCOMPARE(original.name(), QStringLiteral("New Protocol"));

    TavroProgram assigned;
    // Assignment likewise copies the steps: clearing them in the source afterwards still leaves
    // seven in the target.
    assigned = copy;
    copy.clear_steps();
    QCOMPARE(assigned.steps_size(), 7);
}

void TavroProgramTest::namesAreLatin1()
{
    TavroProgram program;
    // Names are stored as Latin-1. Ü and ï keep one byte each, while € and the four-byte character
    // have no Latin-1 form and are each stored as '?'.
    program.setName(QString::fromUtf8("Ünïcode € \xF0\x9F\xA7\xAA"));
    QCOMPARE(program.protocolname(), std::string("\xDCn\xEF"
                                                 "code ? ?"));
    QCOMPARE(program.name(), QString::fromUtf8("Ünïcode ? ?"));
}

void TavroProgramTest::kindByLayout_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<TavroProgram::Kind>("kind");
    QTest::addColumn<quint32>("cycleNumber");

    // Builds programs through fromShortRamp, a hold followed by a linear ramp, so a kind can be
    // tested on that shape and on variants of it.
    const auto ramp = [](float start, float final) {
        ShortLinearRampProtocol compact;
        compact.set_protocolname("Ramp");
        compact.set_starttemp(start);
        compact.set_finaltemp(final);
        compact.set_time(600);
        return TavroProgram::fromShortRamp(compact);
    };
    TavroProgram pcr = TavroProgram::defaultProgram();
    // Step 5's time is the cycle count, so 12 must come back from both shortPCR() and
    // shownCycleNumber(); rows whose step 5 is not a cycle step expect 30.
    pcr.mutable_steps(4)->set_time(12);
    QTest::addRow("PCR layout") << pcr << TavroProgram::Kind::Pcr << 12u;
    TavroProgram holdAtFive = pcr;
    holdAtFive.mutable_steps(4)->set_type(HOLD);
    QTest::addRow("seven steps, step 5 a hold") << holdAtFive << TavroProgram::Kind::Pcr << 30u;
    // Equal start and final temperatures make a heat block, while half a degree of difference
    // already makes a linear ramp.
    QTest::addRow("equal targets: heat block") << ramp(60.0f, 60.0f) << TavroProgram::Kind::HeatBlock << 30u;
    QTest::addRow("60.0 to 60.5: linear ramp") << ramp(60.0f, 60.5f) << TavroProgram::Kind::LinearRamp << 30u;
    TavroProgram holdRamp = ramp(60.0f, 40.0f);
    holdRamp.mutable_steps(1)->set_type(HOLD);
    QTest::addRow("two steps, step 2 a hold") << holdRamp << TavroProgram::Kind::Pcr << 30u;
    TavroProgram threeSteps = ramp(60.0f, 40.0f);
    threeSteps.add_steps()->CopyFrom(threeSteps.steps(1));
    QTest::addRow("three steps") << threeSteps << TavroProgram::Kind::Pcr << 30u;
    // An empty record with no steps is also classed as PCR.
    QTest::addRow("empty record") << TavroProgram() << TavroProgram::Kind::Pcr << 30u;
}

void TavroProgramTest::kindByLayout()
{
    QFETCH(TavroProgram, program);
    QFETCH(TavroProgram::Kind, kind);
    QFETCH(quint32, cycleNumber);
    QCOMPARE(program.kind(), kind);
    // The PCR form's message keeps the record's name whatever its shape.
    const ShortPCRProtocol compact = program.shortPCR();
    QCOMPARE(compact.protocolname(), program.protocolname());
    QCOMPARE(compact.cyclenumber(), cycleNumber);
    QCOMPARE(program.shownCycleNumber(), cycleNumber);
}

void TavroProgramTest::stepAtOutsideTheProtocolIsEmpty_data()
{
    QTest::addColumn<quint32>("step");
    QTest::addColumn<bool>("present");
    QTest::addRow("step 0") << 0u << false;
    QTest::addRow("first") << 1u << true;
    QTest::addRow("last") << 7u << true;
    QTest::addRow("one past the end") << 8u << false;
    QTest::addRow("far beyond") << 4000000000u << false;
}

void TavroProgramTest::stepAtOutsideTheProtocolIsEmpty()
{
    QFETCH(quint32, step);
    QFETCH(bool, present);
    // stepAt reads the cursor's step counted from 1: steps 1 to 7 exist, while 0, 8 and beyond
    // give an uninitialized step with no type set.
    const PCRStep found = TavroProgram::defaultProgram().stepAt(cursorAt(step, 0));
    QCOMPARE(found.IsInitialized(), present);
    QCOMPARE(found.has_type(), present);
}

void TavroProgramTest::nextStepFollowsTheCycleLoop_data()
{
    QTest::addColumn<quint32>("step");
    QTest::addColumn<quint32>("cycle");
    QTest::addColumn<quint32>("expectedStep");
    QTest::addColumn<quint32>("expectedCycle");
    QTest::addColumn<float>("expectedTarget");
    // The cursor stands on the step just finished, and nextStep passes through the cycle step 5.
    // At cycle 1 it goes back to step 2 and raises the cycle to 2; at cycle 30 it leaves for step
    // 6 with cycle 31.
    QTest::addRow("extension jumps back") << 4u << 1u << 2u << 2u << 94.0f;
    QTest::addRow("last cycle leaves the loop") << 4u << 30u << 6u << 31u << 72.0f;
    // Outside the loop, the cycle counter stays as it was.
    QTest::addRow("initial denaturation") << 1u << 0u << 2u << 0u << 94.0f;
    QTest::addRow("final extension to final hold") << 6u << 31u << 7u << 31u << 20.0f;
}

void TavroProgramTest::nextStepFollowsTheCycleLoop()
{
    QFETCH(quint32, step);
    QFETCH(quint32, cycle);
    QFETCH(quint32, expectedStep);
    QFETCH(quint32, expectedCycle);
    QFETCH(float, expectedTarget);

    const TavroProgram program = TavroProgram::defaultProgram();
    // A time in step of 17 and a block of 40 are given so the checks below can show that nextStep
    // resets the time to 0 and sets the block to the finished step's target.
    PCRState cursor = cursorAt(step, cycle, 17, 40.0f);
    // The cursor numbers steps from 1 but steps() indexes from 0, hence the minus one.
    const float finishedTarget = program.steps(static_cast<int>(step) - 1).target();
    const PCRStep next = program.nextStep(cursor);

    QCOMPARE(cursor.step(), expectedStep);
    QCOMPARE(cursor.cycle(), expectedCycle);
    QCOMPARE(cursor.steptimeinsec(), 0u);
    QCOMPARE(cursor.blocktemp(), finishedTarget);
    QCOMPARE(next.target(), expectedTarget);
}

void TavroProgramTest::nextStepPastTheEndIsEmpty()
{
    const TavroProgram program = TavroProgram::defaultProgram();
    PCRState cursor = cursorAt(7, 31);
    // Past step 7 the cursor still moves on to 8 and takes the final hold's 20 degrees, but no
    // step is returned.
    QVERIFY(!program.nextStep(cursor).IsInitialized());
    QCOMPARE(cursor.step(), 8u);
    QCOMPARE(cursor.blocktemp(), 20.0f);
}

void TavroProgramTest::remainingTime_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<qint64>("expected"); // milliseconds

    // From step 1 with a cold lid, the total is built as follows. The lid's 80 degrees cost 53333
    // ms, and heating step 1 by 69 degrees costs 46000. The first pass, starting at 94, adds 22666
    // + 8000, and 29 further passes add 45332 each. The final 52 degrees of cooling add 34666, and
    // the holds add 2910000, for 4389293 in all.
    const TavroProgram pcr = TavroProgram::defaultProgram();
    // 01:13:09.293 and 01:15:24.625.
    QTest::addRow("start of a run") << pcr << cursorAt(1, 1) << qint64(4389293);
    // Cycle 0 adds one more pass of steps 2 to 4, at 135332 ms: 4389293 + 135332 = 4524625.
    QTest::addRow("cycle 0 makes thirty-one passes") << pcr << cursorAt(1, 0) << qint64(4524625);
    // A lid already at 105 removes exactly the 53333 ms of lid warming: 4389293 - 53333 = 4335960.
    QTest::addRow("lid already hot") << pcr << cursorAt(1, 1, 0, 25.0f, 105.0f) << qint64(4335960);
    QTest::addRow("no step") << pcr << cursorAt(0, 0) << qint64(0);
    QTest::addRow("past the last step") << pcr << cursorAt(8, 31) << qint64(0);
    // At step 6 with the block at 72: a 60 s hold, 34666 ms to cool 52 degrees to 20, and a 30 s
    // hold, 124666 in all.
    QTest::addRow("final extension on time") << pcr << cursorAt(6, 31, 0, 72.0f) << qint64(124666);
    // At 70 s into a 60 s step, that step counts -10000 ms, so the total drops by 70000 to 54666.
    QTest::addRow("final extension overrun") << pcr << cursorAt(6, 31, 70, 72.0f) << qint64(54666);
    QTest::addRow("final hold overrun") << pcr << cursorAt(7, 31, 40, 20.0f) << qint64(-10000);

    TavroProgram empty;
    empty.set_protocolname("Empty");
    empty.set_lidtemp(105.0f);
    // With no steps, only the lid term is left: 80 degrees at 1.5 a second, 53333 ms.
    QTest::addRow("lid term alone at step 1") << empty << cursorAt(1, 0) << qint64(53333);

    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Ramp");
    ramp.set_starttemp(95.0f);
    ramp.set_finaltemp(25.0f);
    ramp.set_time(600);
    // Lid 95 from 25: 46666 ms; heating the block 25 -> 95: 46666 ms; hold 1 s; ramp 600 s.
    QTest::addRow("ramp from cold") << TavroProgram::fromShortRamp(ramp) << cursorAt(1, 0) << qint64(694332);
    QTest::addRow("failed block sensor counts no heating")
        << pcr << cursorAt(6, 31, 0, std::numeric_limits<float>::quiet_NaN()) << qint64(124666);
    QTest::addRow("absurd block temperature saturates")
        << pcr << cursorAt(7, 31, 0, 3.0e38f) << qint64(std::numeric_limits<int>::max()) + 30000;
    // Past step 1 no lid term counts, and the ramp's 600 s, less the 300 s already spent, leaves
    // 300000.
    QTest::addRow("ramp half done") << TavroProgram::fromShortRamp(ramp) << cursorAt(2, 0, 300, 60.0f, 95.0f)
                                    << qint64(300000);

    ShortLinearRampProtocol block;
    block.set_protocolname("Long hold");
    block.set_starttemp(37.0f);
    block.set_finaltemp(37.0f);
    block.set_time(90000);
    QTest::addRow("a heat block of 1,500 minutes")
        << TavroProgram::fromShortRamp(block) << cursorAt(2, 0, 3600, 37.0f, 37.0f) << qint64(86400000);
    block.set_time(30 * 24 * 60 * 60);
    QTest::addRow("a heat block of 30 days")
        << TavroProgram::fromShortRamp(block) << cursorAt(2, 0, 0, 37.0f, 37.0f) << qint64(2592000000);
}

void TavroProgramTest::remainingTime()
{
    QFETCH(TavroProgram, program);
    QFETCH(PCRState, state);
    QFETCH(qint64, expected);
    // The copy witnesses that the estimate leaves the state as it was.
    const PCRState before = state; // NOLINT(performance-unnecessary-copy-initialization)
    QCOMPARE(program.remainingMilliseconds(state), expected);
    // As a time of day the estimate wraps at midnight.
    constexpr qint64 day = qint64{24} * 60 * 60 * 1000;
    // The double modulo also maps negative estimates into the day: -10000 becomes 86390000, that
    // is 23:59:50.
    QCOMPARE(program.remainingTime(state), QTime(0, 0).addMSecs(int((expected % day + day) % day)));
    QCOMPARE(state.SerializeAsString(), before.SerializeAsString());
}

void TavroProgramTest::remainingTimeWithAMachinesRates_data()
{
    QTest::addColumn<RampRates>("rates");
    const auto rates = [](RampRates::Rate heating, RampRates::Rate cooling, RampRates::Rate lid) {
        RampRates made;
        made.heating = heating;
        made.cooling = cooling;
        made.lid = lid;
        return made;
    };
    QTest::addRow("the defaults") << RampRates();
    QTest::addRow("a fast heater, a slow cooler") << rates({3.2, 0.0}, {0.8, 0.0}, {0.5, 0.0});
    QTest::addRow("settling after each move") << rates({2.4, 4.5}, {1.1, 7.25}, {0.6, 12.0});
    QTest::addRow("closing in quickly") << rates({1.45, -0.3}, {1.6, -0.4}, {0.52, -3.5});
}

// The default protocol from the start of a run, walked here step by step as
// the machine runs it: the lid warms, step 1 heats from 25 °C, thirty passes
// through steps 2 to 4 (the first from 94 °C), then steps 6 and 7.
void TavroProgramTest::remainingTimeWithAMachinesRates()
{
    QFETCH(RampRates, rates);
    const auto move = [](const RampRates::Rate &rate, double degrees) {
        // A move costs its degrees over the rate plus its settling time, floored at 0 and
        // truncated to whole milliseconds: 22 degrees at 1.5 gives 14666.
        return qint64(std::max(0.0, degrees * 1000.0 / rate.degreesPerSecond + rate.settlingSeconds * 1000.0));
    };
    const qint64 heat12 = move(rates.heating, 12.0);
    const qint64 heat22 = move(rates.heating, 22.0);
    const qint64 cool34 = move(rates.cooling, 34.0);
    // The lid's 25 to 105 and step 1's 25 to 94 happen once. The first pass starts at 94, so it
    // has no heat22.
    qint64 moving = move(rates.lid, 80.0) + move(rates.heating, 69.0);
    qint64 holding = 120000;
    for (int pass = 1; pass <= 30; ++pass) {
        moving += (pass == 1 ? 0 : heat22) + cool34 + heat12;
        holding += 3 * qint64(30000);
    }
    // After the loop, step 6 holds at 72 with no move, and step 7 cools 52 degrees to 20.
    moving += move(rates.cooling, 52.0);
    // The holds are step 1's 120 s, 90 s for each pass, and the 60 s and 30 s of steps 6 and 7.
    holding += 60000 + 30000;

    const TavroProgram pcr = TavroProgram::defaultProgram();
    const TavroProgram::Remaining remaining = pcr.remaining(cursorAt(1, 1), rates);
    QCOMPARE(remaining.movingMs, moving);
    QCOMPARE(remaining.totalMs, moving + holding);
    QCOMPARE(pcr.remainingMilliseconds(cursorAt(1, 1), rates), moving + holding);
    // With the default rates this total equals the "start of a run" row, tying remaining() to
    // remainingMilliseconds().
    if (rates == RampRates())
        QCOMPARE(remaining.totalMs, qint64(4389293));

    // Half-way through the fifth pass's annealing, 10 °C short of it: the
    // block still cools 10 °C, then the pass goes on and 25 more follow.
    const TavroProgram::Remaining later = pcr.remaining(cursorAt(3, 5, 0, 70.0f, 105.0f), rates);
    const qint64 laterMoving =
        move(rates.cooling, 10.0) + heat12 + 25 * (heat22 + cool34 + heat12) + move(rates.cooling, 52.0);
    QCOMPARE(later.movingMs, laterMoving);
    // The holds are steps 3 and 4 of this pass, 25 full passes at 90 s each, then 90 s for steps 6
    // and 7 together.
    QCOMPARE(later.totalMs, laterMoving + 2 * qint64(30000) + 25 * qint64(90000) + 90000);
}

void TavroProgramTest::remainingTimeEndsOnARunawayLoop()
{
    // A damaged protocol whose cycle step jumps back four billion times.
    PCRProtocol protocol;
    protocol.set_protocolname("Runaway");
    protocol.set_lidtemp(25.0f);
    PCRStep *hold = protocol.add_steps();
    hold->set_stepname("");
    hold->set_target(50.0f);
    hold->set_time(1);
    hold->set_type(HOLD);
    PCRStep *loop = protocol.add_steps();
    loop->set_stepname("");
    loop->set_target(1.0f);
    loop->set_time(4000000000u);
    loop->set_type(CYCLE);

    // Four billion and one passes of one second each, counted, not walked.
    QCOMPARE(TavroProgram(protocol).remainingMilliseconds(cursorAt(1, 0, 0, 50.0f)), qint64(4000000001) * 1000);
}

void TavroProgramTest::remainingTimeCountsLoopsAsTheWalkDoes_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<PCRState>("state");

    const TavroProgram pcr = TavroProgram::defaultProgram();
    // Every cursor step from 0 to 8 is paired with cycles before, inside, at and past the loop's
    // 30, and each is checked against the step-by-step walk.
    for (quint32 step = 0; step <= 8; ++step) {
        for (quint32 cycle : {0u, 1u, 15u, 29u, 30u, 31u, 200u})
            QTest::addRow("PCR at step %u, cycle %u", step, cycle) << pcr << cursorAt(step, cycle, 7, 60.0f, 80.0f);
    }

    const PCRStep hot = makeStep(HOLD, 95.0f, 10);
    const PCRStep cold = makeStep(HOLD, 55.0f, 20);
    const PCRStep ramp = makeStep(LINEAR_RAMP, 70.0f, 30);
    const auto loop = [](float to, quint32 cycles) { return makeStep(CYCLE, to, cycles); };
    // These rows cover shapes the default layout cannot: loops in sequence or nested, jumps
    // forward or onto cycle steps, go-to targets that are 0, past the end, fractional, negative or
    // NaN, and counters near 2^32.
    QTest::addRow("two loops one after the other share the counter")
        << programOf({hot, cold, loop(1, 4), ramp, hot, loop(4, 9), cold}) << cursorAt(1, 0);
    QTest::addRow("a loop inside a loop")
        << programOf({hot, cold, ramp, loop(2, 6), hot, loop(1, 14), cold}) << cursorAt(1, 0);
    QTest::addRow("an inner loop with the larger count")
        << programOf({hot, cold, ramp, loop(2, 20), hot, loop(1, 5), cold}) << cursorAt(1, 0);
    QTest::addRow("three nested loops") << programOf({hot, cold, loop(2, 3), ramp, loop(2, 7), hot, loop(1, 12), cold})
                                        << cursorAt(1, 1);
    QTest::addRow("a loop to itself") << programOf({hot, loop(2, 5), cold}) << cursorAt(1, 0);
    QTest::addRow("a loop to step 0 ends the walk") << programOf({hot, loop(0, 5), cold}) << cursorAt(1, 0);
    QTest::addRow("a loop past the end ends the walk") << programOf({hot, loop(9, 5), cold}) << cursorAt(1, 0);
    QTest::addRow("a forward jump") << programOf({hot, loop(4, 5), cold, ramp}) << cursorAt(1, 0);
    QTest::addRow("a jump onto a cycle step") << programOf({hot, loop(1, 3), ramp, loop(2, 6), cold}) << cursorAt(1, 0);
    QTest::addRow("two cycle steps in a row") << programOf({hot, cold, loop(1, 3), loop(2, 8), ramp}) << cursorAt(1, 0);
    QTest::addRow("a go-to step that is not whole") << programOf({hot, cold, loop(1.7f, 4), ramp}) << cursorAt(1, 0);
    QTest::addRow("a negative go-to step") << programOf({hot, loop(-2.0f, 4), ramp}) << cursorAt(1, 0);
    QTest::addRow("no cycles") << programOf({hot, cold, loop(1, 0), ramp}) << cursorAt(1, 0);
    QTest::addRow("a step of no known type in the loop")
        << programOf({hot, makeStep(INVALID_STEP_TYPE, 40.0f, 5), cold, loop(1, 6)}) << cursorAt(1, 0);
    PCRStep unfinished = makeStep(HOLD, 40.0f, 5);
    unfinished.clear_time();
    QTest::addRow("a step not fully set ends the walk")
        << programOf({hot, loop(1, 3), unfinished, cold}) << cursorAt(1, 0);
    QTest::addRow("the cursor inside a loop past its count")
        << programOf({hot, cold, ramp, loop(2, 6), hot}) << cursorAt(3, 9, 12, 60.0f);
    QTest::addRow("the counter near 2^32 leaves the loop")
        << programOf({hot, cold, loop(1, 5), ramp}) << cursorAt(1, 0xFFFFFFF0u);
    QTest::addRow("the counter passes 2^32 and loops again")
        << programOf({hot, loop(1, 3), cold, loop(1, 2)}) << cursorAt(1, 0xFFFFFFFEu);
    QTest::addRow("a round that straddles 2^32")
        << programOf({hot, loop(5, 3), cold, loop(1, 0xFFFFFFFFu), ramp}) << cursorAt(1, 0xFFFFFFF0u);
    QTest::addRow("rounds that end at different temperatures")
        << programOf({hot, loop(4, 2), cold, makeStep(INVALID_STEP_TYPE, 40.0f, 5), loop(1, 12)}) << cursorAt(1, 0);
    // Every pass of this loop starts and ends at 55, so it costs holds only.
    QTest::addRow("a loop at one temperature takes no heating")
        << programOf({cold, cold, loop(2, 40)}) << cursorAt(1, 0, 0, 55.0f);
    QTest::addRow("a failed block sensor")
        << programOf({hot, cold, loop(1, 8)}) << cursorAt(1, 0, 0, std::numeric_limits<float>::quiet_NaN());
    QTest::addRow("a go-to target that is not a number")
        << programOf({hot, cold, loop(std::numeric_limits<float>::quiet_NaN(), 8), ramp}) << cursorAt(1, 0);
    QTest::addRow("the lid warms first") << programOf({hot, cold, loop(1, 8)}, 105.0f)
                                         << cursorAt(1, 0, 0, 25.0f, 30.0f);

    // Small protocols of any shape the record allows, from a fixed seed.
    std::mt19937 random(20240521);
    // A fixed seed keeps the 300 generated rows the same on every run, so a failing row can be
    // rerun by name.
    const auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int sample = 0; sample < 300; ++sample) {
        const int count = pick(1, 8);
        QVector<PCRStep> steps;
        for (int i = 0; i < count; ++i) {
            // Of the 20 values, 8 give holds, 4 ramps, 6 cycle steps and 2 steps of no known type.
            // Cycle targets from 0 to count+1 include step 0 and one past the end, and counts up
            // to 6 keep the walks short.
            const int kind = pick(0, 19);
            if (kind < 8)
                steps.append(makeStep(HOLD, float(pick(20, 100)), quint32(pick(0, 40))));
            else if (kind < 12)
                steps.append(makeStep(LINEAR_RAMP, float(pick(20, 100)), quint32(pick(0, 40))));
            else if (kind < 18)
                steps.append(makeStep(CYCLE, float(pick(0, count + 1)), quint32(pick(0, 6))));
            else
                steps.append(makeStep(INVALID_STEP_TYPE, 50.0f, 3));
        }
        // The cursor step runs from 0 to one past the last step, so rows with an empty result are
        // sampled too.
        const PCRState state = cursorAt(quint32(pick(0, count + 1)), quint32(pick(0, 8)), quint32(pick(0, 20)),
                                        float(pick(20, 100)), float(pick(20, 110)));
        QTest::addRow("random protocol %d", sample) << programOf(steps, float(pick(25, 110))) << state;
    }
}

void TavroProgramTest::remainingTimeCountsLoopsAsTheWalkDoes()
{
    QFETCH(TavroProgram, program);
    QFETCH(PCRState, state);
    // The estimate must agree with the literal walk on every row, so walkedEstimate is the
    // reference for any change to how loops are counted.
    QCOMPARE(program.remainingMilliseconds(state), walkedEstimate(program, state));
}

void TavroProgramTest::remainingTimeOfHugeLoops_data()
{
    QTest::addColumn<quint32>("cycles");
    QTest::addColumn<qint64>("expected");
    // The default protocol from its start with cycle 1: 01:13:09.293 for thirty
    // passes, each further pass of steps 2 to 4 from 72.0 degrees adding
    // 14666 + 22666 + 8000 ms of heating and cooling and 90 s of holds.
    const auto passes = [](quint32 cycles) { return qint64(4389293) + (qint64(cycles) - 30) * 135332; };
    QTest::addRow("30 cycles") << 30u << passes(30);
    QTest::addRow("a million cycles") << 1000000u << passes(1000000);
    QTest::addRow("2^31 cycles") << 0x80000000u << passes(0x80000000u);
    QTest::addRow("2^32 - 2 cycles") << 0xFFFFFFFEu << passes(0xFFFFFFFEu);
    // The counter never passes the largest cycle number: the loop never ends.
    QTest::addRow("2^32 - 1 cycles never end") << 0xFFFFFFFFu << std::numeric_limits<qint64>::max();
}

void TavroProgramTest::remainingTimeOfHugeLoops()
{
    QFETCH(quint32, cycles);
    QFETCH(qint64, expected);
    TavroProgram program = TavroProgram::defaultProgram();
    // kPcrCycleStep counts from 1 like the cursor, so the minus one indexes the cycle step in
    // steps().
    program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(cycles);
    QCOMPARE(program.remainingMilliseconds(cursorAt(1, 1)), expected);
}

void TavroProgramTest::incrementName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // A counter is a "(number)" at the very end of the name, and it goes up by one; a name without
    // one gets " (2)" appended.
    QTest::addRow("no counter") << "Mix"
                                << "Mix (2)";
    QTest::addRow("counter") << "Mix (2)"
                             << "Mix (3)";
    QTest::addRow("no blank before the counter") << "Run(9)"
                                                 << "Run(10)";
    QTest::addRow("only the last counter") << "A (2) (3)"
                                           << "A (2) (4)";
    QTest::addRow("counter alone") << "(7)"
                                   << "(8)";
    QTest::addRow("counter not at the end") << "(7) x"
                                            << "(7) x (2)";
    QTest::addRow("empty name") << ""
                                << " (2)";
    // A counter too large for 32 bits restarts at 1, while 2147483647 still goes up to 2147483648
    // without wrapping.
    QTest::addRow("too large for 32 bits") << "Big(99999999999)"
                                           << "Big(1)";
    QTest::addRow("largest 32-bit counter") << "Edge(2147483647)"
                                            << "Edge(2147483648)";
}

void TavroProgramTest::incrementName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    TavroProgram program = TavroProgram::defaultProgram();
    program.setName(name);
    program.incrementName();
    QCOMPARE(program.name(), expected);
    // Renaming leaves the seven steps untouched.
    QCOMPARE(program.steps_size(), 7);
}

QTEST_GUILESS_MAIN(TavroProgramTest)
#include "TavroProgramTest.moc"
