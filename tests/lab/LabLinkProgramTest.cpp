// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The real cyclora program publishing to a real broker: two simulated machines
// at high speed (a cyclora-sim daemon reached through the preloaded hidapi
// stand-in), the broker stopped mid-run, the program killed and started again
// while the broker is down. Once the broker is back, every state of every run
// has reached it, and the retained states name each machine's status.

#include "MosquittoBroker.h"

#include "lab/LabMessages.h"
#include "record/RunDatabase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Generous: under the sanitizers the program and the machines start slowly.
constexpr int kWaitMs = 60000;
// Reconnection backs off up to a few seconds; the catching up that follows is paced.
constexpr int kCatchUpMs = 90000;
const QStringList kMachines{QStringLiteral("SIM-0001"), QStringLiteral("SIM-0002")};

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

QHash<QString, QSet<qint64>> seqsArrived(const QList<TestSubscriber::Message> &messages)
{
    QHash<QString, QSet<qint64>> seqs;
    for (const TestSubscriber::Message &message : messages) {
        if (!message.topic.endsWith(QLatin1String("/states")))
            continue;
        const QJsonObject batch = QJsonDocument::fromJson(message.payload).object();
        for (const auto &state : batch.value(QStringLiteral("states")).toArray())
            seqs[batch.value(QStringLiteral("run")).toString()].insert(
                qint64(state.toObject().value(QStringLiteral("seq")).toDouble()));
    }
    return seqs;
}

bool allSeqsArrived(const QVector<RunSummary> &runs, const QList<TestSubscriber::Message> &messages)
{
    const QHash<QString, QSet<qint64>> arrived = seqsArrived(messages);
    for (const RunSummary &run : runs) {
        for (qint64 seq = 0; seq < run.stateCount; ++seq) {
            if (!arrived.value(run.uuid).contains(seq))
                return false;
        }
    }
    return true;
}

} // namespace

class LabLinkProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void everyStateReachesTheLabThroughOutageAndKill();

private:
    QString simControl(const QStringList &arguments);
    void startProgram(QProcess &program, const QStringList &arguments);
    QVector<RunSummary> recordedRuns();

    QTemporaryDir m_scratch;
    QTemporaryDir m_home;
    QProcess m_daemon;
    QProcess m_program;
    QProcessEnvironment m_environment;
};

void LabLinkProgramTest::init()
{
    QVERIFY(!MosquittoBroker::binary().isEmpty());
    const QString runtime = m_scratch.filePath(QStringLiteral("sim"));
    QVERIFY(QDir().mkpath(runtime));
    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.remove(QStringLiteral("LD_PRELOAD"));
    m_environment.insert(QStringLiteral("CYCLORA_SIM_DIR"), runtime);
    m_daemon.setProcessEnvironment(m_environment);
    m_daemon.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral("run")};
    for (const QString &serial : kMachines)
        arguments << QStringLiteral("--machine") << serial + QStringLiteral(",speed=30");
    m_daemon.start(QStringLiteral(SIM_DAEMON_PATH), arguments);
    QByteArray output;
    QElapsedTimer waited;
    waited.start();
    while (!output.contains("cyclora-sim: ready") && waited.elapsed() < kWaitMs &&
           m_daemon.state() != QProcess::NotRunning) {
        m_daemon.waitForReadyRead(500);
        output += m_daemon.readAll();
    }
    QVERIFY2(output.contains("cyclora-sim: ready"), output.constData());
    for (const QString &serial : kMachines)
        simControl({QStringLiteral("state"), serial, QStringLiteral("running")});

    m_environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HIDAPI_STAND_IN_PATH));
    m_environment.insert(QStringLiteral("HOME"), m_home.path());
    m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    // In sanitizer builds the stand-in goes ahead of the sanitizer's runtime,
    // which would otherwise refuse to start the program at all.
    const QString sanitizer = m_environment.value(QStringLiteral("ASAN_OPTIONS"));
    m_environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         sanitizer + (sanitizer.isEmpty() ? "" : ":") + QStringLiteral("verify_asan_link_order=0"));
}

void LabLinkProgramTest::cleanup()
{
    stop(m_program);
    if (m_daemon.state() != QProcess::NotRunning)
        simControl({QStringLiteral("stop")});
    stop(m_daemon);
}

QString LabLinkProgramTest::simControl(const QStringList &arguments)
{
    QProcess command;
    QProcessEnvironment environment = m_daemon.processEnvironment();
    command.setProcessEnvironment(environment);
    command.setProcessChannelMode(QProcess::MergedChannels);
    command.start(QStringLiteral(SIM_DAEMON_PATH), arguments);
    if (!command.waitForFinished(kWaitMs)) {
        command.kill();
        command.waitForFinished();
    }
    return QString::fromLocal8Bit(command.readAll());
}

void LabLinkProgramTest::startProgram(QProcess &program, const QStringList &arguments)
{
    program.setProcessEnvironment(m_environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(CYCLORA_PROGRAM_PATH), arguments);
    QVERIFY(program.waitForStarted());
}

QVector<RunSummary> LabLinkProgramTest::recordedRuns()
{
    RunDatabase history(QDir(m_home.path()).filePath(QStringLiteral("Cyclora/") + RunDatabase::kFileName));
    if (!history.open(RunDatabase::Recovery::LeaveUnreadableAlone))
        return {};
    return history.newestRuns(10);
}

void LabLinkProgramTest::everyStateReachesTheLabThroughOutageAndKill()
{
    MosquittoBroker broker(MosquittoBroker::Options{QString(), QString(), true});
    QVERIFY(broker.start());
    TestSubscriber lab(broker.port(), QStringLiteral("cyclora/v1/#"), QStringLiteral("lab-service"));
    QVERIFY(lab.waitSubscribed());
    const QStringList link{QStringLiteral("--lab-broker"), QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.port())};

    startProgram(m_program, link);
    QTRY_VERIFY_WITH_TIMEOUT(seqsArrived(lab.messages()).size() == 2, kWaitMs);

    // The broker goes away mid-run; the program records on.
    broker.stop();
    QTest::qWait(3000);
    // Killed while the broker is down, and started again.
    m_program.kill();
    m_program.waitForFinished();
    startProgram(m_program, link);
    QTest::qWait(3000);

    // The option is for a new start only.
    QProcess later;
    startProgram(later, link);
    QVERIFY(later.waitForFinished(kWaitMs));
    QCOMPARE(later.exitCode(), 2);
    QVERIFY2(later.readAll().contains("applies only to a new start"), "the later start did not say why");

    QVERIFY(broker.start());
    QVector<RunSummary> runs;
    // Against the history at each look; states recorded since may still be on their way.
    QTRY_VERIFY_WITH_TIMEOUT((runs = recordedRuns(), runs.size() >= 2 && allSeqsArrived(runs, lab.messages())),
                             kCatchUpMs);
    // The restart may have split a run in two; every run holds states.
    for (const RunSummary &run : runs)
        QVERIFY2(run.stateCount > 10, qPrintable(QString::number(run.stateCount)));

    // The retained state of each machine names its status.
    TestSubscriber newcomer(broker.port(), QStringLiteral("cyclora/v1/+/machines/+/state"));
    QVERIFY(newcomer.waitSubscribed());
    // Live states follow the retained ones; only the broker's retained copies count here.
    const auto retainedOf = [](const QList<TestSubscriber::Message> &messages) {
        QVector<TestSubscriber::Message> retained;
        for (const TestSubscriber::Message &message : messages) {
            if (message.retained)
                retained.append(message);
        }
        return retained;
    };
    QVector<TestSubscriber::Message> retained;
    QTRY_VERIFY_WITH_TIMEOUT((retained = retainedOf(newcomer.messages())).size() == 2, kWaitMs);
    for (const TestSubscriber::Message &message : qAsConst(retained)) {
        const QJsonObject state = QJsonDocument::fromJson(message.payload).object();
        QVERIFY(kMachines.contains(state.value(QStringLiteral("machine")).toString()));
        QCOMPARE(state.value(QStringLiteral("status")).toString(), QStringLiteral("RUNNING"));
        QVERIFY(state.value(QStringLiteral("attached")).toBool());
        QVERIFY(!state.value(QStringLiteral("run")).toString().isEmpty());
    }
}

QTEST_GUILESS_MAIN(LabLinkProgramTest)
#include "LabLinkProgramTest.moc"
