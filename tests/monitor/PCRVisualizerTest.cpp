// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "MonitorFixture.h"

#include "ui/common/TimeScaleDraw.h"
#include "ui/editors/ProgrammingWidget.h"
#include "ui/editors/ShortProgrammingWidget.h"
#include "ui/monitor/RunCurve.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot.h>
#include <qwt_plot_item.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

class PCRVisualizerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pagesAndPlotLook();
    void pageWritesTheRunsDataFile();
    void runTimeGoingBackStartsANewDataPage();
    void timeAxisFollowsTheEstimate();
    void temperatureTextsReachTheDataPage();
    void hiddenDataPageDrawsNothingUntilShown();
    void machineNameIsTheWindowTitle();
    void protocolPageShowsTheMachinesProtocol();
    void runCountsWithWhatTheProtocolPageShows_data();
    void runCountsWithWhatTheProtocolPageShows();
    void timeAxisLabels_data();
    void timeAxisLabels();

private:
    // Shared by all data rows and test functions; the directory and the files written into it,
    // such as page.csv, are removed when the test object is destroyed.
    QTemporaryDir m_dir;
};

void PCRVisualizerTest::initTestCase()
{
    // Registers the cyclora resource bundle so the ":/Resources/..." URLs that appear in the
    // pages' style sheets can be resolved by this test binary.
    Q_INIT_RESOURCE(cyclora);
    QVERIFY(m_dir.isValid());
}

void PCRVisualizerTest::pagesAndPlotLook()
{
    MonitorFixture monitor;
    // The tab order checked below is 0 for the data page, 1 for the programming widget and 2 for
    // the settings page; the later tests index the tabs the same way.
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    QCOMPARE(tabs->widget(0), monitor.page->dataPage());
    QCOMPARE(tabs->widget(1), static_cast<QWidget *>(monitor.page->programmingWidget()));
    QCOMPARE(tabs->widget(1)->styleSheet(),
             QStringLiteral("QFrame#frame4{border-image: url(:/Resources/inner-tabs-bg.png)}"));
    // The settings page's style sheet separates its rules with runs of exactly 28 spaces, so
    // splitting on that run gives five pieces, and the third one is the group box title rule.
    const QStringList settingsRules = tabs->widget(2)->styleSheet().split(QString(28, ' '));
    QCOMPARE(settingsRules.size(), 5);
    QCOMPARE(settingsRules.at(2),
             QStringLiteral("QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top center; }"));
    // Passes when the protocol type chooser cannot be used, either because the whole programming
    // widget is disabled or because the chooser is hidden inside it.
    QVERIFY(!monitor.page->programmingWidget()->isEnabled() || !monitor.page->programmingWidget()
                                                                    ->findChild<QWidget *>("protocolType")
                                                                    ->isVisibleTo(monitor.page->programmingWidget()));

    QwtPlot *plot = monitor.page->plot();
    // Replotting first makes the plot lay out its axes, so the scale divisions read below are the
    // ones the page set up.
    plot->replot();
    QCOMPARE(plot->title().text(), QStringLiteral("Sample temperature"));
    QCOMPARE(plot->axisTitle(QwtPlot::xBottom).text(), QStringLiteral("Time (hh:mm:ss)"));
    // The literal is split after \xB0 because a C++ hex escape would otherwise swallow the
    // following C and read \xB0C as a single character.
    QCOMPARE(plot->axisTitle(QwtPlot::yLeft).text(), QString::fromLatin1("Temp. \xB0"
                                                                         "C"));
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 20.0);
    QCOMPARE(plot->axisScaleDiv(QwtPlot::yLeft).upperBound(), 100.0);
    QVERIFY(dynamic_cast<const TimeScaleDraw *>(plot->axisScaleDraw(QwtPlot::xBottom)));
    QCOMPARE(int(plot->axisWidget(QwtPlot::xBottom)->scaleDraw()->labelAlignment()), 0xC4);
    QCOMPARE(monitor.page->curve()->pen().color(), QColor(255, 0, 0));
    QCOMPARE(monitor.page->curve()->plot(), plot);
}

void PCRVisualizerTest::pageWritesTheRunsDataFile()
{
    MonitorFixture monitor;
    monitor.feed(makeState(2, 3, 359, 10, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 360, 11, 94.5f, 104.75f));
    const QString file = m_dir.filePath("page.csv");
    // Two states were fed, but the file holds only the header and one row; split('\n') also gives
    // a third, empty piece after the final newline, which makes three.
    QVERIFY(monitor.page->writeDataFile(file));
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = written.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r"));
    // The row's run time, block and lid values come from the second state fed (360, 94.5 and
    // 104.75), and each value is printed with six decimals.
    QVERIFY(lines.at(1).endsWith(",360.000000,94.500000,104.750000,94.000000\r"));
    // Writing to an empty path has to report failure and not succeed.
    QVERIFY(!monitor.page->writeDataFile(QString()));
}

void PCRVisualizerTest::runTimeGoingBackStartsANewDataPage()
{
    MonitorFixture monitor;
    monitor.feed(makeState(2, 3, 400, 10, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 401, 11, 94.0f, 105.0f));
    monitor.feed(makeState(2, 3, 402, 12, 94.0f, 105.0f));
    QCOMPARE(monitor.run->series().size(), 2);
    QPointer<QWidget> oldPage = monitor.page->dataPage();
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    // The settings tab is put in front before time goes back, to check that the replacement data
    // page is brought to the front anyway.
    tabs->setCurrentIndex(2);

    // The run time drops from 402 to 5, which discards the run's series and replaces the data page
    // while still keeping exactly three tabs.
    monitor.feed(makeState(1, 1, 5, 0, 30.0f, 60.0f));
    QCOMPARE(monitor.run->series().size(), 0);
    QVERIFY(monitor.page->dataPage() != oldPage);
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Data"));
    QCOMPARE(tabs->currentWidget(), monitor.page->dataPage());
    // The new page's curve draws the run's series.
    QCOMPARE(monitor.page->curve()->plot(), monitor.page->plot());
    QCOMPARE(monitor.page->curve()->dataSize(), size_t(0));

    // The discarded page goes once the event loop is back.
    QVERIFY(oldPage);
    // The old page was deleted with deferred deletion, so the QPointer stays valid until the
    // posted DeferredDelete events are delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!oldPage);

    monitor.feed(makeState(1, 1, 6, 0, 31.0f, 60.0f));
    monitor.feed(makeState(1, 1, 7, 0, 32.0f, 60.0f));
    QCOMPARE(monitor.page->curve()->dataSize(), size_t(2));
    // Samples are (run time, block temperature) pairs, so the second state after the reset, at
    // time 7 and 32 °C, is sample 1.
    QCOMPARE(monitor.page->curve()->sample(1), QPointF(7.0, 32.0));

    // A reset of the machine starts a new page too.
    QPointer<QWidget> resetPage = monitor.page->dataPage();
    // A reset alone, with no state fed, is enough to swap in a fresh page and an empty curve.
    monitor.run->reset();
    QVERIFY(monitor.page->dataPage() != resetPage);
    QCOMPARE(monitor.page->curve()->dataSize(), size_t(0));
}

void PCRVisualizerTest::timeAxisFollowsTheEstimate()
{
    MonitorFixture monitor(heatBlock(1000));
    monitor.feed(makeState(2, 0, 100, 100, 50.0f, 50.0f));
    QwtPlot *plot = monitor.page->plot();
    // With heatBlock(1000), the axis end after the state at time 100 is 1000 − 20 = 980; after the
    // state at 150 it becomes 1050.
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1000.0 - 20.0);
    monitor.feed(makeState(2, 0, 150, 100, 50.0f, 50.0f)); // armed at 10 %, now 15 %
    QCOMPARE(plot->axisScaleDiv(QwtPlot::xBottom).upperBound(), 1050.0);

    // An estimate under 20 s still gives an axis that runs forward from 0.
    MonitorFixture shortRun(heatBlock(10));
    shortRun.feed(makeState(2, 0, 0, 0, 50.0f, 50.0f));
    QCOMPARE(shortRun.page->plot()->axisScaleDiv(QwtPlot::xBottom).lowerBound(), 0.0);
    // With an estimate of 10 s the axis runs from 0 to 60 and not to a negative end.
    QCOMPARE(shortRun.page->plot()->axisScaleDiv(QwtPlot::xBottom).upperBound(), 60.0);
}

void PCRVisualizerTest::temperatureTextsReachTheDataPage()
{
    MonitorFixture monitor;
    monitor.page->show();
    // 94.24 is shown with one decimal as 94.2; the lid value of 60.1 is enough for the caution
    // text to appear.
    monitor.feed(makeState(2, 3, 400, 10, 94.24f, 60.1f));
    QCOMPARE(monitor.page->dataPage()->findChild<QLabel *>("total")->text(),
             QStringLiteral("Sample Temperature (C): 94.2"));
    auto *lid = monitor.page->dataPage()->findChild<QLabel *>("rem");
    QVERIFY(lid->text().contains("CAUTION, lid hot!"));

    // Both lines of the lid's caution show whole inside the temperatures' frame.
    monitor.page->resize(955, 560);
    monitor.page->show();
    // Waiting for exposure makes sure the layout has really run at 955×560 before the label's
    // geometry is measured.
    QVERIFY(QTest::qWaitForWindowExposed(monitor.page.get()));
    auto *frame = monitor.page->dataPage()->findChild<QFrame *>("frame7");
    const QRect inFrame(lid->mapTo(frame, QPoint(0, 0)), lid->size());
    // If the label is shorter than its size hint, the second line of the caution is being cut off.
    QVERIFY2(lid->height() >= lid->sizeHint().height(),
             qPrintable(QStringLiteral("%1 < %2").arg(lid->height()).arg(lid->sizeHint().height())));
    // The label's rectangle is mapped into frame7's coordinates so it can be checked against the
    // frame's contents rectangle.
    QVERIFY(frame->contentsRect().contains(inFrame));
}

namespace {
// Counts the plot's drawings of its items, and its layouts of the axes (each
// replot lays them out and tells the items of the scales).
class DrawCounter : public QwtPlotItem
{
public:
    // Without ScaleInterest the plot would never call updateScaleDiv, and layouts would stay at 0.
    DrawCounter() { setItemInterest(QwtPlotItem::ScaleInterest, true); }
    // draw is const in QwtPlotItem, which is why count is mutable.
    void draw(QPainter *, const QwtScaleMap &, const QwtScaleMap &, const QRectF &) const override { ++count; }
    void updateScaleDiv(const QwtScaleDiv &, const QwtScaleDiv &) override { ++layouts; }
    mutable int count = 0;
    int layouts = 0;
};
} // namespace

void PCRVisualizerTest::hiddenDataPageDrawsNothingUntilShown()
{
    MonitorFixture monitor;
    monitor.page->show();
    QVERIFY(QTest::qWaitForWindowExposed(monitor.page.get()));
    // The counter is attached to the page's plot and is never deleted in this test.
    auto *counter = new DrawCounter;
    counter->attach(monitor.page->plot());
    auto *tabs = monitor.panel->findChild<QTabWidget *>("displayWidgets");
    auto *total = monitor.page->dataPage()->findChild<QLabel *>("total");

    monitor.feedPlotted(makeState(2, 3, 400, 10, 94.24f, 60.1f));
    // Redraws happen later from the event loop, so QTRY_VERIFY keeps spinning it until at least
    // one draw is seen.
    QTRY_VERIFY(counter->count > 0);
    QCOMPARE(total->text(), QStringLiteral("Sample Temperature (C): 94.2"));
    counter->count = 0;
    monitor.feed(makeState(2, 3, 401, 10, 94.0f, 60.1f));
    QTRY_VERIFY(counter->count > 0);

    // The "Protocol" tab in front: the plot goes on taking states but draws none.
    tabs->setCurrentIndex(1);
    // Only the tab is switched; the page window itself stays shown, and the data page inside it is
    // hidden.
    QVERIFY(!monitor.page->dataPage()->isVisible());
    QCoreApplication::processEvents();
    counter->count = 0;
    counter->layouts = 0;
    // Counts how many times the time axis end moves while the data page is hidden; each move
    // should cause exactly one axis layout and nothing else.
    QSignalSpy rescaled(monitor.run, &MachineRun::timeAxisChanged);
    for (quint32 t = 402; t <= 460; ++t) {
        // The temperature 60 + t % 7 changes from one state to the next, so every feed carries new
        // data that could trigger a redraw.
        monitor.feed(makeState(2, 3, t, 10, 60.0f + float(t % 7), 104.0f));
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter->count, 0);
    // The axes are laid out only when the time axis changes its end.
    QCOMPARE(counter->layouts, rescaled.count());
    QCOMPARE(total->text(), QStringLiteral("Sample Temperature (C): 94.0"));
    // The panel above the tabs is still in view and keeps its times.
    auto *elapsed = monitor.panel->findChild<QWidget *>("totalTime");
    // 460 s is 7 min 40 s, so the panel above the tabs has kept up with every state while the data
    // page was hidden.
    QCOMPARE(elapsed->property("text").toString(), QStringLiteral("0:07:40"));
    // 460 % 7 is 5, so the envelope's last point is (460, 65.0), even though nothing was drawn.
    QCOMPARE(monitor.run->envelope().point(monitor.run->envelope().size() - 1), QPointF(460, 60.0 + 460 % 7));

    // Shown again, it catches up: drawn afresh, with the latest texts.
    tabs->setCurrentIndex(0);
    QTRY_VERIFY(counter->count > 0);
    // The label is only refreshed when the page is shown again, and then to the last state, 65.0.
    QCOMPARE(total->text(), QStringLiteral("Sample Temperature (C): %1").arg(60.0 + 460 % 7, 0, 'f', 1));

    // A hidden page (its machine's tab not in front) is as quiet, the panel's times too.
    monitor.feed(makeState(2, 3, 461, 10, 61.0f, 104.0f));
    monitor.page->hide();
    QCoreApplication::processEvents();
    counter->count = 0;
    counter->layouts = 0;
    // While the whole page is hidden, the state at 462 updates neither the plot nor the panel, so
    // elapsed still reads 0:07:41 from the state at 461.
    monitor.feed(makeState(2, 3, 462, 10, 62.0f, 104.0f));
    QCoreApplication::processEvents();
    QCOMPARE(counter->count, 0);
    QCOMPARE(counter->layouts, 0);
    QCOMPARE(elapsed->property("text").toString(), QStringLiteral("0:07:41"));
    monitor.page->show();
    QTRY_VERIFY(counter->count > 0);
    // Showing the page again brings in the state held back while hidden, so elapsed jumps to
    // 0:07:42 and total to 62.0.
    QCOMPARE(elapsed->property("text").toString(), QStringLiteral("0:07:42"));
    QCOMPARE(total->text(), QStringLiteral("Sample Temperature (C): 62.0"));
}

void PCRVisualizerTest::machineNameIsTheWindowTitle()
{
    // The name given to the fixture becomes the title before any settings arrive from the machine.
    MonitorFixture monitor(TavroProgram::defaultProgram(), QStringLiteral("Bench A"));
    QCOMPARE(monitor.page->windowTitle(), QStringLiteral("Bench A"));
    MachineSettings settings;
    settings.set_machinename("Bench B");
    settings.set_firmwaremajorversion(1);
    settings.set_firmwareminorversion(10);
    ScriptedMachine::say(MACHINE_SETTINGS, settings);
    // The title is checked only after poll, which is when the scripted settings are taken in.
    monitor.connection->poll();
    QCOMPARE(monitor.page->windowTitle(), QStringLiteral("Bench B"));
}

void PCRVisualizerTest::protocolPageShowsTheMachinesProtocol()
{
    MonitorFixture monitor;
    // Before any protocol arrives, the page shows the PCR form; a heat-block protocol sent by the
    // machine switches it to the heat-block type.
    QCOMPARE(monitor.page->programmingWidget()->protocolType(), int(ProgrammingWidget::PcrProtocol));
    ScriptedMachine::say(PCR_PROTOCOL, heatBlock(600).protocol());
    monitor.connection->poll();
    QCOMPARE(monitor.page->programmingWidget()->protocolType(), int(ProgrammingWidget::HeatBlockProtocol));
}

void PCRVisualizerTest::runCountsWithWhatTheProtocolPageShows_data()
{
    QTest::addColumn<TavroProgram>("program");
    // Builds a default program with the cycle count set in step kPcrCycleStep − 1 (through that
    // step's time field) and the initial temperature set as step 0's target.
    const auto pcr = [](quint32 cycles, float initialTemp) {
        TavroProgram program = TavroProgram::defaultProgram();
        program.mutable_steps(TavroProgram::kPcrCycleStep - 1)->set_time(cycles);
        program.mutable_steps(0)->set_target(initialTemp);
        return program;
    };
    QTest::addRow("default") << TavroProgram::defaultProgram();
    QTest::addRow("150 cycles show 99") << pcr(150, 94.0f);
    QTest::addRow("0 cycles show 1") << pcr(0, 94.0f);
    // 0xFFFFFFFF does not fit in a signed int, so this row checks that the cycle count shown has
    // not wrapped around.
    QTest::addRow("beyond int") << pcr(0xFFFFFFFFu, 94.0f);
    QTest::addRow("104.0 shows 100.0") << pcr(30, 104.0f);
    QTest::addRow("19.5 shows 20.0") << pcr(30, 19.5f);
    QTest::addRow("94.26 shows 94.3") << pcr(30, 94.26f);
    // 94.25 lies exactly halfway between 94.2 and 94.3, so the row only requires agreement with
    // whatever the form's rounding gives.
    QTest::addRow("94.25 as the field rounds it") << pcr(30, 94.25f);
    QTest::addRow("not a number shows 20.0") << pcr(30, std::numeric_limits<float>::quiet_NaN());
    QTest::addRow("infinity shows 100.0") << pcr(30, std::numeric_limits<float>::infinity());
    TavroProgram threeSteps = TavroProgram::defaultProgram();
    // DeleteSubrange(3, 4) removes four steps starting at index 3, which leaves a program whose
    // shape the PCR form does not map.
    threeSteps.mutable_steps()->DeleteSubrange(3, 4);
    QTest::addRow("another shape shows the defaults") << threeSteps;
    QTest::addRow("a heat block") << heatBlock(600, 60.0f);
}

void PCRVisualizerTest::runCountsWithWhatTheProtocolPageShows()
{
    QFETCH(TavroProgram, program);
    MonitorFixture monitor(program);
    ProgrammingWidget *shown = monitor.page->programmingWidget();
    QCOMPARE(shown->protocolType(), int(program.kind()));
    const ShortPCRProtocol form = shown->pcrForm()->protocol();
    // The program's own shown* helpers are compared with what the form reports, so the row names
    // describe expected values but are not checked literally.
    QCOMPARE(program.shownCycleNumber(), form.cyclenumber());
    QCOMPARE(program.shownInitializationTemp(), form.initializationtemp());
}

void PCRVisualizerTest::timeAxisLabels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    QTest::addRow("start") << 0.0 << "00:00:00";
    // Seconds are truncated, not rounded: 59.9 gives 59, and −5.5 gives −00:00:05.
    QTest::addRow("59.9 is truncated") << 59.9 << "00:00:59";
    // 3725.9 is 3600 + 120 + 5 plus a fraction, which gives 01:02:05.
    QTest::addRow("hours, minutes, seconds") << 3725.9 << "01:02:05";
    QTest::addRow("a day") << 86400.0 << "24:00:00";
    // Hours are not wrapped at 24: 90061 is 86400 + 3600 + 60 + 1, which gives 25:01:01.
    QTest::addRow("past a day") << 90061.0 << "25:01:01";
    QTest::addRow("before the start") << -5.5 << "-00:00:05";
    // 1e15 / 3600 is 277777777777 whole hours, with 2800 s left over, which is 46 min 40 s.
    QTest::addRow("far beyond any run") << 1.0e15 << "277777777777:46:40";
    // A value too large to count in whole seconds, like NaN, gives an empty label.
    QTest::addRow("beyond counting") << 1.0e300 << "";
    QTest::addRow("not a number") << qQNaN() << "";
}

void PCRVisualizerTest::timeAxisLabels()
{
    QFETCH(double, value);
    QFETCH(QString, label);
    TimeScaleDraw draw;
    QCOMPARE(draw.label(value).text(), label);
}

QTEST_MAIN(PCRVisualizerTest)
#include "PCRVisualizerTest.moc"
