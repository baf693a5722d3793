// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "run/PowerLossWatch.h"

#include <QtTest>

namespace {

// Feeds a PowerLossWatch the timed fault reports of each data row and checks two things. After
// every report, the power-off flag must match whether that report's fault is NO_POWER. Each loss
// length the watch returns is collected in arrival order, and the whole list is compared with the
// row's expected lengths.
const QDateTime kStart = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);

} // namespace

class PowerLossWatchTest : public QObject
{
    Q_OBJECT

private slots:
    void lossesInASequence_data();
    void lossesInASequence();
};

void PowerLossWatchTest::lossesInASequence_data()
{
    // Each report as "<milliseconds after the start> <fault>"; what comes out is
    // the length, in seconds, of each loss a report ended.
    QTest::addColumn<QStringList>("reports");
    QTest::addColumn<QList<quint64>>("losses");
    QTest::addRow("no loss") << QStringList({"0 NO_ERROR", "1000 NO_ERROR", "2000 SLOW_LID_HEATER"})
                             << QList<quint64>();
    QTest::addRow("from the first report of the loss to the first without it")
        << QStringList(
               {"0 NO_ERROR", "1000 NO_POWER", "2000 NO_POWER", "95000 NO_POWER", "96000 NO_ERROR", "97000 NO_ERROR"})
        << QList<quint64>({95});
    QTest::addRow("power back with another fault ends the loss")
        << QStringList({"0 NO_POWER", "3000 SLOW_BLOCK_HEATER"}) << QList<quint64>({3});
    // 0 to 2499 ms is 2.499 s, which rounds to 2; 3000 to 5500 ms is exactly 2.5 s, which rounds
    // up to 3.
    QTest::addRow("rounded to the nearest second")
        << QStringList({"0 NO_POWER", "2499 NO_ERROR", "3000 NO_POWER", "5500 NO_ERROR"}) << QList<quint64>({2, 3});
    QTest::addRow("a loss seen in one report only") << QStringList({"0 NO_POWER", "0 NO_ERROR"}) << QList<quint64>({0});
    // The end comes 4000 ms before the start, so the length is clamped to 0 instead of going
    // negative or wrapping.
    QTest::addRow("a clock set back counts no time")
        << QStringList({"5000 NO_POWER", "1000 NO_ERROR"}) << QList<quint64>({0});
    QTest::addRow("a loss still going on has no length yet")
        << QStringList({"0 NO_ERROR", "1000 NO_POWER"}) << QList<quint64>();
    // 90000000 ms is 90000 s, longer than one day of 86400 s.
    QTest::addRow("a loss across days") << QStringList({"0 NO_POWER", "90000000 NO_ERROR"}) << QList<quint64>({90000});
}

void PowerLossWatchTest::lossesInASequence()
{
    QFETCH(QStringList, reports);
    QFETCH(QList<quint64>, losses);
    PowerLossWatch watch;
    QList<quint64> told;
    for (const QString &report : qAsConst(reports)) {
        const QStringList parts = report.split(QLatin1Char(' '));
        Error fault = NO_ERROR;
        // An unknown fault name stops the whole test program rather than failing only this row.
        if (!Error_Parse(parts.at(1).toStdString(), &fault))
            qFatal("no fault %s in the table", qPrintable(parts.at(1)));
        const QDateTime arrival = kStart.addMSecs(parts.at(0).toLongLong());
        // A length is returned only by the report that ends a loss.
        if (const std::optional<quint64> length = watch.report(fault, arrival))
            told.append(*length);
        QCOMPARE(watch.isPowerOff(), fault == NO_POWER);
    }
    QCOMPARE(told, losses);
}

QTEST_GUILESS_MAIN(PowerLossWatchTest)
#include "PowerLossWatchTest.moc"
