// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "ui/monitor/RunCurve.h"
#include "RunSeriesData.h"
#include "run/RunEnvelope.h"
#include "run/RunSeries.h"
#include "ui/monitor/RunEnvelopeData.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_map.h>

namespace {

// One canvas column per pixel: kWidth is the count of columns whose extents the reduction must
// keep.
constexpr int kWidth = 600;
constexpr int kHeight = 300;

// A run of the given length: the block swings between denaturation and annealing.
void fillRun(RunSeries &series, int from, int to)
{
    for (int i = from; i < to; ++i) {
        // The block temperature swings between about 60 and 94 °C, with up to 0.24 °C of jitter
        // added on top.
        const double temp = 77.0 + 17.0 * std::sin(i / 150.0) + ((i * 7919) % 13) * 0.02;
        // Each point gets run time i seconds and block temperature temp, which is what runTimes()
        // and blockTemps() return at index i; the last argument is 0.5 °C below the block.
        series.append(i * 0.01, i, temp, 105.0, temp - 0.5);
    }
}

// Runs of states, one a second, each from its first to its last second.
using Stretches = QVector<QPair<int, int>>;

// Each pair is an inclusive first and last second, so last + 1 is passed because fillRun's end is
// exclusive; for example {200, 200} gives a single state.
void fillStretches(RunSeries &series, const Stretches &stretches)
{
    for (const auto &[first, last] : stretches)
        fillRun(series, first, last + 1);
}

struct Maps
{
    QwtScaleMap x;
    QwtScaleMap y;
    QRectF canvas{0, 0, kWidth, kHeight};
    explicit Maps(double xEnd)
    {
        x.setPaintInterval(0, kWidth);
        x.setScaleInterval(0, xEnd);
        // The vertical paint interval is reversed so that hotter readings map to smaller pixel y,
        // as on screen; 20–100 °C is the same range as the monitor's temperature axis.
        y.setPaintInterval(kHeight, 0);
        y.setScaleInterval(20, 100);
    }
};

} // namespace

class RunCurveTest : public QObject
{
    Q_OBJECT

private slots:
    void reductionKeepsEachColumnsExtent_data();
    void reductionKeepsEachColumnsExtent();
    void appendingExtendsTheReduction();
    void clearingStartsAgain();
    void envelopeWithAChangingEndDrawsLikeAFreshCurve();
    void unreadableReadingsAreLeftOut();
    void seriesViewBounds();
    void drawsLikeTheFullLine();
    void dataLogWriteFailureIsReported();
    void breaksWhereStatesAreMissing_data();
    void breaksWhereStatesAreMissing();
    void drawsNoLineAcrossAGap();
};

void RunCurveTest::reductionKeepsEachColumnsExtent_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("axisEnd");
    QTest::addRow("fewer points than columns") << 300 << 400.0;
    QTest::addRow("a long run") << 50000 << 50000.0;
    // With axisEnd 1000, times past 1000 map beyond pixel 600 and are left out of the column
    // check, though the line must still end at the last point.
    QTest::addRow("a run past the end of the axis") << 50000 << 1000.0;
    // Scale 0 to −10 maps time i to −60·i pixels, so only the first point lies inside the canvas.
    QTest::addRow("an axis running backwards") << 5000 << -10.0;
}

void RunCurveTest::reductionKeepsEachColumnsExtent()
{
    QFETCH(int, points);
    QFETCH(double, axisEnd);
    RunSeries series;
    fillRun(series, 0, points);
    RunCurve curve;
    curve.setData(new RunSeriesData(series));
    const Maps maps(axisEnd);
    const QPolygonF line = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, points - 1);

    // The reduced line may hold at most 4 × (600 + 6) = 2424 points, however many states the run
    // has.
    QVERIFY2(line.size() <= 4 * (kWidth + 6), qPrintable(QString::number(line.size())));
    const auto mapped = [&](int i) {
        return QPointF(maps.x.transform(series.runTimes().at(i)), maps.y.transform(series.blockTemps().at(i)));
    };
    QCOMPARE(line.first(), mapped(0));
    QCOMPARE(line.last(), mapped(points - 1));

    // Inside the canvas every column keeps its lowest and highest point.
    QHash<int, QPair<double, double>> full, reduced;
    const auto extend = [](QHash<int, QPair<double, double>> &columns, const QPointF &p) {
        // Points outside [0, kWidth) are ignored, so only columns actually on the canvas are
        // compared.
        if (p.x() < 0 || p.x() >= kWidth)
            return;
        const int column = int(std::floor(p.x()));
        auto it = columns.find(column);
        if (it == columns.end())
            columns.insert(column, qMakePair(p.y(), p.y()));
        else
            *it = qMakePair(std::min(it->first, p.y()), std::max(it->second, p.y()));
    };
    for (int i = 0; i < points; ++i)
        extend(full, mapped(i));
    for (const QPointF &p : line)
        extend(reduced, p);
    // Every on-canvas column must have the same lowest and highest y in the reduced line as in the
    // full series, and no extra columns.
    QCOMPARE(reduced, full);
}

void RunCurveTest::appendingExtendsTheReduction()
{
    RunSeries series;
    fillRun(series, 0, 20000);
    RunCurve curve;
    curve.setData(new RunSeriesData(series));
    const Maps maps(40000);
    // The first call is made to build the curve's cached reduction, which the appended states must
    // then extend.
    curve.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1);
    fillRun(series, 20000, 40000);
    const QPolygonF extended = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1);

    RunCurve fresh;
    fresh.setData(new RunSeriesData(series));
    // After appending, the cached reduction must match a curve that reduces all 40000 points from
    // scratch.
    QCOMPARE(extended, fresh.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1));

    // A rescaled axis makes the reduction anew.
    const Maps rescaled(80000);
    QCOMPARE(curve.reducedLine(rescaled.x, rescaled.y, rescaled.canvas, 0, series.size() - 1),
             fresh.reducedLine(rescaled.x, rescaled.y, rescaled.canvas, 0, series.size() - 1));
}

void RunCurveTest::clearingStartsAgain()
{
    RunSeries series;
    fillRun(series, 0, 1000);
    RunCurve curve;
    curve.setData(new RunSeriesData(series));
    const Maps maps(2000);
    curve.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1);

    series.clear();
    fillRun(series, 500, 1700);
    const QPolygonF line = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1);
    // After clear and a refill starting at time 500, no point from the old 0–999 run may survive
    // in the line.
    QCOMPARE(line.first().x(), maps.x.transform(500));
    RunCurve fresh;
    fresh.setData(new RunSeriesData(series));
    QCOMPARE(line, fresh.reducedLine(maps.x, maps.y, maps.canvas, 0, series.size() - 1));
}

void RunCurveTest::envelopeWithAChangingEndDrawsLikeAFreshCurve()
{
    RunSeries run;
    fillRun(run, 0, 30000);
    RunEnvelope envelope;
    envelope.setSpan(40000);
    RunCurve curve;
    curve.setData(new RunEnvelopeData(envelope));
    const Maps maps(40000);
    // Drawn after every few states: the last column of the envelope changes
    // under the curve between redraws, the columns before it do not.
    for (int i = 0; i < run.size(); ++i) {
        envelope.append(run.runTimes().at(i), run.blockTemps().at(i));
        // Redraws happen only at every seventh state and at the last one.
        if (i % 7 != 0 && i != run.size() - 1)
            continue;
        const QPolygonF line = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, envelope.size() - 1);
        // Of those redraws, only the ones at multiples of 1001 (all of which are multiples of 7)
        // and the last one are also compared with a fresh curve.
        if (i % 1001 != 0 && i != run.size() - 1)
            continue;
        RunCurve fresh;
        fresh.setData(new RunEnvelopeData(envelope));
        QCOMPARE(line, fresh.reducedLine(maps.x, maps.y, maps.canvas, 0, envelope.size() - 1));
    }
    const QPolygonF line = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, envelope.size() - 1);
    QCOMPARE(line.first(), QPointF(maps.x.transform(0), maps.y.transform(run.blockTemps().first())));
    QCOMPARE(line.last(), QPointF(maps.x.transform(29999), maps.y.transform(run.blockTemps().last())));

    // The axis grows: the envelope merges its columns and the curve starts again.
    envelope.setSpan(400000);
    const Maps wider(400000);
    RunCurve fresh;
    fresh.setData(new RunEnvelopeData(envelope));
    QCOMPARE(curve.reducedLine(wider.x, wider.y, wider.canvas, 0, envelope.size() - 1),
             fresh.reducedLine(wider.x, wider.y, wider.canvas, 0, envelope.size() - 1));
}

void RunCurveTest::unreadableReadingsAreLeftOut()
{
    RunSeries series;
    series.append(0, 0, 50, 0, 0);
    series.append(0, 1, qQNaN(), 0, 0);
    series.append(0, 2, qInf(), 0, 0);
    series.append(0, 3, 60, 0, 0);
    RunCurve curve;
    curve.setData(new RunSeriesData(series));
    const Maps maps(3);
    const QPolygonF line = curve.reducedLine(maps.x, maps.y, maps.canvas, 0, 3);
    // The NaN and infinite block readings are dropped, which leaves only the points at 50 °C and
    // 60 °C.
    QCOMPARE(line.size(), 2);
    // Time 3 equals the axis end, so the last point lands exactly on x = kWidth.
    QCOMPARE(line.last(), QPointF(kWidth, maps.y.transform(60)));
}

void RunCurveTest::seriesViewBounds()
{
    RunSeries series;
    RunSeriesData view(series);
    // An empty view has a rectangle of negative width.
    QVERIFY(view.boundingRect().width() < 0);
    series.append(0, 10, 50, 0, 0);
    // The view is never given the data again, so each check here shows it tracking appends and
    // clear on the same series.
    QCOMPARE(view.boundingRect(), QRectF(10, 50, 0, 0));
    series.append(0, 20, 94, 0, 0);
    series.append(0, 30, qQNaN(), 0, 0);
    // The NaN reading at time 30 is still counted by size(), but it does not widen the bounds,
    // whose right edge stays at time 20.
    QCOMPARE(view.boundingRect(), QRectF(QPointF(10, 50), QPointF(30, 94)).adjusted(0, 0, -10, 0));
    QCOMPARE(view.size(), size_t(3));
    QCOMPARE(view.sample(1), QPointF(20, 94));
    series.clear();
    series.append(0, 5, 30, 0, 0);
    QCOMPARE(view.boundingRect(), QRectF(5, 30, 0, 0));
}

void RunCurveTest::drawsLikeTheFullLine()
{
    RunSeries series;
    fillRun(series, 0, 30000);
    QVector<QPointF> copies;
    for (int i = 0; i < series.size(); ++i)
        copies.append(QPointF(series.runTimes().at(i), series.blockTemps().at(i)));

    // The plot lives on the stack, and when it goes out of scope at the end of the lambda it
    // deletes the attached curve, so reduced and full are freed there.
    const auto render = [](QwtPlotCurve *curve) {
        QwtPlot plot;
        plot.resize(kWidth, kHeight);
        plot.setAxisScale(QwtPlot::xBottom, 0, 30000);
        plot.setAxisScale(QwtPlot::yLeft, 20, 100);
        curve->setPen(QPen(Qt::red));
        curve->setRenderHint(QwtPlotItem::RenderAntialiased);
        curve->attach(&plot);
        plot.replot();
        return plot.grab().toImage();
    };
    auto *reduced = new RunCurve;
    reduced->setData(new RunSeriesData(series));
    auto *full = new QwtPlotCurve;
    full->setSamples(copies);
    const QImage a = render(reduced);
    const QImage b = render(full);
    QCOMPARE(a.size(), b.size());

    // Column by column the reduced line inks the same columns and stays within what
    // the full line inks; the full line's extra fringe is the overdraw of dozens of
    // antialiased segments per column.
    const auto isInk = [](const QColor &c) { return c.red() > c.green() + 60; };
    int columns = 0;
    for (int x = 0; x < a.width(); ++x) {
        int topA = -1, bottomA = -1, topB = -1, bottomB = -1;
        for (int y = 0; y < a.height(); ++y) {
            if (isInk(a.pixelColor(x, y))) {
                topA = topA < 0 ? y : topA;
                bottomA = y;
            }
            if (isInk(b.pixelColor(x, y))) {
                topB = topB < 0 ? y : topB;
                bottomB = y;
            }
        }
        // In any column, either both images have ink or neither does.
        QVERIFY2((topA < 0) == (topB < 0), qPrintable(QString::number(x)));
        if (topA < 0)
            continue;
        ++columns;
        // The reduced line may reach at most one pixel beyond the full line at the top and at the
        // bottom.
        QVERIFY2(
            topA >= topB - 1 && bottomA <= bottomB + 1,
            qPrintable(
                QStringLiteral("column %1: %2-%3 against %4-%5").arg(x).arg(topA).arg(bottomA).arg(topB).arg(bottomB)));
    }
    // This guards against a test that passes only because almost nothing was drawn.
    QVERIFY(columns > 400);
}

void RunCurveTest::dataLogWriteFailureIsReported()
{
    RunSeries series;
    fillRun(series, 0, 10);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    // Writing to a read-only QBuffer makes Qt print this warning, and the test expects it exactly
    // once.
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!series.writeDataLog(readOnly));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(series.writeDataLog(buffer));
    // 11 line endings, one for the header and one for each of the 10 rows.
    QCOMPARE(buffer.data().count("\r\n"), 11);
}

void RunCurveTest::breaksWhereStatesAreMissing_data()
{
    QTest::addColumn<bool>("envelope");
    QTest::addColumn<Stretches>("seen");
    QTest::addColumn<double>("axisEnd");
    QTest::addRow("unplugged for five minutes") << false << Stretches{{0, 999}, {1300, 1999}} << 2000.0;
    QTest::addRow("the page's envelope of a long run") << true << Stretches{{0, 49999}, {60000, 79999}} << 80000.0;
    // States 101 to 106 are missing; on a 20000 s axis those 6 s span 0.18 px, and the line must
    // still break there.
    QTest::addRow("a gap narrower than a pixel") << false << Stretches{{0, 100}, {107, 200}} << 20000.0;
    // The state at 200 stands alone, so its piece has one point that is both its first and its
    // last.
    QTest::addRow("a state seen alone") << false << Stretches{{0, 100}, {200, 200}, {300, 400}} << 400.0;
}

void RunCurveTest::breaksWhereStatesAreMissing()
{
    QFETCH(bool, envelope);
    QFETCH(Stretches, seen);
    QFETCH(double, axisEnd);
    RunSeries series;
    fillStretches(series, seen);
    RunEnvelope outline;
    // The envelope is only filled in the envelope row; the other rows draw the series itself.
    outline.setSpan(axisEnd);
    RunCurve curve;
    if (envelope) {
        for (int i = 0; i < series.size(); ++i)
            outline.append(series.runTimes().at(i), series.blockTemps().at(i));
        curve.setData(new RunEnvelopeData(outline));
    } else {
        curve.setData(new RunSeriesData(series));
    }
    const Maps maps(axisEnd);
    const QVector<QPolygonF> pieces = curve.reducedPieces(maps.x, maps.y, maps.canvas, 0, int(curve.dataSize()) - 1);
    QCOMPARE(pieces.size(), seen.size());
    for (int i = 0; i < seen.size(); ++i) {
        // Each piece must start and end exactly at its stretch's first and last states.
        QCOMPARE(pieces.at(i).first().x(), maps.x.transform(seen.at(i).first));
        QCOMPARE(pieces.at(i).last().x(), maps.x.transform(seen.at(i).second));
    }
}

void RunCurveTest::drawsNoLineAcrossAGap()
{
    RunSeries series;
    fillStretches(series, {{0, 999}, {1500, 1500}, {1800, 1999}});
    RunCurve curve;
    curve.setData(new RunSeriesData(series));
    curve.setPen(QPen(Qt::red));
    curve.setRenderHint(QwtPlotItem::RenderAntialiased);
    const Maps maps(2000);
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        curve.draw(&painter, maps.x, maps.y, maps.canvas);
    }
    const auto inkedIn = [&](double from, double to) {
        int inked = 0;
        for (int x = int(std::ceil(from)); x <= int(std::floor(to)); ++x) {
            for (int y = 0; y < kHeight; ++y) {
                const QColor colour = image.pixelColor(x, y);
                inked += colour.red() > colour.green() + 60 ? 1 : 0;
            }
        }
        return inked;
    };
    // On the 2000 s axis the times 999, 1500 and 1800 land at x ≈ 299.7, 450 and 540.
    const double lastBefore = maps.x.transform(999);
    const double alone = maps.x.transform(1500);
    const double firstAfter = maps.x.transform(1800);
    // The margin of one dot diameter on each side leaves room for the lone dot and for the line
    // ends, so only ink inside the gaps fails the test.
    const double margin = RunCurve::kLonePointDiameter;
    QCOMPARE(inkedIn(lastBefore + margin, alone - margin), 0);
    QCOMPARE(inkedIn(alone + margin, firstAfter - margin), 0);
    // The state seen alone is there, as a dot.
    QVERIFY(inkedIn(alone - 1, alone + 1) > 0);
    QVERIFY(inkedIn(firstAfter, kWidth - 1) > 0);
}

QTEST_MAIN(RunCurveTest)
#include "RunCurveTest.moc"
