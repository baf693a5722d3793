// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabMessages.h"

#include "lab/JsonKeyCheck.h"
#include "record/RunOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {

// Indexed by a byte's high and low four bits in topicLevel, so each encoded byte becomes "%" and
// two upper-case hex digits.
constexpr char kHexDigits[] = "0123456789ABCDEF";
// The control characters, below the space and DEL.
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Encoded are the bytes that would split a level ('/'), act as a wildcard ('+', '#'), be
// unprintable, or look like an escape ('%'). '%' must be escaped itself, or a key "50%2F" could
// not be told from an encoded "50/": it becomes "50%252F". Bytes of 0x80 and above, the parts of
// multi-byte UTF-8 sequences, pass unchanged.
bool needsEncoding(unsigned char byte)
{
    return byte < kFirstPrintable || byte == kDelete || byte == '/' || byte == '+' || byte == '#' || byte == '%';
}

// An empty string goes out as JSON null, not "", so a consumer sees "none". Fault text, run uuids
// and protocol text take this path.
QJsonValue textOrNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

// An invalid QDateTime stands for a time not known and becomes null. A valid one goes through
// timeText, in UTC with milliseconds.
QJsonValue timeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(LabMessages::timeText(time)) : QJsonValue(QJsonValue::Null);
}

// Compact output has no whitespace, and the same object always gives the same bytes.
// LabPublisher::publishSummary compares two runPayload results byte for byte and depends on this.
QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Each payload built here except the resend request starts from this object, so each carries "v"
// and "pc".
QJsonObject envelope(const QString &pc)
{
    return QJsonObject{{QStringLiteral("v"), LabMessages::kVersion}, {QStringLiteral("pc"), pc}};
}

// A JSON number that is a whole, non-negative count.
std::optional<qint64> countOf(const QJsonValue &value)
{
    // Strings, booleans, null and a missing key (Undefined) are all refused.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    const auto whole = qint64(number);
    // A fraction or a negative number is refused. 3.5 truncates to 3, and 3.0 != 3.5 gives
    // nothing; 7.0 gives 7; -2.0 fails the sign test.
    if (number < 0 || double(whole) != number)
        return std::nullopt;
    return whole;
}

} // namespace

// Works on the key's UTF-8 bytes, not its QChars, so non-ASCII text keeps its byte sequences and
// only the listed ASCII bytes become escapes. "a/b" gives "a%2Fb". The result holds only the key's
// own valid UTF-8 and ASCII escapes, so fromUtf8 reads it back whole.
QString LabMessages::topicLevel(const QString &key)
{
    const QByteArray bytes = key.toUtf8();
    QByteArray level;
    // Only a lower bound: each encoded byte takes three bytes, so the array may still grow.
    level.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (needsEncoding(byte)) {
            level.append('%');
            // For '#' (0x23), byte >> 4 is 2 and byte & 0x0F is 3, which gives "%23".
            level.append(kHexDigits[byte >> 4]);
            level.append(kHexDigits[byte & 0x0F]);
        } else {
            level.append(c);
        }
    }
    return QString::fromUtf8(level);
}

QString LabMessages::onlineTopic(const QString &pc)
{
    // Each key is encoded as a single level, so a PC name holding '/' cannot add levels to the
    // topic.
    return QStringLiteral("%1/%2/online").arg(QLatin1String(kRoot), topicLevel(pc));
}

QString LabMessages::machineStateTopic(const QString &pc, const QString &machine)
{
    // The PC and the machine are encoded separately, each kept to its own level between the fixed
    // "machines" and "state" levels.
    return QStringLiteral("%1/%2/machines/%3/state").arg(QLatin1String(kRoot), topicLevel(pc), topicLevel(machine));
}

QString LabMessages::runTopic(const QString &pc, const QString &runUuid)
{
    return QStringLiteral("%1/%2/runs/%3").arg(QLatin1String(kRoot), topicLevel(pc), topicLevel(runUuid));
}

QString LabMessages::runStatesTopic(const QString &pc, const QString &runUuid)
{
    // One level below the run's topic, with the same encoded keys.
    return runTopic(pc, runUuid) + QStringLiteral("/states");
}

QString LabMessages::eventsTopic(const QString &pc)
{
    return QStringLiteral("%1/%2/events").arg(QLatin1String(kRoot), topicLevel(pc));
}

QString LabMessages::resendTopic(const QString &pc)
{
    return QStringLiteral("%1/%2/resend").arg(QLatin1String(kRoot), topicLevel(pc));
}

// Every field is written, even an empty one. LabPublisher builds this with online false for the
// connection's open and close, and with true once connected.
QByteArray LabMessages::onlinePayload(const Online &online)
{
    QJsonObject object = envelope(online.pc);
    object.insert(QStringLiteral("online"), online.online);
    object.insert(QStringLiteral("name"), online.name);
    object.insert(QStringLiteral("version"), online.version);
    object.insert(QStringLiteral("time_zone"), online.timeZone);
    return compact(object);
}

// Unknown times and empty fault or run texts become null, while name, serial and protocol go out
// as they are, even when empty. Step, cycle, run time and remaining time are widened to qint64 to
// be written as whole numbers. Status and error are written by name, or as a number when not a
// known value.
QJsonObject LabMessages::machineStateObject(const QString &pc, const LabMachineState &state)
{
    QJsonObject object = envelope(pc);
    object.insert(QStringLiteral("machine"), state.machine);
    object.insert(QStringLiteral("time"), timeOrNull(state.receivedAt));
    object.insert(QStringLiteral("attached"), state.attached);
    object.insert(QStringLiteral("name"), state.machineName);
    object.insert(QStringLiteral("serial"), state.machineSerial);
    object.insert(QStringLiteral("protocol"), state.protocolName);
    object.insert(QStringLiteral("status"), statusName(state.status));
    object.insert(QStringLiteral("step"), qint64(state.step));
    object.insert(QStringLiteral("cycle"), qint64(state.cycle));
    object.insert(QStringLiteral("block_temp"), state.blockTemp);
    object.insert(QStringLiteral("lid_temp"), state.lidTemp);
    object.insert(QStringLiteral("probe_temp"), state.probeTemp);
    object.insert(QStringLiteral("run_time"), qint64(state.runTime));
    object.insert(QStringLiteral("remaining_time"), qint64(state.remainingSeconds));
    object.insert(QStringLiteral("expected_end"), timeOrNull(state.expectedEnd));
    object.insert(QStringLiteral("progress"), state.progress);
    object.insert(QStringLiteral("error"), errorName(state.error));
    object.insert(QStringLiteral("fault"), textOrNull(state.faultText));
    object.insert(QStringLiteral("run"), textOrNull(state.runUuid));
    return object;
}

QByteArray LabMessages::machineStatePayload(const QString &pc, const LabMachineState &state)
{
    return compact(machineStateObject(pc, state));
}

// "machine" holds the serial and "machine_name" the shown name. The protocol bytes are read as
// UTF-8, and an empty protocol becomes null. LabPublisher zeroes state_count of an open run when
// it builds the comparison fingerprint from this same function.
QByteArray LabMessages::runPayload(const QString &pc, const Run &run)
{
    const RunSummary &summary = run.summary;
    QJsonObject object = envelope(pc);
    object.insert(QStringLiteral("run"), summary.uuid);
    object.insert(QStringLiteral("machine"), summary.machineSerial);
    object.insert(QStringLiteral("machine_name"), summary.machineName);
    object.insert(QStringLiteral("protocol_name"), summary.protocolName);
    object.insert(QStringLiteral("protocol"), textOrNull(QString::fromUtf8(run.protocolText)));
    object.insert(QStringLiteral("started_at"), timeOrNull(summary.startedAt));
    object.insert(QStringLiteral("ended_at"), timeOrNull(summary.endedAt));
    object.insert(QStringLiteral("outcome"), RunOutcomes::storedText(summary.outcome));
    object.insert(QStringLiteral("state_count"), summary.stateCount);
    return compact(object);
}

// Each row carries its own seq, counting up from firstSeq in the vector's order: firstSeq 40 with
// three states gives 40, 41 and 42. An empty vector yields an empty "states" array.
QByteArray LabMessages::runStatesPayload(const QString &pc, const QString &runUuid, const QString &machine,
                                         qint64 firstSeq, const QVector<RecordedState> &states)
{
    QJsonObject object = envelope(pc);
    object.insert(QStringLiteral("run"), runUuid);
    object.insert(QStringLiteral("machine"), machine);
    QJsonArray rows;
    qint64 seq = firstSeq;
    for (const RecordedState &state : states) {
        rows.append(QJsonObject{
            {QStringLiteral("seq"), seq++},
            {QStringLiteral("clock_time"), timeText(state.clockTime)},
            {QStringLiteral("run_time"), qint64(state.runTime)},
            {QStringLiteral("step"), qint64(state.step)},
            {QStringLiteral("cycle"), qint64(state.cycle)},
            {QStringLiteral("status"), statusName(state.status)},
            {QStringLiteral("error"), errorName(state.error)},
            {QStringLiteral("block_temp"), state.blockTemp},
            {QStringLiteral("lid_temp"), state.lidTemp},
            {QStringLiteral("probe_temp"), state.probeTemp},
        });
    }
    object.insert(QStringLiteral("states"), rows);
    return compact(object);
}

QByteArray LabMessages::eventPayload(const QString &pc, const Event &event)
{
    QJsonObject object = envelope(pc);
    object.insert(QStringLiteral("event"), eventName(event.kind));
    object.insert(QStringLiteral("machine"), event.machine);
    object.insert(QStringLiteral("machine_name"), event.machineName);
    object.insert(QStringLiteral("run"), textOrNull(event.runUuid));
    // A negative seq, the -1 of "not known", goes out as null. "error" is written by name even
    // when there is no fault.
    object.insert(QStringLiteral("seq"), event.seq >= 0 ? QJsonValue(event.seq) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("time"), timeOrNull(event.time));
    object.insert(QStringLiteral("error"), errorName(event.fault));
    object.insert(QStringLiteral("text"), event.text);
    return compact(object);
}

std::optional<LabMessages::ResendRequest> LabMessages::parseResendRequest(const QByteArray &payload)
{
    // A payload that repeats any key is refused before it is parsed.
    if (!JsonKeyCheck::keysAreUnique(payload))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // The version must be the number 1. A string "1" or a missing "v" compares unequal and is
    // refused.
    if (object.value(QStringLiteral("v")) != QJsonValue(kVersion))
        return std::nullopt;
    const QJsonValue run = object.value(QStringLiteral("run"));
    const std::optional<qint64> from = countOf(object.value(QStringLiteral("from_seq")));
    const std::optional<qint64> to = countOf(object.value(QStringLiteral("to_seq")));
    // Both ends must be whole, non-negative numbers with to >= from: 5..5 asks for one state, and
    // 5..4 is refused. An empty run uuid is refused too.
    if (!run.isString() || run.toString().isEmpty() || !from || !to || *to < *from)
        return std::nullopt;
    return ResendRequest{run.toString(), *from, *to};
}

QByteArray LabMessages::resendRequestPayload(const ResendRequest &request)
{
    // Carries no "pc": the PC is the one whose resend topic this goes out on, and
    // parseResendRequest looks for none.
    return compact(QJsonObject{{QStringLiteral("v"), kVersion},
                               {QStringLiteral("run"), request.runUuid},
                               {QStringLiteral("from_seq"), request.fromSeq},
                               {QStringLiteral("to_seq"), request.toSeq}});
}

QString LabMessages::statusName(Status status)
{
    // A value the enum does not know is written as its number, so a status of 42 becomes "42" and
    // no name is made up.
    return Status_IsValid(status) ? QString::fromStdString(Status_Name(status)) : QString::number(status);
}

QString LabMessages::errorName(Error error)
{
    return Error_IsValid(error) ? QString::fromStdString(Error_Name(error)) : QString::number(error);
}

QString LabMessages::eventName(EventKind kind)
{
    switch (kind) {
    case EventKind::RunComplete:
        return QStringLiteral("run_complete");
    case EventKind::Fault:
        return QStringLiteral("fault");
    case EventKind::Unplugged:
        return QStringLiteral("unplugged");
    }
    // The switch covers every EventKind. This empty string is reached only for a value cast from
    // outside the enum.
    return QString();
}

QString LabMessages::timeText(const QDateTime &time)
{
    // Converting to UTC first makes every text end in "Z" whatever the local zone: 14:03:07.5 at
    // UTC+2 becomes "…T12:03:07.500Z".
    return time.toUTC().toString(Qt::ISODateWithMs);
}
