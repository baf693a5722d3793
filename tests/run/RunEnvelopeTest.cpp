// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/RunEnvelope.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

using Points = QVector<QPointF>;

Points pointsOf(const RunEnvelope &envelope)
{
    Points points;
    for (int i = 0; i < envelope.size(); ++i)
        points.append(envelope.point(i));
    return points;
}

// A block cycling between denaturation and annealing, one state per second.
Points cyclingRun(int seconds)
{
    Points states;
    for (int t = 0; t < seconds; ++t)
        states.append(QPointF(t, 77.0 + 17.0 * std::sin(t / 7.0) + (t * 7919 % 13) * 0.02));
    return states;
}

// What the envelope must hold at a column width: the first, lowest, highest and
// last state of each column, each once, in the order they came.
Points expectedShape(const Points &states, double width)
{
    Points shape;
    int begin = 0;
    while (begin < states.size()) {
        const qint64 column = qint64(std::floor(states.at(begin).x() / width));
        int end = begin;
        int lowest = begin;
        int highest = begin;
        while (end < states.size() && qint64(std::floor(states.at(end).x() / width)) == column) {
            if (states.at(end).y() < states.at(lowest).y())
                lowest = end;
            if (states.at(end).y() > states.at(highest).y())
                highest = end;
            ++end;
        }
        QList<int> kept{begin, lowest, highest, end - 1};
        std::sort(kept.begin(), kept.end());
        kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
        for (int i : kept)
            shape.append(states.at(i));
        begin = end;
    }
    return shape;
}

void appendAll(RunEnvelope &envelope, const Points &states)
{
    for (const QPointF &state : states)
        envelope.append(state.x(), state.y());
}

// The run times at which the envelope's curve starts a new piece.
QVector<double> pieceStartsOf(const RunEnvelope &envelope)
{
    QVector<double> starts;
    for (int i = 0; i < envelope.size(); ++i) {
        if (envelope.startsPiece(i))
            starts.append(envelope.point(i).x());
    }
    return starts;
}

} // namespace

class RunEnvelopeTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsFirstLowestHighestLastOfEachColumn_data();
    void keepsFirstLowestHighestLastOfEachColumn();
    void growingAxisMergesColumns();
    void shrinkingAxisRebuildsFromTheRecord();
    void runPastTheAxisStaysBounded();
    void onlyTheLastColumnChangesAsStatesArrive();
    void unreadableReadingsAreLeftOut();
    void breaksWhereStatesAreMissing();
};

void RunEnvelopeTest::keepsFirstLowestHighestLastOfEachColumn_data()
{
    QTest::addColumn<Points>("states");
    QTest::addColumn<Points>("kept");
    // Eight columns over an axis of 64 s: each 8 s wide.
    QTest::addRow("lowest and highest inside the column")
        << Points{{0, 50}, {1, 40}, {2, 60}, {3, 55}, {4, 52}} << Points{{0, 50}, {1, 40}, {2, 60}, {4, 52}};
    QTest::addRow("highest comes before lowest")
        << Points{{8, 50}, {9, 70}, {10, 30}, {11, 45}} << Points{{8, 50}, {9, 70}, {10, 30}, {11, 45}};
    QTest::addRow("first is lowest, last is highest") << Points{{0, 20}, {3, 50}, {7, 90}} << Points{{0, 20}, {7, 90}};
    QTest::addRow("one state") << Points{{5, 94.5}} << Points{{5, 94.5}};
    QTest::addRow("equal run times each count")
        << Points{{16, 60}, {16, 61}, {16, 59}, {16, 60}} << Points{{16, 60}, {16, 61}, {16, 59}, {16, 60}};
    QTest::addRow("two columns") << Points{{6, 50}, {7, 55}, {8, 60}, {9, 58}, {15, 61}}
                                 << Points{{6, 50}, {7, 55}, {8, 60}, {9, 58}, {15, 61}};
    QTest::addRow("many states in one column") << cyclingRun(8) << expectedShape(cyclingRun(8), 8.0);
}

void RunEnvelopeTest::keepsFirstLowestHighestLastOfEachColumn()
{
    QFETCH(Points, states);
    QFETCH(Points, kept);
    RunEnvelope envelope(8);
    envelope.setSpan(64);
    QCOMPARE(envelope.columnWidth(), 8.0);
    appendAll(envelope, states);
    QCOMPARE(pointsOf(envelope), kept);
    QCOMPARE(envelope.stateCount(), qint64(states.size()));
}

void RunEnvelopeTest::growingAxisMergesColumns()
{
    const Points run = cyclingRun(500);
    RunEnvelope envelope(16);
    envelope.setSpan(16);
    appendAll(envelope, run);
    // The run went past its axis: the columns hold it in at most twice their number.
    QVERIFY(envelope.columnCount() <= 32);
    QCOMPARE(pointsOf(envelope), expectedShape(run, envelope.columnWidth()));

    const quint64 generation = envelope.generation();
    envelope.setSpan(2000);
    QCOMPARE(envelope.columnWidth(), 128.0);
    QVERIFY(envelope.generation() != generation);
    // Merged columns keep exactly what columns of the new width would have kept.
    QCOMPARE(pointsOf(envelope), expectedShape(run, 128.0));
}

void RunEnvelopeTest::shrinkingAxisRebuildsFromTheRecord()
{
    const Points run = cyclingRun(100);
    int reads = 0;
    RunEnvelope envelope(16);
    envelope.setSource([&] {
        ++reads;
        return run;
    });
    envelope.setSpan(1600);
    appendAll(envelope, run);
    QCOMPARE(envelope.columnWidth(), 128.0);
    QCOMPARE(reads, 0);

    // The estimate shrinks to 160 s: columns of 16 s, which only the record can give.
    envelope.setSpan(160);
    QCOMPARE(reads, 1);
    QCOMPARE(envelope.columnWidth(), 16.0);
    QCOMPARE(pointsOf(envelope), expectedShape(run, 16.0));
    QCOMPARE(envelope.stateCount(), qint64(run.size()));

    // New states go on from there.
    envelope.append(100, 93.0);
    QCOMPARE(pointsOf(envelope), expectedShape(run + Points{{100, 93.0}}, 16.0));
    // The same scale again reads nothing.
    envelope.setSpan(150);
    QCOMPARE(reads, 1);

    // Without a record the coarser columns stay: nothing is lost, nothing made up.
    RunEnvelope unrecorded(16);
    unrecorded.setSpan(1600);
    appendAll(unrecorded, run);
    unrecorded.setSpan(160);
    QCOMPARE(unrecorded.columnWidth(), 128.0);
    QCOMPARE(pointsOf(unrecorded), expectedShape(run, 128.0));
}

void RunEnvelopeTest::runPastTheAxisStaysBounded()
{
    RunEnvelope envelope(64);
    envelope.setSpan(100);
    const Points day = cyclingRun(86400);
    appendAll(envelope, day);
    QCOMPARE(envelope.stateCount(), qint64(86400));
    QVERIFY2(envelope.columnCount() <= 128, qPrintable(QString::number(envelope.columnCount())));
    QVERIFY(envelope.size() <= 4 * 128);
    QCOMPARE(pointsOf(envelope), expectedShape(day, envelope.columnWidth()));
    QCOMPARE(envelope.point(0), day.first());
    QCOMPARE(envelope.point(envelope.size() - 1), day.last());

    envelope.clear();
    QVERIFY(envelope.isEmpty());
    QCOMPARE(envelope.stateCount(), qint64(0));
    QCOMPARE(envelope.columnWidth(), 2.0);
}

void RunEnvelopeTest::onlyTheLastColumnChangesAsStatesArrive()
{
    RunEnvelope envelope(8);
    envelope.setSpan(64);
    const Points run = cyclingRun(40);
    Points stable;
    quint64 generation = envelope.generation();
    for (const QPointF &state : run) {
        envelope.append(state.x(), state.y());
        QCOMPARE(envelope.generation(), generation);
        const Points now = pointsOf(envelope);
        // What was stable before is still there, unchanged.
        QCOMPARE(now.mid(0, stable.size()), stable);
        stable = now.mid(0, envelope.stableSize());
        generation = envelope.generation();
    }
    QCOMPARE(envelope.stableSize(), expectedShape(run.mid(0, 32), 8.0).size());
}

void RunEnvelopeTest::unreadableReadingsAreLeftOut()
{
    RunEnvelope envelope(8);
    envelope.setSpan(64);
    envelope.append(0, 50);
    envelope.append(1, std::numeric_limits<double>::quiet_NaN());
    envelope.append(2, std::numeric_limits<double>::infinity());
    envelope.append(3, 60);
    QCOMPARE(pointsOf(envelope), (Points{{0, 50}, {3, 60}}));
    QCOMPARE(envelope.stateCount(), qint64(4));
}

void RunEnvelopeTest::breaksWhereStatesAreMissing()
{
    // Unplugged for 100 s, then a state 6 s late: more than 5 s apart is a gap.
    Points run = cyclingRun(100);
    for (const QPointF &state : cyclingRun(400)) {
        if (state.x() >= 200 && (state.x() < 300 || state.x() >= 305))
            run.append(state);
    }
    RunEnvelope envelope;
    envelope.setSpan(1000);
    appendAll(envelope, run);
    QCOMPARE(pieceStartsOf(envelope), (QVector<double>{200, 305}));

    // Wider columns keep a gap between columns, not one inside a column
    // (256 to 319 s), narrower than a pixel of the plot.
    envelope.setSpan(100000);
    QCOMPARE(envelope.columnWidth(), 64.0);
    QCOMPARE(pieceStartsOf(envelope), (QVector<double>{200}));

    // Finer columns rebuilt from the record find both again.
    envelope.setSource([&run] { return run; });
    envelope.setSpan(1000);
    QCOMPARE(pieceStartsOf(envelope), (QVector<double>{200, 305}));

    // A new run starts whole; a state without a reading still shows the machine was seen.
    envelope.clear();
    envelope.append(0, 50);
    envelope.append(3, std::numeric_limits<double>::quiet_NaN());
    envelope.append(6, 60);
    envelope.append(12, 61);
    QCOMPARE(pieceStartsOf(envelope), (QVector<double>{12}));
}

QTEST_GUILESS_MAIN(RunEnvelopeTest)

#include "RunEnvelopeTest.moc"
