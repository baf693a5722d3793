#include "library/TavroProgram.h"

#include <QtTest>

Q_DECLARE_METATYPE(TavroProgram::Kind)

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
    void incrementName_data();
    void incrementName();
};

namespace {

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
    QCOMPARE(program.lidtemp(), 95.0f);
    QCOMPARE(program.steps_size(), 2);
    compareStep(program.steps(0), HOLD, 95.0f, 1);
    compareStep(program.steps(1), LINEAR_RAMP, 25.0f, 2700);
}

void TavroProgramTest::recordIsTheMessageOnTheWire()
{
    const TavroProgram program = TavroProgram::defaultProgram();
    const PCRProtocol &message = program;
    PCRProtocol reparsed;
    QVERIFY(reparsed.ParseFromString(message.SerializeAsString()));
    QCOMPARE(TavroProgram(reparsed).protocol().SerializeAsString(), message.SerializeAsString());
    QCOMPARE(reparsed.steps_size(), 7);
}

void TavroProgramTest::copiesAreDeep()
{
    const TavroProgram original = TavroProgram::defaultProgram();
    TavroProgram copy = original;
    copy.mutable_steps(0)->set_target(50.0f);
    copy.set_protocolname("Copy");
    QCOMPARE(original.steps(0).target(), 94.0f);
    QCOMPARE(original.name(), QStringLiteral("New Protocol"));

    TavroProgram assigned;
    assigned = copy;
    copy.clear_steps();
    QCOMPARE(assigned.steps_size(), 7);
}

void TavroProgramTest::namesAreLatin1()
{
    TavroProgram program;
    program.setName(QString::fromUtf8("Ünïcode € \xF0\x9F\xA7\xAA"));
    QCOMPARE(program.protocolname(), std::string("\xDCn\xEF" "code ? ?"));
    QCOMPARE(program.name(), QString::fromUtf8("Ünïcode ? ?"));
}

void TavroProgramTest::kindByLayout_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<TavroProgram::Kind>("kind");
    QTest::addColumn<quint32>("cycleNumber");

    const auto ramp = [](float start, float final) {
        ShortLinearRampProtocol compact;
        compact.set_protocolname("Ramp");
        compact.set_starttemp(start);
        compact.set_finaltemp(final);
        compact.set_time(600);
        return TavroProgram::fromShortRamp(compact);
    };
    TavroProgram pcr = TavroProgram::defaultProgram();
    pcr.mutable_steps(4)->set_time(12);
    QTest::addRow("PCR layout") << pcr << TavroProgram::Kind::Pcr << 12u;
    TavroProgram holdAtFive = pcr;
    holdAtFive.mutable_steps(4)->set_type(HOLD);
    QTest::addRow("seven steps, step 5 a hold") << holdAtFive << TavroProgram::Kind::Pcr << 30u;
    QTest::addRow("equal targets: heat block") << ramp(60.0f, 60.0f) << TavroProgram::Kind::HeatBlock << 30u;
    QTest::addRow("60.0 to 60.5: linear ramp") << ramp(60.0f, 60.5f) << TavroProgram::Kind::LinearRamp << 30u;
    TavroProgram holdRamp = ramp(60.0f, 40.0f);
    holdRamp.mutable_steps(1)->set_type(HOLD);
    QTest::addRow("two steps, step 2 a hold") << holdRamp << TavroProgram::Kind::Pcr << 30u;
    TavroProgram threeSteps = ramp(60.0f, 40.0f);
    threeSteps.add_steps()->CopyFrom(threeSteps.steps(1));
    QTest::addRow("three steps") << threeSteps << TavroProgram::Kind::Pcr << 30u;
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
    QTest::addRow("extension jumps back") << 4u << 1u << 2u << 2u << 94.0f;
    QTest::addRow("last cycle leaves the loop") << 4u << 30u << 6u << 31u << 72.0f;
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
    PCRState cursor = cursorAt(step, cycle, 17, 40.0f);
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
    QVERIFY(!program.nextStep(cursor).IsInitialized());
    QCOMPARE(cursor.step(), 8u);
    QCOMPARE(cursor.blocktemp(), 20.0f);
}

void TavroProgramTest::remainingTime_data()
{
    QTest::addColumn<TavroProgram>("program");
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<QTime>("expected");

    const TavroProgram pcr = TavroProgram::defaultProgram();
    QTest::addRow("start of a run") << pcr << cursorAt(1, 1) << QTime(1, 13, 9, 293);
    QTest::addRow("cycle 0 makes thirty-one passes") << pcr << cursorAt(1, 0) << QTime(1, 15, 24, 625);
    QTest::addRow("lid already hot") << pcr << cursorAt(1, 1, 0, 25.0f, 105.0f) << QTime(1, 12, 15, 960);
    QTest::addRow("no step") << pcr << cursorAt(0, 0) << QTime(0, 0, 0, 0);
    QTest::addRow("past the last step") << pcr << cursorAt(8, 31) << QTime(0, 0, 0, 0);
    QTest::addRow("final extension on time") << pcr << cursorAt(6, 31, 0, 72.0f) << QTime(0, 2, 4, 666);
    QTest::addRow("final extension overrun") << pcr << cursorAt(6, 31, 70, 72.0f) << QTime(0, 0, 54, 666);

    TavroProgram empty;
    empty.set_protocolname("Empty");
    empty.set_lidtemp(105.0f);
    QTest::addRow("lid term alone at step 1") << empty << cursorAt(1, 0) << QTime(0, 0, 53, 333);

    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Ramp");
    ramp.set_starttemp(95.0f);
    ramp.set_finaltemp(25.0f);
    ramp.set_time(600);
    // Lid 95 from 25: 46666 ms; heating the block 25 -> 95: 46666 ms; hold 1 s; ramp 600 s.
    QTest::addRow("ramp from cold") << TavroProgram::fromShortRamp(ramp) << cursorAt(1, 0) << QTime(0, 11, 34, 332);
    QTest::addRow("failed block sensor counts no heating")
        << pcr << cursorAt(6, 31, 0, std::numeric_limits<float>::quiet_NaN()) << QTime(0, 2, 4, 666);
    QTest::addRow("absurd block temperature saturates")
        << pcr << cursorAt(7, 31, 0, 3.0e38f)
        << QTime(0, 0, 0, 0).addMSecs(std::numeric_limits<int>::max()).addMSecs(30000);
    QTest::addRow("ramp half done") << TavroProgram::fromShortRamp(ramp) << cursorAt(2, 0, 300, 60.0f, 95.0f)
                                    << QTime(0, 5, 0, 0);
}

void TavroProgramTest::remainingTime()
{
    QFETCH(TavroProgram, program);
    QFETCH(PCRState, state);
    QFETCH(QTime, expected);
    const PCRState before = state;
    QCOMPARE(program.remainingTime(state), expected);
    QCOMPARE(state.SerializeAsString(), before.SerializeAsString());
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

    const QTime remaining = TavroProgram(protocol).remainingTime(cursorAt(1, 0, 0, 50.0f));
    QVERIFY(remaining.isValid());
    QVERIFY(remaining > QTime(0, 0, 1));
}

void TavroProgramTest::incrementName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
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
    QCOMPARE(program.steps_size(), 7);
}

QTEST_GUILESS_MAIN(TavroProgramTest)
#include "TavroProgramTest.moc"
