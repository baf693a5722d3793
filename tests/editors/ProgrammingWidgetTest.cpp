// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/editors/ProgrammingWidget.h"
#include "ui/editors/ShortProgrammingWidget.h"

#include "support/LogCapture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include <cmath>

// Qt Test runs each private slot as one case; a slot with the `_data` suffix fills the table that
// the slot of the same name then reads row by row with QFETCH.
class ProgrammingWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void startsOnThePcrForm();
    void defaultProgramRoundTrips();
    void sortsARecordIntoItsKind_data();
    void sortsARecordIntoItsKind();
    void everyLoadFillsAllThreeFormsUnderTheName();
    void rebuildsWhatTheFormsCanHold_data();
    void rebuildsWhatTheFormsCanHold();
    void switchingByHandKeepsEachFormsContents();
    void readOnlyHidesTheChooserButLoadsStillSwitch();
    void indexChangedFollowsTheChooser();
    void clearedChooserShowsTheEmptyPageAndLogs();
};

namespace {

// LogCapture keeps only debug lines of exactly this category, so it must match the category under
// which the frame writes its invalid-type line.
constexpr char kEditorsCategory[] = "cyclora.editors";

// One step of a test record: its kind, its target temperature (or jump target for a cycle) and its
// time; record turns each into a PCRStep with an empty name.
struct StepShape
{
    StepType type;
    float target;
    quint32 time;
};

// Builds a full record with steps in the order given; an empty step list gives a record with a
// name and lid temperature but no steps, as the last sorting row needs.
TavroProgram record(const char *name, float lidTemp, const QVector<StepShape> &steps)
{
    TavroProgram program;
    program.set_protocolname(name);
    program.set_lidtemp(lidTemp);
    for (const StepShape &shape : steps) {
        PCRStep *step = program.add_steps();
        step->set_stepname("");
        step->set_type(shape.type);
        step->set_target(shape.target);
        step->set_time(shape.time);
    }
    return program;
}

// The two-step shape the frame reads as a ramp or heat block: a one-second hold at the start
// temperature, then a linear ramp to the final temperature over time seconds.
TavroProgram ramp(const char *name, float startTemp, float finalTemp, quint32 time, float lidTemp = 105.0f)
{
    return record(name, lidTemp, {{HOLD, startTemp, 1}, {LINEAR_RAMP, finalTemp, time}});
}

// The frame's own PCR defaults, which differ from the PCR form's set-up values.
TavroProgram pcrDefaultsNamed(const char *name)
{
    TavroProgram program = TavroProgram::defaultProgram();
    program.set_protocolname(name);
    return program;
}

// Compares through serialized bytes so any difference in a set or unset field shows; the partial
// serializer still works when required fields are missing, as in the cleared-chooser case.
QByteArray wire(const TavroProgram &program)
{
    return QByteArray::fromStdString(program.protocol().SerializePartialAsString());
}

// Looks the chooser up by object name, so renaming it in the form turns every use here into a null
// pointer.
QComboBox *chooser(const ProgrammingWidget &frame)
{
    return frame.findChild<QComboBox *>(QStringLiteral("protocolType"));
}

QStackedWidget *stack(const ProgrammingWidget &frame)
{
    return frame.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
}

} // namespace

// Page 0 of the stack is an empty page and the three forms follow it, so a chooser index i shows
// stack page i + 1.
void ProgrammingWidgetTest::startsOnThePcrForm()
{
    ProgrammingWidget frame;
    QComboBox *types = chooser(frame);
    QVERIFY(types);
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->itemText(0), QStringLiteral("PCR"));
    QCOMPARE(types->itemText(1), QStringLiteral("Linear Ramp"));
    QCOMPARE(types->itemText(2), QStringLiteral("Heat Block"));
    QCOMPARE(types->currentIndex(), 0);
    QCOMPARE(frame.protocolType(), 0);

    QStackedWidget *pages = stack(frame);
    QCOMPARE(pages->count(), 4);
    QCOMPARE(pages->widget(0)->objectName(), QStringLiteral("stackedWidgetPage1"));
    QCOMPARE(pages->currentWidget(), frame.pcrForm());
    // QCOMPARE on two C strings compares their contents, not the pointers.
    QCOMPARE(pages->widget(2)->metaObject()->className(), "ShortLinearRampProgrammingWidget");
    QCOMPARE(pages->widget(3)->metaObject()->className(), "ShortHeatBlockProgrammingWidget");
}

void ProgrammingWidgetTest::defaultProgramRoundTrips()
{
    ProgrammingWidget frame;
    const TavroProgram original = TavroProgram::defaultProgram();
    frame.loadProgram(original);
    QCOMPARE(chooser(frame)->currentText(), QStringLiteral("PCR"));
    QCOMPARE(frame.protocolType(), 0);
    // 120 s comes from the default record, not from the PCR form's own set-up value, so this shows
    // the load reached the form.
    QCOMPARE(frame.pcrForm()->protocol().initializationtime(), 120u);

    const TavroProgram rebuilt = frame.program();
    // Every required field is set, so the rebuilt record can be fully serialized.
    QVERIFY(rebuilt.IsInitialized());
    QCOMPARE(wire(rebuilt), wire(original));
}

void ProgrammingWidgetTest::sortsARecordIntoItsKind_data()
{
    // kind is the expected chooser index: 0 PCR, 1 linear ramp, 2 heat block.
    QTest::addColumn<TavroProgram>("loaded");
    QTest::addColumn<int>("kind");
    QTest::addColumn<TavroProgram>("rebuilt");

    // A PCR record as the library or a machine holds it, and the same with the
    // parts the layout fixes (the jump target, the closing hold) changed.
    const QVector<StepShape> pcrSteps = {{HOLD, 95.0f, 180}, {HOLD, 95.5f, 15},  {HOLD, 55.0f, 20}, {HOLD, 68.0f, 45},
                                         {CYCLE, 2.0f, 35},  {HOLD, 68.0f, 300}, {HOLD, 20.0f, 30}};
    // Changes only the cycle's jump target (2 to 4) and the closing hold; the expected rebuild is
    // still the plain record, so the frame sets those parts from the layout.
    QVector<StepShape> oddFixedSteps = pcrSteps;
    oddFixedSteps[4].target = 4.0f;
    oddFixedSteps[6] = {HOLD, 4.0f, 900};
    // Turning the cycle step into a hold keeps seven steps but breaks the layout, so the load
    // falls back to the frame's defaults.
    QVector<StepShape> noCycleSteps = pcrSteps;
    noCycleSteps[4].type = HOLD;

    const TavroProgram pcr = record("Mine", 25.0f, pcrSteps);
    QTest::addRow("PCR layout") << pcr << 0 << pcr;
    QTest::addRow("PCR layout ignores the jump target and the closing hold")
        << record("Mine", 25.0f, oddFixedSteps) << 0 << pcr;

    // Heat blocks and ramps rebuild with the lid at the start temperature, so the loaded lid of
    // 105 comes back as 50.
    QTest::addRow("equal targets are a heat block")
        << ramp("Hold", 50.0f, 50.0f, 600) << 2 << ramp("Hold", 50.0f, 50.0f, 600, 50.0f);
    QTest::addRow("unequal targets are a linear ramp")
        << ramp("Slope", 50.0f, 50.5f, 1200) << 1 << ramp("Slope", 50.0f, 50.5f, 1200, 50.0f);
    // The targets differ by one float step, which already makes a ramp, yet the form shows one
    // decimal, so the final target rebuilds as 50.0.
    QTest::addRow("targets apart by one float step are a linear ramp")
        << ramp("Close", 50.0f, std::nextafter(50.0f, 60.0f), 600) << 1 << ramp("Close", 50.0f, 50.0f, 600, 50.0f);
    // A cycle first step with target 60 and time 7 still sorts as a heat block; the rebuild
    // replaces it with the usual one-second hold, and lid 0 becomes 60.
    QTest::addRow("first step's type is not examined")
        << record("Odd", 0.0f, {{CYCLE, 60.0f, 7}, {LINEAR_RAMP, 60.0f, 600}}) << 2
        << ramp("Odd", 60.0f, 60.0f, 600, 60.0f);

    // A record that matches neither layout still keeps its name on the PCR defaults.
    QTest::addRow("seven steps without a cycle fall back to PCR defaults")
        << record("Seven", 25.0f, noCycleSteps) << 0 << pcrDefaultsNamed("Seven");
    // Two steps sort as a ramp or heat block only when the second is a linear ramp.
    QTest::addRow("two steps ending in a hold fall back to PCR defaults")
        << record("Two", 25.0f, {{HOLD, 50.0f, 1}, {HOLD, 50.0f, 600}}) << 0 << pcrDefaultsNamed("Two");
    QTest::addRow("three steps fall back to PCR defaults")
        << record("Three", 25.0f, {{HOLD, 50.0f, 1}, {LINEAR_RAMP, 50.0f, 600}, {HOLD, 20.0f, 30}}) << 0
        << pcrDefaultsNamed("Three");
    // Even an empty name is carried onto the defaults.
    QTest::addRow("a record without steps falls back to PCR defaults")
        << record("", 0.0f, {}) << 0 << pcrDefaultsNamed("");
}

void ProgrammingWidgetTest::sortsARecordIntoItsKind()
{
    QFETCH(TavroProgram, loaded);
    QFETCH(int, kind);
    QFETCH(TavroProgram, rebuilt);

    ProgrammingWidget frame;
    // Start from another kind, so that the load has to switch.
    frame.loadProgram(kind == 1 ? ramp("Before", 40.0f, 40.0f, 60) : ramp("Before", 40.0f, 80.0f, 600));
    frame.loadProgram(loaded);

    QCOMPARE(frame.protocolType(), kind);
    QCOMPARE(chooser(frame)->currentIndex(), kind);
    // One past the kind, because stack page 0 is the empty page.
    QCOMPARE(stack(frame)->currentIndex(), kind + 1);
    QCOMPARE(wire(frame.program()), wire(rebuilt));
}

// A load writes the loaded name into all three forms; the forms that do not match the record keep
// their set-up values under that name.
void ProgrammingWidgetTest::everyLoadFillsAllThreeFormsUnderTheName()
{
    ProgrammingWidget frame;
    frame.loadProgram(ramp("Keep me", 50.0f, 50.0f, 120));

    chooser(frame)->setCurrentIndex(0);
    // After a heat-block load, the PCR page holds the frame's PCR defaults renamed.
    QCOMPARE(wire(frame.program()), wire(pcrDefaultsNamed("Keep me")));
    chooser(frame)->setCurrentIndex(1);
    // The ramp form's set-up values are 70 down to 40 over 600 s, with the lid taken from the
    // start temperature.
    QCOMPARE(wire(frame.program()), wire(ramp("Keep me", 70.0f, 40.0f, 600, 70.0f)));
    chooser(frame)->setCurrentIndex(2);
    QCOMPARE(wire(frame.program()), wire(ramp("Keep me", 50.0f, 50.0f, 120, 50.0f)));
    // Switching by hand is not a load: the kind stays that of the record.
    QCOMPARE(frame.protocolType(), 2);

    // A PCR load refills the heat block form too, here with its set-up 35 and 600 s and the
    // default record's name.
    frame.loadProgram(TavroProgram::defaultProgram());
    chooser(frame)->setCurrentIndex(2);
    QCOMPARE(wire(frame.program()), wire(ramp("New Protocol", 35.0f, 35.0f, 600, 35.0f)));
}

void ProgrammingWidgetTest::rebuildsWhatTheFormsCanHold_data()
{
    QTest::addColumn<TavroProgram>("loaded");
    QTest::addColumn<TavroProgram>("rebuilt");

    // Starts from the default record and changes the lid, the cycle count (the time of step 4) and
    // the initial denaturation target (step 0).
    const auto pcrWith = [](float lidTemp, quint32 cycles, float initTemp) {
        TavroProgram program = TavroProgram::defaultProgram();
        program.set_lidtemp(lidTemp);
        program.mutable_steps(4)->set_time(cycles);
        program.mutable_steps(0)->set_target(initTemp);
        return program;
    };
    QTest::addRow("lid off stays off") << pcrWith(25.0f, 30, 94.0f) << pcrWith(25.0f, 30, 94.0f);
    // Only a lid of exactly 25 counts as off; any other value rebuilds as 105.
    QTest::addRow("any other lid temperature heats to 105") << pcrWith(100.0f, 30, 94.0f) << pcrWith(105.0f, 30, 94.0f);
    QTest::addRow("cycles clamp to 99") << pcrWith(105.0f, 150, 94.0f) << pcrWith(105.0f, 99, 94.0f);
    QTest::addRow("initial denaturation clamps to 100") << pcrWith(105.0f, 30, 104.0f) << pcrWith(105.0f, 30, 100.0f);
    // The heat block form keeps whole minutes, so 90 s drops to 60 s.
    QTest::addRow("heat block of 90 s keeps whole minutes")
        << ramp("H", 60.0f, 60.0f, 90) << ramp("H", 60.0f, 60.0f, 60, 60.0f);
    // The ramp form's minimum is ten minutes, so 90 s rises to 600 s.
    QTest::addRow("ramp of 90 s rises to ten minutes")
        << ramp("R", 60.0f, 30.0f, 90) << ramp("R", 60.0f, 30.0f, 600, 60.0f);
    QTest::addRow("ramp lid follows its start, whatever it was")
        << ramp("R", 80.0f, 30.0f, 900, 25.0f) << ramp("R", 80.0f, 30.0f, 900, 80.0f);
    // The heat block's lowest temperature is 35, and the lid follows the clamped start.
    QTest::addRow("heat block below 35 clamps") << ramp("H", 30.0f, 30.0f, 600) << ramp("H", 35.0f, 35.0f, 600, 35.0f);
}

void ProgrammingWidgetTest::rebuildsWhatTheFormsCanHold()
{
    QFETCH(TavroProgram, loaded);
    QFETCH(TavroProgram, rebuilt);

    ProgrammingWidget frame;
    frame.loadProgram(loaded);
    QCOMPARE(wire(frame.program()), wire(rebuilt));
}

void ProgrammingWidgetTest::switchingByHandKeepsEachFormsContents()
{
    ProgrammingWidget frame;
    frame.loadProgram(ramp("Slope", 90.0f, 30.0f, 1800));
    QStackedWidget *pages = stack(frame);
    // Edits only the ramp form, which is page 2, while it is shown.
    pages->widget(2)->findChild<QLineEdit *>(QStringLiteral("protocolName"))->setText(QStringLiteral("Renamed"));

    chooser(frame)->setCurrentIndex(0);
    QCOMPARE(pages->currentWidget(), frame.pcrForm());
    // program() follows the page that is shown, and the PCR form still holds the loaded name, not
    // the edit.
    QCOMPARE(frame.program().name(), QStringLiteral("Slope"));

    chooser(frame)->setCurrentIndex(1);
    QCOMPARE(pages->currentIndex(), 2);
    // Returning to the ramp page brings the edited name back, since switching by hand does not
    // reload any form.
    QCOMPARE(wire(frame.program()), wire(ramp("Renamed", 90.0f, 30.0f, 1800, 90.0f)));
}

void ProgrammingWidgetTest::readOnlyHidesTheChooserButLoadsStillSwitch()
{
    ProgrammingWidget frame;
    // isVisible is true only for widgets in a shown window, so the frame must be exposed before
    // the visibility checks mean anything.
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto *label = frame.findChild<QLabel *>(QStringLiteral("protocolTypeLabel"));
    QStackedWidget *pages = stack(frame);

    frame.setEditable(false);
    QVERIFY(!chooser(frame)->isVisible());
    QVERIFY(!label->isVisible());
    // Starts at page 1 because page 0, the empty page, is not part of the read-only rule.
    for (int page = 1; page < pages->count(); ++page)
        QVERIFY(!pages->widget(page)->isEnabled());

    // With the chooser hidden, loads still move the stack and the kind.
    frame.loadProgram(ramp("Slope", 90.0f, 30.0f, 1800));
    QCOMPARE(pages->currentIndex(), 2);
    QVERIFY(pages->currentWidget()->isVisible());
    QCOMPARE(frame.protocolType(), 1);
    frame.loadProgram(ramp("Hold", 30.0f, 30.0f, 1800));
    QCOMPARE(pages->currentIndex(), 3);
    QCOMPARE(frame.program().name(), QStringLiteral("Hold"));

    frame.setEditable(true);
    QVERIFY(chooser(frame)->isVisible());
    QVERIFY(label->isVisible());
    for (int page = 1; page < pages->count(); ++page)
        QVERIFY(pages->widget(page)->isEnabled());
}

void ProgrammingWidgetTest::indexChangedFollowsTheChooser()
{
    ProgrammingWidget frame;
    QSignalSpy changes(&frame, &ProgrammingWidget::indexChanged);

    // The frame already shows PCR, so this load changes no index and emits nothing.
    frame.loadProgram(TavroProgram::defaultProgram());
    QCOMPARE(changes.count(), 0);
    frame.loadProgram(ramp("Hold", 30.0f, 30.0f, 1800));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toInt(), 2);
    // A change made by hand on the chooser emits too, with the new chooser index.
    chooser(frame)->setCurrentIndex(1);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.takeFirst().at(0).toInt(), 1);
}

void ProgrammingWidgetTest::clearedChooserShowsTheEmptyPageAndLogs()
{
    ProgrammingWidget frame;
    // Installed after the frame is built, so only lines from the steps below are collected.
    LogCapture log(kEditorsCategory);
    // A valid index change writes nothing to the log.
    chooser(frame)->setCurrentIndex(2);
    QVERIFY(log.lines().isEmpty());

    // Clearing leaves the chooser with no current item, which shows the empty page and writes
    // exactly one error line.
    chooser(frame)->clear();
    QCOMPARE(stack(frame)->currentIndex(), 0);
    QCOMPARE(log.lines(), QStringList{QStringLiteral("ERROR: Invalid Protocol Type")});

    // With no form shown, program() is a message with no steps, no name and no lid set.
    const TavroProgram empty = frame.program();
    QCOMPARE(empty.steps_size(), 0);
    QVERIFY(!empty.has_protocolname());
    QVERIFY(!empty.has_lidtemp());
}

QTEST_MAIN(ProgrammingWidgetTest)
#include "ProgrammingWidgetTest.moc"
