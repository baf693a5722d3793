// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabMessages.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Checks the message format that LabMessages builds for the lab link: how a key becomes one topic
// level, the topic names under cyclora/v1/<pc>, the JSON payloads for a machine's state, a run's
// summary, a batch of recorded states and an event, and the parsing of a resend request. Each
// data-driven slot pairs with a _data function that adds named rows, which the slot reads back
// through QFETCH. The state type is registered as a metatype here so that it can be a column of
// those rows. Payloads are parsed back into QJsonObject before comparing, so key order never
// matters.
Q_DECLARE_METATYPE(LabMachineState)

namespace {

// The pc identifier used in every topic and payload head; it holds only hex digits and hyphens,
// which topicLevel leaves as they are, so the expected topics can splice it in verbatim.
const QString kPc = QStringLiteral("4a1c0e52-7d7e-4c8e-9a57-3f1f4b0a9d21");
// A UTC time with milliseconds, so the payloads' ISO strings end in ".125Z"; adding 2400 s gives
// the 09:55:30.125Z expected_end, and adding 3600 s gives the 10:15:30.125Z ended_at.
const QDateTime kMorning(QDate(2026, 3, 2), QTime(9, 15, 30, 125), Qt::UTC);

// A fully filled running state that the data rows copy and then alter. attached, error and
// faultText keep their defaults, which the running row expects as true, "NO_ERROR" and null.
LabMachineState runningState()
{
    LabMachineState state;
    state.machine = QStringLiteral("SIM-0001");
    state.receivedAt = kMorning;
    state.machineName = QStringLiteral("Teaching Bench");
    state.machineSerial = QStringLiteral("SIM-0001");
    state.protocolName = QStringLiteral("Colony PCR");
    state.status = RUNNING;
    state.step = 3;
    state.cycle = 12;
    state.blockTemp = 94.5;
    // A whole-valued double: the expected text writes it as 105, and since both sides are parsed,
    // the comparison is numeric either way.
    state.lidTemp = 105.0;
    state.probeTemp = 93.75;
    state.runTime = 1820;
    state.remainingSeconds = 2400;
    state.expectedEnd = kMorning.addSecs(2400);
    state.progress = 43;
    state.runUuid = QStringLiteral("0b7e9d4c-1111-4222-8333-444455556666");
    return state;
}

// Returns the top-level object of a payload. When the bytes are not valid JSON, or are JSON but
// not an object, it logs the payload and returns an empty object, so the caller's comparison then
// fails visibly.
QJsonObject parsed(const QByteArray &payload)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning() << "Not a JSON object:" << payload;
    // QJsonDocument::object() gives an empty object when the document holds no object, which
    // covers both failure cases above.
    return document.object();
}

} // namespace

// QTest runs the private slots in declaration order; each x_data slot supplies the rows for the
// slot x.
class LabMessagesTest : public QObject
{
    Q_OBJECT

private slots:
    void topicLevel_data();
    void topicLevel();
    void topics();
    void machineState_data();
    void machineState();
    void runSummary();
    void statesBatch();
    void event();
    void resendRequest_data();
    void resendRequest();
};

// The escaping is percent-encoding limited to '/', the wildcards '+' and '#', '%' itself and
// control characters. Non-ASCII letters, spaces and '$' pass through unchanged.
void LabMessagesTest::topicLevel_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("level");
    QTest::newRow("plain serial") << "SIM-0001"
                                  << "SIM-0001";
    QTest::newRow("slash") << "bench/2"
                           << "bench%2F2";
    QTest::newRow("wildcards") << "a+b#c"
                               << "a%2Bb%23c";
    // '%' must be escaped too, or an escaped level could not be told from a literal one: "100%"
    // becomes "100%25".
    QTest::newRow("percent itself") << "100%"
                                    << "100%25";
    // Tab, newline and DEL become %09, %0A and %7F, with upper-case hex digits.
    QTest::newRow("control characters") << QStringLiteral("a\tb\nc\x7f") << "a%09b%0Ac%7F";
    QTest::newRow("non-ASCII kept") << QStringLiteral("Bancada ñ") << QStringLiteral("Bancada ñ");
    QTest::newRow("space and dollar kept") << "$ key 1"
                                           << "$ key 1";
}

void LabMessagesTest::topicLevel()
{
    QFETCH(QString, key);
    QFETCH(QString, level);
    QCOMPARE(LabMessages::topicLevel(key), level);
}

// Every topic is "cyclora/v1/", the escaped pc, and a fixed path. The machine key is escaped as
// well, so "x/y" becomes "x%2Fy" and the topic still has the same number of levels.
void LabMessagesTest::topics()
{
    QCOMPARE(LabMessages::onlineTopic(kPc), "cyclora/v1/" + kPc + "/online");
    QCOMPARE(LabMessages::machineStateTopic(kPc, QStringLiteral("x/y")), "cyclora/v1/" + kPc + "/machines/x%2Fy/state");
    QCOMPARE(LabMessages::runTopic(kPc, QStringLiteral("r1")), "cyclora/v1/" + kPc + "/runs/r1");
    QCOMPARE(LabMessages::runStatesTopic(kPc, QStringLiteral("r1")), "cyclora/v1/" + kPc + "/runs/r1/states");
    QCOMPARE(LabMessages::eventsTopic(kPc), "cyclora/v1/" + kPc + "/events");
    QCOMPARE(LabMessages::resendTopic(kPc), "cyclora/v1/" + kPc + "/resend");
    // A user name with a slash stays one level.
    QCOMPARE(LabMessages::onlineTopic(QStringLiteral("lab/pc")), QStringLiteral("cyclora/v1/lab%2Fpc/online"));
}

void LabMessagesTest::machineState_data()
{
    QTest::addColumn<LabMachineState>("state");
    QTest::addColumn<QByteArray>("expected");

    // The opening shared by every expected payload, with protocol version 1 and the pc. Each row
    // appends the remaining fields and the closing brace to make one complete object.
    const QByteArray head = "{\"v\":1,\"pc\":\"" + kPc.toUtf8() + "\",";
    QTest::newRow("running") << runningState()
                             << head + "\"machine\":\"SIM-0001\",\"time\":\"2026-03-02T09:15:30.125Z\","
                                       "\"attached\":true,\"name\":\"Teaching Bench\",\"serial\":\"SIM-0001\","
                                       "\"protocol\":\"Colony PCR\",\"status\":\"RUNNING\",\"step\":3,\"cycle\":12,"
                                       "\"block_temp\":94.5,\"lid_temp\":105,\"probe_temp\":93.75,\"run_time\":1820,"
                                       "\"remaining_time\":2400,\"expected_end\":\"2026-03-02T09:55:30.125Z\","
                                       "\"progress\":43,\"error\":\"NO_ERROR\",\"fault\":null,"
                                       "\"run\":\"0b7e9d4c-1111-4222-8333-444455556666\"}";

    // An invalid expectedEnd is written as null, the error enum is written as its name, and
    // faultText becomes the "fault" string.
    LabMachineState fault = runningState();
    fault.status = PAUSED;
    fault.expectedEnd = QDateTime();
    fault.error = HIGH_LID_TEMPERATURE;
    fault.faultText = QStringLiteral("The lid is too hot.");
    QTest::newRow("fault")
        << fault
        << head + "\"machine\":\"SIM-0001\",\"time\":\"2026-03-02T09:15:30.125Z\","
                  "\"attached\":true,\"name\":\"Teaching Bench\",\"serial\":\"SIM-0001\","
                  "\"protocol\":\"Colony PCR\",\"status\":\"PAUSED\",\"step\":3,\"cycle\":12,"
                  "\"block_temp\":94.5,\"lid_temp\":105,\"probe_temp\":93.75,\"run_time\":1820,"
                  "\"remaining_time\":2400,\"expected_end\":null,\"progress\":43,\"error\":\"HIGH_LID_TEMPERATURE\","
                  "\"fault\":\"The lid is too hot.\","
                  "\"run\":\"0b7e9d4c-1111-4222-8333-444455556666\"}";

    // A cleared runUuid becomes a null "run". The machine key goes into the payload unescaped,
    // with JSON escaping of its quotes only, unlike in the topic.
    LabMachineState unplugged = runningState();
    unplugged.attached = false;
    unplugged.runUuid.clear();
    unplugged.status = FINISHED;
    unplugged.progress = 100;
    unplugged.remainingSeconds = 0;
    unplugged.expectedEnd = QDateTime();
    unplugged.machine = QStringLiteral("bench/\"2\"");
    QTest::newRow("unplugged, no run, key as it is")
        << unplugged
        << head + "\"machine\":\"bench/\\\"2\\\"\","
                  "\"time\":\"2026-03-02T09:15:30.125Z\","
                  "\"attached\":false,\"name\":\"Teaching Bench\","
                  "\"serial\":\"SIM-0001\",\"protocol\":\"Colony PCR\","
                  "\"status\":\"FINISHED\",\"step\":3,\"cycle\":12,"
                  "\"block_temp\":94.5,\"lid_temp\":105,"
                  "\"probe_temp\":93.75,\"run_time\":1820,"
                  "\"remaining_time\":0,\"expected_end\":null,\"progress\":100,"
                  "\"error\":\"NO_ERROR\",\"fault\":null,\"run\":null}";

    // A default-constructed state: the invalid receivedAt becomes a null "time", strings stay "",
    // numbers are 0 and the status defaults to STOPPED.
    LabMachineState fresh;
    fresh.machine = QStringLiteral("SIM-0009");
    fresh.attached = true;
    QTest::newRow("attached, no state yet")
        << fresh
        << head + "\"machine\":\"SIM-0009\",\"time\":null,\"attached\":true,"
                  "\"name\":\"\",\"serial\":\"\",\"protocol\":\"\","
                  "\"status\":\"STOPPED\",\"step\":0,\"cycle\":0,"
                  "\"block_temp\":0,\"lid_temp\":0,\"probe_temp\":0,"
                  "\"run_time\":0,\"remaining_time\":0,\"expected_end\":null,\"progress\":0,"
                  "\"error\":\"NO_ERROR\",\"fault\":null,\"run\":null}";
}

void LabMessagesTest::machineState()
{
    QFETCH(LabMachineState, state);
    QFETCH(QByteArray, expected);
    // Compared as objects: the contract fixes the fields and values, not their order.
    QCOMPARE(parsed(LabMessages::machineStatePayload(kPc, state)), parsed(expected));
    // Guards the expected text itself: if it were malformed, both sides would parse to empty
    // objects and the comparison above would pass.
    QVERIFY(!parsed(expected).isEmpty());
}

// An open run has no endedAt, so "ended_at" is null and "outcome" is "running". Markup in the
// machine name and the protocol text, newline included, are passed through as plain strings.
void LabMessagesTest::runSummary()
{
    LabMessages::Run run;
    run.summary.uuid = QStringLiteral("run-1");
    run.summary.machineSerial = QStringLiteral("SIM-0002");
    run.summary.machineName = QStringLiteral("Fast <b>Bench</b>");
    run.summary.protocolName = QStringLiteral("Hot start");
    run.summary.startedAt = kMorning;
    run.summary.stateCount = 0;
    run.protocolText = "name: Hot start\n";
    QJsonObject open = parsed(LabMessages::runPayload(kPc, run));
    QCOMPARE(open.value("v"), QJsonValue(1));
    QCOMPARE(open.value("run"), QJsonValue("run-1"));
    QCOMPARE(open.value("machine"), QJsonValue("SIM-0002"));
    QCOMPARE(open.value("machine_name"), QJsonValue("Fast <b>Bench</b>"));
    QCOMPARE(open.value("protocol"), QJsonValue("name: Hot start\n"));
    QCOMPARE(open.value("started_at"), QJsonValue("2026-03-02T09:15:30.125Z"));
    QVERIFY(open.value("ended_at").isNull());
    QCOMPARE(open.value("outcome"), QJsonValue("running"));

    // The closed run: a set endedAt and the Complete outcome give a time string and "complete",
    // and state_count carries the stored count.
    run.summary.endedAt = kMorning.addSecs(3600);
    run.summary.outcome = RunOutcome::Complete;
    run.summary.stateCount = 3601;
    // A cleared protocolText is written as a null "protocol", not as "".
    run.protocolText.clear();
    const QJsonObject ended = parsed(LabMessages::runPayload(kPc, run));
    QCOMPARE(ended.value("ended_at"), QJsonValue("2026-03-02T10:15:30.125Z"));
    QCOMPARE(ended.value("outcome"), QJsonValue("complete"));
    QCOMPARE(ended.value("state_count"), QJsonValue(3601));
    QVERIFY(ended.value("protocol").isNull());
}

// The seq numbers start at the given first seq, 40, and rise by one per state in list order, so
// the second state is 41. Each row carries its own status and error names.
void LabMessagesTest::statesBatch()
{
    RecordedState first;
    first.clockTime = kMorning;
    first.runTime = 10;
    first.step = 1;
    first.cycle = 0;
    first.status = START_UP;
    // 25.5 and 80.25 are exactly representable in binary, so the numbers compare exactly after the
    // JSON round trip.
    first.blockTemp = 25.5;
    first.lidTemp = 80.25;
    first.probeTemp = 25.0;
    // A copy of the first state, so only the fields set below differ.
    RecordedState second = first;
    second.clockTime = kMorning.addSecs(1);
    second.runTime = 11;
    second.status = RUNNING;
    second.error = SLOW_BLOCK_HEATER;
    const QJsonObject batch = parsed(
        LabMessages::runStatesPayload(kPc, QStringLiteral("run-1"), QStringLiteral("SIM-0001"), 40, {first, second}));
    QCOMPARE(batch.value("run"), QJsonValue("run-1"));
    const QJsonArray rows = batch.value("states").toArray();
    QCOMPARE(rows.size(), 2);
    const QJsonObject expectedFirst{{"seq", 40},           {"clock_time", "2026-03-02T09:15:30.125Z"},
                                    {"run_time", 10},      {"step", 1},
                                    {"cycle", 0},          {"status", "START_UP"},
                                    {"error", "NO_ERROR"}, {"block_temp", 25.5},
                                    {"lid_temp", 80.25},   {"probe_temp", 25}};
    QCOMPARE(rows.at(0).toObject(), expectedFirst);
    QCOMPARE(rows.at(1).toObject().value("seq"), QJsonValue(41));
    QCOMPARE(rows.at(1).toObject().value("status"), QJsonValue("RUNNING"));
    QCOMPARE(rows.at(1).toObject().value("error"), QJsonValue("SLOW_BLOCK_HEATER"));
}

// The event kind is written in snake_case ("fault", "unplugged", "run_complete"), and a fault's
// enum goes under "error".
void LabMessagesTest::event()
{
    LabMessages::Event event;
    event.kind = LabMessages::EventKind::Fault;
    event.machine = QStringLiteral("SIM-0001");
    event.machineName = QStringLiteral("Teaching Bench");
    event.runUuid = QStringLiteral("run-1");
    event.seq = 17;
    event.time = kMorning;
    event.fault = NO_POWER;
    event.text = QStringLiteral("The machine has no power.");
    const QJsonObject fault = parsed(LabMessages::eventPayload(kPc, event));
    QCOMPARE(fault.value("event"), QJsonValue("fault"));
    QCOMPARE(fault.value("seq"), QJsonValue(17));
    QCOMPARE(fault.value("error"), QJsonValue("NO_POWER"));
    QCOMPARE(fault.value("run"), QJsonValue("run-1"));

    event.kind = LabMessages::EventKind::Unplugged;
    event.runUuid.clear();
    // A seq of -1 is written as a null "seq", just as the cleared runUuid gives a null "run".
    event.seq = -1;
    const QJsonObject unplugged = parsed(LabMessages::eventPayload(kPc, event));
    QCOMPARE(unplugged.value("event"), QJsonValue("unplugged"));
    QVERIFY(unplugged.value("run").isNull());
    QVERIFY(unplugged.value("seq").isNull());
    QCOMPARE(LabMessages::eventName(LabMessages::EventKind::RunComplete), QStringLiteral("run_complete"));
}

// A request is valid only when "v" is exactly 1, "run" is a non-empty string, and both seqs are
// non-negative whole numbers with from_seq ≤ to_seq; from equal to to asks for a single state. Any
// other top level, bytes that are not JSON, and empty bytes are rejected. The from/to columns are
// 0 on invalid rows and are never read there.
void LabMessagesTest::resendRequest_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::newRow("a gap") << QByteArray(R"({"v":1,"run":"r","from_seq":5,"to_seq":9})") << true << 5LL << 9LL;
    QTest::newRow("one state") << QByteArray(R"({"v":1,"run":"r","from_seq":0,"to_seq":0})") << true << 0LL << 0LL;
    QTest::newRow("other version") << QByteArray(R"({"v":2,"run":"r","from_seq":0,"to_seq":1})") << false << 0LL << 0LL;
    QTest::newRow("no version") << QByteArray(R"({"run":"r","from_seq":0,"to_seq":1})") << false << 0LL << 0LL;
    QTest::newRow("backwards") << QByteArray(R"({"v":1,"run":"r","from_seq":9,"to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("negative") << QByteArray(R"({"v":1,"run":"r","from_seq":-1,"to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("fraction") << QByteArray(R"({"v":1,"run":"r","from_seq":1.5,"to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("text seq") << QByteArray(R"({"v":1,"run":"r","from_seq":"1","to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("no run") << QByteArray(R"({"v":1,"from_seq":1,"to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("empty run") << QByteArray(R"({"v":1,"run":"","from_seq":1,"to_seq":5})") << false << 0LL << 0LL;
    QTest::newRow("array") << QByteArray("[1,2]") << false << 0LL << 0LL;
    // A key repeated anywhere in the document, even inside an unrelated nested value, rejects the
    // request. Here it is rejected although the last "run" alone would be valid.
    QTest::newRow("a key given twice") << QByteArray(R"({"v":1,"run":[1,2,3],"run":"r","from_seq":5,"to_seq":9})")
                                       << false << 0LL << 0LL;
    QTest::newRow("a key given twice, deeper")
        << QByteArray(R"({"v":1,"run":"r","from_seq":5,"to_seq":9,"x":[{"a":{},"a":1}]})") << false << 0LL << 0LL;
    QTest::newRow("not JSON") << QByteArray("from 1 to 5") << false << 0LL << 0LL;
    QTest::newRow("empty") << QByteArray() << false << 0LL << 0LL;
}

// from and to are fetched only for valid rows, after the early return.
void LabMessagesTest::resendRequest()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, valid);
    const std::optional<LabMessages::ResendRequest> request = LabMessages::parseResendRequest(payload);
    QCOMPARE(request.has_value(), valid);
    if (!valid)
        return;
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QCOMPARE(request->runUuid, QStringLiteral("r"));
    QCOMPARE(request->fromSeq, from);
    QCOMPARE(request->toSeq, to);
}

// Builds a main() on QCoreApplication, with no GUI. The moc include compiles the meta-object code
// of the Q_OBJECT class defined in this .cpp.
QTEST_GUILESS_MAIN(LabMessagesTest)
#include "LabMessagesTest.moc"
