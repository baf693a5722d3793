// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "MosquittoBroker.h"
#include "record/RecordFixture.h"

#include "lab/LabMessages.h"
#include "lab/LabPublisher.h"
#include "record/RunRecorder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Used as the pc topic level and, when a password is given, as the broker user name.
const QString kPc = QStringLiteral("test-pc");
// Reconnection backs off up to LabBrokerConnection::kReconnectMaxSeconds: a generous bound on catching up.
constexpr int kCatchUpMs = 60000;

// The program's recording and lab link as the main window wires them.
class Station
{
public:
    // The recorder and the publisher open the same history file, and the recorder's signals drive
    // the publisher. recorder is declared before publisher, so it is built first and destroyed
    // last.
    Station(const QString &file, ManualClock &clock, int port, const QString &password = QString())
        : recorder(file, clock.function()), publisher(file)
    {
        QObject::connect(&recorder, &RunRecorder::stateRecorded, &publisher, &LabPublisher::runRecorded);
        QObject::connect(&recorder, &RunRecorder::runsChanged, &publisher, &LabPublisher::runsChanged);
        LabBrokerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        // Tested with isNull, not isEmpty: the default argument logs in without credentials, while
        // any given string, even an empty one, sets the user and password.
        if (!password.isNull()) {
            settings.user = kPc;
            settings.password = password;
        }
        // The publisher connects to the local broker on the test's port as soon as it starts.
        publisher.start(settings, LabPublisher::Identity{kPc, QStringLiteral("Bench PC"), QStringLiteral("9.9"),
                                                         QStringLiteral("Europe/Madrid")});
    }

    // One state report of a machine, as the machine's run and the window hand it on.
    qint64 report(const QString &machine, Status status, quint32 runTime)
    {
        // The block temperature cycles with the run time through 60 to 94 degrees (runTime % 35 is
        // 0 to 34), so consecutive states differ; run time 40 gives 65.0.
        const PCRState state = machineState(status, runTime, 60.0f + float(runTime % 35));
        // Recording first yields the run id, which goes with the live state so that the publisher
        // ties it to the recorded run.
        const RunRecorder::StateRecord record = recorder.recordState(machine, state);
        LabMachineState lab;
        lab.machine = machine;
        lab.machineSerial = machine;
        lab.machineName = QStringLiteral("Bench ") + machine;
        // The wall clock, not the ManualClock, as the time the state was received.
        lab.receivedAt = QDateTime::currentDateTimeUtc();
        lab.status = status;
        lab.runTime = runTime;
        lab.blockTemp = state.blocktemp();
        publisher.updateMachineState(lab, record.runId);
        return record.runId;
    }

    RunRecorder recorder;
    LabPublisher publisher;
};

// Has no error check: a payload that is not a JSON object gives an empty object.
QJsonObject objectOf(const QByteArray &payload)
{
    return QJsonDocument::fromJson(payload).object();
}

// Every (run, seq) that arrived on the runs' states topics.
QHash<QString, QSet<qint64>> seqsArrived(const QList<TestSubscriber::Message> &messages)
{
    // Only topics ending in "/states" count. JSON numbers arrive as doubles, hence the cast back
    // to qint64. The sets absorb duplicates, so a state sent twice counts once.
    QHash<QString, QSet<qint64>> seqs;
    for (const TestSubscriber::Message &message : messages) {
        if (!message.topic.endsWith(QLatin1String("/states")))
            continue;
        const QJsonObject batch = objectOf(message.payload);
        for (const auto &state : batch.value(QStringLiteral("states")).toArray())
            seqs[batch.value(QStringLiteral("run")).toString()].insert(
                qint64(state.toObject().value(QStringLiteral("seq")).toDouble()));
    }
    return seqs;
}

// True when every seq from 0 to stateCount − 1 of each run has arrived. A run missing from arrived
// gets an empty set, so it fails unless its count is 0; extra seqs are ignored.
bool allSeqsArrived(const QHash<QString, QSet<qint64>> &arrived, const QVector<RunSummary> &runs)
{
    for (const RunSummary &run : runs) {
        const QSet<qint64> &seqs = arrived.value(run.uuid);
        for (qint64 seq = 0; seq < run.stateCount; ++seq) {
            if (!seqs.contains(seq))
                return false;
        }
    }
    return true;
}

// The retained messages on a topic filter, as a newcomer gets them.
QList<TestSubscriber::Message> retained(int port, const QString &filter, int expected)
{
    // A subscriber that joins after the fact, so what reaches it at once are the retained messages
    // for the filter.
    TestSubscriber newcomer(port, filter);
    newcomer.waitSubscribed();
    // Polls in 50 ms steps for up to 5 s and returns whatever came, so a shortfall shows up in the
    // caller's comparison.
    for (int waited = 0; waited < 5000 && newcomer.messages().size() < expected; waited += 50)
        QTest::qWait(50);
    return newcomer.messages();
}

} // namespace

class LabPublisherTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyStateArrivesThroughOutageAndRestart();
    void resendRequestIsAnsweredFromTheHistory();
    void deletedRunIsClearedAndStatesWaitForNoOne();
    void pastRunsArePublishedOnlyOnRequest();
    void connectionProblems_data();
    void connectionProblems();

private:
    // Shared by every test and only ever advanced, so the recorded times keep rising across tests.
    ManualClock m_clock;
};

void LabPublisherTest::initTestCase()
{
    // Stops the whole run early when the broker program cannot be found, since every later test
    // starts one.
    QVERIFY2(!MosquittoBroker::binary().isEmpty(), "mosquitto is not installed (scripts/install-deps)");
}

// Sends 150 paired reports while connected, stops the broker and sends 100 more, then destroys and
// rebuilds the station while the broker is still down. After further reports the fast machine
// finishes, the broker comes back, and every seq of both runs must arrive with nothing left
// waiting.
void LabPublisherTest::everyStateArrivesThroughOutageAndRestart()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Run History.sqlite"));
    MosquittoBroker broker(MosquittoBroker::Options{QString(), QString(), true});
    QVERIFY(broker.start());
    // Listens to everything under cyclora/v1 for the whole test, outage included.
    TestSubscriber lab(broker.port(), QStringLiteral("cyclora/v1/#"), QStringLiteral("lab-service"));
    QVERIFY(lab.waitSubscribed());

    const QString fast = QStringLiteral("SIM-0001");
    const QString slow = QStringLiteral("bench/2");
    quint32 runTime = 0;
    auto station = std::make_unique<Station>(file, m_clock, broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(station->publisher.isConnected(), 10000);
    // Two machines reporting far faster than real ones.
    const auto reportBoth = [&](int count) {
        for (int n = 0; n < count; ++n) {
            ++runTime;
            m_clock.advance(1);
            station->report(fast, RUNNING, runTime);
            station->report(slow, RUNNING, runTime);
            // Every 20th pass yields to the event loop for 1 ms, so the publisher gets a chance to
            // send during the burst.
            if (n % 20 == 0)
                QTest::qWait(1);
        }
    };
    reportBoth(150);

    // The broker goes away mid-run; recording goes on.
    broker.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!station->publisher.isConnected(), 10000);
    QVERIFY(!station->publisher.notConnectedReason().isEmpty());
    reportBoth(100);
    // Two machines times 100 offline reports gives at least 200 states waiting.
    QTRY_VERIFY(station->publisher.waitingStateCount() >= 200);

    // The program is gone while the broker is down, and starts again.
    station.reset();
    station = std::make_unique<Station>(file, m_clock, broker.port());
    reportBoth(100);
    m_clock.advance(1);
    station->report(fast, FINISHED, ++runTime);
    reportBoth(0);
    // After the fast run has ended, only the slow machine reports, so its run stays open.
    QTest::qWait(2000);
    for (int n = 0; n < 50; ++n) {
        m_clock.advance(1);
        station->report(slow, RUNNING, ++runTime);
    }

    QVERIFY(broker.start());
    // The reconnect may wait through the back-off, hence the long bound.
    QTRY_VERIFY_WITH_TIMEOUT(station->publisher.isConnected(), kCatchUpMs);
    RunDatabase history(file);
    QVERIFY(history.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const QVector<RunSummary> runs = history.newestRuns(10);
    // One run per machine, since neither run was interrupted by the restart.
    QCOMPARE(runs.size(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(allSeqsArrived(seqsArrived(lab.messages()), runs), kCatchUpMs);
    QTRY_COMPARE_WITH_TIMEOUT(station->publisher.waitingStateCount(), 0, kCatchUpMs);

    // What the broker acknowledged is in the file; the ended run is wholly published.
    for (const RunSummary &run : runs) {
        // The fast run has 351 states (350 paired reports plus the FINISHED one) and the slow run
        // has 400.
        QVERIFY(run.stateCount > 300);
        // The broker's acknowledgement of each run's last seq is written back to the file.
        QTRY_COMPARE_WITH_TIMEOUT(history.labAckedSeq(run.id), std::optional<qint64>(run.stateCount - 1), 5000);
    }
    // The finished, wholly published run is no longer pending; the slow run, still open, is.
    QTRY_COMPARE_WITH_TIMEOUT(history.labPendingRuns().size(), 1, 5000);

    // The retained topics name each machine's latest status and each run's summary.
    QHash<QString, QString> statusOf;
    // One retained state per machine topic, each holding the latest status only.
    for (const TestSubscriber::Message &message :
         retained(broker.port(), QStringLiteral("cyclora/v1/%1/machines/+/state").arg(kPc), 2)) {
        QVERIFY(message.retained);
        const QJsonObject state = objectOf(message.payload);
        statusOf.insert(state.value(QStringLiteral("machine")).toString(),
                        state.value(QStringLiteral("status")).toString());
    }
    QCOMPARE(statusOf.value(fast), QStringLiteral("FINISHED"));
    QCOMPARE(statusOf.value(slow), QStringLiteral("RUNNING"));
    QHash<QString, QJsonObject> summaryOf;
    for (const TestSubscriber::Message &message :
         retained(broker.port(), QStringLiteral("cyclora/v1/%1/runs/+").arg(kPc), 2))
        summaryOf.insert(message.topic.section(QLatin1Char('/'), -1), objectOf(message.payload));
    for (const RunSummary &run : runs) {
        const QJsonObject summary = summaryOf.value(run.uuid);
        QCOMPARE(summary.value(QStringLiteral("machine")).toString(), run.machineSerial);
        if (run.machineSerial == fast) {
            QCOMPARE(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("complete"));
            QCOMPARE(qint64(summary.value(QStringLiteral("state_count")).toDouble()), run.stateCount);
        } else {
            QCOMPARE(summary.value(QStringLiteral("outcome")).toString(), QStringLiteral("running"));
        }
    }
    // The key with a slash stays one topic level.
    bool slowStateSeen = false;
    // The slash in "bench/2" is escaped, so its states arrived on exactly the topic
    // machineStateTopic builds.
    for (const TestSubscriber::Message &message : lab.messages())
        slowStateSeen = slowStateSeen || message.topic == LabMessages::machineStateTopic(kPc, slow);
    QVERIFY(slowStateSeen);
    QVERIFY(LabMessages::machineStateTopic(kPc, slow).contains(QLatin1String("bench%2F2")));
}

// After 250 live states, four requests go out. 120..130 gives 11 states and 245..9999 is clipped
// to the run's end, 245..249, giving 5, for 16 in all. The unknown run and the non-JSON text
// produce nothing.
void LabPublisherTest::resendRequestIsAnsweredFromTheHistory()
{
    QTemporaryDir dir;
    MosquittoBroker broker;
    QVERIFY(broker.start());
    TestSubscriber lab(broker.port(), QStringLiteral("cyclora/v1/#"));
    QVERIFY(lab.waitSubscribed());
    Station station(dir.filePath(QStringLiteral("history.sqlite")), m_clock, broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(station.publisher.isConnected(), 10000);
    for (quint32 runTime = 1; runTime <= 250; ++runTime) {
        m_clock.advance(1);
        station.report(QStringLiteral("SIM-0001"), RUNNING, runTime);
    }
    QTRY_COMPARE_WITH_TIMEOUT(station.publisher.waitingStateCount(), 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        seqsArrived(lab.messages()).value(seqsArrived(lab.messages()).keys().value(0)).size() == 250, 10000);
    const QString uuid = seqsArrived(lab.messages()).keys().value(0);
    // Only messages after this point count as resent.
    const int before = lab.messages().size();

    // A gap asked for, one request past the run's end, and requests that are not valid.
    lab.publish(LabMessages::resendTopic(kPc),
                "{\"v\":1,\"run\":\"" + uuid.toUtf8() + "\",\"from_seq\":120,\"to_seq\":130}");
    lab.publish(LabMessages::resendTopic(kPc),
                "{\"v\":1,\"run\":\"" + uuid.toUtf8() + "\",\"from_seq\":245,\"to_seq\":9999}");
    lab.publish(LabMessages::resendTopic(kPc), "{\"v\":1,\"run\":\"no-such-run\",\"from_seq\":0,\"to_seq\":5}");
    lab.publish(LabMessages::resendTopic(kPc), "not json");
    QSet<qint64> resent;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            resent = seqsArrived(lab.messages().mid(before)).value(uuid);
            return resent.size() >= 16;
        }(),
        10000);
    // A short extra wait, so that any surplus resend would arrive before the exact comparison.
    QTest::qWait(300);
    resent = seqsArrived(lab.messages().mid(before)).value(uuid);
    QSet<qint64> expected;
    for (qint64 seq = 120; seq <= 130; ++seq)
        expected.insert(seq);
    for (qint64 seq = 245; seq <= 249; ++seq)
        expected.insert(seq);
    QCOMPARE(resent, expected);
}

// A finished run is published, then deleted through a second connection to the file. The publisher
// must notice within a few check intervals, clear the run's retained summary and empty the
// deleted-runs list, so that a newcomer receives no run summary at all.
void LabPublisherTest::deletedRunIsClearedAndStatesWaitForNoOne()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    MosquittoBroker broker;
    QVERIFY(broker.start());
    Station station(file, m_clock, broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(station.publisher.isConnected(), 10000);
    for (quint32 runTime = 1; runTime <= 20; ++runTime) {
        m_clock.advance(1);
        station.report(QStringLiteral("SIM-0001"), RUNNING, runTime);
    }
    m_clock.advance(1);
    station.report(QStringLiteral("SIM-0001"), FINISHED, 21);
    QTRY_VERIFY_WITH_TIMEOUT(retained(broker.port(), QStringLiteral("cyclora/v1/+/runs/+"), 1).size() == 1, 10000);

    // Deleted in the Run History window, which has a connection of its own to the file.
    RunDatabase window(file);
    QVERIFY(window.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    const QVector<RunSummary> runs = window.newestRuns(1);
    QCOMPARE(runs.size(), 1);
    // Waits until the run is wholly published before deleting it.
    QTRY_VERIFY_WITH_TIMEOUT(window.labPendingRuns().isEmpty(), 10000);
    QVERIFY(window.deleteRuns({runs.first().id}));
    // Three check intervals give the periodic check time to run at least once.
    QTRY_VERIFY_WITH_TIMEOUT(window.labDeletedRuns().isEmpty(), 3 * LabPublisher::kDeletedCheckMs);
    TestSubscriber newcomer(broker.port(), QStringLiteral("cyclora/v1/+/runs/+"));
    QVERIFY(newcomer.waitSubscribed());
    QTest::qWait(300);
    QVERIFY(newcomer.messages().isEmpty());
}

// Three runs of 251 states are recorded with no publisher; the inner scope destroys that recorder
// before the station opens the file. Once connected, only the online flag goes out.
// publishPastRuns returns how many runs it queued: three, then none once they are no longer
// pending.
void LabPublisherTest::pastRunsArePublishedOnlyOnRequest()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    constexpr int kPastRuns = 3;
    constexpr quint32 kStatesPerRun = 250;
    {
        // Recorded before the lab link was ever on.
        RunRecorder recorder(file, m_clock.function());
        for (int run = 0; run < kPastRuns; ++run) {
            for (quint32 runTime = 1; runTime <= kStatesPerRun; ++runTime) {
                m_clock.advance(1);
                recorder.recordState(QStringLiteral("SIM-0001"), machineState(RUNNING, runTime, 70.0f));
            }
            m_clock.advance(1);
            recorder.recordState(QStringLiteral("SIM-0001"), machineState(FINISHED, kStatesPerRun + 1, 70.0f));
        }
    }
    MosquittoBroker broker;
    QVERIFY(broker.start());
    TestSubscriber lab(broker.port(), QStringLiteral("cyclora/v1/#"));
    QVERIFY(lab.waitSubscribed());
    Station station(file, m_clock, broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(station.publisher.isConnected(), 10000);
    // The online flag arrives; the older history does not go out by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!lab.messages().isEmpty(), 5000);
    // Three slice intervals during which any unrequested history would have started to go out.
    QTest::qWait(3 * LabPublisher::kSliceIntervalMs);
    QVERIFY(seqsArrived(lab.messages()).isEmpty());

    QCOMPARE(station.publisher.publishPastRuns(), kPastRuns);
    RunDatabase reader(file);
    QVERIFY(reader.open(RunDatabase::Recovery::LeaveUnreadableAlone));
    // Asks for one more run than was recorded, to prove there are exactly three.
    const QVector<RunSummary> runs = reader.newestRuns(kPastRuns + 1);
    QCOMPARE(runs.size(), kPastRuns);
    QTRY_VERIFY_WITH_TIMEOUT(allSeqsArrived(seqsArrived(lab.messages()), runs), kCatchUpMs);
    QCOMPARE(retained(broker.port(), QStringLiteral("cyclora/v1/+/runs/+"), kPastRuns).size(), kPastRuns);
    // Once wholly with the broker they are done with, and a second request finds nothing left.
    QTRY_VERIFY_WITH_TIMEOUT(reader.labPendingRuns().isEmpty(), 10000);
    QCOMPARE(station.publisher.publishPastRuns(), 0);
}

// Each row expects the exact reason text the publisher reports for one way of failing to connect.
void LabPublisherTest::connectionProblems_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("brokerRuns");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    // The wrong password against a broker started with kPc and "right" as its options.
    QTest::newRow("refused login") << "127.0.0.1" << true << "wrong"
                                   << "refused: not authorised (check the user name and password)";
    // The broker is never started, so nothing listens on its port and the connection is refused.
    QTest::newRow("nothing listening") << "127.0.0.1" << false << QString() << "not reachable: Connection refused";
    // Names under .invalid are reserved never to resolve, so the lookup always fails.
    QTest::newRow("unknown host") << "no-such-host.invalid" << false << QString()
                                  << "not reachable: the host name is not known";
}

void LabPublisherTest::connectionProblems()
{
    QFETCH(QString, host);
    QFETCH(bool, brokerRuns);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    MosquittoBroker broker(MosquittoBroker::Options{kPc, QStringLiteral("right"), false});
    if (brokerRuns)
        QVERIFY(broker.start());
    RunRecorder recorder(file, m_clock.function());
    LabPublisher publisher(file);
    QObject::connect(&recorder, &RunRecorder::stateRecorded, &publisher, &LabPublisher::runRecorded);
    LabBrokerSettings settings;
    settings.host = host;
    settings.port = broker.port();
    settings.user = kPc;
    settings.password = password;
    QSignalSpy status(&publisher, &LabPublisher::statusChanged);
    publisher.start(settings, LabPublisher::Identity{kPc, QStringLiteral("PC"), QStringLiteral("1"), QString()});
    // The long bound leaves time for a failed name lookup.
    QTRY_COMPARE_WITH_TIMEOUT(publisher.notConnectedReason(), reason, 15000);
    QVERIFY(!publisher.isConnected());

    // Recording goes on, and what the lab has not got waits in the file.
    for (quint32 runTime = 1; runTime <= 30; ++runTime) {
        m_clock.advance(1);
        recorder.recordState(QStringLiteral("SIM-0001"), machineState(RUNNING, runTime));
    }
    QCOMPARE(recorder.machineRunStates(QStringLiteral("SIM-0001")).size(), 30);
    QTRY_COMPARE(publisher.waitingStateCount(), 30);
    QVERIFY(recorder.isRecording());
}

QTEST_GUILESS_MAIN(LabPublisherTest)
#include "LabPublisherTest.moc"
