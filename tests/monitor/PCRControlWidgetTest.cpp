// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "MonitorFixture.h"

#include "support/LogCapture.h"
#include "ui/monitor/RunTimeField.h"

#include <QImageReader>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QtTest>
#include <phonon/MediaObject>

// Lets Status be a test data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Status)

namespace {

// Builds the style sheet a monitor button should carry for a picture and a face. "greyed" gives
// the -down picture with no pressed rule, "active" gives the picture under buttons/ with an
// -active suffix, and anything else, such as "normal", gives the -up picture that switches to
// -down while pressed. For example, sheet("refresh", "active") names
// :/Resources/buttons/refresh-active.png.
QString sheet(const char *image, const char *face)
{
    const QString name = QLatin1String(image);
    if (qstrcmp(face, "greyed") == 0)
        return QStringLiteral("QToolButton {background-image: url(:/Resources/%1-down.png); border-style: none;}")
            .arg(name);
    if (qstrcmp(face, "active") == 0)
        return QStringLiteral("QToolButton {background-image: url(:/Resources/buttons/%1-active.png); border-style: "
                              "none;}")
            .arg(name);
    return QStringLiteral("QToolButton {background-image: url(:/Resources/%1-up.png); border-style: none;} "
                          "QToolButton:pressed{background-image: url(:/Resources/%1-down.png); border-style: none;}")
        .arg(name);
}

} // namespace

// Runs the monitoring panel on a MonitorFixture. States are fed by hand, and the checks cover its
// labels, buttons, style sheets, times, alarm, tabs and end-time text.
class PCRControlWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void expectedEndIsAClockTime();

    void constructionShowsTheLoadingLookAfterTheFirstState();
    void loadingAgainAfterReset();
    void timesAndProgress_data();
    void timesAndProgress();
    void buttonsDriveTheRun_data();
    void buttonsDriveTheRun();
    void buttonLooks_data();
    void buttonLooks();
    void onlyButtonsWhoseFaceChangesAreRestyled();
    void buttonsShowTheirWholePicture();
    void unpluggedMachineDisablesTheButtons();
    void alarmPlaysTheSound();
    void noAlarmWhenTheFirstStateIsComplete();
    void displayWidgetOrder();
    void machineNameNamesThePanel();

private:
    // The run's trace lines, for the alarm's "ALARM" line.
    QScopedPointer<LogCapture> m_runLog;
};

void PCRControlWidgetTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    // One capture for the whole case, of the cyclora.run category only.
    m_runLog.reset(new LogCapture("cyclora.run"));
}

void PCRControlWidgetTest::init()
{
    // Emptied before each test, so the single ALARM line counted in alarmPlaysTheSound can only
    // come from that test.
    m_runLog->clear();
}

void PCRControlWidgetTest::cleanupTestCase()
{
    m_runLog.reset();
}

void PCRControlWidgetTest::constructionShowsTheLoadingLookAfterTheFirstState()
{
    MonitorFixture monitor;
    // The first state shows the loading look whatever status it reports: STOPPED still reads
    // Loading, and only reset is enabled (0001).
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f, STOPPED));
    QCOMPARE(monitor.stepDetails(), QStringLiteral("Loading..."));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0001"));
    QCOMPARE(monitor.text("programName"), QStringLiteral("Protocol: New Protocol"));

    // The second state brings the real status and the step name with its step time, 11 seconds
    // shown as 00:11; the labels are compared exactly, double space included.
    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f, STOPPED));
    QCOMPARE(monitor.status(), QStringLiteral("Status:  Stopped"));
    QVERIFY(monitor.stepDetails().startsWith(QStringLiteral("Denaturation  00:11<br>")));
}

void PCRControlWidgetTest::loadingAgainAfterReset()
{
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(2, 3, 400, 10, 94.0f, 90.0f));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));

    // Reset sends RESET and nothing else, then goes back to loading at once, with every button off
    // and reset showing its active face.
    monitor.panel->findChild<QToolButton *>("resetButton")->click();
    QCOMPARE(sentStates(), QList<int>{RESET});
    QCOMPARE(monitor.stepDetails(), QStringLiteral("Loading..."));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0000"));
    QCOMPARE(monitor.panel->findChild<QToolButton *>("resetButton")->styleSheet(), sheet("refresh", "active"));

    // After a reset, the first state still reads Loading and the next one shows the run, just as
    // at construction.
    monitor.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    monitor.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
}

// Each row runs a single heat block of holdSeconds. The time left is holdSeconds less the step
// time, and the progress is elapsed over elapsed plus left, rounded down. For example, 1001 s held
// at step time 0 leaves 1001 s, shown as 0:16:41. Elapsed 1000 of 1001 gives 99, not 100. Hours
// run past 24: 90000 s shows 25:00:00, and 400000 less 100 leaves 399900 s, shown as 111:05:00. A
// day left after an hour gives 3600 over 90000, which is 4.
void PCRControlWidgetTest::timesAndProgress_data()
{
    QTest::addColumn<quint32>("holdSeconds");
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<quint32>("stepTime");
    QTest::addColumn<QString>("elapsedShown");
    QTest::addColumn<QString>("remainingShown");
    QTest::addColumn<int>("progress");
    // A heat block: at its second step the time left is its time less the step time.
    QTest::addRow("run time 0") << 1001u << 0u << 0u << "0:00:00"
                                << "0:16:41" << 0;
    QTest::addRow("one second left") << 1001u << 1000u << 1000u << "0:16:40"
                                     << "0:00:01" << 99;
    QTest::addRow("nothing left") << 1001u << 1001u << 1001u << "0:16:41"
                                  << "0:00:00" << 100;
    QTest::addRow("hours past a day") << 1001u << 90000u << 500u << "25:00:00"
                                      << "0:08:21" << 99;
    QTest::addRow("a day left") << 90000u << 3600u << 3600u << "1:00:00"
                                << "24:00:00" << 4;
    QTest::addRow("111 hours left") << 400000u << 100u << 100u << "0:01:40"
                                    << "111:05:00" << 0;
}

void PCRControlWidgetTest::timesAndProgress()
{
    QFETCH(quint32, holdSeconds);
    QFETCH(quint32, elapsed);
    QFETCH(quint32, stepTime);
    QFETCH(QString, elapsedShown);
    QFETCH(QString, remainingShown);
    QFETCH(int, progress);
    MonitorFixture monitor(heatBlock(holdSeconds));
    monitor.page->show();
    monitor.feed(makeState(2, 0, elapsed, stepTime, 50.0f, 50.0f));
    QCOMPARE(monitor.panel->findChild<RunTimeField *>("totalTime")->text(), elapsedShown);
    QCOMPARE(monitor.panel->findChild<RunTimeField *>("remainingTime")->text(), remainingShown);
    QCOMPARE(monitor.panel->findChild<QProgressBar *>("programProgress")->value(), progress);
    QCOMPARE(monitor.run->elapsedSeconds(), elapsed);
    // The sum is taken in quint64, so elapsed plus hold cannot wrap.
    QCOMPARE(monitor.run->totalSeconds(), quint64(elapsed) + holdSeconds - stepTime);
}

// Each row gives the status the machine reported, the button pressed, the states that press sends,
// and the status line right after it. Only reset changes the line at once, to Loading; the other
// presses leave the reported status until the machine answers.
void PCRControlWidgetTest::buttonsDriveTheRun_data()
{
    QTest::addColumn<Status>("reported");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QList<int>>("sends");
    QTest::addColumn<QString>("status");
    QTest::addRow("pause") << RUNNING << "pauseButton" << QList<int>{PAUSED} << "Status: Running";
    QTest::addRow("stop") << RUNNING << "stopButton" << QList<int>{STOPPED} << "Status: Running";
    QTest::addRow("play") << PAUSED << "playPauseButton" << QList<int>{RUNNING} << "Status:  Paused";
    QTest::addRow("reset") << RUNNING << "resetButton" << QList<int>{RESET} << "Status: Loading";
}

void PCRControlWidgetTest::buttonsDriveTheRun()
{
    QFETCH(Status, reported);
    QFETCH(QString, button);
    QFETCH(QList<int>, sends);
    QFETCH(QString, status);
    MonitorFixture monitor;
    // Lid cold: the run is shown without asking the machine for anything.
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f, RUNNING));
    // Play is only enabled once the run has paused itself and the machine has reported PAUSED.
    if (reported == PAUSED) {
        monitor.run->pause();
        monitor.feed(makeState(3, 5, 901, 11, 60.0f, 90.0f, PAUSED));
    }
    // Clears what was written earlier, so sentStates lists only what the click sent.
    ScriptedMachine::clearWritten();
    auto *pressed = monitor.panel->findChild<QToolButton *>(button);
    QVERIFY(pressed->isEnabled());
    pressed->click();
    QCOMPARE(sentStates(), sends);
    QCOMPARE(monitor.status(), status);
}

// Both the faces and the enabled bits are in the order play, pause, stop, reset. When paused, play
// is the one enabled and pause shows active; when stopped or finished, play and pause are greyed.
void PCRControlWidgetTest::buttonLooks_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("faces");
    QTest::addColumn<QString>("enabled");
    QTest::addRow("running") << RUNNING << "" << QStringList{"active", "normal", "normal", "normal"} << "0111";
    QTest::addRow("paused") << PAUSED << "pause" << QStringList{"normal", "active", "normal", "normal"} << "1011";
    QTest::addRow("stopped") << STOPPED << "" << QStringList{"greyed", "greyed", "active", "normal"} << "0001";
    QTest::addRow("finished") << FINISHED << "" << QStringList{"greyed", "greyed", "greyed", "normal"} << "0001";
}

void PCRControlWidgetTest::buttonLooks()
{
    QFETCH(Status, status);
    QFETCH(QString, command);
    QFETCH(QStringList, faces);
    QFETCH(QString, enabled);
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    // As in buttonsDriveTheRun, the paused row pauses the run before the PAUSED report comes in.
    if (command == QLatin1String("pause"))
        monitor.run->pause();
    monitor.feed(makeState(3, 5, 901, 11, 60.0f, 90.0f, status));
    QCOMPARE(monitor.enabledButtons(), enabled);
    const char *buttons[] = {"playPauseButton", "pauseButton", "stopButton", "resetButton"};
    const char *images[] = {"play", "pause", "stop", "refresh"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(monitor.panel->findChild<QToolButton *>(buttons[i])->styleSheet(),
                 sheet(images[i], faces.at(i).toLatin1().constData()));
}

namespace {
// Counts the style changes each watched widget goes through.
class StyleChangeCounter : public QObject
{
public:
    // Counts StyleChange events per object name and returns false, so every event still reaches
    // the button.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++counts[watched->objectName()];
        return false;
    }
    QHash<QString, int> counts;
};
} // namespace

void PCRControlWidgetTest::onlyButtonsWhoseFaceChangesAreRestyled()
{
    MonitorFixture monitor;
    monitor.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(monitor.page.get()));
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    StyleChangeCounter counter;
    const char *buttons[] = {"playPauseButton", "pauseButton", "stopButton", "resetButton"};
    // The filters go on after the first plotted state, so the restyle that state causes is not
    // counted.
    for (const char *name : buttons)
        monitor.panel->findChild<QToolButton *>(name)->installEventFilter(&counter);

    // States that keep the look restyle nothing.
    for (quint32 t = 901; t < 911; ++t)
        monitor.feed(makeState(3, 5, t, 11, 60.0f, 90.0f));
    // On failure, the message names the buttons that were restyled.
    QVERIFY2(counter.counts.isEmpty(),
             qPrintable(QStringList(counter.counts.keyBegin(), counter.counts.keyEnd()).join(' ')));

    // Running to paused: play and pause change their faces; stop and reset keep theirs.
    monitor.run->pause();
    monitor.feed(makeState(3, 5, 911, 11, 60.0f, 90.0f, PAUSED));
    // More PAUSED states after the change must not restyle stop or reset, so their counts stay at
    // zero across all of them.
    for (quint32 t = 912; t < 920; ++t)
        monitor.feed(makeState(3, 5, t, 11, 60.0f, 90.0f, PAUSED));
    QVERIFY(counter.counts.value("playPauseButton") > 0);
    QVERIFY(counter.counts.value("pauseButton") > 0);
    QCOMPARE(counter.counts.value("stopButton"), 0);
    QCOMPARE(counter.counts.value("resetButton"), 0);
}

void PCRControlWidgetTest::buttonsShowTheirWholePicture()
{
    MonitorFixture monitor;
    monitor.page->resize(900, 700);
    monitor.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(monitor.page.get()));
    // Each button must match the picture's own size. The 40 by 40 floor keeps a tiny or unreadable
    // picture from passing the check.
    const QSize picture = QImageReader(QStringLiteral(":/Resources/play-up.png")).size();
    QVERIFY(picture.width() >= 40 && picture.height() >= 40);
    for (const char *name : {"playPauseButton", "pauseButton", "stopButton", "resetButton"}) {
        auto *button = monitor.panel->findChild<QToolButton *>(name);
        QCOMPARE(button->size(), picture);
    }
}

void PCRControlWidgetTest::unpluggedMachineDisablesTheButtons()
{
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0111"));
    // Two calls with no state fed between them leave the status at USB unplugged.
    monitor.run->checkUnplugged(); // the run time moved since the run was made
    monitor.run->checkUnplugged();
    QCOMPARE(monitor.status(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0000"));
    const char *images[] = {"play", "pause", "stop", "refresh"};
    const char *buttons[] = {"playPauseButton", "pauseButton", "stopButton", "resetButton"};
    // Unplugged buttons are disabled but keep their normal faces rather than greyed ones.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(monitor.panel->findChild<QToolButton *>(buttons[i])->styleSheet(), sheet(images[i], "normal"));
}

void PCRControlWidgetTest::alarmPlaysTheSound()
{
    MonitorFixture monitor(heatBlock(1000));
    // Halfway through the 1000 s block, no alarm player has been made yet.
    monitor.feedPlotted(makeState(2, 0, 500, 500, 50.0f, 50.0f));
    QVERIFY(!monitor.panel->alarmPlayer());

    // Reaching 1000 s with step time 1000 leaves nothing, which logs one ALARM line, makes a
    // player owned by the panel playing alarms.wav, and fills the bar to 100.
    monitor.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f));
    QCOMPARE(m_runLog->lines().count(QStringLiteral("ALARM")), 1);
    QVERIFY(monitor.panel->alarmPlayer());
    QCOMPARE(monitor.panel->alarmPlayer()->parent(), monitor.panel);
    QCOMPARE(monitor.panel->alarmPlayer()->currentSource().url(), QUrl("qrc:///Resources/alarms.wav"));
    QCOMPARE(monitor.panel->findChild<QProgressBar *>("programProgress")->value(), 100);
}

void PCRControlWidgetTest::noAlarmWhenTheFirstStateIsComplete()
{
    MonitorFixture monitor(heatBlock(1000));
    // A run already FINISHED in the first state seen shows Complete and makes no alarm player.
    monitor.feedPlotted(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    QCOMPARE(monitor.status(), QStringLiteral("Status:  Complete"));
    QVERIFY(!monitor.panel->alarmPlayer());
}

void PCRControlWidgetTest::displayWidgetOrder()
{
    MonitorFixture monitor;
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    // Three fixed tabs, with Data current at first.
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Protocol"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Settings"));
    QCOMPARE(tabs->currentIndex(), 0);

    tabs->setCurrentIndex(2);
    auto *extra = new QWidget;
    extra->setObjectName("Notes");
    // A new tab goes at the end and leaves the current tab where it was.
    monitor.panel->addDisplayWidget(extra);
    QCOMPARE(tabs->indexOf(extra), 3);
    QCOMPARE(tabs->currentIndex(), 2);

    auto *data = new QWidget;
    data->setObjectName("Data");
    // A widget named Data takes index 0 and becomes the current tab.
    monitor.panel->addDisplayWidget(data);
    QCOMPARE(tabs->indexOf(data), 0);
    QCOMPARE(tabs->currentWidget(), data);

    // removeDataPage takes that widget out and leaves a Data tab at index 0. The removed widget is
    // deleted by the test, since the tabs no longer hold it.
    monitor.panel->removeDataPage();
    QCOMPARE(tabs->indexOf(data), -1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    delete data;
}

void PCRControlWidgetTest::machineNameNamesThePanel()
{
    // The panel's object name follows the machine name and changes when a settings reply is
    // delivered by poll().
    MonitorFixture monitor(TavroProgram::defaultProgram(), QStringLiteral("Bench A"));
    QCOMPARE(monitor.panel->objectName(), QStringLiteral("Bench A"));
    MachineSettings settings;
    settings.set_machinename("Bench B");
    settings.set_firmwaremajorversion(1);
    settings.set_firmwareminorversion(10);
    ScriptedMachine::say(MACHINE_SETTINGS, settings);
    monitor.connection->poll();
    QCOMPARE(monitor.panel->objectName(), QStringLiteral("Bench B"));
}

void PCRControlWidgetTest::expectedEndIsAClockTime()
{
    const QLocale c(QLocale::English, QLocale::UnitedKingdom);
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 5), Qt::LocalTime);
    // The end is given in UTC and shown in local time; on the same day, only the clock time is
    // given.
    QCOMPARE(PCRControlWidget::expectedEndText(QDateTime(now.date(), QTime(14, 32), Qt::LocalTime).toUTC(), now, c),
             QStringLiteral("ends about 14:32"));
    // Past midnight the day is named.
    const QString tomorrow = PCRControlWidget::expectedEndText(
        QDateTime(now.date().addDays(1), QTime(1, 10), Qt::LocalTime).toUTC(), now, c);
    // The day is checked by its number, and the exact wording is left to the locale.
    QVERIFY2(tomorrow.startsWith(QStringLiteral("ends about ")) && tomorrow.contains(QStringLiteral("01:10")) &&
                 tomorrow.contains(QStringLiteral("3")),
             qPrintable(tomorrow));
    // An invalid end time gives an empty string.
    QCOMPARE(PCRControlWidget::expectedEndText(QDateTime(), now, c), QString());
    // To the minute, also where the locale's short time has seconds.
    QCOMPARE(PCRControlWidget::expectedEndText(QDateTime(now.date(), QTime(14, 32, 50), Qt::LocalTime).toUTC(), now,
                                               QLocale::c()),
             QStringLiteral("ends about 14:32"));
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    // The Spanish short time writes the hour without a leading zero.
    QVERIFY(PCRControlWidget::expectedEndText(QDateTime(now.date(), QTime(9, 7), Qt::LocalTime).toUTC(), now, spanish)
                .endsWith(QStringLiteral("9:07")));
}

QTEST_MAIN(PCRControlWidgetTest)
#include "PCRControlWidgetTest.moc"
