#include "MonitorFixture.h"

#include "ui/editors/ProgrammingWidget.h"
#include "ui/monitor/RunCurve.h"
#include "ui/monitor/TimeScaleDraw.h"

#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The time of day each plotted state is stamped with, in order.
QTime g_clock;
QTime steppingClock()
{
    const QTime now = g_clock;
    g_clock = g_clock.addMSecs(1500);
    return now;
}

} // namespace

class PCRVisualizerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesAndPlotLook();
    void firstStateOnlyStartsThePlot();
    void dataFileIsByteExact();
    void equalRunTimesAreEachKept();
    void runTimeGoingBackStartsANewPlot();
    void resetStartsANewPlot();
    void connectingTwicePlotsOnce();
    void timeAxisFollowsTheEstimate();
    void temperatureTextsReachTheDataPage();
    void unwritableDataFileIsReported();
    void settingsRenameTheTab_data();
    void settingsRenameTheTab();
    void protocolPageShowsTheMachinesProtocol();
    void timeAxisLabels_data();
    void timeAxisLabels();

private:
    QTemporaryDir m_dir;
};

void PCRVisualizerTest::initTestCase()
{
    Q_INIT_RESOURCE(cyclora);
    QVERIFY(m_dir.isValid());
}

void PCRVisualizerTest::pagesAndPlotLook()
{
    MonitorFixture monitor;
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    QCOMPARE(tabs->widget(0), monitor.page->dataPage());
    QCOMPARE(tabs->widget(1), static_cast<QWidget *>(monitor.page->programmingWidget()));
    QCOMPARE(tabs->widget(1)->styleSheet(),
             QStringLiteral("QFrame#frame4{border-image: url(:/Resources/inner-tabs-bg.png)}"));
    const QStringList settingsRules = tabs->widget(2)->styleSheet().split(QString(28, ' '));
    QCOMPARE(settingsRules.size(), 5);
    QCOMPARE(settingsRules.at(2),
             QStringLiteral("QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top center; }"));
    QVERIFY(!monitor.page->programmingWidget()->isEnabled() || !monitor.page->programmingWidget()
                                                                    ->findChild<QWidget *>("protocolType")
                                                                    ->isVisibleTo(monitor.page->programmingWidget()));

    QwtPlot *plot = monitor.page->plot();
    plot->replot();
    QCOMPARE(plot->title().text(), QStringLiteral("Sample temperature"));
    QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (hh:mm:ss)"));
    QCOMPARE(plot->axisTitle(QwtPlot::yLeft).text(), QString::fromLatin1("Temp. \xB0"
                                                                         "C"));
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 20.0);
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 100.0);
    QVERIFY(dynamic_cast<const TimeScaleDraw *>(plot->axisScaleDraw(QwtPlot::xBottom)));
    QCOMPARE(int(plot->axisWidget(QwtPlot::xBottom)->scaleDraw()->labelAlignment()), 0xC4);
    QCOMPARE(monitor.page->curve()->pen().color(), QColor(255, 0, 0));
    QCOMPARE(monitor.page->curve()->plot(), plot);
}

void PCRVisualizerTest::firstStateOnlyStartsThePlot()
{
    MonitorFixture monitor;
    QVERIFY(!monitor.page->plotStarted());
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    QVERIFY(monitor.page->plotStarted());
    QCOMPARE(monitor.page->series().size(), 0);

    const QString file = m_dir.filePath("first.csv");
    QVERIFY(monitor.page->writeDataFile(file));
    QCOMPARE(readFile(file), QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n"));

    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    QCOMPARE(monitor.page->series().size(), 1);
}

void PCRVisualizerTest::dataFileIsByteExact()
{
    MonitorFixture monitor;
    g_clock = QTime(10, 30, 25, 123);
    monitor.page->setTimeOfDaySource(&steppingClock);
    monitor.feed(makeState(2, 3, 359, 10, 94.0f, 105.0f));
    PCRState state = makeState(2, 3, 360, 11, 94.5f, 104.75f);
    state.set_probetemp(93.25f);
    monitor.feed(state);
    state = makeState(2, 3, 361, 12, 94.3f, 105.0f);
    state.set_probetemp(94.3f);
    monitor.feed(state);

    const QString file = m_dir.filePath("run.csv");
    QVERIFY(monitor.page->writeDataFile(file));
    QCOMPARE(readFile(file), QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n"
                                        "37826.623000,360.000000,94.500000,104.750000,93.250000\r\n"
                                        "37828.123000,361.000000,94.300003,105.000000,94.300003\r\n"));

    // Writing again replaces the file rather than adding to it.
    QVERIFY(monitor.page->writeDataFile(file));
    QCOMPARE(readFile(file).count("\r\n"), 3);
    QVERIFY(!monitor.page->writeDataFile(QString()));
}

void PCRVisualizerTest::equalRunTimesAreEachKept()
{
    MonitorFixture monitor;
    for (int i = 0; i < 4; ++i)
        monitor.feed(makeState(3, 5, 900, 10, 60.0f, 105.0f, PAUSED));
    QCOMPARE(monitor.page->series().size(), 3);
    QCOMPARE(monitor.page->series().runTimes(), QVector<double>(3, 900.0));
}

void PCRVisualizerTest::runTimeGoingBackStartsANewPlot()
{
    MonitorFixture monitor;
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 402, 12, 94.0f, 105.0f));
    QCOMPARE(monitor.page->series().size(), 2);
    QPointer<QWidget> oldPage = monitor.page->dataPage();

    monitor.feed(makeState(1, 1, 5, 0, 30.0f, 60.0f));
    QCOMPARE(monitor.page->series().size(), 0);
    QVERIFY(monitor.page->dataPage() != oldPage);
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentWidget(), monitor.page->dataPage());
    // The state that restarted the plot started the new one.
    QVERIFY(monitor.page->plotStarted());

    // The discarded page goes once the event loop is back.
    QVERIFY(oldPage);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldPage);

    monitor.feed(makeState(1, 1, 6, 0, 31.0f, 60.0f));
    monitor.feed(makeState(1, 1, 7, 0, 32.0f, 60.0f));
    QCOMPARE(monitor.page->series().runTimes(), (QVector<double>{6.0, 7.0}));
}

void PCRVisualizerTest::resetStartsANewPlot()
{
    MonitorFixture monitor;
    monitor.feedPlotted(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    QCOMPARE(monitor.page->series().size(), 1);
    monitor.panel->reset();
    QVERIFY(!monitor.page->plotStarted());
    QCOMPARE(monitor.page->series().size(), 0);
    QCOMPARE(monitor.page->lastRunTime(), PCRVisualizer::kNoRunTime);
}

void PCRVisualizerTest::connectingTwicePlotsOnce()
{
    MonitorFixture monitor;
    monitor.page->connectPlot();
    monitor.page->connectPlot();
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    QCOMPARE(monitor.page->series().size(), 1);
}

void PCRVisualizerTest::timeAxisFollowsTheEstimate()
{
    MonitorFixture monitor(heatBlock(1000));
    monitor.feed(makeState(2, 0, 100, 100, 50.0f, 50.0f));
    QwtPlot *plot = monitor.page->plot();
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1000.0 - 20.0);
    monitor.feed(makeState(2, 0, 150, 100, 50.0f, 50.0f)); // armed at 10 %, now 15 %
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1050.0);

    // An estimate under 20 s leaves the axis running backwards until the next rescale.
    MonitorFixture shortRun(heatBlock(10));
    shortRun.feed(makeState(2, 0, 0, 0, 50.0f, 50.0f));
    QCOMPARE(shortRun.page->plot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), -10.0);
}

void PCRVisualizerTest::temperatureTextsReachTheDataPage()
{
    MonitorFixture monitor;
    monitor.feed(makeState(2, 3, 400, 10, 94.24f, 60.1f));
    QCOMPARE(monitor.page->dataPage()->findChild<QLabel *>("total")->text(),
             QStringLiteral("Sample Temperature (C):94.2"));
    QVERIFY(monitor.page->dataPage()->findChild<QLabel *>("rem")->text().contains("CAUTION, lid hot!"));
}

void PCRVisualizerTest::unwritableDataFileIsReported()
{
    MonitorFixture monitor;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Cannot write the data log"));
    QVERIFY(!monitor.page->writeDataFile(m_dir.path()));
}

void PCRVisualizerTest::settingsRenameTheTab_data()
{
    QTest::addColumn<bool>("inTabs");
    QTest::addColumn<int>("tabIndex");
    QTest::addColumn<QString>("tabText");
    QTest::addRow("a machine tab") << true << 1 << "Bench B";
    QTest::addRow("the first tab is not renamed") << true << 0 << "Loading Cyclora";
    QTest::addRow("not in the main window") << false << 1 << "";
}

void PCRVisualizerTest::settingsRenameTheTab()
{
    QFETCH(bool, inTabs);
    QFETCH(int, tabIndex);
    QFETCH(QString, tabText);
    QTabWidget window;
    window.addTab(new QWidget, QStringLiteral("Protocol Library"));
    MonitorFixture monitor;
    if (inTabs) {
        monitor.page->setParent(nullptr);
        window.addTab(monitor.page.get(), QStringLiteral("Loading Cyclora"));
        QVERIFY(monitor.page->parentWidget()->inherits("QStackedWidget"));
    }
    monitor.page->setTabIndex(tabIndex);
    MachineSettings settings;
    settings.set_machinename("Bench B");
    settings.set_firmwaremajorversion(1);
    settings.set_firmwareminorversion(10);
    monitor.page->settingsUpdated(settings);
    QCOMPARE(monitor.page->windowTitle(), QStringLiteral("Bench B"));
    QCOMPARE(window.tabText(1), tabText);
    if (inTabs) {
        window.setCurrentIndex(0);
        monitor.panel->setCurrentTab();
        QCOMPARE(window.currentWidget(), monitor.page.get());
        monitor.page->setParent(nullptr);
    }
}

void PCRVisualizerTest::protocolPageShowsTheMachinesProtocol()
{
    MonitorFixture monitor;
    QCOMPARE(monitor.page->programmingWidget()->protocolType(), int(ProgrammingWidget::PcrProtocol));
    ScriptedMachine::say(PCR_PROTOCOL, heatBlock(600).protocol());
    monitor.connection->poll();
    QCOMPARE(monitor.page->programmingWidget()->protocolType(), int(ProgrammingWidget::HeatBlockProtocol));
}

void PCRVisualizerTest::timeAxisLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addRow("start") << 0.0 << "00:00:00";
    QTest::addRow("59.9 is truncated") << 59.9 << "00:00:59";
    QTest::addRow("hours, minutes, seconds") << 3725.9 << "01:02:05";
    QTest::addRow("a day wraps") << 86400.0 << "00:00:00";
    QTest::addRow("past a day") << 90061.0 << "01:01:01";
    QTest::addRow("before the start") << -5.5 << "23:59:55";
    QTest::addRow("far beyond any run") << 1.0e15 << "01:46:40";
    QTest::addRow("not a number") << qQNaN() << "";
}

void PCRVisualizerTest::timeAxisLabels()
{
    QFETCH(double, value);
    QFETCH(QString, label);
    TimeScaleDraw draw(QTime(0, 0));
    QCOMPARE(draw.label(value).text(), label);
}

QTEST_MAIN(PCRVisualizerTest)
#include "PCRVisualizerTest.moc"
