// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include <QByteArray>
#include <QVector>

// The wire format between the program and a machine, as pure functions: messages
// framed into HID output reports on the way out, and the stream of input reports
// split into messages on the way in. The connection adds the handle, the parsing
// and the signals.
namespace TavroFraming {

// Bytes of message stream carried by one HID report, in either direction.
constexpr int kReportDataSize = 64;
// An output report is the report id followed by one slice of the frame.
constexpr int kOutputReportSize = kReportDataSize + 1;
// The machine uses unnumbered reports.
constexpr char kReportId = 0x00;
// Bytes of a refused message shown in the invalid-message dump.
constexpr int kInvalidDumpLength = 16;
// A length prefix is a 32-bit varint, at most this long with its skipped bytes.
constexpr int kMaxLengthPrefix = 10;
// The smallest payload a machine message can have; a prefix announcing less
// means the stream is out of step, and the rest of the poll is not trusted.
constexpr int kMinimumPayloadLength = 4;

// The frame that carries one message: the type code, the low 8 bits of the
// payload's size, the payload, then zeros up to the next multiple of a report.
QByteArray encodeFrame(int type, const QByteArray &payload);

// The frame cut into output reports, each a report id and one 64-byte slice.
QVector<QByteArray> outputReports(const QByteArray &frame);

struct LengthPrefix
{
    quint32 value = 0;
    int length = 0;        // bytes consumed
    bool complete = false; // false when the data ended inside the prefix
};

// The payload length at the front of the data, a Protocol Buffers varint of a
// 32-bit value; a fifth byte that still continues is followed by up to five
// skipped bytes. Never reads past size.
LengthPrefix decodeLengthPrefix(const char *data, int size);

// The payload length a prefix announces: its value less its length, plus one.
// Machines announce a payload of 128 bytes or more (a prefix of k bytes) as its
// size + k - 1; below that the value is the size itself.
qint64 payloadLength(const LengthPrefix &prefix);

enum class TypeFault
{
    None,
    Invalid,  // type byte 0, or 0x80 and above read as a signed byte
    TooLarge, // a type the program never expects from a machine
};

enum class Ending
{
    Complete,
    TooShort, // the length prefix announced a payload too small to be a message
    CutShort, // the prefix or the payload runs past the bytes that arrived
};

struct InboundMessage
{
    int type = 0; // MessageType code 1 to 5, or 0 for a message nothing can use
    TypeFault typeFault = TypeFault::None;
    Ending ending = Ending::Complete;
    QByteArray payload; // the announced payload; for a message cut short, what arrived of it
    QByteArray head;    // for type 0, up to 16 bytes from where the payload starts
};

// Splits one poll's bytes into messages in arrival order. A message that ends
// TooShort or CutShort is the last one: the rest of the poll is dropped.
QVector<InboundMessage> decodeStream(const QByteArray &stream);

// The invalid-message dump: each byte as a decimal number followed by a blank,
// then a line feed.
QByteArray invalidMessageDump(const QByteArray &head);

} // namespace TavroFraming
