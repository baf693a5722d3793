// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunEvents.h"

#include <QSet>
#include <QtTest>

using namespace RunEvents;

namespace {

// One observation of a machine as the tables write it: "unplug", a status
// ("RUNNING"), or a status with a fault ("RUNNING+SLOW_LID_HEATER").
Outcome observe(const Memory &memory, const QString &observation)
{
    // The literal "unplug" is checked before any parsing, so it never reaches Status_Parse; it
    // hands the current memory to afterUnplug rather than to afterState.
    if (observation == QLatin1String("unplug"))
        return afterUnplug(memory);
    // A bare status splits into one part and "STATUS+FAULT" into two; only the first two parts are
    // read, so anything after a second '+' is ignored.
    const QStringList parts = observation.split(QLatin1Char('+'));
    Status status = STOPPED;
    // Stays NO_ERROR when the observation has no '+' part, so "RUNNING" is read as running with no
    // fault.
    Error fault = NO_ERROR;
    // A name the enum does not know aborts the whole test binary through qFatal, so a misspelt
    // table entry fails at once instead of silently becoming STOPPED.
    if (!Status_Parse(parts.first().toStdString(), &status))
        qFatal("no status %s in the table", qPrintable(parts.first()));
    if (parts.size() > 1 && !Error_Parse(parts.at(1).toStdString(), &fault))
        qFatal("no fault %s in the table", qPrintable(parts.at(1)));
    // Only the outcome is returned; the caller must store outcome.memory back so the next
    // observation sees what this one left behind.
    return afterState(memory, status, fault);
}

// Events as the tables write them: "complete", "unplugged", "fault NO_POWER".
QString nameOf(const Event &event)
{
    // With no default case, a Kind left out of the switch falls through to the empty string below,
    // which then shows up as a blank entry in the compared list.
    switch (event.kind) {
    case Kind::RunComplete:
        return QStringLiteral("complete");
    case Kind::Unplugged:
        return QStringLiteral("unplugged");
    case Kind::Fault:
        // The fault's enum name is used verbatim, so table entries must spell it as the enum does,
        // e.g. NO_POWER gives "fault NO_POWER".
        return QStringLiteral("fault ") + QString::fromStdString(Error_Name(event.fault));
    }
    return QString();
}

} // namespace

// Qt Test runs each private slot as a test function; a slot ending in _data fills the rows that
// the slot of the same name without the suffix then reads through QFETCH.
class RunEventsTest : public QObject
{
    Q_OBJECT

private slots:
    void eventsOfASequence_data();
    void eventsOfASequence();
    void everyEventHasItsOwnWords();
    void everyFaultSaysWhatToDo();
    void powerBackSaysHowLong_data();
    void powerBackSaysHowLong();
    void noticeUnlessSeenOnThePage_data();
    void noticeUnlessSeenOnThePage();
};

void RunEventsTest::eventsOfASequence_data()
{
    // Both columns are ordered: observations are fed one after another, and events lists every
    // event told over the whole sequence in the order it came out.
    QTest::addColumn<QStringList>("observations");
    QTest::addColumn<QStringList>("events");

    const QString complete = QStringLiteral("complete");
    const QString unplugged = QStringLiteral("unplugged");
    // Builds the same "fault NAME" form that nameOf produces, so the expected and told lists
    // compare as plain strings.
    auto fault = [](const char *name) { return QStringLiteral("fault ") + QLatin1String(name); };

    // FINISHED after the run was seen running completes it once; the repeated FINISHED states that
    // follow add nothing.
    QTest::addRow("a run reported running and then finished on every state is one completion")
        << QStringList({"STOPPED", "START_UP", "RUNNING", "RUNNING", "FINISHED", "FINISHED", "FINISHED"})
        << QStringList({complete});
    QTest::addRow("a second run completing is a second completion")
        << QStringList({"RUNNING", "FINISHED", "FINISHED", "RESET", "RUNNING", "FINISHED"})
        << QStringList({complete, complete});
    // A finish with no earlier state of a run in memory yields no completion at all.
    QTest::addRow("a machine first heard of as finished ended its run unwatched")
        << QStringList({"FINISHED", "FINISHED"}) << QStringList();
    QTest::addRow("a run that is stopped does not complete")
        << QStringList({"RUNNING", "STOPPED", "STOPPED"}) << QStringList();

    QTest::addRow("a fault that stays is one fault")
        << QStringList(
               {"RUNNING", "RUNNING+SLOW_BLOCK_HEATER", "RUNNING+SLOW_BLOCK_HEATER", "PAUSED+SLOW_BLOCK_HEATER"})
        << QStringList({fault("SLOW_BLOCK_HEATER")});
    QTest::addRow("a fault that clears and comes back is told again")
        << QStringList({"RUNNING+HIGH_LID_TEMPERATURE", "RUNNING", "RUNNING", "RUNNING+HIGH_LID_TEMPERATURE"})
        << QStringList({fault("HIGH_LID_TEMPERATURE"), fault("HIGH_LID_TEMPERATURE")});
    QTest::addRow("a fault giving way to another tells the other")
        << QStringList({"RUNNING+SLOW_LID_HEATER", "RUNNING+LOW_LID_TEMPERATURE"})
        << QStringList({fault("SLOW_LID_HEATER"), fault("LOW_LID_TEMPERATURE")});
    QTest::addRow("a fault already there when the machine is first heard of")
        << QStringList({"STOPPED+LOW_BLOCK_TEMPERATURE", "STOPPED+LOW_BLOCK_TEMPERATURE"})
        << QStringList({fault("LOW_BLOCK_TEMPERATURE")});
    // The fault is told once for the two NO_POWER reports; the later plain PAUSED and RUNNING
    // carry no event until FINISHED completes the run.
    QTest::addRow("a power loss in the run, then the run completes")
        << QStringList({"RUNNING", "PAUSED+NO_POWER", "PAUSED+NO_POWER", "PAUSED", "RUNNING", "FINISHED"})
        << QStringList({fault("NO_POWER"), complete});
    // Both events come from the one observation, and the expected order puts the completion ahead
    // of the fault.
    QTest::addRow("a run that finishes with a fault tells both")
        << QStringList({"RUNNING", "FINISHED+HIGH_BLOCK_TEMPERATURE"})
        << QStringList({complete, fault("HIGH_BLOCK_TEMPERATURE")});

    // Unplugging is told only while a run is under way (RUNNING, PAUSED or START_UP in these
    // rows); the rows after show that STOPPED, FINISHED, RESET or no state at all tell nothing.
    QTest::addRow("unplugged while running") << QStringList({"RUNNING", "unplug"}) << QStringList({unplugged});
    QTest::addRow("unplugged while paused") << QStringList({"PAUSED", "unplug"}) << QStringList({unplugged});
    QTest::addRow("unplugged while the lid warms") << QStringList({"START_UP", "unplug"}) << QStringList({unplugged});
    QTest::addRow("unplugged when stopped") << QStringList({"RUNNING", "STOPPED", "unplug"}) << QStringList();
    QTest::addRow("unplugged after the run finished")
        << QStringList({"RUNNING", "FINISHED", "unplug"}) << QStringList({complete});
    QTest::addRow("unplugged after a reset") << QStringList({"RESET", "unplug"}) << QStringList();
    QTest::addRow("unplugged before any state") << QStringList({"unplug"}) << QStringList();
    // The second unplug, with no state between, is absorbed by the memory the first one left.
    QTest::addRow("unplugged twice with no state between is one unplug")
        << QStringList({"RUNNING", "unplug", "unplug"}) << QStringList({unplugged});
    QTest::addRow("back running and unplugged again is a second unplug")
        << QStringList({"RUNNING", "unplug", "RUNNING", "unplug"}) << QStringList({unplugged, unplugged});
    // The memory keeps the run across the unplug, so a FINISHED heard after it still completes
    // that run.
    QTest::addRow("the run completed while unplugged")
        << QStringList({"RUNNING", "unplug", "FINISHED"}) << QStringList({unplugged, complete});
    // The fault survives in memory across the unplug, so seeing it again afterwards is not a new
    // fault.
    QTest::addRow("a fault that stays across an unplug is one fault")
        << QStringList({"RUNNING+SLOW_LID_HEATER", "unplug", "RUNNING+SLOW_LID_HEATER"})
        << QStringList({fault("SLOW_LID_HEATER"), unplugged});
}

void RunEventsTest::eventsOfASequence()
{
    QFETCH(QStringList, observations);
    QFETCH(QStringList, events);

    // A default Memory stands for a machine not yet heard of, which the "first heard of" rows
    // depend on.
    Memory memory;
    QStringList told;
    for (const QString &observation : qAsConst(observations)) {
        const Outcome outcome = observe(memory, observation);
        for (const Event &event : outcome.events)
            told << nameOf(event);
        // Without carrying the memory forward, each observation would be judged as if the machine
        // were new, and every repeated fault or FINISHED would be told again.
        memory = outcome.memory;
    }
    QCOMPARE(told, events);
}

void RunEventsTest::everyEventHasItsOwnWords()
{
    // A fault added to the machine's schema must not reach the user as a blank
    // or as another fault's words.
    QVector<Event> all = {{Kind::RunComplete, NO_ERROR}, {Kind::Unplugged, NO_ERROR}};
    // Every value in the enum's range is tried and those Error_IsValid rejects are skipped, so
    // each fault in the enum is covered without listing it here.
    for (int value = Error_MIN; value <= Error_MAX; ++value) {
        if (Error_IsValid(value) && value != NO_ERROR)
            all.append({Kind::Fault, static_cast<Error>(value)});
    }
    // Titles only need to be non-empty, while each detail text must differ from every other one
    // collected so far.
    QSet<QString> details;
    for (const Event &event : qAsConst(all)) {
        QVERIFY2(!title(event).isEmpty(), qPrintable(nameOf(event)));
        const QString text = detail(event);
        QVERIFY2(!text.isEmpty(), qPrintable(nameOf(event)));
        QVERIFY2(!details.contains(text), qPrintable(nameOf(event) + QStringLiteral(": ") + text));
        details.insert(text);
    }
    // The set holds one detail per distinct text, so its size equals the event count only if all
    // details were distinct.
    QCOMPARE(details.size(), all.size());
}

void RunEventsTest::everyFaultSaysWhatToDo()
{
    // NO_ERROR has no explanation at all; the loop below covers every real fault.
    QCOMPARE(faultExplanation(NO_ERROR), QString());
    for (int value = Error_MIN; value <= Error_MAX; ++value) {
        if (!Error_IsValid(value) || value == NO_ERROR)
            continue;
        const auto fault = static_cast<Error>(value);
        const QString name = QString::fromStdString(Error_Name(fault));
        const QString advice = faultAdvice(fault);
        QVERIFY2(!advice.isEmpty(), qPrintable(name));
        // What is wrong first, as the fault's notice says it, then what to do.
        QCOMPARE(faultExplanation(fault), detail({Kind::Fault, fault}) + QLatin1Char(' ') + advice);
    }
    // Spot checks on two faults' advice wording, beyond the general rule checked in the loop.
    QVERIFY(faultAdvice(SLOW_LID_HEATER).contains(QStringLiteral("started again")));
    QVERIFY(faultAdvice(NO_POWER).contains(QStringLiteral("power supply")));
}

void RunEventsTest::powerBackSaysHowLong_data()
{
    QTest::addColumn<quint64>("seconds");
    QTest::addColumn<bool>("resumed");
    QTest::addColumn<QString>("text");
    // 192 s is 3 min 12 s, shown as 0:03:12; with resumed set, the sentence gains the clause about
    // the run resuming.
    QTest::addRow("run resumed") << quint64(192) << true
                                 << "The power was off for 0:03:12; the run has resumed where it stopped.";
    // Without a resumed run the sentence ends right after the duration, even for zero seconds.
    QTest::addRow("nothing to resume") << quint64(0) << false << "The power was off for 0:00:00.";
    // Hours do not wrap at a day: 90000 s is 25 h, shown as 25:00:00.
    QTest::addRow("past a day") << quint64(90000) << true
                                << "The power was off for 25:00:00; the run has resumed where it stopped.";
}

void RunEventsTest::powerBackSaysHowLong()
{
    QFETCH(quint64, seconds);
    QFETCH(bool, resumed);
    QFETCH(QString, text);
    QCOMPARE(powerBackDetail(seconds, resumed), text);
    // The title is the same fixed text whatever the duration or resumption.
    QCOMPARE(powerBackTitle(), QStringLiteral("Power back"));
}

void RunEventsTest::noticeUnlessSeenOnThePage_data()
{
    QTest::addColumn<bool>("windowActive");
    QTest::addColumn<bool>("pageShown");
    QTest::addColumn<bool>("broughtForward");
    QTest::addColumn<bool>("notice");
    // In these rows a notice is skipped only when the window is active, the page is shown and the
    // run did not bring its page forward itself; failing any one of those calls for a notice.
    QTest::addRow("the user watches the page") << true << true << false << false;
    QTest::addRow("the user works on another tab") << true << false << false << true;
    QTest::addRow("the window is in the background") << false << true << false << true;
    QTest::addRow("the run switched to its page while the user worked elsewhere") << true << true << true << true;
    QTest::addRow("switched to, in a window in the background") << false << true << true << true;
}

void RunEventsTest::noticeUnlessSeenOnThePage()
{
    QFETCH(bool, windowActive);
    QFETCH(bool, pageShown);
    QFETCH(bool, broughtForward);
    QFETCH(bool, notice);
    QCOMPARE(noticeNeeded(windowActive, pageShown, broughtForward), notice);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the .moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(RunEventsTest)
#include "RunEventsTest.moc"
