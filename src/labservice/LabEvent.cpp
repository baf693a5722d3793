// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabEvent.h"

#include "lab/LabMessages.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

// The key of the full event beside the chat text.
constexpr char kEventField[] = "cyclora";

// Chat rooms read '<', '>' and '&' as the start of their own markup (a mention of
// everyone, a link): machine and protocol names are user input, so they stay text.
QString chatText(const QString &text)
{
    // Escape '&' first, because replacing it after '<' and '>' would turn their "&lt;" into
    // "&amp;lt;". For example, "a<b&c" becomes "a&lt;b&amp;c".
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return escaped;
}

// Falls back to the key when the name is unknown (empty), so the text and the JSON always name
// something. For example, machine "M1" with an empty machineName gives "M1".
QString orKey(const QString &name, const QString &key)
{
    return name.isEmpty() ? key : name;
}

} // namespace

QString LabEvent::kindName(Kind kind)
{
    switch (kind) {
    case Kind::RunComplete:
        return QStringLiteral("run_complete");
    case Kind::Fault:
        return QStringLiteral("fault");
    case Kind::Unplugged:
        return QStringLiteral("unplugged");
    case Kind::PcOffline:
        return QStringLiteral("pc_offline");
    }
    // Reached only for a value outside the four kinds; the name is then empty.
    return QString();
}

std::optional<LabEvent::Kind> LabEvent::kindFromName(const QString &name)
{
    // Looks the name up through kindName, so each name is spelled in one place. An unknown or
    // empty name gives std::nullopt.
    for (Kind kind : {Kind::RunComplete, Kind::Fault, Kind::Unplugged, Kind::PcOffline}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

QString LabEvent::keyOf(Kind kind, const QString &pc, const QString &run, qint64 seq)
{
    // For example, kind Fault, pc "pc1", run "r9" and seq 42 give "fault:pc1:r9:42". Before the
    // run's first state, seq -1 gives "fault:pc1:r9:-1".
    return QStringLiteral("%1:%2:%3:%4").arg(kindName(kind), pc, run).arg(seq);
}

QJsonObject LabEvent::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("kind"), kindName(kind));
    object.insert(QStringLiteral("pc"), pc);
    object.insert(QStringLiteral("pc_name"), orKey(pcName, pc));
    object.insert(QStringLiteral("machine"), machine);
    object.insert(QStringLiteral("machine_name"), orKey(machineName, machine));
    object.insert(QStringLiteral("run"), run);
    // A seq of -1 (no state yet) goes out as null, not as -1. An empty protocol and an invalid
    // time below are likewise null.
    object.insert(QStringLiteral("seq"), seq >= 0 ? QJsonValue(seq) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("protocol"), protocol.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(protocol));
    // The error goes out for every kind, even when it is NO_ERROR.
    object.insert(QStringLiteral("error"), LabMessages::errorName(error));
    object.insert(QStringLiteral("time"),
                  time.isValid() ? QJsonValue(LabMessages::timeText(time)) : QJsonValue(QJsonValue::Null));
    object.insert(QStringLiteral("key"), key());
    return object;
}

QString LabEvent::text() const
{
    const QString machineText = orKey(machineName, machine);
    const QString pcText = orKey(pcName, pc);
    const QString protocolText = protocol.isEmpty() ? tr("an unknown protocol") : protocol;
    QString what;
    switch (kind) {
    case Kind::RunComplete:
        what = tr("Run of %1 complete on %2 (PC %3).").arg(protocolText, machineText, pcText);
        break;
    case Kind::Fault:
        what = tr("Fault %1 on %2 (PC %3) during a run of %4.")
                   .arg(LabMessages::errorName(error), machineText, pcText, protocolText);
        break;
    case Kind::Unplugged:
        what = tr("%1 (PC %2) was unplugged during a run of %3.").arg(machineText, pcText, protocolText);
        break;
    case Kind::PcOffline:
        what = tr("PC %1 went offline during a run of %2 on %3.").arg(pcText, protocolText, machineText);
        break;
    }
    // The key ends the sentence, so a reader can match the chat message to the event in the JSON
    // beside it.
    return tr("%1 Event %2").arg(what, key());
}

QByteArray LabEvent::webhookPayload() const
{
    QJsonObject object;
    // Only the chat text is escaped; the event under kEventField keeps the names exactly as they
    // were given.
    object.insert(QStringLiteral("text"), chatText(text()));
    object.insert(QLatin1String(kEventField), toJson());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
