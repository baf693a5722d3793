// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The lab service against a real broker: a test PC publishes what the desktop
// publishes, with the same message code, and the service's database is read
// beside it through a connection of its own.
#include "labservice/LabService.h"
#include "lab/LabMessages.h"
#include "lab/MosquittoBroker.h"
#include "labservice/LabHttpServer.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kPc = QStringLiteral("4a1c0000-0000-4000-8000-00000000bench");
const QString kRun = QStringLiteral("0b7e9d4c-0000-4000-8000-000000000001");
const QString kMachine = QStringLiteral("SIM-0001");
constexpr int kWaitMs = 10000;

// Derives every field from seq alone, so a stored row can be checked against stateAt(row.seq); seq
// 45 gives cycle 4 and a block temperature of 65, since blockTemp repeats every 40 seqs from 60.
RecordedState stateAt(qint64 seq)
{
    RecordedState state;
    state.clockTime = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addMSecs(seq * 1000);
    state.runTime = quint32(seq);
    state.step = 1;
    state.cycle = quint32(seq / 10);
    state.status = RUNNING;
    state.blockTemp = 60.0 + double(seq % 40);
    state.lidTemp = 105.0;
    state.probeTemp = 59.5;
    return state;
}

// The states for seqs first to first+count-1 of run, all from stateAt.
QByteArray batch(const QString &run, qint64 first, int count)
{
    QVector<RecordedState> states;
    for (qint64 seq = first; seq < first + count; ++seq)
        states.append(stateAt(seq));
    return LabMessages::runStatesPayload(kPc, run, kMachine, first, states);
}

// pc is the PC named in the payload; a test may name another PC here while still publishing on
// kPc's events topic.
QByteArray unpluggedEvent(const QString &pc, qint64 seq)
{
    LabMessages::Event event;
    event.kind = LabMessages::EventKind::Unplugged;
    event.machine = kMachine;
    event.machineName = QStringLiteral("Teaching Bench");
    event.runUuid = kRun;
    event.seq = seq;
    event.time = stateAt(seq).clockTime;
    event.text = QStringLiteral("The machine was unplugged during a run.");
    return LabMessages::eventPayload(pc, event);
}

// endedAt is left empty while the run is Running and otherwise set at stateAt(stateCount): for 300
// states, 300 seconds after the start.
QByteArray summary(const QString &run, qint64 stateCount, RunOutcome outcome)
{
    LabMessages::Run message;
    message.summary.uuid = run;
    message.summary.machineSerial = kMachine;
    message.summary.machineName = QStringLiteral("Teaching <b>Bench</b>");
    message.summary.protocolName = QStringLiteral("Colony PCR");
    message.summary.startedAt = stateAt(0).clockTime;
    message.summary.endedAt = outcome == RunOutcome::Running ? QDateTime() : stateAt(stateCount).clockTime;
    message.summary.outcome = outcome;
    message.summary.stateCount = stateCount;
    message.protocolText = "Colony PCR\n";
    return LabMessages::runPayload(kPc, message);
}

// The states of a run in the service's database, as (count, distinct seqs).
QPair<qint64, qint64> storedCounts(const QString &path, const QString &run)
{
    const QString name = QStringLiteral("reader");
    // Stays -1, -1 when the file cannot be opened or the query fails, as before the service has
    // created its tables.
    QPair<qint64, qint64> counts{-1, -1};
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            // The two counts differ only when some seq is stored more than once.
            query.prepare(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT seq) FROM states WHERE pc = ? AND run = ?"));
            query.addBindValue(kPc);
            query.addBindValue(run);
            if (query.exec() && query.next())
                counts = {query.value(0).toLongLong(), query.value(1).toLongLong()};
        }
    }
    QSqlDatabase::removeDatabase(name);
    return counts;
}

// The service with its own store, as cyclora-lab runs it.
struct RunningService
{
    // Instances in one process need connections and client ids of their own.
    RunningService(const QString &path, int port, const QString &group = QString(),
                   const QString &name = QStringLiteral("service"))
        : store(name)
    {
        // When the store cannot be opened, service stays null and ready false, so isConnected
        // answers false without touching it.
        if (!store.open(LabStoreSettings::sqlite(path)))
            return;
        LabBrokerSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port;
        service = std::make_unique<LabService>(&store, &live);
        // The spy exists before start, so a subscribed signal sent during start is not missed.
        QSignalSpy subscribed(service.get(), &LabService::subscribed);
        service->setGroup(group);
        // The group's instances share this thread and the file.
        if (!group.isEmpty())
            service->setBatchInterval(0);
        // Without a group every instance uses the fixed kClientId, so a restart comes back as the
        // same client; a grouped one is named from group and name, as cyclora-lab-floor-2-first.
        service->start(settings, group.isEmpty() ? QLatin1String(LabService::kClientId)
                                                 : QStringLiteral("cyclora-lab-%1-%2").arg(group, name));
        subscribed.wait(kWaitMs);
        // ready is true only if subscribed came within kWaitMs.
        ready = !subscribed.isEmpty();
    }

    ~RunningService()
    {
        // service is declared after store and live and so destroyed first, while both still exist;
        // stop runs just before that.
        if (service)
            service->stop();
    }

    bool isConnected() const { return ready && service->isConnected(); }

    LabStore store;
    LabLiveState live;
    std::unique_ptr<LabService> service;
    bool ready = false;
};

} // namespace

class LabServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void keepsEveryStateOnceAcrossRepeatsAndRestarts();
    void asksForAGapUntilItCloses();
    void dropsWhatIsNotOfTheContract_data();
    void dropsWhatIsNotOfTheContract();
    void recordsTheEventsOfWhatItTakesIn();
    void aGroupSplitsTheWritingAndEachSeesTheWholeLab();

private:
    // One temporary directory for the whole test object; each test uses a file name of its own in
    // it.
    QTemporaryDir m_dir;
};

void LabServiceTest::keepsEveryStateOnceAcrossRepeatsAndRestarts()
{
    MosquittoBroker::Options options;
    options.persistent = true;
    MosquittoBroker broker(options);
    QVERIFY(broker.start());
    const QString path = m_dir.filePath(QStringLiteral("restarts.sqlite"));
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());

    auto service = std::make_unique<RunningService>(path, broker.port());
    QVERIFY(service->isConnected());
    LabMessages::Online online{true, kPc, QStringLiteral("bench-pc"), QStringLiteral("1.6.0"),
                               QStringLiteral("Europe/Madrid")};
    pc.publish(LabMessages::onlineTopic(kPc), LabMessages::onlinePayload(online));
    LabMachineState machine;
    machine.machine = kMachine;
    machine.machineName = QStringLiteral("Teaching Bench");
    machine.status = RUNNING;
    machine.runUuid = kRun;
    pc.publish(LabMessages::machineStateTopic(kPc, kMachine), LabMessages::machineStatePayload(kPc, machine));
    // The summary claims 300 states while the run is still Running.
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(kRun, 300, RunOutcome::Running));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 0, 100));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 100, 100));
    // QoS 1 delivers twice, and a PC resumes after the seq the broker acknowledged.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 100, 100));
    // The repeat of 100 to 199 and the batch from 150 overlap what was already sent; seqs 0 to 249
    // must each be stored once.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 150, 100));
    // Both counts equal to 250 show that no seq was stored twice.
    QTRY_COMPARE_WITH_TIMEOUT(storedCounts(path, kRun), qMakePair(qint64(250), qint64(250)), kWaitMs);
    // The live state holds the PC's name and the machine's run from the online and machine
    // messages.
    QCOMPARE(service->live.pcs().size(), 1);
    QCOMPARE(service->live.pcs().first().name, QStringLiteral("bench-pc"));
    QCOMPARE(service->live.machines().size(), 1);
    QCOMPARE(service->live.machines().first().state.runUuid, kRun);

    // While the service is down, its persistent session makes the broker queue for it.
    service.reset();
    // New seqs 250 to 299, the run's Complete summary, and a batch from 200 that repeats 200 to
    // 249.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 250, 50));
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(kRun, 300, RunOutcome::Complete));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 200, 100));
    QTest::qWait(200);
    service = std::make_unique<RunningService>(path, broker.port());
    QVERIFY(service->isConnected());
    // The queued messages bring the run to all 300 states, each once.
    QTRY_COMPARE_WITH_TIMEOUT(storedCounts(path, kRun), qMakePair(qint64(300), qint64(300)), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(service->store.run(kRun)->run.summary.outcome, RunOutcome::Complete, kWaitMs);
    const QVector<LabStore::StoredState> rows = service->store.states(kPc, kRun);
    QCOMPARE(rows.size(), 300);
    for (const LabStore::StoredState &row : rows)
        QCOMPARE(row.state, stateAt(row.seq));
    // Repeats are not counted as dropped messages.
    QCOMPARE(service->service->droppedMessages(), 0);
}

void LabServiceTest::asksForAGapUntilItCloses()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const QString path = m_dir.filePath(QStringLiteral("gap.sqlite"));
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());
    RunningService service(path, broker.port());
    QVERIFY(service.isConnected());
    // handled counts each message the service finishes with, so the test knows all three arrived
    // before checking gaps.
    QSignalSpy handled(service.service.get(), &LabService::messageHandled);

    // The broker dropped seqs 40 to 59 and the run's last five.
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(kRun, 70, RunOutcome::Complete));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 0, 40));
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 60, 5));
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 3, kWaitMs);

    QSignalSpy asked(service.service.get(), &LabService::resendRequested);
    // The first look leaves time for states still on their way.
    service.service->checkGaps();
    QCOMPARE(asked.size(), 0);
    service.service->checkGaps();
    // The second look asks once for each of the two gaps.
    QCOMPARE(asked.size(), 2);
    // Collects the resend requests pc received for kRun, as from-and-to seqs with both ends
    // included, such as 40 to 59.
    const auto requests = [&pc] {
        QVector<QPair<qint64, qint64>> ranges;
        for (const TestSubscriber::Message &message : pc.messages()) {
            const std::optional<LabMessages::ResendRequest> request = LabMessages::parseResendRequest(message.payload);
            if (request && request->runUuid == kRun)
                ranges.append({request->fromSeq, request->toSeq});
        }
        return ranges;
    };
    using Ranges = QVector<QPair<qint64, qint64>>;
    QTRY_COMPARE_WITH_TIMEOUT(requests(), (Ranges{{40, 59}, {65, 69}}), kWaitMs);

    // The PC answers the first; the second is asked for again.
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 40, 20));
    QTRY_COMPARE_WITH_TIMEOUT(storedCounts(path, kRun), qMakePair(qint64(65), qint64(65)), kWaitMs);
    // A gap already asked for is asked for again at the next look, with no further wait.
    service.service->checkGaps();
    QTRY_COMPARE_WITH_TIMEOUT(requests(), (Ranges{{40, 59}, {65, 69}, {65, 69}}), kWaitMs);

    pc.publish(LabMessages::runStatesTopic(kPc, kRun), batch(kRun, 65, 5));
    QTRY_COMPARE_WITH_TIMEOUT(storedCounts(path, kRun), qMakePair(qint64(70), qint64(70)), kWaitMs);
    // With all 70 stored, two more looks send nothing, so asked stays at 3.
    service.service->checkGaps();
    service.service->checkGaps();
    QCOMPARE(asked.size(), 3);
}

void LabServiceTest::dropsWhatIsNotOfTheContract_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<QByteArray>("payload");
    const QString states = LabMessages::runStatesTopic(kPc, kRun);
    const QString run = LabMessages::runTopic(kPc, kRun);
    const QByteArray good = batch(kRun, 0, 2);
    // Each row is a topic and payload that must be dropped; this one is JSON cut off in the
    // middle.
    QTest::newRow("not JSON") << states << QByteArray("{\"v\":1,\"pc\":");
    QTest::newRow("not an object") << run << QByteArray("[1,2]");
    QTest::newRow("another version") << run << summary(kRun, 2, RunOutcome::Running).replace("\"v\":1", "\"v\":2");
    QByteArray oversized = summary(kRun, 2, RunOutcome::Running);
    // A pad of 5 MiB put just after the opening brace keeps the JSON valid but makes the message
    // oversized.
    oversized.insert(1, "\"pad\":\"" + QByteArray(5 * 1024 * 1024, 'x') + "\",");
    QTest::newRow("oversized") << run << oversized;
    // A well-formed batch naming kPc, but on another PC's topic.
    QTest::newRow("another PC's topic") << LabMessages::runStatesTopic(QStringLiteral("intruder"), kRun) << good;
    // The topic names another run than the uuid inside the summary.
    QTest::newRow("another run's topic") << LabMessages::runTopic(kPc, QStringLiteral("other-run"))
                                         << summary(kRun, 2, RunOutcome::Running);
    // The two states get seqs 0 and 5, not 0 and 1.
    QTest::newRow("seqs not in a row") << states << QByteArray(good).replace("\"seq\":1", "\"seq\":5");
    QTest::newRow("negative seq") << states << QByteArray(good).replace("\"seq\":0", "\"seq\":-1");
    QTest::newRow("unknown status") << states << QByteArray(good).replace("RUNNING", "SPINNING");
    QTest::newRow("temperature as text") << states
                                         << QByteArray(good).replace("\"lid_temp\":105", "\"lid_temp\":\"hot\"");
    QTest::newRow("event of an unknown kind")
        << LabMessages::eventsTopic(kPc) << unpluggedEvent(kPc, 3).replace("\"unplugged\"", "\"exploded\"");
    QTest::newRow("event for another PC")
        << LabMessages::eventsTopic(kPc) << unpluggedEvent(QStringLiteral("intruder"), 3);
    // A topic under kPc that the service does not take.
    QTest::newRow("unknown topic") << QStringLiteral("cyclora/v1/%1/lights").arg(kPc) << good;
}

void LabServiceTest::dropsWhatIsNotOfTheContract()
{
    QFETCH(QString, topic);
    QFETCH(QByteArray, payload);
    MosquittoBroker broker;
    QVERIFY(broker.start());
    // Each row gets its own database file from its data tag, so no row sees another row's data.
    const QString path = m_dir.filePath(QStringLiteral("bad-%1.sqlite").arg(QTest::currentDataTag()));
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());
    RunningService service(path, broker.port());
    QVERIFY(service.isConnected());
    QSignalSpy handled(service.service.get(), &LabService::messageHandled);

    pc.publish(topic, payload);
    // The service goes on: what follows is taken in.
    const QString next = QStringLiteral("0b7e9d4c-0000-4000-8000-000000000002");
    pc.publish(LabMessages::runTopic(kPc, next), summary(next, 2, RunOutcome::Running));
    // handled counts the dropped message as well as the summary that follows.
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 2, kWaitMs);
    // Exactly one drop: the row's message, not the summary after it.
    QCOMPARE(service.service->droppedMessages(), 1);
    QVERIFY(service.store.run(next));
    qint64 total = 0;
    // Only the following run is stored, and no states at all for kRun.
    service.store.runs(LabStore::RunFilter(), &total);
    QCOMPARE(total, 1);
    QCOMPARE(storedCounts(path, kRun), qMakePair(qint64(0), qint64(0)));
}

// What the PCs publish becomes the events the webhooks tell: from the run's
// summary, its states, the PC's events topic and its online flag's last will.
void LabServiceTest::recordsTheEventsOfWhatItTakesIn()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const QString path = m_dir.filePath(QStringLiteral("events.sqlite"));
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());
    RunningService service(path, broker.port());
    QVERIFY(service.isConnected());
    // recorded tells when events have been committed to the store.
    QSignalSpy recorded(service.service.get(), &LabService::eventsRecorded);
    QSignalSpy handled(service.service.get(), &LabService::messageHandled);

    LabMessages::Online online{true, kPc, QStringLiteral("bench-pc"), QStringLiteral("1.6.0"),
                               QStringLiteral("Europe/Madrid")};
    pc.publish(LabMessages::onlineTopic(kPc), LabMessages::onlinePayload(online));
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(kRun, 10, RunOutcome::Running));
    QVector<RecordedState> states;
    for (qint64 seq = 0; seq < 10; ++seq)
        states.append(stateAt(seq));
    // State 7 carries the NO_POWER error, which must become a Fault event at seq 7.
    states[7].error = NO_POWER;
    pc.publish(LabMessages::runStatesTopic(kPc, kRun), LabMessages::runStatesPayload(kPc, kRun, kMachine, 0, states));
    pc.publish(LabMessages::eventsTopic(kPc), unpluggedEvent(kPc, 9));
    online.online = false;
    // The offline flag, and the Complete summary after it, must give PcOffline and RunComplete
    // events, both expected at seq 9, the run's last state.
    pc.publish(LabMessages::onlineTopic(kPc), LabMessages::onlinePayload(online));
    pc.publish(LabMessages::runTopic(kPc, kRun), summary(kRun, 10, RunOutcome::Complete));
    // Six messages: online, running summary, states, event, offline flag and final summary.
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), 6, kWaitMs);
    QCOMPARE(service.service->droppedMessages(), 0);
    // The webhooks hear of events once they are committed, a batch at a time.
    QTRY_VERIFY_WITH_TIMEOUT(!recorded.isEmpty(), kWaitMs);

    QStringList keys;
    // Every event not yet told to the chat webhook since the epoch, up to 10 of them.
    for (const LabEvent &event :
         service.store.untoldEvents(QStringLiteral("chat"), QDateTime::fromMSecsSinceEpoch(0), 10))
        keys << event.key();
    // Both lists are sorted so only which events exist is compared, not their order.
    keys.sort();
    QStringList expected;
    for (const auto &[kind, seq] : {qMakePair(LabEvent::Kind::Fault, 7), qMakePair(LabEvent::Kind::Unplugged, 9),
                                    qMakePair(LabEvent::Kind::PcOffline, 9), qMakePair(LabEvent::Kind::RunComplete, 9)})
        expected << LabEvent::keyOf(kind, kPc, kRun, seq);
    expected.sort();
    QCOMPARE(keys, expected);
}

void LabServiceTest::aGroupSplitsTheWritingAndEachSeesTheWholeLab()
{
    MosquittoBroker broker;
    QVERIFY(broker.start());
    const QString path = m_dir.filePath(QStringLiteral("group.sqlite"));
    // Two instances in the same group writing to the same file, each with its own connection name
    // and client id.
    RunningService first(path, broker.port(), QStringLiteral("floor-2"), QStringLiteral("first"));
    RunningService second(path, broker.port(), QStringLiteral("floor-2"), QStringLiteral("second"));
    QVERIFY(first.isConnected());
    QVERIFY(second.isConnected());
    TestSubscriber pc(broker.port(), LabMessages::resendTopic(kPc));
    QVERIFY(pc.waitSubscribed());
    QSignalSpy firstHandled(first.service.get(), &LabService::messageHandled);
    QSignalSpy secondHandled(second.service.get(), &LabService::messageHandled);

    pc.publish(LabMessages::onlineTopic(kPc),
               LabMessages::onlinePayload(
                   {true, kPc, QStringLiteral("bench-pc"), QStringLiteral("1.6.0"), QStringLiteral("UTC")}));
    const QStringList machines{kMachine, QStringLiteral("SIM-0002")};
    const QStringList runs{kRun, QStringLiteral("0b7e9d4c-0000-4000-8000-000000000002")};
    // 20 batches of 10 states per run: 200 states for each of the two runs.
    constexpr int kBatches = 20;
    constexpr int kBatchSize = 10;
    for (int i = 0; i < machines.size(); ++i) {
        LabMachineState machine;
        machine.machine = machines.at(i);
        machine.machineName = machines.at(i);
        machine.status = RUNNING;
        machine.runUuid = runs.at(i);
        pc.publish(LabMessages::machineStateTopic(kPc, machines.at(i)), LabMessages::machineStatePayload(kPc, machine));
        pc.publish(LabMessages::runTopic(kPc, runs.at(i)),
                   summary(runs.at(i), qint64(kBatches) * kBatchSize, RunOutcome::Running));
    }
    // The batches of the two runs are published in turn.
    for (int b = 0; b < kBatches; ++b) {
        for (const QString &run : runs)
            pc.publish(LabMessages::runStatesTopic(kPc, run), batch(run, qint64(b) * kBatchSize, kBatchSize));
    }
    const qint64 perRun = qint64(kBatches) * kBatchSize;
    for (const QString &run : runs)
        QTRY_COMPARE_WITH_TIMEOUT(storedCounts(path, run), qMakePair(perRun, perRun), kWaitMs);
    // Both took the online flag, the machines' states and the summaries; each
    // batch of states reached one of the two, and each wrote its share.
    const int everyoneTakes = 1 + 2 * machines.size();
    QTRY_COMPARE_WITH_TIMEOUT(firstHandled.size() + secondHandled.size(), 2 * everyoneTakes + kBatches * runs.size(),
                              kWaitMs);
    // After a pause the total is checked again, so any message handled twice would show.
    QTest::qWait(200);
    QCOMPARE(firstHandled.size() + secondHandled.size(), 2 * everyoneTakes + kBatches * runs.size());
    // Between them the two kept all 400 states, and each kept some.
    QCOMPARE(first.service->keptStates() + second.service->keptStates(), perRun * runs.size());
    QVERIFY2(
        first.service->keptStates() > 0 && second.service->keptStates() > 0,
        qPrintable(QStringLiteral("%1 and %2").arg(first.service->keptStates()).arg(second.service->keptStates())));
    // Each one's page shows the whole lab.
    for (RunningService *service : {&first, &second}) {
        // Each instance's page reads the shared file and that instance's own live state; port 0
        // lets the server choose a free port, read back with port().
        LabHttpServer http(LabStoreSettings::sqlite(path), &service->live);
        QString error;
        QVERIFY2(http.listen(QStringLiteral("127.0.0.1"), 0, &error), qPrintable(error));
        const auto machinesShown = [&http] {
            httplib::Client client("127.0.0.1", http.port());
            const httplib::Result result = client.Get("/api/v1/machines");
            return result ? QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
                                .object()
                                .value("machines")
                                .toArray()
                                .size()
                          : -1;
        };
        // Each page must show both machines, and the one PC as online.
        QTRY_COMPARE_WITH_TIMEOUT(machinesShown(), machines.size(), kWaitMs);
        QCOMPARE(service->live.pcs().size(), 1);
        QVERIFY(service->live.pcs().first().online);
    }
}

QTEST_GUILESS_MAIN(LabServiceTest)
#include "LabServiceTest.moc"
