// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/TavroFraming.h"

#include "MachineMessages.h"

#include <QtTest>

// Checks the framing helpers with no device attached: decoding a length prefix, splitting a byte
// stream into messages, dumping the bytes of a refused message, and cutting a frame into output
// reports.
class TavroFramingTest : public QObject
{
    Q_OBJECT

private slots:
    void lengthPrefix_data();
    void lengthPrefix();
    void invalidMessageShowsSixteenBytesFromItsPayload();
    void reportsCarryTheFrameAfterAReportId();
};

// The rows are consistent with a prefix that keeps seven value bits per byte, low bits first, with
// the high bit meaning another byte follows. For example, "\xac\x02" gives 0x2c + (0x02 << 7) = 44
// + 256 = 300. Every row's announced column equals value + 1 - length, so 300 with a two-byte
// prefix announces 299.
void TavroFramingTest::lengthPrefix_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<qlonglong>("announced");

    // The size is given explicitly so the trailing 0x99 is really in the data; decoding stops
    // after the first byte because 0x04 has no continuation bit.
    QTest::addRow("one byte") << QByteArray("\x04\x99", 2) << 4u << 1 << true << 4ll;
    QTest::addRow("two bytes") << QByteArray("\xac\x02") << 300u << 2 << true << 299ll;
    QTest::addRow("largest 32-bit value")
        << QByteArray("\xff\xff\xff\xff\x0f") << 0xFFFFFFFFu << 5 << true << 0xFFFFFFFBll;
    QTest::addRow("fifth byte's high bits are dropped")
        << QByteArray("\x80\x80\x80\x80\x7f") << 0xF0000000u << 5 << true << 0xEFFFFFFCll;
    // Decoding reads up to ten bytes before stopping. Here only the low bit of the first byte is
    // set, so the value is 1. The announced length, 1 + 1 - 10, comes out as -8, which is why it
    // is compared as a signed 64-bit number.
    QTest::addRow("ten bytes, the last one ending")
        << QByteArray("\x81\x80\x80\x80\x80\x80\x80\x80\x80\x01") << 1u << 10 << true << -8ll;
    QTest::addRow("ten bytes that all continue end anyway")
        << QByteArray(12, '\xff') << 0xFFFFFFFFu << 10 << true << 0xFFFFFFF6ll;
    QTest::addRow("data ends inside the prefix") << QByteArray("\xff\xff") << 0x3FFFu << 2 << false << 0x3FFEll;
    // With no bytes the prefix is incomplete, its value and length are zero, and the announced
    // length is still 0 + 1 - 0 = 1.
    QTest::addRow("no data") << QByteArray() << 0u << 0 << false << 1ll;
}

void TavroFramingTest::lengthPrefix()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, value);
    QFETCH(int, length);
    QFETCH(bool, complete);
    QFETCH(qlonglong, announced);

    const TavroFraming::LengthPrefix prefix = TavroFraming::decodeLengthPrefix(bytes.constData(), bytes.size());
    QCOMPARE(prefix.value, value);
    QCOMPARE(prefix.length, length);
    QCOMPARE(prefix.complete, complete);
    QCOMPARE(TavroFraming::payloadLength(prefix), announced);
}

void TavroFramingTest::invalidMessageShowsSixteenBytesFromItsPayload()
{
    // The dump shows what follows the prefix, past a short payload into the next message.
    const QByteArray stream = MachineMessages::message(0x90, QByteArray("\x01\x02\x03\x04")) +
                              MachineMessages::message(7, QByteArray(20, '\xfe'));
    const QVector<TavroFraming::InboundMessage> messages = TavroFraming::decodeStream(stream);
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).typeFault, TavroFraming::TypeFault::Invalid);
    // The head is 16 bytes taken from offset 2 of the stream. The first message's payload is only
    // four bytes, so the head runs on into the bytes of the second message.
    QCOMPARE(messages.at(0).head, stream.mid(2, 16));
    QCOMPARE(messages.at(1).typeFault, TavroFraming::TypeFault::TooLarge);
    // The second message has a 20-byte payload, but its head is cut to 16 bytes.
    QCOMPARE(messages.at(1).head.size(), 16);
    // Each byte is printed as an unsigned decimal followed by a space, and the line ends with a
    // newline. An empty head therefore dumps as the newline alone.
    QCOMPARE(TavroFraming::invalidMessageDump(messages.at(0).head),
             QByteArray("1 2 3 4 7 20 254 254 254 254 254 254 254 254 254 254 \n"));
    QCOMPARE(TavroFraming::invalidMessageDump(QByteArray()), QByteArray("\n"));
}

void TavroFramingTest::reportsCarryTheFrameAfterAReportId()
{
    const QByteArray frame = TavroFraming::encodeFrame(5, QByteArray(126, 'x'));
    QCOMPARE(frame.size(), 128);
    const QVector<QByteArray> reports = TavroFraming::outputReports(frame);
    QCOMPARE(reports.size(), 2);
    // Each report is a zero report-id byte followed by the next 64 bytes of the frame, so a
    // 128-byte frame makes exactly two 65-byte reports.
    QCOMPARE(reports.at(0), QByteArray(1, '\0') + frame.left(64));
    QCOMPARE(reports.at(1), QByteArray(1, '\0') + frame.mid(64));
}

// No QApplication is created, because these checks touch no widgets and need no event loop.
QTEST_APPLESS_MAIN(TavroFramingTest)
#include "TavroFramingTest.moc"
