#include "MonitorFixture.h"

#include "ui/editors/ProgrammingWidget.h"
#include "support/LogCapture.h"

#include <QImageReader>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimeEdit>
#include <QtTest>
#include <phonon/MediaObject>

Q_DECLARE_METATYPE(Status)

namespace {

// The monitor's trace lines, collected while a test runs.
QList<int> sent()
{
    QList<int> states;
    for (Status status : ScriptedMachine::sentStates())
        states.append(status);
    return states;
}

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

class PCRControlWidgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void constructionShowsTheLoadingLookAfterTheFirstState();
    void loadingAgainAfterReset();
    void pcrStepLine_data();
    void pcrStepLine();
    void rampAndHeatBlockStepLines();
    void timesAndProgress_data();
    void timesAndProgress();
    void userCommandsAreReSentUntilTaken_data();
    void userCommandsAreReSentUntilTaken();
    void powerLossAndRecovery_data();
    void powerLossAndRecovery();
    void playDuringInitialDenaturation_data();
    void playDuringInitialDenaturation();
    void buttonLooks_data();
    void buttonLooks();
    void buttonsShowTheirWholePicture();
    void unplugCheckAfterOneStaleTick();
    void unplugCheckWhileLoadingTakesFourTicks();
    void alarmSoundsOncePerRun();
    void noAlarmWhenTheFirstStateIsComplete();
    void rescaleWhileTheAlarmIsArmed();
    void displayWidgetOrder();
    void machineNameNamesThePanel();

private:
    // The monitor's trace lines, for the alarm's "ALARM" line.
    QScopedPointer<LogCapture> m_monitorLog;
};

void PCRControlWidgetTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    m_monitorLog.reset(new LogCapture("cyclora.monitor"));
}

void PCRControlWidgetTest::init()
{
    m_monitorLog->clear();
}

void PCRControlWidgetTest::cleanupTestCase()
{
    m_monitorLog.reset();
}

void PCRControlWidgetTest::constructionShowsTheLoadingLookAfterTheFirstState()
{
    MonitorFixture monitor;
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f, STOPPED));
    QCOMPARE(monitor.stepDetails(), QStringLiteral("Loading..."));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0001"));
    QCOMPARE(monitor.text("programName"), QStringLiteral("Protocol: New Protocol"));

    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f, STOPPED));
    QCOMPARE(monitor.status(), QStringLiteral("Status:  Stopped"));
    QVERIFY(monitor.stepDetails().startsWith(QStringLiteral("Denaturation  00:11<br>")));
}

void PCRControlWidgetTest::loadingAgainAfterReset()
{
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(2, 3, 400, 10, 94.0f, 90.0f));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));

    monitor.panel->reset();
    QCOMPARE(sent(), QList<int>{RESET});
    QCOMPARE(monitor.stepDetails(), QStringLiteral("Loading..."));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0000"));
    QCOMPARE(monitor.panel->findChild<QToolButton *>("resetButton")->styleSheet(), sheet("refresh", "active"));

    monitor.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Loading"));
    monitor.feed(makeState(1, 0, 0, 0, 30.0f, 90.0f, RESET));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
}

void PCRControlWidgetTest::pcrStepLine_data()
{
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("awaiting");
    const QString ico1 = QStringLiteral("<br><br><img src=':/Resources/ico-1.png'  /><br><br>");
    const QString ico3 = QStringLiteral("<br><br><img src=':/Resources/ico-3.png'  /><br><br>");
    QTest::addRow("denaturation holding, cycle 3 of 30")
        << makeState(2, 3, 900, 25, 94.0f, 105.0f) << "Denaturation  00:25" + ico1 + " cycle 3 of 30" << false;
    QTest::addRow("denaturation heating, cycle 3 of 30")
        << makeState(2, 3, 900, 0, 80.0f, 105.0f) << "Denaturation  00:00 (heating)" + ico1 + " cycle 3 of 30" << false;
    QTest::addRow("final extension shows no cycle")
        << makeState(6, 31, 3000, 5, 72.0f, 105.0f) << "Final Extension  00:05" + ico3 << false;
    QTest::addRow("initial denaturation, block cold")
        << makeState(1, 1, 10, 0, 40.0f, 105.0f) << "Initial Denaturation 00:00 (heating)" + ico1 + " cycle 1 of 30"
        << true;
    QTest::addRow("initial denaturation, block there")
        << makeState(1, 1, 60, 5, 94.0f, 105.0f) << "Initial Denaturation 00:05" + ico1 + " cycle 1 of 30" << false;
    QTest::addRow("step past the table") << makeState(9, 0, 60, 5, 94.0f, 105.0f) << QString() << false;
}

void PCRControlWidgetTest::pcrStepLine()
{
    QFETCH(PCRState, state);
    QFETCH(QString, line);
    QFETCH(bool, awaiting);
    MonitorFixture monitor;
    monitor.feedPlotted(state);
    QCOMPARE(monitor.stepDetails(), line);
    QCOMPARE(monitor.panel->flags().awaitingInitialTemp, awaiting);
}

void PCRControlWidgetTest::rampAndHeatBlockStepLines()
{
    MonitorFixture block(heatBlock(600));
    block.feedPlotted(makeState(2, 0, 200, 150, 50.0f, 50.0f));
    QCOMPARE(block.stepDetails(), QStringLiteral("Heat Block: 02:30"));

    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Ramp");
    ramp.set_starttemp(70.0f);
    ramp.set_finaltemp(40.0f);
    ramp.set_time(600);
    MonitorFixture linear(TavroProgram::fromShortRamp(ramp));
    linear.feedPlotted(makeState(2, 4, 200, 3725, 50.0f, 70.0f));
    QCOMPARE(linear.stepDetails(), QStringLiteral("Linear Ramp: 02:05"));
    QCOMPARE(linear.text("programName"), QStringLiteral("Protocol: Ramp"));
}

void PCRControlWidgetTest::timesAndProgress_data()
{
    QTest::addColumn<quint32>("elapsed");
    QTest::addColumn<quint32>("stepTime");
    QTest::addColumn<QString>("elapsedShown");
    QTest::addColumn<QString>("remainingShown");
    QTest::addColumn<int>("progress");
    // A heat block of 1001 s: at its second step the time left is 1001 less the step time.
    QTest::addRow("run time 0") << 0u << 0u << "0:00:00"
                                << "0:16:41" << 0;
    QTest::addRow("one second left") << 1000u << 1000u << "0:16:40"
                                     << "0:00:01" << 99;
    QTest::addRow("nothing left") << 1001u << 1001u << "0:16:41"
                                  << "0:00:00" << 100;
    QTest::addRow("hours wrap past a day") << 90000u << 500u << "1:00:00"
                                           << "0:08:21" << 99;
}

void PCRControlWidgetTest::timesAndProgress()
{
    QFETCH(quint32, elapsed);
    QFETCH(quint32, stepTime);
    QFETCH(QString, elapsedShown);
    QFETCH(QString, remainingShown);
    QFETCH(int, progress);
    MonitorFixture monitor(heatBlock(1001));
    monitor.feed(makeState(2, 0, elapsed, stepTime, 50.0f, 50.0f));
    QCOMPARE(monitor.panel->findChild<QTimeEdit *>("totalTime")->text(), elapsedShown);
    QCOMPARE(monitor.panel->findChild<QTimeEdit *>("remainingTime")->text(), remainingShown);
    QCOMPARE(monitor.panel->findChild<QProgressBar *>("programProgress")->value(), progress);
    QCOMPARE(monitor.panel->elapsedSeconds(), elapsed);
    QCOMPARE(monitor.panel->totalSeconds(), elapsed + 1001 - stepTime);
}

void PCRControlWidgetTest::userCommandsAreReSentUntilTaken_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<PCRState>("state");
    QTest::addColumn<QList<int>>("sends");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("buttons");
    const PCRState hot = makeState(3, 5, 900, 10, 60.0f, 105.0f, RUNNING);
    QTest::addRow("pause not yet taken") << "pause" << hot << QList<int>{PAUSED, PAUSED, PAUSED} << "Status:  Paused"
                                         << "1011";
    QTest::addRow("pause taken") << "pause" << makeState(3, 5, 900, 10, 60.0f, 105.0f, PAUSED) << QList<int>{PAUSED}
                                 << "Status:  Paused"
                                 << "1011";
    QTest::addRow("stop not yet taken") << "stop" << hot << QList<int>{STOPPED, STOPPED, STOPPED} << "Status:  Stopped"
                                        << "0111";
    QTest::addRow("stop taken") << "stop" << makeState(3, 5, 900, 10, 60.0f, 105.0f, STOPPED) << QList<int>{STOPPED}
                                << "Status:  Stopped"
                                << "0001";
    QTest::addRow("running, lid ready: run again") << "" << hot << QList<int>{RUNNING} << "Status: Running"
                                                   << "0111";
    QTest::addRow("running, lid at 102.9")
        << "" << makeState(3, 5, 900, 10, 60.0f, 102.9f, RUNNING) << QList<int>{} << "Status: Running"
        << "0111";
    QTest::addRow("final hold is left alone")
        << "" << makeState(7, 31, 3000, 10, 20.0f, 105.0f, RUNNING) << QList<int>{} << "Status: Running"
        << "0111";
}

void PCRControlWidgetTest::userCommandsAreReSentUntilTaken()
{
    QFETCH(QString, command);
    QFETCH(PCRState, state);
    QFETCH(QList<int>, sends);
    QFETCH(QString, status);
    QFETCH(QString, buttons);
    MonitorFixture monitor;
    PCRState cool = state;
    cool.set_lidtemp(90.0f);
    cool.set_status(RUNNING);
    monitor.feedPlotted(cool);
    ScriptedMachine::clearWritten();

    if (command == QLatin1String("pause"))
        monitor.panel->pause();
    else if (command == QLatin1String("stop"))
        monitor.panel->stop();
    monitor.feed(state);
    QCOMPARE(sent(), sends);
    QCOMPARE(monitor.status(), status);
    QCOMPARE(monitor.enabledButtons(), buttons);
}

void PCRControlWidgetTest::powerLossAndRecovery_data()
{
    QTest::addColumn<float>("lid");
    QTest::addColumn<int>("resumedWith");
    QTest::addRow("lid at 103.0 plays") << 103.0f << int(RUNNING);
    QTest::addRow("lid at 102.9 starts up") << 102.9f << int(START_UP);
}

void PCRControlWidgetTest::powerLossAndRecovery()
{
    QFETCH(float, lid);
    QFETCH(int, resumedWith);
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    monitor.panel->pause();
    ScriptedMachine::clearWritten();

    monitor.feed(makeState(3, 5, 900, 10, 58.0f, lid, PAUSED, NO_POWER));
    QCOMPARE(monitor.status(), QStringLiteral("Status:  [No Power]"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0000"));
    QVERIFY(!monitor.panel->flags().pausedByUser);
    QCOMPARE(sent(), QList<int>{});

    monitor.feed(makeState(3, 5, 900, 10, 58.0f, lid, PAUSED, NO_ERROR));
    QCOMPARE(sent(), QList<int>{resumedWith});
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
    QVERIFY(!monitor.panel->flags().powerLost);
}

void PCRControlWidgetTest::playDuringInitialDenaturation_data()
{
    QTest::addColumn<float>("block");
    QTest::addColumn<float>("lid");
    QTest::addColumn<int>("sends");
    QTest::addRow("block cold, lid cold") << 40.0f << 102.9f << int(START_UP);
    QTest::addRow("block there, lid cold") << 94.0f << 80.0f << int(RUNNING);
}

void PCRControlWidgetTest::playDuringInitialDenaturation()
{
    QFETCH(float, block);
    QFETCH(float, lid);
    QFETCH(int, sends);
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(1, 1, 30, 0, block, lid, STOPPED));
    ScriptedMachine::clearWritten();
    monitor.panel->play();
    QCOMPARE(sent(), QList<int>{sends});
}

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
    if (command == QLatin1String("pause"))
        monitor.panel->pause();
    monitor.feed(makeState(3, 5, 901, 11, 60.0f, 90.0f, status));
    QCOMPARE(monitor.enabledButtons(), enabled);
    const char *buttons[] = {"playPauseButton", "pauseButton", "stopButton", "resetButton"};
    const char *images[] = {"play", "pause", "stop", "refresh"};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(monitor.panel->findChild<QToolButton *>(buttons[i])->styleSheet(),
                 sheet(images[i], faces.at(i).toLatin1().constData()));
}

void PCRControlWidgetTest::buttonsShowTheirWholePicture()
{
    MonitorFixture monitor;
    monitor.page->resize(900, 700);
    monitor.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(monitor.page.get()));
    const QSize picture = QImageReader(QStringLiteral(":/Resources/play-up.png")).size();
    QVERIFY(picture.width() >= 40 && picture.height() >= 40);
    for (const char *name : {"playPauseButton", "pauseButton", "stopButton", "resetButton"}) {
        auto *button = monitor.panel->findChild<QToolButton *>(name);
        QCOMPARE(button->size(), picture);
    }
}

void PCRControlWidgetTest::unplugCheckAfterOneStaleTick()
{
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(3, 5, 900, 10, 60.0f, 90.0f));
    monitor.panel->unpluggedAlert(); // the run time moved since the panel was made
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
    monitor.panel->unpluggedAlert();
    QCOMPARE(monitor.status(), QStringLiteral("Status: USB unplugged"));
    QCOMPARE(monitor.enabledButtons(), QStringLiteral("0000"));

    monitor.feed(makeState(3, 5, 904, 14, 60.0f, 90.0f));
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
    monitor.panel->unpluggedAlert();
    QCOMPARE(monitor.status(), QStringLiteral("Status: Running"));
}

void PCRControlWidgetTest::unplugCheckWhileLoadingTakesFourTicks()
{
    MonitorFixture monitor;
    monitor.panel->loadingAlert();
    for (int tick = 1; tick <= 3; ++tick) {
        monitor.panel->unpluggedAlert();
        QVERIFY2(monitor.status() == QLatin1String("Status: Loading"), qPrintable(QString::number(tick)));
    }
    monitor.panel->unpluggedAlert();
    QCOMPARE(monitor.status(), QStringLiteral("Status: USB unplugged"));
}

void PCRControlWidgetTest::alarmSoundsOncePerRun()
{
    MonitorFixture monitor(heatBlock(1000));
    monitor.feedPlotted(makeState(2, 0, 500, 500, 50.0f, 50.0f));
    QVERIFY(monitor.panel->flags().alarmArmed);
    QVERIFY(!monitor.panel->alarmPlayer());

    monitor.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f));
    QCOMPARE(m_monitorLog->lines().count(QStringLiteral("ALARM")), 1);
    QVERIFY(monitor.panel->alarmPlayer());
    QCOMPARE(monitor.panel->alarmPlayer()->parent(), monitor.panel);
    QCOMPARE(monitor.panel->alarmPlayer()->currentSource().url(), QUrl("qrc:///Resources/alarms.wav"));
    QVERIFY(!monitor.panel->flags().alarmArmed);

    // The finished run keeps reporting 100 %: no second alarm.
    monitor.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    monitor.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    QCOMPARE(m_monitorLog->lines().count(QStringLiteral("ALARM")), 1);

    // A reset lets the next run sound it again.
    monitor.panel->reset();
    monitor.feedPlotted(makeState(2, 0, 10, 10, 50.0f, 50.0f));
    monitor.feed(makeState(2, 0, 20, 20, 50.0f, 50.0f));
    monitor.feed(makeState(2, 0, 1000, 1000, 50.0f, 50.0f));
    QCOMPARE(m_monitorLog->lines().count(QStringLiteral("ALARM")), 2);
}

void PCRControlWidgetTest::noAlarmWhenTheFirstStateIsComplete()
{
    MonitorFixture monitor(heatBlock(1000));
    monitor.feedPlotted(makeState(2, 0, 1000, 1000, 50.0f, 50.0f, FINISHED));
    QCOMPARE(monitor.status(), QStringLiteral("Status:  Complete"));
    QCOMPARE(m_monitorLog->lines().count(QStringLiteral("ALARM")), 0);
    QVERIFY(!monitor.panel->alarmPlayer());
}

void PCRControlWidgetTest::rescaleWhileTheAlarmIsArmed()
{
    MonitorFixture monitor(heatBlock(1000));
    QSignalSpy rescale(monitor.panel, &PCRControlWidget::rescalePlot);
    monitor.feed(makeState(2, 0, 100, 100, 50.0f, 50.0f)); // 10 %: arms
    QCOMPARE(rescale.count(), 0);
    monitor.feed(makeState(2, 0, 101, 101, 50.0f, 50.0f)); // still 10 %
    QCOMPARE(rescale.count(), 0);
    monitor.feed(makeState(2, 0, 200, 200, 50.0f, 50.0f)); // 20 %
    QCOMPARE(rescale.count(), 1);
}

void PCRControlWidgetTest::displayWidgetOrder()
{
    MonitorFixture monitor;
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Protocol"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Settings"));
    QCOMPARE(tabs->currentIndex(), 0);

    tabs->setCurrentIndex(2);
    auto *extra = new QWidget;
    extra->setObjectName("Notes");
    monitor.panel->addDisplayWidget(extra);
    QCOMPARE(tabs->indexOf(extra), 3);
    QCOMPARE(tabs->currentIndex(), 2);

    auto *data = new QWidget;
    data->setObjectName("Data");
    monitor.panel->addDisplayWidget(data);
    QCOMPARE(tabs->indexOf(data), 0);
    QCOMPARE(tabs->currentWidget(), data);

    monitor.panel->removeDataPage();
    QCOMPARE(tabs->indexOf(data), -1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    delete data;
}

void PCRControlWidgetTest::machineNameNamesThePanel()
{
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

QTEST_MAIN(PCRControlWidgetTest)
#include "PCRControlWidgetTest.moc"
