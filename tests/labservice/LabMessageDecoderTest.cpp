// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

// The reading side of the lab's message contract: what the desktop writes
// reads back as it was, and anything else reads as nothing.
#include "lab/LabMessageDecoder.h"
#include "lab/LabMessages.h"

#include <QTest>

namespace {

// Fixed UUID-shaped ids used as the PC and the run across every test, so that decoded values can
// be compared with them directly.
const QString kPc = QStringLiteral("4a1c0000-0000-4000-8000-000000000001");
const QString kRun = QStringLiteral("0b7e9d4c-0000-4000-8000-000000000001");

// Every field is set away from its default so that a lost or clamped field changes the re-encoded
// payload. The name carries markup and a non-ASCII letter, the probe temperature is negative, and
// runTime is 4294967295, the largest quint32.
LabMachineState machineState()
{
    LabMachineState state;
    state.machine = QStringLiteral("bench/2");
    state.receivedAt = QDateTime(QDate(2026, 3, 2), QTime(9, 15, 30, 125), Qt::UTC);
    state.attached = false;
    state.machineName = QStringLiteral("Teaching <b>Bench</b> ñ");
    state.machineSerial = QStringLiteral("SIM-0001");
    state.protocolName = QStringLiteral("Colony PCR");
    state.status = PAUSED;
    state.error = HIGH_BLOCK_TEMPERATURE;
    state.step = 3;
    state.cycle = 12;
    state.blockTemp = 94.5;
    state.lidTemp = 105.0;
    state.probeTemp = -0.25;
    state.runTime = 4294967295U;
    state.remainingSeconds = 2400;
    state.progress = 100;
    state.faultText = QStringLiteral("The block is too hot.");
    state.runUuid = kRun;
    return state;
}

// Builds the seq-th state of a batch, with clock times 1001 ms apart so that milliseconds vary.
// Only seq 1 carries an error and only seq 2 is finished. For example, seq 1 gives 09:00:01.001,
// run time 1, cycle 1, LOW_LID_TEMPERATURE and block 73.000001, a value that needs full double
// precision to survive.
RecordedState recorded(int seq)
{
    RecordedState state;
    state.clockTime = QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC).addMSecs(qint64(seq) * 1001);
    state.runTime = quint32(seq);
    state.step = 2;
    state.cycle = quint32(seq);
    state.status = seq == 2 ? FINISHED : RUNNING;
    state.error = seq == 1 ? LOW_LID_TEMPERATURE : NO_ERROR;
    state.blockTemp = 72.000001 + seq;
    state.lidTemp = 105;
    state.probeTemp = 71.5;
    return state;
}

// The batch with its states array replaced.
QByteArray withStates(const QByteArray &batch, const char *states)
{
    // start lands on the '[' just after "states": and end is one past the payload's last ']'. So
    // the replacement covers the whole array, provided the batch contains "states":[ and the array
    // holds the last ']'.
    const int start = batch.indexOf("\"states\":[") + int(qstrlen("\"states\":"));
    const int end = batch.lastIndexOf("]") + 1;
    return batch.left(start) + states + batch.mid(end);
}

} // namespace

// QTest runs these private slots as test functions. Each *_data slot fills a table, and its
// namesake runs once per row.
class LabMessageDecoderTest : public QObject
{
    Q_OBJECT

private slots:
    void topics_data();
    void topics();
    void whatTheDesktopWritesReadsBack();
    void emptyTextsAndNullsReadBack();
    void junkReadsAsNothing_data();
    void junkReadsAsNothing();
};

// Valid rows are built with LabMessages' own topic writers, so the parser is checked against the
// writer. The kind column holds the enum as a plain int, converted by the lambda below.
void LabMessageDecoderTest::topics_data()
{
    QTest::addColumn<QString>("topic");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("pc");
    QTest::addColumn<QString>("machine");
    QTest::addColumn<QString>("run");
    const auto kind = [](LabMessageDecoder::TopicKind value) { return int(value); };
    using K = LabMessageDecoder::TopicKind;
    QTest::newRow("online") << LabMessages::onlineTopic(kPc) << true << kind(K::Online) << kPc << QString()
                            << QString();
    // The pc holds '/' and '%1', and the machine key holds '/', the MQTT wildcards '+' and '#', a
    // control character and 'ñ'. None of these can stand as is inside one topic level, so the row
    // expects the writer to escape them and the parser to return them unchanged.
    QTest::newRow("machine state, escaped key")
        << LabMessages::machineStateTopic(QStringLiteral("lab/pc%1"), QStringLiteral("bench/2+#\x01ñ")) << true
        << kind(K::MachineState) << QStringLiteral("lab/pc%1") << QStringLiteral("bench/2+#\x01ñ") << QString();
    QTest::newRow("run") << LabMessages::runTopic(kPc, kRun) << true << kind(K::Run) << kPc << QString() << kRun;
    QTest::newRow("run states") << LabMessages::runStatesTopic(kPc, kRun) << true << kind(K::RunStates) << kPc
                                << QString() << kRun;
    QTest::newRow("events") << LabMessages::eventsTopic(kPc) << true << kind(K::Events) << kPc << QString()
                            << QString();
    QTest::newRow("resend") << LabMessages::resendTopic(kPc) << true << kind(K::Resend) << kPc << QString()
                            << QString();
    // Each invalid row breaks one rule. These are a different version root, an unknown last level
    // and one level too many. The escape rows cover '%2' cut short by '/', '%G1' that is not hex,
    // and '%FF' that decodes to a byte which is not UTF-8, and the last row has an empty pc level.
    QTest::newRow("another root") << QStringLiteral("cyclora/v2/pc/online") << false << 0 << QString() << QString()
                                  << QString();
    QTest::newRow("unknown level") << QStringLiteral("cyclora/v1/pc/lights") << false << 0 << QString() << QString()
                                   << QString();
    QTest::newRow("too deep") << QStringLiteral("cyclora/v1/pc/runs/r/states/more") << false << 0 << QString()
                              << QString() << QString();
    QTest::newRow("bad escape") << QStringLiteral("cyclora/v1/pc%2/online") << false << 0 << QString() << QString()
                                << QString();
    QTest::newRow("escape that is not hex")
        << QStringLiteral("cyclora/v1/pc%G1/online") << false << 0 << QString() << QString() << QString();
    QTest::newRow("escaped bytes not UTF-8")
        << QStringLiteral("cyclora/v1/pc%FF/online") << false << 0 << QString() << QString() << QString();
    QTest::newRow("empty pc") << QStringLiteral("cyclora/v1//online") << false << 0 << QString() << QString()
                              << QString();
}

// For invalid rows only the missing result is checked; the other columns hold placeholders and are
// fetched only when the topic is valid.
void LabMessageDecoderTest::topics()
{
    QFETCH(QString, topic);
    QFETCH(bool, valid);
    const std::optional<LabMessageDecoder::Topic> parsed = LabMessageDecoder::parseTopic(topic);
    QCOMPARE(bool(parsed), valid);
    if (!valid)
        return;
    QFETCH(int, kind);
    QFETCH(QString, pc);
    QFETCH(QString, machine);
    QFETCH(QString, run);
    QCOMPARE(int(parsed->kind), kind);
    QCOMPARE(parsed->pc, pc);
    QCOMPARE(parsed->machine, machine);
    QCOMPARE(parsed->runUuid, run);
}

// Online is compared field by field. Machine states and runs are instead decoded, written again
// and compared byte for byte with the first payload, so every field the writer emits must survive
// decoding unchanged.
void LabMessageDecoderTest::whatTheDesktopWritesReadsBack()
{
    const LabMessages::Online online{false, kPc, QStringLiteral("bench-pc"), QStringLiteral("1.6.0"),
                                     QStringLiteral("Europe/Madrid")};
    const std::optional<LabMessages::Online> readOnline =
        LabMessageDecoder::decodeOnline(LabMessages::onlinePayload(online));
    QVERIFY(readOnline);
    QCOMPARE(readOnline->online, false);
    QCOMPARE(readOnline->pc, kPc);
    QCOMPARE(readOnline->name, online.name);
    QCOMPARE(readOnline->version, online.version);
    QCOMPARE(readOnline->timeZone, online.timeZone);

    const LabMachineState state = machineState();
    const QByteArray statePayload = LabMessages::machineStatePayload(kPc, state);
    const std::optional<LabMessageDecoder::MachineState> readState =
        LabMessageDecoder::decodeMachineState(statePayload);
    QVERIFY(readState);
    QCOMPARE(readState->pc, kPc);
    // Written again, it is the same message: no field lost or changed.
    QCOMPARE(LabMessages::machineStatePayload(readState->pc, readState->state), statePayload);

    LabMessages::Run run;
    run.summary.uuid = kRun;
    run.summary.machineSerial = QStringLiteral("SIM-0001");
    run.summary.machineName = QStringLiteral("Teaching Bench");
    run.summary.protocolName = QStringLiteral("Colony PCR");
    run.summary.startedAt = QDateTime(QDate(2026, 3, 2), QTime(8, 45, 10), Qt::UTC);
    run.summary.endedAt = run.summary.startedAt.addSecs(3600);
    run.summary.outcome = RunOutcome::Interrupted;
    // An outcome and count away from their defaults, so the byte comparison below would notice
    // either being dropped.
    run.summary.stateCount = 3601;
    run.protocolText = "Name: Colony PCR\nSteps: []\n";
    const QByteArray runPayload = LabMessages::runPayload(kPc, run);
    QString pc;
    // decodeRun reports the sender's pc through the out-pointer rather than in the returned Run.
    const std::optional<LabMessages::Run> readRun = LabMessageDecoder::decodeRun(runPayload, &pc);
    QVERIFY(readRun);
    QCOMPARE(pc, kPc);
    QCOMPARE(LabMessages::runPayload(pc, *readRun), runPayload);

    // The batch starts at seq 120 and is compared as a whole vector, so each state's clock time to
    // the millisecond and each double must come back exactly.
    const QVector<RecordedState> states{recorded(0), recorded(1), recorded(2)};
    const std::optional<LabMessageDecoder::RunStates> batch = LabMessageDecoder::decodeRunStates(
        LabMessages::runStatesPayload(kPc, kRun, QStringLiteral("SIM-0001"), 120, states));
    QVERIFY(batch);
    QCOMPARE(batch->pc, kPc);
    QCOMPARE(batch->runUuid, kRun);
    QCOMPARE(batch->machine, QStringLiteral("SIM-0001"));
    QCOMPARE(batch->firstSeq, 120);
    QCOMPARE(batch->states, states);
}

// An invalid receive time and empty fault text and run id must decode without failing, and must
// come back invalid and empty.
void LabMessageDecoderTest::emptyTextsAndNullsReadBack()
{
    LabMachineState state = machineState();
    state.receivedAt = QDateTime();
    state.faultText.clear();
    state.runUuid.clear();
    const QByteArray statePayload = LabMessages::machineStatePayload(kPc, state);
    const std::optional<LabMessageDecoder::MachineState> read = LabMessageDecoder::decodeMachineState(statePayload);
    QVERIFY(read);
    QVERIFY(!read->state.receivedAt.isValid());
    QVERIFY(read->state.faultText.isEmpty());
    QVERIFY(read->state.runUuid.isEmpty());

    LabMessages::Run run;
    run.summary.uuid = kRun;
    run.summary.machineSerial = QStringLiteral("SIM-0001");
    // A run with only its id and serial set still round-trips: no protocol text, no start or end
    // times, and an outcome that reads back as Running.
    const std::optional<LabMessages::Run> readRun = LabMessageDecoder::decodeRun(LabMessages::runPayload(kPc, run));
    QVERIFY(readRun);
    QVERIFY(readRun->protocolText.isEmpty());
    QVERIFY(!readRun->summary.startedAt.isValid());
    QVERIFY(!readRun->summary.endedAt.isValid());
    QCOMPARE(readRun->summary.outcome, RunOutcome::Running);
}

// Each row starts from a payload the writer produced and changes one thing, so a refusal points at
// that one change. Every row must be refused by all four decoders.
void LabMessageDecoderTest::junkReadsAsNothing_data()
{
    QTest::addColumn<QByteArray>("payload");
    const QByteArray online = LabMessages::onlinePayload({true, kPc, QStringLiteral("pc"), QString(), QString()});
    const QByteArray states =
        LabMessages::runStatesPayload(kPc, kRun, QStringLiteral("m"), 0, {recorded(0), recorded(1)});
    LabMessages::Run run;
    run.summary.uuid = kRun;
    run.summary.machineSerial = QStringLiteral("SIM-0001");
    const QByteArray summary = LabMessages::runPayload(kPc, run);
    const QByteArray state = LabMessages::machineStatePayload(kPc, machineState());

    QTest::newRow("empty") << QByteArray();
    // Truncated JSON, followed by a top-level array where an object is expected.
    QTest::newRow("not JSON") << QByteArray("{\"v\":1,");
    QTest::newRow("an array") << QByteArray("[{\"v\":1}]");
    // The version must be present, equal to 1 and a JSON number.
    QTest::newRow("no version") << QByteArray(online).replace("\"v\":1,", "");
    QTest::newRow("another version") << QByteArray(online).replace("\"v\":1", "\"v\":2");
    QTest::newRow("version as text") << QByteArray(online).replace("\"v\":1", "\"v\":\"1\"");
    // Qt's parser would keep the last value and leak the first.
    QTest::newRow("a key given twice") << QByteArray(online).insert(1, "\"pc\":[1,2,3],");
    // A repeated key must also be refused inside a nested state object, not only at the top level.
    QTest::newRow("states: a key given twice in a state")
        << QByteArray(states).replace("\"seq\":1", "\"seq\":{\"a\":[1]},\"seq\":1");
    // The key is renamed rather than removed, so a decoder that matched keys regardless of case
    // would still find it.
    QTest::newRow("no pc") << QByteArray(online).replace("\"pc\":", "\"PC\":");
    QTest::newRow("online as text") << QByteArray(online).replace("true", "\"true\"");
    // Padding alone is kMaxPayloadBytes long, so the whole payload exceeds the limit whether the
    // bound is inclusive or not.
    QTest::newRow("too large") << QByteArray(online).insert(
        1, "\"pad\":\"" + QByteArray(LabMessageDecoder::kMaxPayloadBytes, ' ') + "\",");
    // Seqs must run on by one from the first. A jump from 0 to 2, a negative seq and a fractional
    // seq are all refused.
    QTest::newRow("states: seqs not in a row") << QByteArray(states).replace("\"seq\":1", "\"seq\":2");
    QTest::newRow("states: negative seq") << QByteArray(states).replace("\"seq\":0", "\"seq\":-1");
    QTest::newRow("states: fractional seq") << QByteArray(states).replace("\"seq\":0", "\"seq\":0.5");
    // A batch with no states at all is refused.
    QTest::newRow("states: none") << withStates(states, "[]");
    QTest::newRow("states: bad time") << QByteArray(states).replace("2026-03-02T09:00:00.000Z", "yesterday");
    QTest::newRow("states: unknown error") << QByteArray(states).replace("LOW_LID_TEMPERATURE", "ON_FIRE");
    // 4294967296 is one above the quint32 maximum, so it must be refused and not wrapped to 0.
    QTest::newRow("states: run time beyond 32 bits")
        << QByteArray(states).replace("\"run_time\":1", "\"run_time\":4294967296");
    QTest::newRow("states: not objects") << withStates(states, "[1,2]");
    QTest::newRow("summary: unknown outcome") << QByteArray(summary).replace("\"running\"", "\"exploded\"");
    // The run id is emptied everywhere it appears in the summary.
    QTest::newRow("summary: no run id") << QByteArray(summary).replace(kRun.toUtf8(), "");
    QTest::newRow("summary: negative count") << QByteArray(summary).replace("\"state_count\":0", "\"state_count\":-3");
    QTest::newRow("machine: unknown status") << QByteArray(state).replace("\"PAUSED\"", "\"DANCING\"");
    // 100 is accepted, as the round trip above shows, so 101 tests the bound just above it.
    QTest::newRow("machine: progress beyond 100") << QByteArray(state).replace("\"progress\":100", "\"progress\":101");
    // An empty machine key is refused even though the rest of the state is intact.
    QTest::newRow("machine: no key") << QByteArray(state).replace("\"machine\":\"bench/2\"", "\"machine\":\"\"");
}

// Every decoder gets every row, so no decoder accepts junk or a payload of another message kind.
void LabMessageDecoderTest::junkReadsAsNothing()
{
    QFETCH(QByteArray, payload);
    QVERIFY(!LabMessageDecoder::decodeOnline(payload));
    QVERIFY(!LabMessageDecoder::decodeMachineState(payload));
    QVERIFY(!LabMessageDecoder::decodeRun(payload));
    QVERIFY(!LabMessageDecoder::decodeRunStates(payload));
}

// Builds main with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(LabMessageDecoderTest)
#include "LabMessageDecoderTest.moc"
