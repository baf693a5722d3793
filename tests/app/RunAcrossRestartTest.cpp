// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The real cyclora program, killed in the middle of a run and started again,
// on a simulated machine that runs twenty times faster than real time: the
// cyclora-sim daemon serves the machine, the hidapi stand-in is preloaded, and
// the program runs on the offscreen platform with a home folder of its own. The
// run history must hold one run that spans the kill, however far the machine's
// run time got ahead of the computer's clock while the program was away. Every
// wait is bounded.

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

constexpr int kWaitMs = 30000;
constexpr int kSpeed = 20;
// How long the program stays away: at 20x, twenty times as much run time passes.
constexpr int kAwayMs = 3000;
const char kSerial[] = "SIM-FAST";

struct RunRow
{
    qint64 id = 0;
    QString outcome;
    quint32 lastRunTime = 0;
    qint64 stateCount = 0;
};

// The runs of the history file, read through a connection of the test's own,
// as anyone's sqlite3 may read it while the program writes.
QVector<RunRow> runsIn(const QString &path)
{
    static std::atomic<int> connections{0};
    const QString name = QStringLiteral("restart-test-%1").arg(++connections);
    QVector<RunRow> runs;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=1000"));
        if (QFileInfo::exists(path) && db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT id, outcome, last_run_time, state_count FROM runs ORDER BY id"))) {
                while (query.next())
                    runs.append({query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toUInt(),
                                 query.value(3).toLongLong()});
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return runs;
}

quint32 lastRunTimeOf(const QVector<RunRow> &runs)
{
    return runs.isEmpty() ? 0 : runs.last().lastRunTime;
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(kWaitMs))
        process.kill();
    process.waitForFinished(kWaitMs);
}

} // namespace

class RunAcrossRestartTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void aFastRunSpansAKill();

private:
    QString simControl(const QStringList &arguments);
    void startProgram();
    QString historyPath() const { return m_home.path() + QStringLiteral("/Cyclora/Run History.sqlite"); }

    QTemporaryDir m_scratch;
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
    QProcess m_daemon;
    QProcess m_program;
    QByteArray m_output;
};

void RunAcrossRestartTest::initTestCase()
{
    QVERIFY(m_scratch.isValid());
    QVERIFY(m_home.isValid());
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.remove(QStringLiteral("LD_PRELOAD"));
    m_environment.insert(QStringLiteral("CYCLORA_SIM_DIR"), m_scratch.path());
    m_daemon.setProcessEnvironment(m_environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    m_daemon.start(QStringLiteral(SIM_DAEMON_PATH),
                   {QStringLiteral("run"), QStringLiteral("--machine"),
                    QStringLiteral("%1,name=Fast Bench,speed=%2").arg(QLatin1String(kSerial)).arg(kSpeed)});
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("cyclora-sim: ready") && waited.elapsed() < kWaitMs &&
           m_daemon.state() != QProcess::NotRunning) {
        m_daemon.waitForReadyRead(500);
        output += m_daemon.readAll();
    }
    QVERIFY2(output.contains("cyclora-sim: ready"), output.constData());

    m_environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HIDAPI_STAND_IN_PATH));
    m_environment.insert(QStringLiteral("HOME"), m_home.path());
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_scratch.path());
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    const QString sanitizer = m_environment.value(QStringLiteral("ASAN_OPTIONS"));
    m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
    m_program.setProcessEnvironment(m_environment);
    m_program.setProcessChannelMode(QProcess::MergedChannels);
}

void RunAcrossRestartTest::cleanupTestCase()
{
    stop(m_program);
    if (m_daemon.state() != QProcess::NotRunning)
        simControl({QStringLiteral("stop")});
    stop(m_daemon);
}

QString RunAcrossRestartTest::simControl(const QStringList &arguments)
{
    QProcess command;
    command.setProcessEnvironment(m_daemon.processEnvironment());
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QStringLiteral(SIM_DAEMON_PATH), arguments);
    if (!command.waitForFinished(kWaitMs)) {
        command.kill();
        command.waitForFinished();
    }
    return QString::fromLocal8Bit(command.readAll());
}

void RunAcrossRestartTest::startProgram()
{
    m_program.start(QStringLiteral(CYCLORA_PROGRAM_PATH), QStringList());
    QVERIFY(m_program.waitForStarted(kWaitMs));
}

void RunAcrossRestartTest::aFastRunSpansAKill()
{
    // The machine runs its factory protocol, as if play was pressed on it.
    const QString pressed = simControl({QStringLiteral("state"), QLatin1String(kSerial), QStringLiteral("running")});
    QVERIFY2(!pressed.contains(QLatin1String("error"), Qt::CaseInsensitive), qPrintable(pressed));
    startProgram();
    QTRY_VERIFY2_WITH_TIMEOUT(runsIn(historyPath()).value(0).stateCount >= 3,
                              (m_output += m_program.readAll()).right(3000).constData(), kWaitMs);
    const RunRow before = runsIn(historyPath()).value(0);
    QCOMPARE(before.outcome, QStringLiteral("running"));

    // Killed as a crash or a power cut would end it: no chance to write anything.
    m_program.kill();
    QVERIFY(m_program.waitForFinished(kWaitMs));
    m_output += m_program.readAll();
    QTest::qWait(kAwayMs);

    // Started again: the machine's run time is now far ahead of the time the
    // computer's clock says the program was away.
    startProgram();
    const quint32 ahead = before.lastRunTime + quint32(kSpeed * kAwayMs / 1000);
    QTRY_VERIFY2_WITH_TIMEOUT(lastRunTimeOf(runsIn(historyPath())) > ahead,
                              (m_output += m_program.readAll()).right(3000).constData(), kWaitMs);
    const QVector<RunRow> runs = runsIn(historyPath());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs.first().id, before.id);
    QCOMPARE(runs.first().outcome, QStringLiteral("running"));
    QVERIFY(runs.first().stateCount > before.stateCount);
    stop(m_program);
}

QTEST_GUILESS_MAIN(RunAcrossRestartTest)
#include "RunAcrossRestartTest.moc"
