// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "device/Pcr.pb.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/wire_format_lite.h>

#include <QtTest>

#include <functional>

class SchemaTest : public QObject
{
    Q_OBJECT

private slots:
    void stateMissingAnyFieldFailsToParse_data();
    void stateMissingAnyFieldFailsToParse();
    void completeStateParses();
    void shortRampUsesItsOwnTags();
    void protocolWithoutStepsIsValid();
};

namespace {

// Sets all ten fields of PCRState, so clearing any one of them in the rows below leaves exactly
// that field missing.
PCRState completeState()
{
    PCRState state;
    state.set_step(3);
    state.set_cycle(2);
    state.set_timeinsec(600);
    state.set_steptimeinsec(12);
    state.set_blocktemp(60.5f);
    state.set_lidtemp(104.9f);
    state.set_probetemp(60.1f);
    state.set_powervoltage(12.1f);
    state.set_status(RUNNING);
    state.set_error(NO_ERROR);
    return state;
}

QList<int> fieldNumbersOnTheWire(const std::string &bytes)
{
    using google::protobuf::internal::WireFormatLite;
    // Reads the serialized bytes as raw protobuf wire format, apart from the generated message, so
    // the tests see the field numbers actually written.
    google::protobuf::io::CodedInputStream input(reinterpret_cast<const quint8 *>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    QList<int> numbers;
    // ReadTag returns 0 at the end of input or on a malformed tag, which ends the loop. A field
    // that SkipField cannot skip also stops it, so the list holds only the tags read before that
    // point.
    while (const quint32 tag = input.ReadTag()) {
        numbers << static_cast<int>(WireFormatLite::GetTagFieldNumber(tag));
        if (!WireFormatLite::SkipField(&input, tag))
            break;
    }
    return numbers;
}

} // namespace

void SchemaTest::stateMissingAnyFieldFailsToParse_data()
{
    QTest::addColumn<int>("fieldNumber");
    const google::protobuf::Descriptor *descriptor = PCRState::descriptor();
    // This is asserted inside the data function, so a field added to or removed from PCRState
    // fails here instead of going unchecked by the rows.
    QCOMPARE(descriptor->field_count(), 10);
    for (int i = 0; i < descriptor->field_count(); ++i)
        QTest::addRow("%s", descriptor->field(i)->name().c_str()) << descriptor->field(i)->number();
}

void SchemaTest::stateMissingAnyFieldFailsToParse()
{
    QFETCH(int, fieldNumber);
    PCRState state = completeState();
    // Reflection clears the field through its descriptor, so one test body covers every field
    // without naming any setter.
    state.GetReflection()->ClearField(&state, PCRState::descriptor()->FindFieldByNumber(fieldNumber));
    // The partial form is needed because SerializeAsString expects every required field to be set,
    // which is exactly what this row breaks.
    const std::string bytes = state.SerializePartialAsString();

    PCRState received;
    // The strict parse fails while the partial parse accepts the same bytes and leaves the message
    // uninitialized. Together they show the field is required, not merely absent.
    QVERIFY(!received.ParseFromString(bytes));
    QVERIFY(received.ParsePartialFromString(bytes));
    QVERIFY(!received.IsInitialized());
}

void SchemaTest::completeStateParses()
{
    PCRState received;
    QVERIFY(received.ParseFromString(completeState().SerializeAsString()));
    QCOMPARE(received.step(), 3u);
    QCOMPARE(received.lidtemp(), 104.9f);
    // Field numbers 2 to 11 each appear once and there is no field 1, so the ten fields of the
    // state occupy exactly those tags on the wire.
    QCOMPARE(fieldNumbersOnTheWire(received.SerializeAsString()), (QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

void SchemaTest::shortRampUsesItsOwnTags()
{
    ShortLinearRampProtocol ramp;
    ramp.set_protocolname("Anneal");
    ramp.set_starttemp(95.0f);
    ramp.set_finaltemp(25.0f);
    ramp.set_time(3600);
    // The four set fields come out as tags 1, 3, 4 and 6; numbers 2 and 5 are not among them, so
    // the short ramp's tags are not a plain count.
    QCOMPARE(fieldNumbersOnTheWire(ramp.SerializeAsString()), (QList<int>{1, 3, 4, 6}));
}

void SchemaTest::protocolWithoutStepsIsValid()
{
    PCRProtocol protocol;
    protocol.set_protocolname("Empty");
    protocol.set_lidtemp(105.0f);
    // A name and a lid temperature are enough for IsInitialized, so steps are not required, and an
    // empty step list survives the round trip.
    QVERIFY(protocol.IsInitialized());

    PCRProtocol received;
    QVERIFY(received.ParseFromString(protocol.SerializeAsString()));
    QCOMPARE(received.steps_size(), 0);
    QCOMPARE(received.protocolname(), std::string("Empty"));
}

QTEST_GUILESS_MAIN(SchemaTest)
#include "SchemaTest.moc"
