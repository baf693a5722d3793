// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroFraming.h"
#include "sim/MachineMessageEncoder.h"
#include "sim/SimulatedMachine.h"
#include "support/HidMessages.h"

#include <QtTest>

// The wire both ways, checked against the program's own framing code: what the
// program writes reaches the machine whole, and what the machine sends the
// program reads whole, for payloads on both sides of the report and varint
// boundaries.
class SimFramingTest : public QObject
{
    Q_OBJECT

private slots:
    void programFramesArriveWhole_data();
    void programFramesArriveWhole();
    void framesBackToBackAreToldApart();
    void machineMessagesAreReadWhole_data();
    void machineMessagesAreReadWhole();
    void lengthPrefixGivesThePayloadLength_data();
    void lengthPrefixGivesThePayloadLength();
    void unreadableFramesAreIgnoredAndCounted_data();
    void unreadableFramesAreIgnoredAndCounted();
    void garbageReachesTheProgramAsNoMessage();
    void splitMessageArrivesInTwoPolls();
    void splitAnswerArrivesInTwoPolls();
};

namespace {

// Serializes a protobuf message and copies its bytes into a QByteArray, so that payloads the tests
// write and payloads the machine keeps can be compared byte for byte.
QByteArray bytesOf(const google::protobuf::MessageLite &message)
{
    const std::string bytes = message.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

// A protocol whose encoding is exactly `size` bytes, made by lengthening its name.
PCRProtocol protocolOfSize(int size)
{
    // Sets a lid temperature so the encoding has a fixed part, then tries name lengths 0, 1, 2 and
    // so on, and keeps the first whose total encoded size equals size. If no length hits it
    // exactly, an empty protocol comes back, and the size comparisons in the tests then fail.
    PCRProtocol protocol;
    protocol.set_lidtemp(105.0f);
    for (int length = 0; length < size; ++length) {
        protocol.set_protocolname(std::string(size_t(length), 'N'));
        if (int(protocol.ByteSizeLong()) == size)
            return protocol;
    }
    return PCRProtocol();
}

void write(SimulatedMachine &machine, const QByteArray &frame)
{
    // Splits the frame into output reports with the program's own framing and hands each one to
    // the machine in order, as the program would; every report must be accepted.
    for (const QByteArray &report : TavroFraming::outputReports(frame))
        QVERIFY(machine.receiveOutputReport(reinterpret_cast<const unsigned char *>(report.constData()),
                                            size_t(report.size())));
}

QByteArray stream(const QVector<QByteArray> &reports)
{
    // Joins the machine's input reports unchanged, unused tail bytes included, into the single
    // byte stream that decodeStream reads.
    QByteArray bytes;
    for (const QByteArray &report : reports)
        bytes.append(report);
    return bytes;
}

} // namespace

void SimFramingTest::programFramesArriveWhole_data()
{
    // Each row gives a payload size and the number of output reports its frame needs, at 64 frame
    // bytes per report after a type byte and a one-byte length: 62 gives 1 + 1 + 62 = 64, one
    // report; 63 gives 65, two; 130 gives 132, three; 300 gives 302, five, with the length byte
    // holding 300 − 256 = 44.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("reports");
    QTest::addRow("62 bytes, one report") << 62 << 1;
    QTest::addRow("63 bytes, two reports") << 63 << 2;
    QTest::addRow("130 bytes, length byte 130") << 130 << 3;
    QTest::addRow("300 bytes, length byte 44") << 300 << 5;
}

void SimFramingTest::programFramesArriveWhole()
{
    QFETCH(int, size);
    QFETCH(int, reports);
    const PCRProtocol protocol = protocolOfSize(size);
    // Checks that the helper hit the requested size, so the row really tests that boundary.
    QCOMPARE(int(protocol.ByteSizeLong()), size);
    const QByteArray frame = TavroFraming::encodeFrame(PCR_PROTOCOL, bytesOf(protocol));
    QCOMPARE(TavroFraming::outputReports(frame).size(), reports);

    SimulatedMachine machine("SIM-1");
    write(machine, frame);
    // No time passes here; ignoredCount of 0 shows that no report of the frame was dropped as
    // unreadable.
    machine.advance(0);
    QCOMPARE(machine.messageCount(PCR_PROTOCOL), 1);
    QCOMPARE(machine.ignoredCount(), 0);
    // Comparing encodings shows the machine kept the protocol byte for byte, and receiving a
    // protocol leaves the status at START_UP.
    QCOMPARE(bytesOf(machine.program()), bytesOf(protocol));
    QCOMPARE(machine.status(), START_UP);
}

void SimFramingTest::framesBackToBackAreToldApart()
{
    // A 62-byte payload fills its report exactly; the report after it starts a
    // new frame. Neither waits for the clock.
    SimulatedMachine machine("SIM-1");
    write(machine, TavroFraming::encodeFrame(PCR_PROTOCOL, bytesOf(protocolOfSize(62))));
    write(machine, TavroFraming::encodeFrame(PCR_PROTOCOL, bytesOf(protocolOfSize(300))));
    write(machine, TavroFraming::encodeFrame(ACTION, bytesOf(programAction(GET_MACHINE_SETTINGS))));
    // The three writes have no advance between them, yet both protocols and the action are
    // counted, and program() holds the later 300-byte protocol.
    QCOMPARE(machine.messageCount(PCR_PROTOCOL), 2);
    QCOMPARE(machine.actionCount(GET_MACHINE_SETTINGS), 1);
    QCOMPARE(int(machine.program().ByteSizeLong()), 300);
    QCOMPARE(machine.ignoredCount(), 0);
}

void SimFramingTest::machineMessagesAreReadWhole_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("prefix");
    // Each row gives a payload size and the varint length prefix expected after the type byte. The
    // two-byte prefixes put the low seven bits first: 83 01 is 3 + 1 × 128 = 131 and ad 02 is 45 +
    // 2 × 128 = 301, one more than the payload, as the row names say.
    QTest::addRow("62 bytes") << 62 << QByteArray::fromHex("3e");
    QTest::addRow("63 bytes") << 63 << QByteArray::fromHex("3f");
    QTest::addRow("130 bytes, announced as 131 behind two bytes") << 130 << QByteArray::fromHex("8301");
    QTest::addRow("300 bytes, announced as 301 behind two bytes") << 300 << QByteArray::fromHex("ad02");
}

void SimFramingTest::machineMessagesAreReadWhole()
{
    QFETCH(int, size);
    QFETCH(QByteArray, prefix);
    SimulatedMachine machine("SIM-1");
    // The loaded protocol is what the GET_CURRENT_PROGRAM request below returns, so the row sets
    // the size of the answer.
    machine.loadProgram(protocolOfSize(size));
    write(machine, TavroFraming::encodeFrame(ACTION, bytesOf(programAction(GET_CURRENT_PROGRAM))));
    const QVector<QByteArray> reports = machine.takeInputReports();
    // The type byte, prefix and payload are rounded up to whole 64-byte input reports: for 300
    // bytes, (1 + 2 + 300 + 63) / 64 = 5. Every report is full length, so the last one is padded.
    QCOMPARE(reports.size(), (1 + prefix.size() + size + 63) / 64);
    for (const QByteArray &report : reports)
        QCOMPARE(report.size(), 64);
    const QByteArray bytes = stream(reports);
    QCOMPARE(bytes.at(0), char(PCR_PROTOCOL));
    QCOMPARE(bytes.mid(1, prefix.size()), prefix);

    // Decoding the joined stream yields only the answer, marked Complete, so the padding after it
    // is not read as another message.
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(bytes);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, int(PCR_PROTOCOL));
    QCOMPARE(messages.first().ending, TavroFraming::Ending::Complete);
    QCOMPARE(messages.first().payload, bytesOf(machine.program()));
}

void SimFramingTest::lengthPrefixGivesThePayloadLength_data()
{
    QTest::addColumn<quint32>("size");
    // The sizes sit at and near the points where a varint of 7-bit groups needs one more byte
    // (128, 16384, 2097152), plus one that needs four bytes.
    for (quint32 size : {4u, 127u, 128u, 129u, 16382u, 16383u, 16384u, 2097150u, 2097151u, 300000000u})
        QTest::addRow("%u", size) << size;
}

void SimFramingTest::lengthPrefixGivesThePayloadLength()
{
    QFETCH(quint32, size);
    const QByteArray prefix = MachineMessageEncoder::lengthPrefix(size);
    // The round trip must consume exactly the bytes the machine's encoder wrote and give back the
    // original size as a payload length.
    const TavroFraming::LengthPrefix decoded = TavroFraming::decodeLengthPrefix(prefix.constData(), prefix.size());
    QVERIFY(decoded.complete);
    QCOMPARE(decoded.length, prefix.size());
    QCOMPARE(TavroFraming::payloadLength(decoded), qint64(size));
}

void SimFramingTest::unreadableFramesAreIgnoredAndCounted_data()
{
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<int>("ignored");
    // Each bad report is a full 65-byte output report, with byte 0 as the report id, byte 1 as the
    // type and byte 2 as the length; here the type is one the machine does not know.
    QByteArray unknownType(65, '\0');
    unknownType[1] = 9;
    unknownType[2] = 4;
    QByteArray damagedAction(65, '\0');
    damagedAction[1] = char(ACTION);
    damagedAction[2] = 4;
    // Four 0xFF bytes form the ACTION payload, which does not parse as a message.
    damagedAction.replace(3, 4, QByteArray(4, char(0xFF)));
    QByteArray otherReportId(65, '\0');
    // Only the report id differs from a valid report; every other byte is zero.
    otherReportId[0] = 1;
    QTest::addRow("unknown type") << unknownType << 1;
    QTest::addRow("payload that does not parse") << damagedAction << 1;
    QTest::addRow("another report id") << otherReportId << 1;
    // A zero report id ahead of a well-formed CURRENT_STATE frame, a type the machine sends rather
    // than receives. The lambda fills every field of the state with comma-chained setters.
    QTest::addRow("a state report from the program")
        << QByteArray(1, '\0') + TavroFraming::encodeFrame(CURRENT_STATE, bytesOf([] {
                                                               PCRState state;
                                                               state.set_step(1), state.set_cycle(1),
                                                                   state.set_timeinsec(0), state.set_steptimeinsec(0);
                                                               state.set_blocktemp(25), state.set_lidtemp(25),
                                                                   state.set_probetemp(25), state.set_powervoltage(12);
                                                               state.set_status(RUNNING), state.set_error(NO_ERROR);
                                                               return state;
                                                           }()))
        << 1;
    // A well-formed ACTION whose request the machine does not answer.
    QTest::addRow("a request the machine does not serve")
        << QByteArray(1, '\0') + TavroFraming::encodeFrame(ACTION, bytesOf(programAction(GET_CURRENT_SHORT_PROGRAM)))
        << 1;
}

void SimFramingTest::unreadableFramesAreIgnoredAndCounted()
{
    QFETCH(QByteArray, report);
    QFETCH(int, ignored);
    SimulatedMachine machine("SIM-1");
    // The return value is left unchecked; the ignored count afterwards is what this row tests.
    machine.receiveOutputReport(reinterpret_cast<const unsigned char *>(report.constData()), size_t(report.size()));
    // The next good frame in the same burst is not swallowed.
    write(machine, TavroFraming::encodeFrame(ACTION, bytesOf(programAction(GET_MACHINE_SETTINGS))));
    machine.advance(0);
    // Only the MACHINE_SETTINGS reply to the good request comes back, so the bad frame produced no
    // answer of its own.
    QCOMPARE(machine.ignoredCount(), ignored);
    QCOMPARE(machine.actionCount(GET_MACHINE_SETTINGS), 1);
    const QVector<TavroFraming::InboundMessage> messages =
        TavroFraming::decodeStream(stream(machine.takeInputReports()));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().type, int(MACHINE_SETTINGS));
}

void SimFramingTest::garbageReachesTheProgramAsNoMessage()
{
    SimulatedMachine machine("SIM-1");
    // 100 bytes of garbage fill two 64-byte input reports.
    machine.injectGarbage(100);
    const QVector<QByteArray> garbage = machine.takeInputReports();
    QCOMPARE(garbage.size(), 2);
    // No decoded piece may pass as a complete message with a nonzero type.
    for (const TavroFraming::InboundMessage &message : TavroFraming::decodeStream(stream(garbage)))
        QVERIFY(message.type == 0 || message.ending != TavroFraming::Ending::Complete);
    // After the garbage the machine still reports as usual: advancing 1000 yields one
    // CURRENT_STATE.
    machine.advance(1000);
    const QVector<TavroFraming::InboundMessage> after = TavroFraming::decodeStream(stream(machine.takeInputReports()));
    QCOMPARE(after.size(), 1);
    QCOMPARE(after.first().type, int(CURRENT_STATE));
}

void SimFramingTest::splitMessageArrivesInTwoPolls()
{
    SimulatedMachine machine("SIM-1");
    machine.injectSplitMessage(1500);
    machine.advance(1000);
    const QVector<QByteArray> firstPoll = machine.takeInputReports();
    // The first poll holds one report: an ACTION message and then the start of a state report
    // marked CutShort.
    QCOMPARE(firstPoll.size(), 1);
    const QVector<TavroFraming::InboundMessage> first = TavroFraming::decodeStream(stream(firstPoll));
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0).type, int(ACTION));
    QCOMPARE(first.at(1).type, int(CURRENT_STATE));
    QCOMPARE(first.at(1).ending, TavroFraming::Ending::CutShort);

    // The rest comes later, ahead of the state reports sent since.
    machine.advance(1000);
    // Another 1000 is not enough, because the rest is held back until 500 after that.
    QVERIFY(machine.takeInputReports().isEmpty());
    machine.advance(500);
    const QVector<QByteArray> secondPoll = machine.takeInputReports();
    QCOMPARE(secondPoll.size(), 2);
    // The first report of the second poll continues the cut message and has no header of its own,
    // so only the reports after it are decoded; they hold one state report whose time is 0.
    const QVector<TavroFraming::InboundMessage> rest = TavroFraming::decodeStream(stream(secondPoll.mid(1)));
    QCOMPARE(rest.size(), 1);
    PCRState state;
    QVERIFY(state.ParseFromArray(rest.first().payload.constData(), rest.first().payload.size()));
    QCOMPARE(state.timeinsec(), 0u);
}

void SimFramingTest::splitAnswerArrivesInTwoPolls()
{
    SimulatedMachine machine("SIM-1");
    // The split waits for a PCR_PROTOCOL message, so state reports sent in the meantime go out
    // whole.
    machine.injectSplitMessage(10, PCR_PROTOCOL);
    machine.advance(1000);
    // A state report is not the message the split waits for.
    const QVector<TavroFraming::InboundMessage> states = TavroFraming::decodeStream(stream(machine.takeInputReports()));
    QCOMPARE(states.size(), 1);
    QCOMPARE(states.first().ending, TavroFraming::Ending::Complete);

    write(machine, TavroFraming::encodeFrame(ACTION, bytesOf(programAction(GET_CURRENT_PROGRAM))));
    // flushInput is used here instead of advance; the poll then holds one report that ends with
    // the protocol cut short.
    machine.flushInput();
    const QVector<QByteArray> firstPoll = machine.takeInputReports();
    QCOMPARE(firstPoll.size(), 1);
    const QVector<TavroFraming::InboundMessage> first = TavroFraming::decodeStream(stream(firstPoll));
    QCOMPARE(first.last().type, int(PCR_PROTOCOL));
    QCOMPARE(first.last().ending, TavroFraming::Ending::CutShort);

    // After 10 more, the remainder of the protocol arrives.
    machine.advance(10);
    const QVector<QByteArray> rest = machine.takeInputReports();
    QVERIFY(!rest.isEmpty());
    // Put together, the two parts are the machine's protocol.
    const QVector<TavroFraming::InboundMessage> whole = TavroFraming::decodeStream(stream(firstPoll + rest));
    QCOMPARE(whole.size(), 2);
    QCOMPARE(whole.at(1).payload, bytesOf(machine.program()));
}

QTEST_GUILESS_MAIN(SimFramingTest)
#include "SimFramingTest.moc"
