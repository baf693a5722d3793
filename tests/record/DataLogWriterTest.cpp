// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The data log written from a run's record: byte for byte the file Save Data
// writes, a clock column that goes on counting past midnight, and a file that
// is replaced whole or not at all.

#include "RecordFixture.h"

#include "record/DataLogWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// An hour east of UTC all year, so that the log does not depend on where the test runs.
const QTimeZone kZone(3600);

RecordedState state(const QDateTime &clockTime, quint32 runTime, float block, float lid, float probe)
{
    RecordedState recorded;
    recorded.clockTime = clockTime;
    recorded.runTime = runTime;
    recorded.blockTemp = block;
    recorded.lidTemp = lid;
    recorded.probeTemp = probe;
    return recorded;
}

// A run from half past ten in the morning, local time, to a quarter past two the next night.
QVector<RecordedState> runOverMidnight()
{
    const QDateTime first(QDate(2024, 5, 6), QTime(9, 30, 25, 123), Qt::UTC);
    return {
        state(first, 360, 94.5f, 104.75f, 93.25f),
        state(first.addMSecs(1500), 361, 94.3f, 105.0f, 94.3f),
        state(QDateTime(QDate(2024, 5, 6), QTime(23, 0, 0, 500), Qt::UTC), 48335, 20.0f, 0.0f, 0.0f),
        state(QDateTime(QDate(2024, 5, 7), QTime(1, 15), Qt::UTC), 52835, 20.0f, 0.0f, 0.0f),
    };
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class DataLogWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheGoldenLog();
    void firstDayCountsAsTheLivePageDoes();
    void emptyRunHasOnlyTheHeader();
    void saveReplacesTheWholeFile();
    void failedSaveLeavesTheOldFile();
};

void DataLogWriterTest::matchesTheGoldenLog()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(DataLogWriter::write(buffer, runOverMidnight(), kZone));
    QCOMPARE(buffer.data(), readFile(QStringLiteral(CYCLORA_RECORD_TEST_DATA "/run-log.csv")));
}

void DataLogWriterTest::firstDayCountsAsTheLivePageDoes()
{
    // On the run's first day the column is the local time of day in seconds.
    const QDateTime first(QDate(2024, 5, 6), QTime(22, 59, 59, 999), Qt::UTC);
    QCOMPARE(DataLogWriter::clockSeconds(first, first, kZone),
             first.toTimeZone(kZone).time().msecsSinceStartOfDay() / 1000.0);
    // A millisecond later it is midnight, and the count goes on.
    QCOMPARE(DataLogWriter::clockSeconds(first, first.addMSecs(1), kZone), 86400.0);
    QCOMPARE(DataLogWriter::clockSeconds(first, first.addDays(2), kZone), 86399.999 + 2 * 86400.0);
}

void DataLogWriterTest::emptyRunHasOnlyTheHeader()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(DataLogWriter::write(buffer, {}, kZone));
    QCOMPARE(buffer.data(), QByteArray("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n"));

    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    QTest::ignoreMessage(QtWarningMsg, "QIODevice::write (QBuffer): ReadOnly device");
    QVERIFY(!DataLogWriter::write(readOnly, {}, kZone));
}

void DataLogWriterTest::saveReplacesTheWholeFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.csv"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    QString error;
    QVERIFY(DataLogWriter::save(file, runOverMidnight(), &error, kZone));
    QCOMPARE(readFile(file), readFile(QStringLiteral(CYCLORA_RECORD_TEST_DATA "/run-log.csv")));

    QVERIFY(!DataLogWriter::save(dir.filePath(QStringLiteral("missing/run.csv")), runOverMidnight(), &error, kZone));
    QVERIFY(!error.isEmpty());
}

void DataLogWriterTest::failedSaveLeavesTheOldFile()
{
    // A disk that fills up in the middle of the log: a small tmpfs, which only root may mount.
    QTemporaryDir dir;
    if (QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                    QStringLiteral("size=64k"), QStringLiteral("tmpfs"), dir.path()}) !=
        0)
        QSKIP("a small disk cannot be mounted here");
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {dir.path()}); });

    const QString file = dir.filePath(QStringLiteral("run.csv"));
    const QByteArray previous("system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)\r\n1,2,3,4,5\r\n");
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QCOMPARE(old.write(previous), qint64(previous.size()));
    }
    QVector<RecordedState> longRun;
    const QDateTime start(QDate(2024, 5, 6), QTime(8, 0), Qt::UTC);
    for (quint32 second = 0; second < 5000; ++second)
        longRun << state(start.addSecs(second), second, 94.5f, 105.0f, 94.0f);

    QString error;
    QVERIFY(!DataLogWriter::save(file, longRun, &error, kZone));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(file), previous);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("run.csv")});
}

QTEST_GUILESS_MAIN(DataLogWriterTest)
#include "DataLogWriterTest.moc"
