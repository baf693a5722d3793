// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroConnection.h"

#include "MachineMessages.h"
#include "support/LogCapture.h"
#include "support/ScriptedHid.h"

#include <QtTest>

#include <algorithm>
#include <memory>

using namespace MachineMessages;

// Drives one TavroConnection against a scripted HID machine: what it writes on attachment and
// upload, how a poll decodes the incoming stream, how unanswered requests and uploads are followed
// up, and how handles are replaced and closed.
class TavroConnectionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void attachingAsksForSettingsThenProgram();
    void connectionWithoutHandleAsksAtFirstAttachment();
    void knownSerialNumberIsKept();
    void uploadFramesIntoReports_data();
    void uploadFramesIntoReports();
    void failedWriteEndsTheOperation();
    void softwareSettingsGoOutTwice();
    void renameBeforeTheMachineAnswered();
    void resetIsAnnouncedEvenWhenDetached_data();
    void resetIsAnnouncedEvenWhenDetached();
    void pollDecodesTheStream_data();
    void pollDecodesTheStream();
    void shortFirstReadIsDropped();
    void messageSplitAcrossPollsIsLost();
    void badMessageKeepsWhatWasHeld();
    void failedReadDetachesAndReattachKeepsState();
    void unansweredRequestsAreAskedAgain_data();
    void unansweredRequestsAreAskedAgain();
    void uploadIsChecked_data();
    void uploadIsChecked();
    void uploadCheckEndsWhenTheMachineGoes();
    void onlyThePollTimerPolls();
    void destructionClosesTheHandle();
    void firmwareRule_data();
    void firmwareRule();

private:
    // Opens the scripted machine and wraps it in a connection, then clears the written reports so
    // a test sees only what follows the two attachment requests.
    std::unique_ptr<TavroConnection> attach();
    // Records each signal of the connection as one line, in emission order.
    void record(TavroConnection &connection);
    // How many of the reports written so far carry this request.
    int requestsWritten(ActionType type) const;

    std::unique_ptr<ScriptedHid> m_bus;
    // Points into m_bus, so it is reset together with the bus in init().
    ScriptedHid::Machine *m_machine = nullptr;
    QStringList m_events;
};

namespace {

// Each written report is 65 bytes, a zero report id then 64 bytes of frame; the frame is their
// concatenation, so two reports give 128 bytes. Any report of another size or id makes the result
// empty, so a comparison against an expected frame fails.
QByteArray reportFrame(const QList<QByteArray> &reports)
{
    QByteArray frame;
    for (const QByteArray &report : reports) {
        if (report.size() != 65 || report.at(0) != '\0')
            return QByteArray();
        frame += report.mid(1);
    }
    return frame;
}

// The payload of a frame the program wrote, as the machine reads it.
QByteArray writtenPayload(const QByteArray &frame, int size)
{
    // A frame starts with its type byte and one size byte, so the payload begins at offset 2.
    return frame.mid(2, size);
}

// Builds the 64-byte frame of one action: ACTION type byte, a size byte of 4, the serialised
// action, then zeros up to 64.
QByteArray actionFrame(ActionType type, Status status)
{
    Action action;
    action.set_type(type);
    action.set_status(status);
    QByteArray frame = QByteArray(1, ACTION) + QByteArray(1, 4) + serialised(action);
    return frame + QByteArray(64 - frame.size(), '\0');
}

} // namespace

void TavroConnectionTest::initTestCase()
{
    // Registers the payload types carried by the connection's signals with Qt's meta-type system
    // once for the whole run.
    qRegisterMetaType<PCRState>();
    qRegisterMetaType<MachineSettings>();
    qRegisterMetaType<TavroProgram>();
}

void TavroConnectionTest::init()
{
    m_bus = std::make_unique<ScriptedHid>();
    // Every test starts from a fresh bus holding one machine at /dev/scripted0.
    m_machine = &m_bus->addMachine("/dev/scripted0", "SN-0001");
    m_events.clear();
}

std::unique_ptr<TavroConnection> TavroConnectionTest::attach()
{
    auto connection = std::make_unique<TavroConnection>(m_bus->open(*m_machine));
    m_machine->written.clear();
    record(*connection);
    return connection;
}

void TavroConnectionTest::record(TavroConnection &connection)
{
    // Lines read like "state 61.5", "program Mix 1" (the from-machine flag prints as 0 or 1),
    // "settings Bench A", "reset", "detached", "confirmed" and "failed: <reason>".
    connect(&connection, &TavroConnection::stateRecieved, this,
            [this](const PCRState &state) { m_events << QStringLiteral("state %1").arg(state.blocktemp()); });
    connect(&connection, &TavroConnection::programRecieved, this,
            [this](const TavroProgram &program, bool fromMachine) {
                m_events << QStringLiteral("program %1 %2").arg(program.name()).arg(fromMachine);
            });
    connect(&connection, &TavroConnection::settingsRecieved, this, [this](const MachineSettings &settings) {
        m_events << QStringLiteral("settings %1").arg(QString::fromStdString(settings.machinename()));
    });
    connect(&connection, &TavroConnection::resetProgram, this, [this] { m_events << QStringLiteral("reset"); });
    connect(&connection, &TavroConnection::detached, this, [this] { m_events << QStringLiteral("detached"); });
    connect(&connection, &TavroConnection::uploadConfirmed, this, [this] { m_events << QStringLiteral("confirmed"); });
    connect(&connection, &TavroConnection::uploadFailed, this,
            [this](const QString &reason) { m_events << QStringLiteral("failed: ") + reason; });
}

int TavroConnectionTest::requestsWritten(ActionType type) const
{
    // Counts exact matches of the zero report id plus the request's action frame with RUNNING
    // status, so only a request written as one whole report is counted.
    return int(std::count(m_machine->written.begin(), m_machine->written.end(),
                          QByteArray(1, '\0') + actionFrame(type, RUNNING)));
}

void TavroConnectionTest::attachingAsksForSettingsThenProgram()
{
    LogCapture log("cyclora.device");
    // Attaching in the constructor starts the poll timer and writes the settings request, then the
    // program request, each as one 64-byte report.
    TavroConnection connection(m_bus->open(*m_machine));

    QVERIFY(connection.isConnected());
    QVERIFY(connection.pollTimerId() != 0);
    QCOMPARE(connection.serialNumber(), QStringLiteral("SN-0001"));
    QCOMPARE(reportFrame(m_machine->written),
             actionFrame(GET_MACHINE_SETTINGS, RUNNING) + actionFrame(GET_CURRENT_PROGRAM, RUNNING));
    QCOMPARE(log.lines(), QStringList({"Message size: 64", "Message size: 64"}));

    // A poll reads without waiting, so that it never stalls the event loop.
    m_machine->queueStream(framed(CURRENT_STATE, state(61.5f)));
    connection.poll();
    // The scripted machine counts two read calls for the one queued report, and none of them
    // waited.
    QCOMPARE(m_machine->readCalls, 2);
    QCOMPARE(m_machine->longestReadWaitMs, 0);
}

void TavroConnectionTest::connectionWithoutHandleAsksAtFirstAttachment()
{
    // A machine whose first open failed must still be asked for its name once it
    // can be reached; otherwise it stays nameless for the whole run.
    TavroConnection connection(nullptr);
    QVERIFY(!connection.isConnected());
    QCOMPARE(connection.pollTimerId(), 0);
    QVERIFY(connection.serialNumber().isEmpty());

    // The first handle given later supplies the serial number and triggers both requests, as
    // attaching in the constructor does.
    connection.setDevice(m_bus->open(*m_machine));
    QVERIFY(connection.isConnected());
    QCOMPARE(connection.serialNumber(), QStringLiteral("SN-0001"));
    QCOMPARE(reportFrame(m_machine->written),
             actionFrame(GET_MACHINE_SETTINGS, RUNNING) + actionFrame(GET_CURRENT_PROGRAM, RUNNING));
}

void TavroConnectionTest::knownSerialNumberIsKept()
{
    // The handle reports a different serial, so the test can tell which source the connection
    // kept.
    m_machine->handleSerial = QStringLiteral("OTHER");
    TavroConnection listed(m_bus->open(*m_machine), QStringLiteral("SN-0001"));
    QCOMPARE(listed.serialNumber(), QStringLiteral("SN-0001"));
    // A serial number given at construction is used as is; the handle is never asked for its own.
    QCOMPARE(m_machine->serialRequests, 0);

    // Listed without a serial number: the identity stays empty, so the machine
    // keeps matching its own listing on every rescan.
    TavroConnection unnamed(m_bus->open(*m_machine), QString());
    QVERIFY(unnamed.serialNumber().isEmpty());
}

void TavroConnectionTest::uploadFramesIntoReports_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("payloadSize");
    QTest::addColumn<int>("announcedSize");
    QTest::addColumn<QStringList>("log");

    // Name, lid temperature and no steps: the name's bytes plus 7 (plus 1 once
    // the name's own length needs two bytes).
    QTest::addRow("62 bytes fill one report") << 55 << 62 << 62 << QStringList{"Sending message of size: 64"};
    // 63 payload bytes plus 2 header bytes make 65, which needs a second 64-byte report; the log
    // lines count down from 128 to 64.
    QTest::addRow("63 bytes spill into a second report")
        << 56 << 63 << 63 << QStringList{"Sending message of size: 128", "Sending message of size: 64"};
    // 292 + 7 + 1 = 300 bytes; the size byte keeps only 300 mod 256 = 44, and the frame rounds 302
    // up to 320, five reports.
    QTest::addRow("300 bytes are announced modulo 256")
        << 292 << 300 << 44
        << QStringList{"Sending message of size: 320", "Sending message of size: 256", "Sending message of size: 192",
                       "Sending message of size: 128", "Sending message of size: 64"};
}

void TavroConnectionTest::uploadFramesIntoReports()
{
    QFETCH(int, nameLength);
    QFETCH(int, payloadSize);
    QFETCH(int, announcedSize);
    QFETCH(QStringList, log);

    auto connection = attach();
    PCRProtocol protocol;
    protocol.set_protocolname(std::string(static_cast<size_t>(nameLength), 'p'));
    protocol.set_lidtemp(105.0f);
    const QByteArray payload = serialised(protocol);
    QCOMPARE(payload.size(), payloadSize);

    LogCapture capture("cyclora.device");
    connection->sendProgram(protocol);

    // The upload's reports, then the request for the machine's protocol that checks it.
    const int frameSize = (payloadSize + 2 + 63) / 64 * 64;
    // One report more than the frame: the GET_CURRENT_PROGRAM request written after it to check
    // the upload.
    QCOMPARE(m_machine->written.size(), frameSize / 64 + 1);
    QCOMPARE(m_machine->written.last().mid(1), actionFrame(GET_CURRENT_PROGRAM, RUNNING));
    const QByteArray frame = reportFrame(m_machine->written.mid(0, frameSize / 64));
    QCOMPARE(frame.size(), frameSize);
    QCOMPARE(int(frame.at(0)), int(PCR_PROTOCOL));
    QCOMPARE(int(quint8(frame.at(1))), announcedSize);
    QCOMPARE(writtenPayload(frame, payloadSize), payload);
    // The rest of the last report is zero padding.
    QCOMPARE(frame.mid(2 + payloadSize), QByteArray(frameSize - 2 - payloadSize, '\0'));
    QCOMPARE(capture.lines(), log + QStringList{"Message size: 64"});
    // Sending announces a reset first, then the sent protocol with the from-machine flag set, and
    // program() already holds it.
    QCOMPARE(m_events, QStringList({"reset", QStringLiteral("program %1 1").arg(QString(nameLength, 'p'))}));
    QCOMPARE(connection->program().name(), QString(nameLength, 'p'));
}

void TavroConnectionTest::failedWriteEndsTheOperation()
{
    auto connection = attach();
    m_machine->queueStream(framed(PCR_PROTOCOL, protocol("Before")));
    connection->poll();
    m_events.clear();
    m_machine->written.clear();
    // The second write, the upload's second report, is the one that fails.
    m_machine->failWriteAt = m_machine->writeAttempts + 1;
    LogCapture log("cyclora.device");
    QVERIFY(!connection->sendProgram(protocol("Long protocol", 6))); // two reports

    // The upload fails with the link's word, and the connection goes on
    // showing what the machine holds; nothing waits for the machine's answer.
    QCOMPARE(m_machine->written.size(), 1);
    QCOMPARE(log.lines(), QStringList({"Sending message of size: 128", "HID write error scripted write failure"}));
    QCOMPARE(m_events, QStringList({"failed: The protocol could not be sent to the machine: scripted write failure"}));
    QVERIFY(connection->isConnected());
    QVERIFY(!connection->isUploadPending());
    QCOMPARE(connection->program().name(), QStringLiteral("Before"));
    m_events.clear();

    // A rename that did not get through asks for nothing.
    m_machine->written.clear();
    // Now the very next write fails, which is the rename's settings report.
    m_machine->failWriteAt = m_machine->writeAttempts;
    connection->setMachineName(QStringLiteral("Bench"));
    QVERIFY(m_machine->written.isEmpty());
    // Exactly one write was attempted: a failed rename is not followed by a settings request.
    QCOMPARE(m_machine->writeAttempts, m_machine->failWriteAt + 1);
}

void TavroConnectionTest::softwareSettingsGoOutTwice()
{
    auto connection = attach();
    LogCapture log("cyclora.device");
    // Each setter writes a whole SOFTWARE_SETTINGS report: the first carries the name alone, the
    // second the name with the version.
    connection->setSoftwareName(QStringLiteral("Cyclora"));
    connection->setSoftwareVersion(1, 6);

    QCOMPARE(m_machine->written.size(), 2);
    const QByteArray first = m_machine->written.at(0).mid(1);
    const QByteArray second = m_machine->written.at(1).mid(1);
    QCOMPARE(int(first.at(0)), int(SOFTWARE_SETTINGS));
    QCOMPARE(first.mid(1, 10), QByteArray("\x09\x0a\x07"
                                          "Cyclora"));

    SoftwareSettings sent;
    QCOMPARE(int(second.at(0)), int(SOFTWARE_SETTINGS));
    // The payload starts at offset 2, and its length is the size byte read as unsigned.
    QVERIFY(sent.ParseFromArray(second.constData() + 2, quint8(second.at(1))));
    QCOMPARE(sent.softwarename(), std::string("Cyclora"));
    QCOMPARE(sent.softwaremajorversion(), 1u);
    QCOMPARE(sent.softwareminorversion(), 6u);
    QCOMPARE(connection->softwareName(), QStringLiteral("Cyclora"));
    QCOMPARE(log.lines(), QStringList({"Message size: 64", "TavroConnection::setSoftwareVersion", "Message size: 64",
                                       "\n\n name Cyclora is initialized:  true"}));
}

void TavroConnectionTest::renameBeforeTheMachineAnswered()
{
    // The machine has not sent its firmware version yet: the settings go out
    // with the name alone, then the machine is asked for its settings.
    auto connection = attach();
    // The name holds a character outside Latin-1; machineName() afterwards reads it back as a
    // question mark, matching what was written.
    connection->setMachineName(QStringLiteral("Bänch ☃"));

    QCOMPARE(m_machine->written.size(), 2);
    const QByteArray rename = m_machine->written.at(0).mid(1);
    QCOMPARE(int(rename.at(0)), int(MACHINE_SETTINGS));
    QCOMPARE(rename.mid(1, 10), QByteArray("\x09\x0a\x07"
                                           "B\xe4nch ?"));
    // The rename is followed by a request for the machine's settings.
    QCOMPARE(m_machine->written.at(1).mid(1), actionFrame(GET_MACHINE_SETTINGS, RUNNING));
    QCOMPARE(connection->machineName(), QStringLiteral("Bänch ?"));
}

void TavroConnectionTest::resetIsAnnouncedEvenWhenDetached_data()
{
    QTest::addColumn<bool>("attached");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("events");
    // RESET is announced whether or not the machine is attached; PAUSED is not announced at all.
    QTest::addRow("reset, attached") << true << int(RESET) << QStringList{"reset"};
    QTest::addRow("reset, detached") << false << int(RESET) << QStringList{"reset"};
    QTest::addRow("pause, attached") << true << int(PAUSED) << QStringList{};
}

void TavroConnectionTest::resetIsAnnouncedEvenWhenDetached()
{
    QFETCH(bool, attached);
    QFETCH(int, status);
    QFETCH(QStringList, events);

    auto connection = attach();
    if (!attached) {
        // A failed read on the next poll detaches the connection before the state is set.
        m_machine->queueFailedRead();
        connection->poll();
        QVERIFY(!connection->isConnected());
        QCOMPARE(m_events, QStringList({"detached"}));
        m_events.clear();
    }
    connection->setState(static_cast<Status>(status));
    QCOMPARE(m_events, events);
    // A SET_STATE action is written only while attached; detached, nothing is written.
    QCOMPARE(reportFrame(m_machine->written),
             attached ? actionFrame(SET_STATE, static_cast<Status>(status)) : QByteArray());
}

void TavroConnectionTest::pollDecodesTheStream_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("log");

    const QByteArray s61 = framed(CURRENT_STATE, state(61.5f));
    const QByteArray s72 = framed(CURRENT_STATE, state(72.0f));
    // Type 6 and types 0 and 0x90 log different lines before the dump.
    const QString tooLarge = QStringLiteral("Message type value too large. Did you just add a new message type?");
    const QString invalidType = QStringLiteral("Message Type Error: invalid type.");
    // An invalid message's trace line carries its first 16 bytes in decimal.
    const auto dumped = [](const QByteArray &bytes) {
        QStringList numbers;
        for (char byte : bytes.left(16))
            numbers << QString::number(static_cast<quint8>(byte));
        return QStringLiteral("Invalid message: ") + numbers.join(QLatin1Char(' '));
    };
    // A state without its error field is refused by the parser, as the row using it shows.
    PCRState incomplete = state(50.0f);
    incomplete.clear_error();

    QTest::addRow("one state") << s61 << QStringList{"state 61.5"} << QStringList{};
    QTest::addRow("two states, padded, in arrival order")
        << s61 + s72 << QStringList{"state 61.5", "state 72"} << QStringList{};
    // Without padding the decoder still splits the messages by their length prefixes.
    QTest::addRow("two states back to back") << message(CURRENT_STATE, state(61.5f)) + message(CURRENT_STATE, state(72))
                                             << QStringList{"state 61.5", "state 72"} << QStringList{};
    QTest::addRow("protocol") << framed(PCR_PROTOCOL, protocol("Mix", 3)) << QStringList{"program Mix 1"}
                              << QStringList{"Timer event"};
    const std::string longName(150, 'L');
    // 150 name characters make a 200-byte protocol; 200 exceeds 127, so its length prefix takes
    // two bytes.
    QTest::addRow("protocol of 200 bytes behind a two-byte prefix")
        << framed(PCR_PROTOCOL, protocol(longName, 3)) + s61
        << QStringList{QStringLiteral("program %1 1").arg(QString::fromStdString(longName)), "state 61.5"}
        << QStringList{"Timer event"};
    QTest::addRow("settings") << framed(MACHINE_SETTINGS, settings("Bench A")) << QStringList{"settings Bench A"}
                              << QStringList{"Machine Settings Retrieved:  Bench A"};
    // A payload length of 3 is refused and everything after it in the poll is dropped, including
    // the state; the next row shows that 4 is accepted.
    QTest::addRow("prefix 3 is too short and drops the rest")
        << QByteArray("\x01\x03xyz") + s61 << QStringList{} << QStringList{"Message too short!"};
    QTest::addRow("prefix 4 is accepted; an action is skipped silently")
        << message(ACTION, QByteArray("\x08\x00\x10\x01", 4)) + s61 << QStringList{"state 61.5"} << QStringList{};
    // An unknown type is logged and dumped, then skipped by its length, and decoding goes on to
    // the state after it.
    QTest::addRow("type 6 is dumped and skipped")
        << message(6, QByteArray("\x0a\x01q\x10\x01")) + s61 << QStringList{"state 61.5"}
        << QStringList{tooLarge, dumped(QByteArray("\x0a\x01q\x10\x01") + s61)};
    QTest::addRow("type 0x90 is dumped and skipped")
        << message(0x90, QByteArray("abcdef")) + s61 << QStringList{"state 61.5"}
        << QStringList{invalidType, dumped("abcdef" + s61)};
    QTest::addRow("type 0 is dumped and skipped") << message(0, QByteArray("abcd")) + s61 << QStringList{"state 61.5"}
                                                  << QStringList{invalidType, dumped("abcd" + s61)};
    // A short protocol is refused with a log line, and decoding continues with the next message.
    QTest::addRow("short protocols are refused")
        << message(SHORT_PCR_PROTOCOL, QByteArray("\x0a\x02xy\x15\x00\x00\xd2\x42", 9)) + s61
        << QStringList{"state 61.5"} << QStringList{"ERROR: No transfer of short protocols"};
    QTest::addRow("state without its error field") << message(CURRENT_STATE, incomplete) + s61
                                                   << QStringList{"state 61.5"} << QStringList{"PCR state parse error"};
    QTest::addRow("protocol that does not parse")
        << message(PCR_PROTOCOL, QByteArray("\xff\xff\xff\xff\xff")) + s61 << QStringList{"state 61.5"}
        << QStringList{"Full protocol parse error"};
    QTest::addRow("settings that do not parse")
        << message(MACHINE_SETTINGS, QByteArray("\x0a\x05"
                                                "ab")) +
               s61
        << QStringList{"state 61.5"} << QStringList{"Machine Settings parse error"};
    // Zero padding to the end of the stream yields no event and no log line.
    QTest::addRow("zeros to the very end") << s61 + QByteArray(128, '\0') << QStringList{"state 61.5"} << QStringList{};

    // Nothing the machine sends may carry the decoder past what arrived.
    QTest::addRow("prefix announces more than arrived")
        << QByteArray("\x01\x7f") + serialised(state(1)) << QStringList{} << QStringList{"PCR state parse error"};
    QTest::addRow("prefix announces 4 GiB") << QByteArray("\x05\xff\xff\xff\xff\x0f") + serialised(settings("x"))
                                            << QStringList{} << QStringList{"Machine Settings parse error"};
    // A prefix longer than the decoder accepts ends the poll's decoding, so the state behind it
    // never comes out.
    QTest::addRow("ten-byte prefix") << QByteArray("\x03") + QByteArray(9, '\xff') + QByteArray("\x01") + s61
                                     << QStringList{} << QStringList{"Full protocol parse error"};
    QTest::addRow("prefix that never ends")
        << QByteArray("\x01") + QByteArray(63, '\xff') << QStringList{} << QStringList{"PCR state parse error"};
    // A good state, an action filling the report, then a prefix the report ends inside.
    const QByteArray state61 = message(CURRENT_STATE, state(61.5f));
    // With one-byte length prefixes the action takes 2 + (58 - state61.size()) bytes, so the
    // stream comes to exactly 64 bytes and the 4-byte prefix ends with the report.
    QTest::addRow("prefix cut by the end of the poll")
        << state61 + message(ACTION, QByteArray(58 - state61.size(), 'a')) + QByteArray("\x01\xff\xff\xff")
        << QStringList{"state 61.5"} << QStringList{"PCR state parse error"};
    QTest::addRow("payload cut short after a good state")
        << message(CURRENT_STATE, state(61.5f)) + QByteArray("\x05\x20\x0a\x03") << QStringList{"state 61.5"}
        << QStringList{"Machine Settings parse error"};
}

void TavroConnectionTest::pollDecodesTheStream()
{
    QFETCH(QByteArray, stream);
    QFETCH(QStringList, events);
    QFETCH(QStringList, log);

    auto connection = attach();
    m_machine->queueStream(stream);
    LogCapture capture("cyclora.device");
    connection->poll();

    QCOMPARE(m_events, events);
    QCOMPARE(capture.lines(), log);
    // One poll consumes every queued read, and bad data never detaches the connection.
    QVERIFY(m_machine->reads.isEmpty());
    QVERIFY(connection->isConnected());
}

void TavroConnectionTest::shortFirstReadIsDropped()
{
    auto connection = attach();
    // A 2-byte read is dropped, and the state queued behind it waits for the next poll.
    m_machine->queueRead(QByteArray("\x01\x21", 2));
    m_machine->queueStream(framed(CURRENT_STATE, state(61.5f)));

    connection->poll();
    QVERIFY(m_events.isEmpty());
    QCOMPARE(m_machine->reads.size(), 1);

    connection->poll();
    QCOMPARE(m_events, QStringList({"state 61.5"}));
}

void TavroConnectionTest::messageSplitAcrossPollsIsLost()
{
    auto connection = attach();
    const QByteArray stream = framed(PCR_PROTOCOL, protocol("Split", 6));
    QVERIFY(stream.size() > 64);

    LogCapture log("cyclora.device");
    // Only the first 64 bytes arrive in this poll, so the protocol cannot parse.
    m_machine->queueStream(stream.left(64));
    connection->poll();
    QCOMPARE(log.lines(), QStringList({"Full protocol parse error"}));
    m_machine->queueStream(stream.mid(64));
    // The rest, arriving alone, does not complete it: no program event and no name held.
    connection->poll();
    QVERIFY(!m_events.contains("program Split 1"));
    QVERIFY(connection->program().name().isEmpty());

    m_events.clear();
    // The decoder is not stuck afterwards: a whole message decodes normally.
    m_machine->queueStream(framed(CURRENT_STATE, state(61.5f)));
    connection->poll();
    QCOMPARE(m_events, QStringList({"state 61.5"}));
}

void TavroConnectionTest::badMessageKeepsWhatWasHeld()
{
    auto connection = attach();
    m_machine->queueStream(framed(MACHINE_SETTINGS, settings("Bench A", 1, 12)) + framed(CURRENT_STATE, state(61.5f)) +
                           framed(PCR_PROTOCOL, protocol("Mix", 2)));
    connection->poll();
    QCOMPARE(m_events.size(), 3);

    // Each message below fails to parse: the settings lack their minor version, the state lacks
    // its status, and the protocol's bytes are cut short.
    MachineSettings nameless = settings("Bench B");
    nameless.clear_firmwareminorversion();
    PCRState incomplete = state(20.0f);
    incomplete.clear_status();
    m_machine->queueStream(message(MACHINE_SETTINGS, nameless) + message(CURRENT_STATE, incomplete) +
                           message(PCR_PROTOCOL, QByteArray("\x0a\x10"
                                                            "Bro",
                                                            5)));
    connection->poll();

    // No new events, and everything held from the good messages stays as it was.
    QCOMPARE(m_events.size(), 3);
    QCOMPARE(connection->machineName(), QStringLiteral("Bench A"));
    QCOMPARE(connection->machineSettings().firmwareminorversion(), 12u);
    QCOMPARE(connection->state().blocktemp(), 61.5f);
    QCOMPARE(connection->program().name(), QStringLiteral("Mix"));
    QCOMPARE(connection->program().steps_size(), 2);
}

void TavroConnectionTest::failedReadDetachesAndReattachKeepsState()
{
    auto connection = attach();
    m_machine->queueStream(framed(MACHINE_SETTINGS, settings("Bench A")) + framed(CURRENT_STATE, state(61.5f)));
    connection->poll();
    m_events.clear();

    // The read fails as when the machine is unplugged.
    m_machine->queueFailedRead();
    LogCapture log("cyclora.device");
    connection->poll();
    QVERIFY(!connection->isConnected());
    QCOMPARE(connection->pollTimerId(), 0);
    QCOMPARE(m_machine->openHandles, 0);
    // The one word of the unplug: no log line, no other signal.
    QCOMPARE(m_events, QStringList({"detached"}));
    QVERIFY(log.lines().isEmpty());
    // Detached, a poll has nothing to read and emits nothing more.
    connection->poll(); // detached: nothing to read from
    QCOMPARE(m_events, QStringList({"detached"}));

    // Plugged back in, the machine is asked again: it may have been renamed or
    // given another protocol meanwhile. What was held stays until it answers.
    m_machine->handleSerial = QStringLiteral("CHANGED");
    connection->setDevice(m_bus->open(*m_machine));
    QVERIFY(connection->isConnected());
    QVERIFY(connection->pollTimerId() != 0);
    QCOMPARE(reportFrame(m_machine->written),
             actionFrame(GET_MACHINE_SETTINGS, RUNNING) + actionFrame(GET_CURRENT_PROGRAM, RUNNING));
    QCOMPARE(connection->serialNumber(), QStringLiteral("SN-0001"));
    QCOMPARE(connection->machineName(), QStringLiteral("Bench A"));
    QCOMPARE(connection->state().blocktemp(), 61.5f);
    QCOMPARE(m_events, QStringList({"detached"}));
}

void TavroConnectionTest::unansweredRequestsAreAskedAgain_data()
{
    QTest::addColumn<int>("settingsAnswerPoll"); // the poll that brings the answer; 0 for none
    QTest::addColumn<int>("programAnswerPoll");
    QTest::addColumn<QList<int>>("settingsAskedAt"); // the polls after which the request went out again
    QTest::addColumn<QList<int>>("programAskedAt");

    // An unanswered request goes out again after every third poll, five more times, then no more
    // within the 20 polls.
    const QList<int> everyThirdPoll{3, 6, 9, 12, 15};
    QTest::addRow("both answered at once") << 1 << 1 << QList<int>{} << QList<int>{};
    QTest::addRow("no answer: asked five more times") << 0 << 0 << everyThirdPoll << everyThirdPoll;
    QTest::addRow("settings answered, protocol lost") << 1 << 0 << QList<int>{} << everyThirdPoll;
    QTest::addRow("protocol answered, settings lost") << 0 << 1 << everyThirdPoll << QList<int>{};
    // Asked again after poll 3, the protocol arrives at poll 5, so it is not asked for at poll 6.
    QTest::addRow("protocol answered on the second asking") << 1 << 5 << QList<int>{} << QList<int>{3};
}

void TavroConnectionTest::unansweredRequestsAreAskedAgain()
{
    QFETCH(int, settingsAnswerPoll);
    QFETCH(int, programAnswerPoll);
    QFETCH(QList<int>, settingsAskedAt);
    QFETCH(QList<int>, programAskedAt);

    auto connection = attach();
    QList<int> settingsAsked;
    QList<int> programAsked;
    for (int poll = 1; poll <= 20; ++poll) {
        // An answer is queued before its poll so that poll decodes it.
        if (poll == settingsAnswerPoll)
            m_machine->queueStream(framed(MACHINE_SETTINGS, settings("Bench A")));
        if (poll == programAnswerPoll)
            m_machine->queueStream(framed(PCR_PROTOCOL, protocol("Mix")));
        // Cleared each round so the counts hold only what this poll wrote.
        m_machine->written.clear();
        connection->poll();
        if (requestsWritten(GET_MACHINE_SETTINGS) > 0)
            settingsAsked << poll;
        if (requestsWritten(GET_CURRENT_PROGRAM) > 0)
            programAsked << poll;
    }
    QCOMPARE(settingsAsked, settingsAskedAt);
    QCOMPARE(programAsked, programAskedAt);
    QCOMPARE(connection->machineName(), settingsAnswerPoll ? QStringLiteral("Bench A") : QString());
    QCOMPARE(connection->program().name(), programAnswerPoll ? QStringLiteral("Mix") : QString());
}

void TavroConnectionTest::uploadIsChecked_data()
{
    QTest::addColumn<bool>("answeredBeforeUpload");        // the request made at attachment
    QTest::addColumn<QList<QByteArray>>("saidBeforePoll"); // what the machine says before each poll
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("held");

    const PCRProtocol sent = protocol("Sent", 6); // two reports
    const QByteArray sentBack = framed(PCR_PROTOCOL, sent);
    const QByteArray old = framed(PCR_PROTOCOL, protocol("Old"));
    const QString noAnswer = QStringLiteral("failed: The machine did not answer.");
    QList<QByteArray> silence;
    // One empty poll more than the check allows, kUploadCheckPolls + 1 in all.
    for (int poll = 0; poll <= TavroConnection::kUploadCheckPolls; ++poll)
        silence << QByteArray();

    QTest::addRow("the machine holds what was sent")
        << true << QList<QByteArray>{sentBack} << QStringList{"program Sent 1", "confirmed"} << "Sent";
    QTest::addRow("the machine kept another protocol")
        << true << QList<QByteArray>{old}
        << QStringList{"program Old 1", "failed: The machine holds \"Old\", not the protocol sent."} << "Old";
    QTest::addRow("no answer: what was held before comes back")
        << true << silence << QStringList{"program Before 1", noAnswer} << "Before";
    // The answer arrives on the last allowed poll, so the upload is still confirmed.
    QList<QByteArray> lastPoll = silence.mid(0, TavroConnection::kUploadCheckPolls);
    lastPoll.last() = sentBack;
    QTest::addRow("answer at the last poll allowed")
        << true << lastPoll << QStringList{"program Sent 1", "confirmed"} << "Sent";
    // The answer arrives one poll after the limit: the failure comes first with the old protocol
    // restored, then the late answer is still taken in.
    QList<QByteArray> tooLate = silence;
    tooLate.last() = sentBack;
    QTest::addRow("answer one poll too late")
        << true << tooLate << QStringList{"program Before 1", noAnswer, "program Sent 1"} << "Sent";
    // The attachment's own program request was never answered, so the old protocol arriving first
    // is taken as that answer, with no event; the sent one after it confirms the upload.
    QTest::addRow("the answer to a request from before the upload comes first")
        << false << QList<QByteArray>{old + sentBack} << QStringList{"program Sent 1", "confirmed"} << "Sent";
    // Nothing was held before the upload, so a failure restores nothing and program() keeps the
    // sent protocol.
    QTest::addRow("an answer from before the upload, then none")
        << false << QList<QByteArray>{old} + silence << QStringList{noAnswer} << "Sent";
    // The answer cut across two polls is lost; asked again, the machine answers.
    QTest::addRow("answer lost, asked again")
        << true << QList<QByteArray>{sentBack.left(64), sentBack.mid(64), {}, sentBack}
        << QStringList{"program Sent 1", "confirmed"} << "Sent";
}

void TavroConnectionTest::uploadIsChecked()
{
    QFETCH(bool, answeredBeforeUpload);
    QFETCH(QList<QByteArray>, saidBeforePoll);
    QFETCH(QStringList, events);
    QFETCH(QString, held);

    auto connection = attach();
    if (answeredBeforeUpload) {
        m_machine->queueStream(framed(PCR_PROTOCOL, protocol("Before")));
        connection->poll();
    }
    connection->sendProgram(protocol("Sent", 6));
    m_events.clear();
    // Each entry is queued and then decoded by one poll of its own.
    for (const QByteArray &said : saidBeforePoll) {
        m_machine->queueStream(said);
        connection->poll();
    }
    QCOMPARE(m_events, events);
    QCOMPARE(connection->program().name(), held);
}

void TavroConnectionTest::uploadCheckEndsWhenTheMachineGoes()
{
    auto connection = attach();
    m_machine->queueStream(framed(PCR_PROTOCOL, protocol("Before")));
    connection->poll();
    connection->sendProgram(protocol("Sent"));
    m_events.clear();
    // The machine goes while the upload check is pending.
    m_machine->queueFailedRead();
    connection->poll();
    // The pending check ends in order: the held protocol is restored, the failure is told, then
    // the detach.
    QCOMPARE(m_events,
             QStringList({"program Before 1", "failed: The machine was unplugged before it answered.", "detached"}));

    // Nothing is pending any more: no second word about that upload.
    connection->setDevice(m_bus->open(*m_machine));
    for (int poll = 0; poll <= TavroConnection::kUploadCheckPolls; ++poll)
        connection->poll();
    QCOMPARE(m_events.size(), 3);

    // An upload that could not be written is told at once, and asks and
    // checks nothing more.
    m_machine->failWriteAt = m_machine->writeAttempts;
    QVERIFY(!connection->sendProgram(protocol("Never")));
    for (int poll = 0; poll <= TavroConnection::kUploadCheckPolls; ++poll)
        connection->poll();
    QCOMPARE(m_events.size(), 4);
    QVERIFY(m_events.last().startsWith(QStringLiteral("failed: The protocol could not be sent to the machine: ")));
}

void TavroConnectionTest::onlyThePollTimerPolls()
{
    auto connection = attach();
    m_machine->queueStream(framed(CURRENT_STATE, state(61.5f)));

    // Any id other than the poll timer's is ignored; the offset only has to differ.
    QTimerEvent other(connection->pollTimerId() + 1000);
    QCoreApplication::sendEvent(connection.get(), &other);
    QVERIFY(m_events.isEmpty());

    // Delivering the poll timer's own id runs a poll, which reads the queued state.
    QTimerEvent tick(connection->pollTimerId());
    QCoreApplication::sendEvent(connection.get(), &tick);
    QCOMPARE(m_events, QStringList({"state 61.5"}));
}

void TavroConnectionTest::destructionClosesTheHandle()
{
    auto connection = attach();
    QCOMPARE(m_machine->openHandles, 1);
    connection.reset();
    QCOMPARE(m_machine->openHandles, 0);

    // A handle replaced while attached is closed, not leaked.
    connection = attach();
    // Replacing the handle closes the old one: still one open handle.
    connection->setDevice(m_bus->open(*m_machine));
    QCOMPARE(m_machine->openHandles, 1);
    // Not an unplug: the machine is still there.
    QVERIFY(!m_events.contains(QStringLiteral("detached")));
    // A null handle closes the current one and stops the poll timer.
    connection->setDevice(nullptr);
    QCOMPARE(m_machine->openHandles, 0);
    QCOMPARE(connection->pollTimerId(), 0);
}

void TavroConnectionTest::firmwareRule_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<bool>("supported");

    // 0.0 stands for a machine that has not yet sent its settings.
    QTest::addRow("0.0, before the machine answered") << 0 << 0 << false;
    QTest::addRow("0.8") << 0 << 8 << false;
    // Supported are 0.9 up to 1.5 and 1.10 up to 1.50; 0.8, 1.6 to 1.9, 1.51 and 2.0 are not.
    QTest::addRow("0.9") << 0 << 9 << true;
    QTest::addRow("1.0") << 1 << 0 << true;
    QTest::addRow("1.5") << 1 << 5 << true;
    QTest::addRow("1.6") << 1 << 6 << false;
    QTest::addRow("1.9") << 1 << 9 << false;
    QTest::addRow("1.10") << 1 << 10 << true;
    QTest::addRow("1.50") << 1 << 50 << true;
    QTest::addRow("1.51") << 1 << 51 << false;
    QTest::addRow("2.0") << 2 << 0 << false;
}

void TavroConnectionTest::firmwareRule()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(bool, supported);

    auto connection = attach();
    // The version reaches the connection only through the machine's settings, so 0.0 sends none.
    if (major || minor) {
        m_machine->queueStream(framed(MACHINE_SETTINGS, settings("Bench", quint32(major), quint32(minor))));
        connection->poll();
    }
    LogCapture log("cyclora.device");
    QCOMPARE(connection->isFirmwareSupported(), supported);
    // The check logs one line with the major and minor version it tested.
    QCOMPARE(log.lines(), QStringList({QStringLiteral("\n\n** %1 . %2").arg(major).arg(minor)}));
}

QTEST_GUILESS_MAIN(TavroConnectionTest)
#include "TavroConnectionTest.moc"
