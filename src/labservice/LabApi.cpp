// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabApi.h"

#include "labservice/LabRunPages.h"
#include "record/DataLogWriter.h"
#include "record/RunOutcome.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTimeZone>

namespace {

constexpr char kJsonType[] = "application/json";
constexpr char kCsvType[] = "text/csv; charset=utf-8";
constexpr char kHtmlType[] = "text/html; charset=utf-8";
// A library file is YAML text.
constexpr char kProtocolType[] = "application/x-yaml; charset=utf-8";
constexpr char kProtocolSuffix[] = ".plf";
constexpr char kDataLogSuffix[] = "-data.csv";
// As the desktop's run history names a run's saved data: the machine, then when the run began.
constexpr char kStartStampFormat[] = "yyyyMMdd-HHmm";
constexpr int kMaxFileNameLength = 120;
constexpr int kBadRequest = 400;
constexpr int kNotFound = 404;
constexpr int kUnavailable = 503;
constexpr char kDayFormat[] = "yyyy-MM-dd";
constexpr char kRunsLevel[] = "runs";
constexpr char kCsvSuffix[] = "states.csv";
constexpr char kJsonSuffix[] = "states.json";
// The columns of a run's states, as the run history's states table names them, after the seq.
constexpr char kStateColumns[] = "seq,clock_time,run_time,step,cycle,status,error,block_temp,lid_temp,probe_temp";

// Builds a response whose body is the object as compact JSON, with no download file name; status
// 200 unless another is given.
LabApi::Response json(const QJsonObject &object, int status = 200)
{
    return LabApi::Response{status, kJsonType, QJsonDocument(object).toJson(QJsonDocument::Compact), QString()};
}

// Every error answer has the same shape. For example, problem(404, "no such resource") gives
// status 404 with the body {"error":"no such resource"}.
LabApi::Response problem(int status, const QString &text)
{
    return json(QJsonObject{{QStringLiteral("error"), text}}, status);
}

// An invalid time, such as the end of a run still going, becomes JSON null rather than an empty
// string.
QJsonValue timeOrNull(const QDateTime &time)
{
    return time.isValid() ? QJsonValue(LabMessages::timeText(time)) : QJsonValue(QJsonValue::Null);
}

// The protocol text is added only for a single run's answer and left out of run lists. A null text
// gives null, while a text that is present but empty gives "".
QJsonObject runObject(const LabStore::StoredRun &stored, bool withProtocol)
{
    const RunSummary &summary = stored.run.summary;
    QJsonObject object{
        {QStringLiteral("pc"), stored.pc},
        {QStringLiteral("run"), summary.uuid},
        {QStringLiteral("machine"), summary.machineSerial},
        {QStringLiteral("machine_name"), summary.machineName},
        {QStringLiteral("protocol_name"), summary.protocolName},
        {QStringLiteral("started_at"), timeOrNull(summary.startedAt)},
        {QStringLiteral("ended_at"), timeOrNull(summary.endedAt)},
        {QStringLiteral("outcome"), RunOutcomes::storedText(summary.outcome)},
        {QStringLiteral("state_count"), summary.stateCount},
        {QStringLiteral("stored_states"), stored.storedStates},
    };
    if (withProtocol) {
        object.insert(QStringLiteral("protocol"), stored.run.protocolText.isNull()
                                                      ? QJsonValue(QJsonValue::Null)
                                                      : QJsonValue(QString::fromUtf8(stored.run.protocolText)));
    }
    return object;
}

// Uses the shortest digits that read back as the same double, so 95.5 gives "95.5" and 0.1 gives
// "0.1" rather than a long tail of digits.
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// A whole number from `lowest` to `highest` in a parameter; `fallback` when it is not given.
std::optional<int> wholeParameter(const QMap<QString, QString> &parameters, const QString &name, int fallback,
                                  int lowest, int highest)
{
    // An absent parameter gets the fallback without the range check.
    if (!parameters.contains(name))
        return fallback;
    bool ok = false;
    // toInt fails on text that is not a whole number, such as "abc" or "2.5", and the caller then
    // answers 400. For example, per_page=0 is below lowest 1 and gives nullopt.
    const int value = parameters.value(name).toInt(&ok);
    if (!ok || value < lowest || value > highest)
        return std::nullopt;
    return value;
}

// A name for a downloaded file that every browser and file system takes as it is.
QString fileNamePart(const QString &text)
{
    QString part;
    // The text is cut to kMaxFileNameLength characters before the mapping, and each character maps
    // to exactly one, so the part never exceeds that length. Only ASCII letters, digits, '.', '-'
    // and '_' are kept; "Block A/ü" becomes "Block_A__".
    for (const QChar c : text.left(kMaxFileNameLength)) {
        const bool plain = c.unicode() < 0x80 && (c.isLetterOrNumber() || c == QLatin1Char('.') ||
                                                  c == QLatin1Char('-') || c == QLatin1Char('_'));
        part += plain ? c : QLatin1Char('_');
    }
    // Leading dots are stripped, so "..x" becomes "x".
    while (part.startsWith(QLatin1Char('.')))
        part.remove(0, 1);
    // Text that was empty or only dots falls back to "run".
    return part.isEmpty() ? QStringLiteral("run") : part;
}

} // namespace

// Neither pointer is owned here. m_store may be null, and get() and findRun answer 503 in that
// case.
LabApi::LabApi(LabStore *store, const LabLiveState *live) : m_store(store), m_live(live) {}

// Routes by the levels after kPrefix and '/'. For example, "pcs" and "machines" go to the live
// state, "runs" lists runs, "runs/<uuid>" gives one run, and "runs/<uuid>/states.csv" or
// "states.json" gives its states. The first two are answered before the store check, so they work
// while the lab database is closed.
LabApi::Response LabApi::get(const QString &path, const QMap<QString, QString> &parameters) const
{
    const QString prefix = QLatin1String(kPrefix) + QLatin1Char('/');
    if (!path.startsWith(prefix))
        return problem(kNotFound, QStringLiteral("no such resource"));
    // split keeps empty parts. "runs/" gives ["runs", ""] and "runs//states.csv" gives an empty
    // second level, and both end in 404.
    const QStringList levels = path.mid(prefix.size()).split(QLatin1Char('/'));
    if (levels == QStringList{QStringLiteral("pcs")})
        return pcs();
    if (levels == QStringList{QStringLiteral("machines")})
        return machines();
    // A path of more than three levels below the prefix, or one not under "runs", is not a
    // resource.
    if (levels.isEmpty() || levels.first() != QLatin1String(kRunsLevel) || levels.size() > 3)
        return problem(kNotFound, QStringLiteral("no such resource"));
    if (!m_store || !m_store->isOpen())
        return problem(kUnavailable, QStringLiteral("the lab database cannot be read"));
    if (levels.size() == 1)
        return runs(parameters);
    if (levels.at(1).isEmpty())
        return problem(kNotFound, QStringLiteral("no such resource"));
    if (levels.size() == 2)
        return run(levels.at(1), parameters);
    if (levels.at(2) == QLatin1String(kCsvSuffix))
        return states(levels.at(1), parameters, true);
    if (levels.at(2) == QLatin1String(kJsonSuffix))
        return states(levels.at(1), parameters, false);
    return problem(kNotFound, QStringLiteral("no such resource"));
}

QByteArray LabApi::liveSnapshot() const
{
    // Joined by hand because machineList is already JSON text, giving
    // {"machines":[...],"pcs":[...]} without parsing the machines again.
    return "{\"machines\":" + machineList() + ",\"pcs\":" + QJsonDocument(pcList()).toJson(QJsonDocument::Compact) +
           '}';
}

LabApi::Response LabApi::pcs() const
{
    return json(QJsonObject{{QStringLiteral("pcs"), pcList()}});
}

LabApi::Response LabApi::machines() const
{
    // Built by hand for the same reason as liveSnapshot: the machines' ready JSON is reused as it
    // is.
    return LabApi::Response{200, kJsonType, "{\"machines\":" + machineList() + '}', QString()};
}

QJsonArray LabApi::pcList() const
{
    QJsonArray list;
    for (const LabMessages::Online &pc : m_live->pcs()) {
        list.append(QJsonObject{
            {QStringLiteral("pc"), pc.pc},
            {QStringLiteral("online"), pc.online},
            {QStringLiteral("name"), pc.name},
            {QStringLiteral("version"), pc.version},
            {QStringLiteral("time_zone"), pc.timeZone},
        });
    }
    return list;
}

QByteArray LabApi::machineList() const
{
    // Each machine's JSON is kept ready by the live state; its PC's fields are
    // put in before its closing brace, as the same text for each of its machines.
    QHash<QString, QByteArray> pcFields;
    for (const LabMessages::Online &pc : m_live->pcs()) {
        const QByteArray fields =
            QJsonDocument(QJsonObject{{QStringLiteral("pc_name"), pc.name}, {QStringLiteral("pc_online"), pc.online}})
                .toJson(QJsonDocument::Compact);
        // mid(1) drops the opening brace but keeps the closing one.
        // {"pc_name":"X","pc_online":true} thus becomes ,"pc_name":"X","pc_online":true}, which
        // can close a machine's object.
        pcFields.insert(pc.pc, ',' + fields.mid(1));
    }
    const QByteArray unknownPc =
        QJsonDocument(QJsonObject{{QStringLiteral("pc_name"), QString()}, {QStringLiteral("pc_online"), false}})
            .toJson(QJsonDocument::Compact);
    QByteArray list = "[";
    for (const LabLiveState::Machine &machine : m_live->machines()) {
        // Any size above 1 means an entry follows the "[", so a comma is needed.
        if (list.size() > 1)
            list += ',';
        // Drops the machine's own closing brace. {"machine":"A"} plus the PC fields gives
        // {"machine":"A","pc_name":"X","pc_online":true}.
        list += machine.json.chopped(1);
        // A machine whose PC the live state does not list gets pc_name "" and pc_online false.
        list += pcFields.value(machine.pc, ',' + unknownPc.mid(1));
    }
    list += ']';
    return list;
}

LabApi::Response LabApi::runs(const QMap<QString, QString> &parameters) const
{
    LabStore::RunFilter filter;
    filter.pc = parameters.value(QStringLiteral("pc"));
    filter.machine = parameters.value(QStringLiteral("machine"));
    filter.protocol = parameters.value(QStringLiteral("protocol"));
    if (parameters.contains(QStringLiteral("outcome"))) {
        // Only a placeholder; fromStoredText overwrites it when the text is one of the known
        // outcomes.
        RunOutcome outcome = RunOutcome::Running;
        if (!RunOutcomes::fromStoredText(parameters.value(QStringLiteral("outcome")), &outcome))
            return problem(kBadRequest, QStringLiteral("outcome must be one of running, complete, stopped, reset, "
                                                       "replaced, interrupted"));
        filter.outcome = outcome;
    }
    if (parameters.contains(QStringLiteral("date"))) {
        // The date must match yyyy-MM-dd; a text that does not parse gives an invalid date and a
        // 400.
        filter.date = QDate::fromString(parameters.value(QStringLiteral("date")), QLatin1String(kDayFormat));
        if (!filter.date.isValid())
            return problem(kBadRequest, QStringLiteral("date must be a day as YYYY-MM-DD"));
    }
    // page defaults to 1 and has no upper limit short of INT_MAX; per_page defaults to
    // kDefaultPageSize and is capped at LabStore::kMaxPageSize.
    const std::optional<int> page = wholeParameter(parameters, QStringLiteral("page"), 1, 1, INT_MAX);
    const std::optional<int> pageSize =
        wholeParameter(parameters, QStringLiteral("per_page"), kDefaultPageSize, 1, LabStore::kMaxPageSize);
    if (!page)
        return problem(kBadRequest, QStringLiteral("page must be a whole number from 1"));
    if (!pageSize)
        return problem(kBadRequest,
                       QStringLiteral("per_page must be a whole number from 1 to %1").arg(LabStore::kMaxPageSize));
    filter.page = *page;
    filter.pageSize = *pageSize;
    qint64 total = 0;
    QJsonArray list;
    for (const LabStore::StoredRun &stored : m_store->runs(filter, &total))
        list.append(runObject(stored, false));
    // page and per_page are echoed as they were used, so the defaults show when the parameters
    // were absent. total is whatever the store wrote into it.
    return json(QJsonObject{
        {QStringLiteral("runs"), list},
        {QStringLiteral("page"), filter.page},
        {QStringLiteral("per_page"), filter.pageSize},
        {QStringLiteral("total"), total},
    });
}

LabApi::Response LabApi::run(const QString &runUuid, const QMap<QString, QString> &parameters) const
{
    // The pc parameter is passed on as given, and as an empty string when absent. The store's
    // openness was already checked in get().
    const std::optional<LabStore::StoredRun> stored = m_store->run(runUuid, parameters.value(QStringLiteral("pc")));
    if (!stored)
        return problem(kNotFound, QStringLiteral("no run %1").arg(runUuid));
    return json(runObject(*stored, true));
}

LabApi::Response LabApi::states(const QString &runUuid, const QMap<QString, QString> &parameters, bool csv) const
{
    const std::optional<LabStore::StoredRun> stored = m_store->run(runUuid, parameters.value(QStringLiteral("pc")));
    if (!stored)
        return problem(kNotFound, QStringLiteral("no run %1").arg(runUuid));
    const QVector<LabStore::StoredState> rows = m_store->states(stored->pc, runUuid);
    if (csv) {
        // The header names the columns in the same order as the fields joined for each row below.
        // Every line, the header included, ends with CRLF.
        QByteArray body = QByteArray(kStateColumns) + "\r\n";
        for (const LabStore::StoredState &row : rows) {
            const RecordedState &state = row.state;
            body += QStringList{QString::number(row.seq),
                                LabMessages::timeText(state.clockTime),
                                QString::number(state.runTime),
                                QString::number(state.step),
                                QString::number(state.cycle),
                                LabMessages::statusName(state.status),
                                LabMessages::errorName(state.error),
                                numberText(state.blockTemp),
                                numberText(state.lidTemp),
                                numberText(state.probeTemp)}
                        .join(QLatin1Char(','))
                        .toUtf8();
            body += "\r\n";
        }
        return Response{200, kCsvType, body, QString()};
    }
    QJsonArray list;
    for (const LabStore::StoredState &row : rows) {
        const RecordedState &state = row.state;
        // run_time, step and cycle go out as JSON integers. The temperatures are JSON numbers
        // here, whereas the CSV writes them with numberText.
        list.append(QJsonObject{
            {QStringLiteral("seq"), row.seq},
            {QStringLiteral("clock_time"), LabMessages::timeText(state.clockTime)},
            {QStringLiteral("run_time"), qint64(state.runTime)},
            {QStringLiteral("step"), qint64(state.step)},
            {QStringLiteral("cycle"), qint64(state.cycle)},
            {QStringLiteral("status"), LabMessages::statusName(state.status)},
            {QStringLiteral("error"), LabMessages::errorName(state.error)},
            {QStringLiteral("block_temp"), state.blockTemp},
            {QStringLiteral("lid_temp"), state.lidTemp},
            {QStringLiteral("probe_temp"), state.probeTemp},
        });
    }
    return json(QJsonObject{
        {QStringLiteral("pc"), stored->pc},
        {QStringLiteral("run"), runUuid},
        {QStringLiteral("states"), list},
    });
}

// Backs runPage, dataLog and protocolFile, which get() does not call, so the store check is
// repeated here. *failure is written only when nullopt is returned.
std::optional<LabStore::StoredRun> LabApi::findRun(const QString &runUuid, const QMap<QString, QString> &parameters,
                                                   Response *failure) const
{
    if (!m_store || !m_store->isOpen()) {
        *failure = problem(kUnavailable, QStringLiteral("the lab database cannot be read"));
        return std::nullopt;
    }
    std::optional<LabStore::StoredRun> stored = m_store->run(runUuid, parameters.value(QStringLiteral("pc")));
    if (!stored)
        *failure = problem(kNotFound, QStringLiteral("no run %1").arg(runUuid));
    return stored;
}

// The page body is the same HTML for every run; the lookup only chooses between 200, 404 and 503.
LabApi::Response LabApi::runPage(const QString &runUuid, const QMap<QString, QString> &parameters) const
{
    Response failure;
    if (!findRun(runUuid, parameters, &failure)) {
        const QByteArray page =
            failure.status == kNotFound ? LabRunPages::missingRunHtml(runUuid) : LabRunPages::unavailableHtml();
        return Response{failure.status, kHtmlType, page, QString()};
    }
    return Response{200, kHtmlType, LabRunPages::runHtml(), QString()};
}

LabApi::Response LabApi::dataLog(const QString &runUuid, const QMap<QString, QString> &parameters) const
{
    Response failure;
    const std::optional<LabStore::StoredRun> stored = findRun(runUuid, parameters, &failure);
    if (!stored)
        return failure;
    QVector<RecordedState> states;
    for (const LabStore::StoredState &row : m_store->states(stored->pc, runUuid))
        states.append(row.state);
    // The clock column counts from midnight where the run took place, as on the PC that recorded it.
    QTimeZone zone = QTimeZone::utc();
    // Falls back to UTC when no listed PC matches the run's PC or its time zone name is not valid.
    for (const LabMessages::Online &pc : m_live->pcs()) {
        const QTimeZone pcZone(pc.timeZone.toUtf8());
        if (pc.pc == stored->pc && pcZone.isValid())
            zone = pcZone;
    }
    QByteArray body;
    QBuffer buffer(&body);
    // The buffer writes straight into body, which becomes the response.
    buffer.open(QIODevice::WriteOnly);
    DataLogWriter::write(buffer, states, zone);
    const RunSummary &summary = stored->run.summary;
    // The machine's serial stands in when it has no name.
    const QString machine = summary.machineName.isEmpty() ? summary.machineSerial : summary.machineName;
    QString fileName = fileNamePart(machine);
    // Without a valid start time the name is just the machine part, followed by "-data.csv".
    if (summary.startedAt.isValid())
        fileName += QLatin1Char('-') + summary.startedAt.toTimeZone(zone).toString(QLatin1String(kStartStampFormat));
    // The last field is the file name offered for the download, for example "TC_1-" followed by
    // the start stamp and "-data.csv".
    return Response{200, kCsvType, body, fileName + QLatin1String(kDataLogSuffix)};
}

LabApi::Response LabApi::protocolFile(const QString &runUuid, const QMap<QString, QString> &parameters) const
{
    Response failure;
    const std::optional<LabStore::StoredRun> stored = findRun(runUuid, parameters, &failure);
    if (!stored)
        return failure;
    // isEmpty covers both a null and an empty protocol text, so either gives 404 instead of an
    // empty file.
    if (stored->run.protocolText.isEmpty())
        return problem(kNotFound, QStringLiteral("the protocol of run %1 is not known").arg(runUuid));
    return Response{200, kProtocolType, stored->run.protocolText,
                    fileNamePart(stored->run.summary.protocolName) + QLatin1String(kProtocolSuffix)};
}
