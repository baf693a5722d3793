// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "lab/LabMessageDecoder.h"

#include "lab/JsonKeyCheck.h"
#include "record/RunOutcome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTextCodec>

#include <cmath>
#include <limits>

namespace {

// A percent escape in a topic level is read as two hex digits.
constexpr int kHexBase = 16;
// The largest whole number a JSON number (a double) holds exactly.
constexpr double kLargestExactWhole = 9007199254740992.0;

// Runs the checks every payload shares, before any field is read: it must be non-empty and at most
// kMaxPayloadBytes, have no repeated keys, parse to a JSON object, carry "v" equal to
// LabMessages::kVersion and carry a non-empty string "pc". The pc here is not compared with the pc
// in the topic.
std::optional<QJsonObject> envelope(const QByteArray &payload)
{
    if (payload.isEmpty() || payload.size() > LabMessageDecoder::kMaxPayloadBytes ||
        !JsonKeyCheck::keysAreUnique(payload))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject object = document.object();
    // The QJsonValue comparison also checks the type, so a "v" given as a string never matches.
    if (object.value(QStringLiteral("v")) != QJsonValue(LabMessages::kVersion))
        return std::nullopt;
    const QJsonValue pc = object.value(QStringLiteral("pc"));
    if (!pc.isString() || pc.toString().isEmpty())
        return std::nullopt;
    return object;
}

// Reads the fields of one object, remembering whether any was missing or of the wrong type.
class Fields
{
public:
    explicit Fields(const QJsonObject &object) : m_object(object) {}

    // m_ok only ever goes from true to false. Callers read every field and then check ok() once,
    // discarding whatever values were read.
    bool ok() const { return m_ok; }

    QString text(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // A missing key gives an undefined value, which is not a string, so every field read
        // through text() is required.
        if (!value.isString())
            m_ok = false;
        return value.toString();
    }

    // A text, or empty for null.
    QString textOrNull(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Only an explicit JSON null gives an empty text. A missing key still falls through to
        // text() and fails.
        if (value.isNull())
            return QString();
        return text(key);
    }

    bool flag(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (!value.isBool())
            m_ok = false;
        return value.toBool();
    }

    double number(const char *key)
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        // Anything that is not a finite number fails, and 0 is returned in its place.
        if (!value.isDouble() || !std::isfinite(value.toDouble()))
            m_ok = false;
        return value.toDouble();
    }

    // A whole number from 0 up to `highest`.
    qint64 count(const char *key, double highest = kLargestExactWhole)
    {
        // For example, 3.0 gives 3, while 3.5, -1, or 101 with a highest of 100 fail and give 0.
        // Because m_ok covers the whole object, any earlier failure also makes this return 0,
        // which is harmless since the decoder then drops the result.
        const double value = number(key);
        if (!m_ok || value < 0 || value > highest || std::floor(value) != value) {
            m_ok = false;
            return 0;
        }
        return qint64(value);
    }

    QDateTime time(const char *key)
    {
        // The text must be ISO 8601, milliseconds allowed, and is moved to UTC: "…T10:00:00+02:00"
        // becomes 08:00 UTC.
        QDateTime parsed = QDateTime::fromString(text(key), Qt::ISODateWithMs).toUTC();
        // A time given in another zone may fall, in UTC, outside the years that the contract's form can write.
        if (!parsed.isValid() || !QDateTime::fromString(LabMessages::timeText(parsed), Qt::ISODateWithMs).isValid())
            m_ok = false;
        return parsed;
    }

    QDateTime timeOrNull(const char *key)
    {
        // As with textOrNull(), null gives an invalid QDateTime, while a missing key still fails.
        if (m_object.value(QLatin1String(key)).isNull())
            return QDateTime();
        return time(key);
    }

    Status status(const char *key)
    {
        const std::optional<Status> parsed = LabMessageDecoder::statusFromName(text(key));
        if (!parsed)
            m_ok = false;
        // An unknown name fails the object, and STOPPED stands in only as the value that is then
        // thrown away.
        return parsed.value_or(STOPPED);
    }

    Error error(const char *key)
    {
        const std::optional<Error> parsed = LabMessageDecoder::errorFromName(text(key));
        if (!parsed)
            m_ok = false;
        return parsed.value_or(NO_ERROR);
    }

private:
    QJsonObject m_object;
    bool m_ok = true;
};

// Caps the 32-bit counts so that the quint32 casts below never wrap.
constexpr double kMaxUnsigned32 = std::numeric_limits<quint32>::max();

} // namespace

std::optional<QString> LabMessageDecoder::topicKey(const QString &level)
{
    // Percent-decodes one topic level at the byte level and then requires the bytes to be valid
    // UTF-8 making a non-empty text. "pc%2F1" gives "pc/1", while "%zz", a trailing "%4" or an
    // empty level gives nothing.
    const QByteArray bytes = level.toUtf8();
    QByteArray key;
    key.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '%') {
            key.append(bytes.at(i));
            continue;
        }
        bool ok = false;
        const int byte = bytes.mid(i + 1, 2).toInt(&ok, kHexBase);
        // A '%' needs two bytes after it. The index check catches the escape that is cut short at
        // the end.
        if (!ok || i + 2 >= bytes.size())
            return std::nullopt;
        key.append(char(byte));
        // Skips the two hex digits just used.
        i += 2;
    }
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(key.constData(), key.size(), &state);
    // invalidChars counts malformed UTF-8 sequences, such as a lone decoded byte above 0x7F.
    if (state.invalidChars > 0 || text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<LabMessageDecoder::Topic> LabMessageDecoder::parseTopic(const QString &topic)
{
    const QString root = QLatin1String(LabMessages::kRoot) + QLatin1Char('/');
    if (!topic.startsWith(root))
        return std::nullopt;
    // For example, "<root>/pc1/machines/m1/state" splits into pc1, machines, m1 and state.
    // Splitting happens before decoding, so an escaped "%2F" never makes a level of its own.
    const QStringList levels = topic.mid(root.size()).split(QLatin1Char('/'));
    if (levels.size() < 2)
        return std::nullopt;
    const std::optional<QString> pc = topicKey(levels.at(0));
    if (!pc)
        return std::nullopt;
    Topic parsed;
    parsed.pc = *pc;
    const QString &what = levels.at(1);
    // The level count must match each kind exactly: online, events and resend have 2 levels;
    // machines/<m>/state has 4; runs/<uuid> has 3 and gives Run; runs/<uuid>/states has 4 and
    // gives RunStates. Any other shape, an extra level included, gives nothing.
    if (levels.size() == 2 && what == QLatin1String("online")) {
        parsed.kind = TopicKind::Online;
    } else if (levels.size() == 2 && what == QLatin1String("events")) {
        parsed.kind = TopicKind::Events;
    } else if (levels.size() == 2 && what == QLatin1String("resend")) {
        parsed.kind = TopicKind::Resend;
    } else if (levels.size() == 4 && what == QLatin1String("machines") && levels.at(3) == QLatin1String("state")) {
        const std::optional<QString> machine = topicKey(levels.at(2));
        if (!machine)
            return std::nullopt;
        parsed.kind = TopicKind::MachineState;
        parsed.machine = *machine;
    } else if ((levels.size() == 3 || (levels.size() == 4 && levels.at(3) == QLatin1String("states"))) &&
               what == QLatin1String("runs")) {
        const std::optional<QString> run = topicKey(levels.at(2));
        if (!run)
            return std::nullopt;
        parsed.kind = levels.size() == 3 ? TopicKind::Run : TopicKind::RunStates;
        parsed.runUuid = *run;
    } else {
        return std::nullopt;
    }
    return parsed;
}

std::optional<LabMessages::Online> LabMessageDecoder::decodeOnline(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = envelope(payload);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    LabMessages::Online online;
    // All five fields are required, and a single missing or mistyped one rejects the whole
    // message.
    online.pc = fields.text("pc");
    online.online = fields.flag("online");
    online.name = fields.text("name");
    online.version = fields.text("version");
    online.timeZone = fields.text("time_zone");
    if (!fields.ok())
        return std::nullopt;
    return online;
}

std::optional<LabMessageDecoder::MachineState> LabMessageDecoder::decodeMachineState(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = envelope(payload);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    MachineState decoded;
    decoded.pc = fields.text("pc");
    LabMachineState &state = decoded.state;
    state.machine = fields.text("machine");
    // "time" may be null, which leaves receivedAt invalid.
    state.receivedAt = fields.timeOrNull("time");
    state.attached = fields.flag("attached");
    state.machineName = fields.text("name");
    state.machineSerial = fields.text("serial");
    state.protocolName = fields.text("protocol");
    state.status = fields.status("status");
    state.step = quint32(fields.count("step", kMaxUnsigned32));
    state.cycle = quint32(fields.count("cycle", kMaxUnsigned32));
    state.blockTemp = fields.number("block_temp");
    state.lidTemp = fields.number("lid_temp");
    state.probeTemp = fields.number("probe_temp");
    state.runTime = quint32(fields.count("run_time", kMaxUnsigned32));
    // The remaining time may go up to kLargestExactWhole instead of the 32-bit cap.
    state.remainingSeconds = quint64(fields.count("remaining_time"));
    state.progress = int(fields.count("progress", 100));
    state.error = fields.error("error");
    state.faultText = fields.textOrNull("fault");
    state.runUuid = fields.textOrNull("run");
    // The machine key must be non-empty, since the run history files the state under it.
    if (!fields.ok() || state.machine.isEmpty())
        return std::nullopt;
    return decoded;
}

std::optional<LabMessages::Run> LabMessageDecoder::decodeRun(const QByteArray &payload, QString *pc)
{
    const std::optional<QJsonObject> object = envelope(payload);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    LabMessages::Run run;
    RunSummary &summary = run.summary;
    // The sender is read with the rest but handed out through `pc` only once the whole run has
    // decoded.
    const QString sender = fields.text("pc");
    summary.uuid = fields.text("run");
    summary.machineSerial = fields.text("machine");
    summary.machineName = fields.text("machine_name");
    summary.protocolName = fields.text("protocol_name");
    // A null protocol gives an empty byte array.
    run.protocolText = fields.textOrNull("protocol").toUtf8();
    summary.startedAt = fields.timeOrNull("started_at");
    summary.endedAt = fields.timeOrNull("ended_at");
    // The outcome must be a text that RunOutcomes knows. It is checked apart from Fields, so an
    // unknown outcome rejects the run as well.
    const bool outcomeKnown = RunOutcomes::fromStoredText(fields.text("outcome"), &summary.outcome);
    summary.stateCount = fields.count("state_count");
    // Both the run id and the machine serial must be non-empty.
    if (!fields.ok() || !outcomeKnown || summary.uuid.isEmpty() || summary.machineSerial.isEmpty())
        return std::nullopt;
    if (pc)
        *pc = sender;
    return run;
}

std::optional<LabMessageDecoder::RunStates> LabMessageDecoder::decodeRunStates(const QByteArray &payload)
{
    const std::optional<QJsonObject> object = envelope(payload);
    if (!object)
        return std::nullopt;
    Fields fields(*object);
    RunStates batch;
    batch.pc = fields.text("pc");
    batch.runUuid = fields.text("run");
    batch.machine = fields.text("machine");
    // The states array is read straight from the object, because Fields has no reader for arrays.
    const QJsonValue rows = object->value(QStringLiteral("states"));
    if (!fields.ok() || batch.runUuid.isEmpty() || !rows.isArray())
        return std::nullopt;
    const QJsonArray array = rows.toArray();
    // A batch holds from 1 to kMaxStatesPerBatch rows.
    if (array.isEmpty() || array.size() > kMaxStatesPerBatch)
        return std::nullopt;
    batch.states.reserve(array.size());
    for (int i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return std::nullopt;
        Fields row(array.at(i).toObject());
        // The first row's seq becomes firstSeq, and every later row must follow it by exactly one.
        // Rows 40, 41 and 42 pass, while 40 and 42 reject the whole batch.
        const qint64 seq = row.count("seq");
        if (i == 0)
            batch.firstSeq = seq;
        else if (seq != batch.firstSeq + i)
            return std::nullopt;
        RecordedState state;
        state.clockTime = row.time("clock_time");
        state.runTime = quint32(row.count("run_time", kMaxUnsigned32));
        state.step = quint32(row.count("step", kMaxUnsigned32));
        state.cycle = quint32(row.count("cycle", kMaxUnsigned32));
        state.status = row.status("status");
        state.error = row.error("error");
        state.blockTemp = row.number("block_temp");
        state.lidTemp = row.number("lid_temp");
        state.probeTemp = row.number("probe_temp");
        // A single bad row rejects the whole batch, so a batch is never taken in part.
        if (!row.ok())
            return std::nullopt;
        batch.states.append(state);
    }
    return batch;
}

std::optional<Status> LabMessageDecoder::statusFromName(const QString &name)
{
    Status status = STOPPED;
    // Status_Parse matches the text against the names of Status's values, and a name it does not
    // know gives nothing.
    if (!Status_Parse(name.toStdString(), &status))
        return std::nullopt;
    return status;
}

std::optional<Error> LabMessageDecoder::errorFromName(const QString &name)
{
    Error error = NO_ERROR;
    // The same applies to Error: an unknown name gives nothing, and NO_ERROR is never returned in
    // its place.
    if (!Error_Parse(name.toStdString(), &error))
        return std::nullopt;
    return error;
}
