// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "labservice/LabStore.h"

#include "lab/LabMessageDecoder.h"
#include "labservice/LabServiceLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace {

// Qt's SQL driver names; open picks one by the settings' kind and refuses to go on when Qt lacks
// it.
constexpr char kSqliteDriver[] = "QSQLITE";
constexpr char kPostgresDriver[] = "QPSQL";
// A writer waits this long for another (a second instance, a reader) before giving up.
constexpr int kSqliteBusyTimeoutMs = 10000;
// Passed to PostgreSQL as its connect_timeout option, so an unreachable server fails open after
// this many seconds rather than hanging.
constexpr int kPostgresConnectTimeoutSeconds = 10;
// runs() formats a filter day and the next day with this, then compares them with the stored UTC
// start times as text.
constexpr char kDayFormat[] = "yyyy-MM-dd";
// The outcome text that savePc matches to find a PC's runs that are still going when it goes
// offline.
constexpr char kOpenOutcome[] = "running";
// Savepoints nest under one name: each statement names the latest one.
constexpr char kSavepoint[] = "SAVEPOINT lab_write";
// endWrite releases the savepoint to keep a write, or rolls back to it and then releases it to
// undo one, leaving the batch's earlier writes standing.
constexpr char kReleaseSavepoint[] = "RELEASE SAVEPOINT lab_write";
constexpr char kRollbackToSavepoint[] = "ROLLBACK TO SAVEPOINT lab_write";

// The steps that bring a database from one schema version to the next: entry N
// takes version N to N + 1, in one transaction with the new version. The SQL is
// the part that SQLite and PostgreSQL share. A later version adds an entry and
// never changes an earlier one.
const QVector<QStringList> &migrations()
{
    // Built once, on first use. migrate takes entries by the database's current version up to
    // kSchemaVersion - 1, so there must be one entry for every version below kSchemaVersion.
    static const QVector<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE runs ("
                           " pc TEXT NOT NULL,"
                           " run TEXT NOT NULL,"
                           " machine TEXT NOT NULL,"
                           " machine_name TEXT NOT NULL,"
                           " protocol_name TEXT NOT NULL,"
                           " protocol TEXT,"
                           " started_at TEXT,"
                           " ended_at TEXT,"
                           " outcome TEXT NOT NULL,"
                           " state_count BIGINT NOT NULL,"
                           " PRIMARY KEY (pc, run))"),
            QStringLiteral("CREATE INDEX runs_newest_first ON runs (started_at DESC)"),
            QStringLiteral("CREATE INDEX runs_by_uuid ON runs (run)"),
            QStringLiteral("CREATE TABLE states ("
                           " pc TEXT NOT NULL,"
                           " run TEXT NOT NULL,"
                           " seq BIGINT NOT NULL,"
                           " clock_time TEXT NOT NULL,"
                           " run_time BIGINT NOT NULL,"
                           " step BIGINT NOT NULL,"
                           " cycle BIGINT NOT NULL,"
                           " status TEXT NOT NULL,"
                           " error TEXT NOT NULL,"
                           " block_temp DOUBLE PRECISION NOT NULL,"
                           " lid_temp DOUBLE PRECISION NOT NULL,"
                           " probe_temp DOUBLE PRECISION NOT NULL,"
                           " PRIMARY KEY (pc, run, seq))"),
        },
        // The PCs' names and online flags, the events derived from what is
        // stored, and which webhook has been told of which event.
        {
            QStringLiteral("CREATE TABLE pcs ("
                           " pc TEXT NOT NULL PRIMARY KEY,"
                           " name TEXT NOT NULL,"
                           " online INTEGER NOT NULL,"
                           " seen_at TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE events ("
                           " event_key TEXT NOT NULL PRIMARY KEY,"
                           " kind TEXT NOT NULL,"
                           " pc TEXT NOT NULL,"
                           " run TEXT NOT NULL,"
                           " seq BIGINT NOT NULL,"
                           " machine TEXT NOT NULL,"
                           " machine_name TEXT NOT NULL,"
                           " error TEXT NOT NULL,"
                           " happened_at TEXT NOT NULL,"
                           " recorded_at TEXT NOT NULL)"),
            QStringLiteral("CREATE INDEX events_in_order ON events (recorded_at)"),
            QStringLiteral("CREATE TABLE webhooks ("
                           " name TEXT NOT NULL PRIMARY KEY,"
                           " first_seen TEXT NOT NULL)"),
            QStringLiteral("CREATE TABLE webhook_deliveries ("
                           " webhook TEXT NOT NULL,"
                           " event_key TEXT NOT NULL,"
                           " told_at TEXT NOT NULL,"
                           " PRIMARY KEY (webhook, event_key))"),
        },
    };
    // A reference to the one static list, so each call during a migration reads the same entries.
    return steps;
}

// Eleven columns that runOf reads by position, 0 to 10, so their order here and there must agree.
// The last one counts the states actually stored: a run whose summary says 100 states but has 97
// rows yields 3 still missing.
constexpr char kRunColumns[] =
    "pc, run, machine, machine_name, protocol_name, protocol, started_at, ended_at, outcome, state_count,"
    " (SELECT COUNT(*) FROM states WHERE states.pc = runs.pc AND states.run = runs.run)";

QVariant timeOrNull(const QDateTime &time)
{
    // An invalid time becomes a null string value, bound as SQL NULL, so a run without a start or
    // end has NULL there and not empty text. timeOf turns that NULL back into an invalid time.
    return time.isValid() ? QVariant(LabMessages::timeText(time)) : QVariant(QVariant::String);
}

// A text for a NOT NULL column: Qt binds a null QString as NULL.
QString textOf(const QString &text)
{
    // An empty but non-null text passes through unchanged; only a null one is swapped for an empty
    // one.
    return text.isNull() ? QLatin1String("") : text;
}

QDateTime timeOf(const QVariant &value)
{
    // A NULL column gives an invalid time. A text that is not ISO with milliseconds also parses to
    // an invalid time.
    if (value.isNull())
        return QDateTime();
    // Stored times are UTC text, and toUTC keeps every time read back in UTC whatever the parser
    // returns.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

// Turns one row selected with kRunColumns into a StoredRun. storedStates is the count of stored
// rows, which can differ from the stateCount the summary reports.
LabStore::StoredRun runOf(const QSqlQuery &query)
{
    LabStore::StoredRun stored;
    stored.pc = query.value(0).toString();
    RunSummary &summary = stored.run.summary;
    summary.uuid = query.value(1).toString();
    summary.machineSerial = query.value(2).toString();
    summary.machineName = query.value(3).toString();
    summary.protocolName = query.value(4).toString();
    // A NULL protocol stays a null byte array, so saving the run again writes NULL and not empty
    // text.
    stored.run.protocolText = query.value(5).isNull() ? QByteArray() : query.value(5).toString().toUtf8();
    summary.startedAt = timeOf(query.value(6));
    summary.endedAt = timeOf(query.value(7));
    RunOutcomes::fromStoredText(query.value(8).toString(), &summary.outcome);
    summary.stateCount = query.value(9).toLongLong();
    stored.storedStates = query.value(10).toLongLong();
    return stored;
}

} // namespace

// Only the connection name is kept; no database is touched until open.
LabStore::LabStore(const QString &connectionName) : m_connectionName(connectionName) {}

LabStore::~LabStore()
{
    // A connection is closed only once no statement of it is left.
    m_insertState = QSqlQuery();
    m_selectStateError = QSqlQuery();
    if (m_db.isValid())
        m_db.close();
    // The handle is dropped before removeDatabase, because Qt warns that the connection is still
    // in use while any QSqlDatabase copy of it is alive.
    m_db = QSqlDatabase();
    // A store whose open never reached addDatabase has no connection under this name to remove.
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

// Keeps only the latest error text and logs it. It always returns false, so bool methods can
// return it directly; methods that return -1, an empty list or no value call it and ignore the
// result.
bool LabStore::fail(const QString &what, const QString &reason)
{
    m_errorText = QStringLiteral("%1: %2").arg(what, reason);
    qCWarning(lcLabService).noquote() << "Lab database:" << m_errorText;
    return false;
}

bool LabStore::isOpen() const
{
    // Valid but closed after a failed migration, and invalid before open has added the connection.
    return m_db.isValid() && m_db.isOpen();
}

bool LabStore::open(const LabStoreSettings &settings)
{
    const bool sqlite = settings.kind == LabStoreSettings::Kind::Sqlite;
    const QLatin1String driver(sqlite ? kSqliteDriver : kPostgresDriver);
    if (!QSqlDatabase::isDriverAvailable(driver))
        return fail(settings.description(), QStringLiteral("Qt's %1 driver is not installed").arg(driver));
    m_db = QSqlDatabase::addDatabase(driver, m_connectionName);
    if (sqlite) {
        // mkpath also succeeds when the folder is already there.
        if (!QDir().mkpath(QFileInfo(settings.path).absolutePath()))
            return fail(settings.path, QStringLiteral("its folder cannot be made"));
        m_db.setDatabaseName(settings.path);
        // SQLite waits up to this long for a lock held by another writer before it reports the
        // database as busy.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kSqliteBusyTimeoutMs));
    } else {
        m_db.setHostName(settings.host);
        m_db.setPort(settings.port);
        m_db.setUserName(settings.user);
        m_db.setDatabaseName(settings.database);
        m_db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kPostgresConnectTimeoutSeconds));
    }
    if (!m_db.open())
        return fail(settings.description(), m_db.lastError().text());
    if (sqlite) {
        QSqlQuery query(m_db);
        // WAL lets the web pages read while the broker's states are written.
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !query.exec(QStringLiteral("PRAGMA synchronous=NORMAL")))
            return fail(settings.description(), query.lastError().text());
    }
    // migrate has already recorded why it failed.
    if (!migrate()) {
        m_db.close();
        return false;
    }
    return true;
}

// Opens one transaction for many writes. A second call while it is open changes nothing, and each
// write inside it becomes a savepoint through beginWrite.
bool LabStore::beginBatch()
{
    if (m_batchOpen)
        return true;
    if (!m_db.transaction())
        return fail(m_db.databaseName(), m_db.lastError().text());
    m_batchOpen = true;
    return true;
}

bool LabStore::commitBatch()
{
    if (!m_batchOpen)
        return true;
    // The flag is cleared before the commit, so a failed commit still ends the batch: the rollback
    // undoes it, and later writes start their own transactions.
    m_batchOpen = false;
    if (m_db.commit())
        return true;
    const QString reason = m_db.lastError().text();
    m_db.rollback();
    return fail(m_db.databaseName(), reason);
}

// Starts one write. Outside a batch it is a whole transaction; inside one it is a savepoint, so
// the write can be undone without losing the batch. Each call must be matched by one endWrite.
bool LabStore::beginWrite()
{
    if (!m_batchOpen)
        return m_db.transaction() || fail(m_db.databaseName(), m_db.lastError().text());
    QSqlQuery query(m_db);
    return query.exec(QLatin1String(kSavepoint)) || fail(m_db.databaseName(), query.lastError().text());
}

// keep false undoes the write and returns true, since the caller has already recorded its own
// error. keep true returns false only when the commit or the release fails, after undoing the
// write.
bool LabStore::endWrite(bool keep)
{
    if (!m_batchOpen) {
        // With keep false the commit is never tried and control falls through to the rollback.
        if (keep && m_db.commit())
            return true;
        const QString reason = m_db.lastError().text();
        m_db.rollback();
        return !keep || fail(m_db.databaseName(), reason);
    }
    QSqlQuery query(m_db);
    // As above, with keep false the release is skipped and the savepoint is rolled back instead.
    if (keep && query.exec(QLatin1String(kReleaseSavepoint)))
        return true;
    const QString reason = query.lastError().text();
    // Undone, and let go of: PostgreSQL refuses every later write of the batch
    // until a failed one is rolled back.
    query.exec(QLatin1String(kRollbackToSavepoint));
    query.exec(QLatin1String(kReleaseSavepoint));
    return !keep || fail(m_db.databaseName(), reason);
}

// ok is false only when the table cannot be read. A table with no row yields 0, the version of a
// fresh database.
int LabStore::schemaVersion(bool *ok)
{
    QSqlQuery query(m_db);
    *ok = query.exec(QStringLiteral("SELECT version FROM schema_version"));
    if (!*ok)
        return 0;
    return query.next() ? query.value(0).toInt() : 0;
}

bool LabStore::migrate()
{
    QSqlQuery query(m_db);
    // Made outside the transaction so that reading the version below can never fail on a fresh
    // database.
    if (!query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")))
        return fail(m_db.databaseName(), query.lastError().text());
    // One transaction holds the version read, every step and the new version, so a failure leaves
    // the database at its old version with none of the steps applied.
    if (!m_db.transaction())
        return fail(m_db.databaseName(), m_db.lastError().text());
    bool ok = false;
    const int version = schemaVersion(&ok);
    if (!ok) {
        m_db.rollback();
        return fail(m_db.databaseName(), QStringLiteral("its schema version cannot be read"));
    }
    // A database from a newer build is left untouched, since this build's steps cannot know its
    // tables.
    if (version > kSchemaVersion) {
        m_db.rollback();
        return fail(m_db.databaseName(), QStringLiteral("its schema (version %1) is of a newer cyclora-lab than this "
                                                        "one (version %2)")
                                             .arg(version)
                                             .arg(kSchemaVersion));
    }
    // Already current: the commit only ends the read-only transaction.
    if (version == kSchemaVersion) {
        m_db.commit();
        return true;
    }
    qCInfo(lcLabService) << "Lab database schema" << version << "->" << kSchemaVersion;
    // Steps run from the stored version up. For example, a database at version 1 with
    // kSchemaVersion 2 runs only entry 1, the PCs, events and webhook tables.
    for (int step = version; step < kSchemaVersion; ++step) {
        for (const QString &statement : migrations().at(step)) {
            if (!query.exec(statement)) {
                const QString reason = query.lastError().text();
                m_db.rollback();
                return fail(m_db.databaseName(), reason);
            }
        }
    }
    // Version 0 means the table has no row yet, so one is inserted. Any other version updates that
    // single row.
    const bool written =
        version == 0
            ? query.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (%1)").arg(kSchemaVersion))
            : query.exec(QStringLiteral("UPDATE schema_version SET version = %1").arg(kSchemaVersion));
    if (!written || !m_db.commit()) {
        const QString reason = query.lastError().text();
        m_db.rollback();
        return fail(m_db.databaseName(), reason);
    }
    return true;
}

// Inserts the run or overwrites every column of an existing (pc, run) row. When the outcome is
// complete, it also records a run-complete event. The two writes are separate statements, so the
// run row stays even when the event cannot be recorded.
bool LabStore::saveRun(const QString &pc, const LabMessages::Run &run)
{
    const RunSummary &summary = run.summary;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO runs (pc, run, machine, machine_name, protocol_name, protocol, started_at, ended_at, outcome,"
        " state_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (pc, run) DO UPDATE SET machine = excluded.machine, machine_name = excluded.machine_name,"
        " protocol_name = excluded.protocol_name, protocol = excluded.protocol, started_at = excluded.started_at,"
        " ended_at = excluded.ended_at, outcome = excluded.outcome, state_count = excluded.state_count"));
    query.addBindValue(pc);
    query.addBindValue(summary.uuid);
    query.addBindValue(summary.machineSerial);
    query.addBindValue(summary.machineName);
    query.addBindValue(summary.protocolName);
    query.addBindValue(run.protocolText.isNull() ? QVariant(QVariant::String) : QString::fromUtf8(run.protocolText));
    query.addBindValue(timeOrNull(summary.startedAt));
    query.addBindValue(timeOrNull(summary.endedAt));
    query.addBindValue(RunOutcomes::storedText(summary.outcome));
    query.addBindValue(summary.stateCount);
    if (!query.exec())
        return fail(QStringLiteral("run %1 of %2").arg(summary.uuid, pc), query.lastError().text());
    if (summary.outcome != RunOutcome::Complete)
        return true;
    LabEvent complete;
    complete.kind = LabEvent::Kind::RunComplete;
    complete.pc = pc;
    complete.run = summary.uuid;
    // The event sits on the run's last state: a run of 120 states has its last at seq 119.
    complete.seq = summary.stateCount - 1;
    complete.machine = summary.machineSerial;
    // The run's end time places the event, or the time it is recorded when the summary has no end.
    complete.time = summary.endedAt.isValid() ? summary.endedAt : QDateTime::currentDateTimeUtc();
    return recordEvent(complete, summary.machineName);
}

// States go first, then the run, within one write, so a failure on either table undoes both
// deletions.
bool LabStore::deleteRun(const QString &pc, const QString &runUuid)
{
    if (!beginWrite())
        return false;
    QSqlQuery query(m_db);
    for (const char *table : {"states", "runs"}) {
        query.prepare(QStringLiteral("DELETE FROM %1 WHERE pc = ? AND run = ?").arg(QLatin1String(table)));
        query.addBindValue(pc);
        query.addBindValue(runUuid);
        if (!query.exec()) {
            const QString reason = query.lastError().text();
            endWrite(false);
            return fail(QStringLiteral("run %1 of %2").arg(runUuid, pc), reason);
        }
    }
    return endWrite(true);
}

qint64 LabStore::deleteRunsEndedBefore(const QDateTime &cutoff)
{
    // Stored times are UTC text of one fixed form, so that comparing texts compares times.
    const QString before = LabMessages::timeText(cutoff.toUTC());
    if (!beginWrite())
        return -1;
    QSqlQuery query(m_db);
    // Undoes the write, records the error and gives -1, the value every failure path of this
    // method returns.
    const auto failed = [&] {
        const QString reason = query.lastError().text();
        endWrite(false);
        fail(QStringLiteral("runs ended before %1").arg(before), reason);
        return -1;
    };
    // States are deleted while their runs still exist, because the EXISTS test looks them up in
    // runs. Deleting the runs first would leave these states matching nothing. Runs with no end
    // time are never deleted.
    query.prepare(QStringLiteral("DELETE FROM states WHERE EXISTS (SELECT 1 FROM runs WHERE runs.pc = states.pc AND"
                                 " runs.run = states.run AND runs.ended_at IS NOT NULL AND runs.ended_at < ?)"));
    query.addBindValue(before);
    if (!query.exec())
        return failed();
    query.prepare(QStringLiteral("DELETE FROM runs WHERE ended_at IS NOT NULL AND ended_at < ?"));
    query.addBindValue(before);
    if (!query.exec())
        return failed();
    // The count is of deleted runs, not states. A driver that cannot report it gives -1, which
    // counts as 0.
    const qint64 deleted = qMax(0, query.numRowsAffected());
    return endWrite(true) ? deleted : -1;
}

// Numbers the states firstSeq, firstSeq + 1 and so on, and inserts only those not already stored.
// It returns how many were new, or -1 when anything failed, in which case the states and any
// faults are all undone. For example, firstSeq 10 with three states when seq 11 is stored gives
// seqs 10, 11 and 12, and returns 2.
qint64 LabStore::saveStates(const QString &pc, const QString &runUuid, qint64 firstSeq,
                            const QVector<RecordedState> &states)
{
    if (!beginWrite())
        return -1;
    // The prepared statement is kept between calls and prepared again only when its SQL differs.
    QSqlQuery &query =
        prepared(m_insertState,
                 QStringLiteral("INSERT INTO states (pc, run, seq, clock_time, run_time, step, cycle, status, error,"
                                " block_temp, lid_temp, probe_temp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                " ON CONFLICT (pc, run, seq) DO NOTHING"));
    qint64 kept = 0;
    qint64 seq = firstSeq;
    for (const RecordedState &state : states) {
        query.addBindValue(pc);
        query.addBindValue(runUuid);
        query.addBindValue(seq++);
        query.addBindValue(LabMessages::timeText(state.clockTime));
        query.addBindValue(qint64(state.runTime));
        query.addBindValue(qint64(state.step));
        query.addBindValue(qint64(state.cycle));
        query.addBindValue(LabMessages::statusName(state.status));
        query.addBindValue(LabMessages::errorName(state.error));
        query.addBindValue(state.blockTemp);
        query.addBindValue(state.lidTemp);
        query.addBindValue(state.probeTemp);
        if (!query.exec()) {
            const QString reason = query.lastError().text();
            endWrite(false);
            fail(QStringLiteral("states of run %1 of %2").arg(runUuid, pc), reason);
            return -1;
        }
        kept += qMax(0, query.numRowsAffected());
    }
    // Faults are judged in the same write as the states, so both are kept or neither. An empty
    // list inserts nothing, records no fault and returns 0.
    if (!states.isEmpty() && !recordFaults(pc, runUuid, firstSeq, states)) {
        endWrite(false);
        return -1;
    }
    return endWrite(true) ? kept : -1;
}

// Lists the gaps in a run's stored seqs, from 0 to the summary's state count minus 1, as inclusive
// ranges, at most maxRanges of them. With no run row, or when its count cannot be read, the end is
// 0 and only gaps between stored states are found.
QVector<LabStore::SeqRange> LabStore::missingSeqs(const QString &pc, const QString &runUuid, int maxRanges)
{
    QVector<SeqRange> missing;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT state_count FROM runs WHERE pc = ? AND run = ?"));
    query.addBindValue(pc);
    query.addBindValue(runUuid);
    qint64 end = 0;
    if (query.exec() && query.next())
        end = query.value(0).toLongLong();
    query.prepare(QStringLiteral("SELECT seq FROM states WHERE pc = ? AND run = ? ORDER BY seq"));
    query.addBindValue(pc);
    query.addBindValue(runUuid);
    query.setForwardOnly(true);
    if (!query.exec()) {
        fail(QStringLiteral("states of run %1 of %2").arg(runUuid, pc), query.lastError().text());
        return missing;
    }
    qint64 next = 0;
    // With a state count of 10 and seqs 0, 1, 4, 5 and 9 stored, this finds [2, 3] and [6, 8]. Seq
    // 9 leaves next at 10, so there is no trailing gap.
    while (query.next() && missing.size() < maxRanges) {
        const qint64 seq = query.value(0).toLongLong();
        if (seq > next)
            missing.append(SeqRange{next, seq - 1});
        next = seq + 1;
    }
    // States past the last stored one are missing too, when the summary counts more than are
    // stored.
    if (next < end && missing.size() < maxRanges)
        missing.append(SeqRange{next, end - 1});
    return missing;
}

QVector<LabStore::RunKey> LabStore::runsWithGaps()
{
    QVector<RunKey> runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Only runs with fewer stored states than their summary counts are listed. A run with no
    // summary yet has no row here, so it is never listed.
    if (!query.exec(
            QStringLiteral("SELECT pc, run FROM runs WHERE state_count >"
                           " (SELECT COUNT(*) FROM states WHERE states.pc = runs.pc AND states.run = runs.run)"))) {
        fail(m_db.databaseName(), query.lastError().text());
        return runs;
    }
    while (query.next())
        runs.append(RunKey{query.value(0).toString(), query.value(1).toString()});
    return runs;
}

// The same run UUID can be stored under more than one PC. With no pc given, ORDER BY pc picks the
// first PC alphabetically. No value is returned both when no row matches and when the query fails;
// only the latter records an error.
std::optional<LabStore::StoredRun> LabStore::run(const QString &runUuid, const QString &pc)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT %1 FROM runs WHERE run = ?%2 ORDER BY pc LIMIT 1")
                      .arg(QLatin1String(kRunColumns), pc.isEmpty() ? QString() : QStringLiteral(" AND pc = ?")));
    query.addBindValue(runUuid);
    if (!pc.isEmpty())
        query.addBindValue(pc);
    if (!query.exec()) {
        fail(QStringLiteral("run %1").arg(runUuid), query.lastError().text());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return runOf(query);
}

// Each filter adds its condition and its values in the same order, and the same WHERE and values
// serve the count and the page. total is set only when the count succeeds.
QVector<LabStore::StoredRun> LabStore::runs(const RunFilter &filter, qint64 *total)
{
    QStringList conditions;
    QVariantList values;
    if (!filter.pc.isEmpty()) {
        conditions << QStringLiteral("pc = ?");
        values << filter.pc;
    }
    if (!filter.machine.isEmpty()) {
        // A machine filter matches either the serial or the name.
        conditions << QStringLiteral("(machine = ? OR machine_name = ?)");
        values << filter.machine << filter.machine;
    }
    if (!filter.protocol.isEmpty()) {
        conditions << QStringLiteral("protocol_name = ?");
        values << filter.protocol;
    }
    if (filter.outcome) {
        conditions << QStringLiteral("outcome = ?");
        values << RunOutcomes::storedText(*filter.outcome);
    }
    if (filter.date.isValid()) {
        // Stored times are UTC text of one fixed form, so that a day is a range of texts.
        conditions << QStringLiteral("started_at >= ? AND started_at < ?");
        values << filter.date.toString(QLatin1String(kDayFormat))
               << filter.date.addDays(1).toString(QLatin1String(kDayFormat));
    }
    const QString where = conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(" AND ");
    QVector<StoredRun> page;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM runs") + where);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        fail(QStringLiteral("the list of runs"), query.lastError().text());
        return page;
    }
    if (total)
        *total = query.value(0).toLongLong();
    // A page size below 1 becomes 1 and one above kMaxPageSize is capped. Pages count from 1, so
    // page 3 of size 50 skips 100 runs, and a page of 0 or less is read as page 1.
    const int pageSize = qBound(1, filter.pageSize, kMaxPageSize);
    // COALESCE sorts runs with no start last, since an empty text sorts below any time. pc and run
    // break ties, so pages do not overlap between calls.
    query.prepare(
        QStringLiteral("SELECT %1 FROM runs%2 ORDER BY COALESCE(started_at, '') DESC, pc, run LIMIT ? OFFSET ?")
            .arg(QLatin1String(kRunColumns), where));
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.addBindValue(pageSize);
    query.addBindValue(qint64(qMax(1, filter.page) - 1) * pageSize);
    query.setForwardOnly(true);
    if (!query.exec()) {
        fail(QStringLiteral("the list of runs"), query.lastError().text());
        return page;
    }
    while (query.next())
        page.append(runOf(query));
    return page;
}

// Reads a run's stored states in seq order. A status or error name that cannot be decoded reads
// back as STOPPED or NO_ERROR. Counters are stored as BIGINT and narrowed back to 32 bits.
QVector<LabStore::StoredState> LabStore::states(const QString &pc, const QString &runUuid)
{
    QVector<StoredState> rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT seq, clock_time, run_time, step, cycle, status, error, block_temp, lid_temp,"
                                 " probe_temp FROM states WHERE pc = ? AND run = ? ORDER BY seq"));
    query.addBindValue(pc);
    query.addBindValue(runUuid);
    if (!query.exec()) {
        fail(QStringLiteral("states of run %1 of %2").arg(runUuid, pc), query.lastError().text());
        return rows;
    }
    while (query.next()) {
        StoredState row;
        row.seq = query.value(0).toLongLong();
        row.state.clockTime = timeOf(query.value(1));
        row.state.runTime = quint32(query.value(2).toLongLong());
        row.state.step = quint32(query.value(3).toLongLong());
        row.state.cycle = quint32(query.value(4).toLongLong());
        row.state.status = LabMessageDecoder::statusFromName(query.value(5).toString()).value_or(STOPPED);
        row.state.error = LabMessageDecoder::errorFromName(query.value(6).toString()).value_or(NO_ERROR);
        row.state.blockTemp = query.value(7).toDouble();
        row.state.lidTemp = query.value(8).toDouble();
        row.state.probeTemp = query.value(9).toDouble();
        rows.append(row);
    }
    return rows;
}

// Reads one stored state's error, and its clock time when asked. It returns no value both when the
// state is not stored and when the query fails; neither records an error.
std::optional<Error> LabStore::storedError(const QString &pc, const QString &runUuid, qint64 seq, QDateTime *clockTime)
{
    QSqlQuery &query =
        prepared(m_selectStateError,
                 QStringLiteral("SELECT error, clock_time FROM states WHERE pc = ? AND run = ? AND seq = ?"));
    query.addBindValue(pc);
    query.addBindValue(runUuid);
    query.addBindValue(seq);
    if (!query.exec() || !query.next()) {
        // finish releases the result, so the cached statement holds no open read between calls.
        query.finish();
        return std::nullopt;
    }
    if (clockTime)
        *clockTime = timeOf(query.value(1));
    const Error error = LabMessageDecoder::errorFromName(query.value(0).toString()).value_or(NO_ERROR);
    query.finish();
    return error;
}

// Reuses the cached statement when it was last prepared with this SQL. Otherwise it replaces it
// with a new one on this connection.
QSqlQuery &LabStore::prepared(QSqlQuery &statement, const QString &sql)
{
    if (statement.lastQuery() != sql) {
        statement = QSqlQuery(m_db);
        statement.prepare(sql);
    }
    return statement;
}

// A fault is a state whose error is not NO_ERROR and differs from the state just before it. For
// example, with seq 4 stored as NO_ERROR and states 5 to 7 arriving with errors E, E and NO_ERROR,
// only seq 5 is a fault. The caller must pass at least one state.
bool LabStore::recordFaults(const QString &pc, const QString &runUuid, qint64 firstSeq,
                            const QVector<RecordedState> &states)
{
    LabEvent fault;
    fault.kind = LabEvent::Kind::Fault;
    fault.pc = pc;
    fault.run = runUuid;
    // A run's first state has nothing before it: a fault there is new. Before
    // any other state whose predecessor is not stored yet, nothing is known;
    // the predecessor, when it comes, looks forward instead.
    std::optional<Error> before =
        firstSeq == 0 ? std::optional<Error>(NO_ERROR) : storedError(pc, runUuid, firstSeq - 1, nullptr);
    qint64 seq = firstSeq;
    for (const RecordedState &state : states) {
        // When the predecessor is unknown the first state is not judged, but its error then
        // becomes the one each following state is compared with.
        if (before && state.error != NO_ERROR && state.error != *before) {
            fault.seq = seq;
            fault.error = state.error;
            fault.time = state.clockTime;
            if (!recordEvent(fault))
                return false;
        }
        before = state.error;
        ++seq;
    }
    QDateTime afterTime;
    // The stored state just after this batch may have arrived earlier. It was judged then without
    // its predecessor, so it is judged here against this batch's last error.
    const std::optional<Error> after = storedError(pc, runUuid, seq, &afterTime);
    if (after && *after != NO_ERROR && *after != states.last().error) {
        fault.seq = seq;
        fault.error = *after;
        fault.time = afterTime;
        if (!recordEvent(fault))
            return false;
    }
    return true;
}

// Inserts one event unless its key is already stored, counting only new events. A missing machine
// is taken from the run's row and stays empty when the run is not stored. happened_at falls back
// to now for an invalid time, and recorded_at is always now.
bool LabStore::recordEvent(const LabEvent &event, const QString &machineName)
{
    QString machine = event.machine;
    if (machine.isEmpty()) {
        QSqlQuery runQuery(m_db);
        runQuery.prepare(QStringLiteral("SELECT machine FROM runs WHERE pc = ? AND run = ?"));
        runQuery.addBindValue(event.pc);
        runQuery.addBindValue(event.run);
        if (runQuery.exec() && runQuery.next())
            machine = runQuery.value(0).toString();
    }
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO events (event_key, kind, pc, run, seq, machine, machine_name, error,"
                                 " happened_at, recorded_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                 " ON CONFLICT (event_key) DO NOTHING"));
    query.addBindValue(event.key());
    query.addBindValue(LabEvent::kindName(event.kind));
    query.addBindValue(event.pc);
    query.addBindValue(event.run);
    query.addBindValue(event.seq);
    query.addBindValue(textOf(machine));
    query.addBindValue(textOf(machineName));
    query.addBindValue(LabMessages::errorName(event.error));
    query.addBindValue(LabMessages::timeText(event.time.isValid() ? event.time : QDateTime::currentDateTimeUtc()));
    query.addBindValue(LabMessages::timeText(QDateTime::currentDateTimeUtc()));
    if (!query.exec())
        return fail(QStringLiteral("event %1").arg(event.key()), query.lastError().text());
    // Rows affected is 0 when the key already existed, so the same event recorded again neither
    // counts nor logs.
    if (query.numRowsAffected() > 0) {
        ++m_newEvents;
        qCDebug(lcLabService).noquote() << "Event" << event.key();
    }
    return true;
}

int LabStore::takeNewEventCount()
{
    // Returns the events recorded since the previous call and starts the count again at 0.
    return std::exchange(m_newEvents, 0);
}

// Inserts or updates the PC's name, flag and last-seen time. When it goes offline, each of its
// open runs gets a PC-offline event at that run's highest stored seq, or -1 for a run with no
// states yet.
bool LabStore::savePc(const LabMessages::Online &online)
{
    const QString now = LabMessages::timeText(QDateTime::currentDateTimeUtc());
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO pcs (pc, name, online, seen_at) VALUES (?, ?, ?, ?)"
                                 " ON CONFLICT (pc) DO UPDATE SET name = excluded.name, online = excluded.online,"
                                 " seen_at = excluded.seen_at"));
    query.addBindValue(online.pc);
    query.addBindValue(textOf(online.name));
    query.addBindValue(online.online ? 1 : 0);
    query.addBindValue(now);
    if (!query.exec())
        return fail(QStringLiteral("PC %1").arg(online.pc), query.lastError().text());
    if (online.online)
        return true;
    // The run's last stored state places the event: the same offline message
    // taken in again finds it known, a later going offline in the same run is new.
    query.prepare(QStringLiteral("SELECT run, machine, (SELECT MAX(seq) FROM states WHERE states.pc = runs.pc AND"
                                 " states.run = runs.run) FROM runs WHERE pc = ? AND outcome = ?"));
    query.addBindValue(online.pc);
    query.addBindValue(QLatin1String(kOpenOutcome));
    query.setForwardOnly(true);
    if (!query.exec())
        return fail(QStringLiteral("open runs of %1").arg(online.pc), query.lastError().text());
    QVector<LabEvent> offline;
    // The open runs are all read before any event is recorded, so no insert runs while this
    // select's result is still being stepped through.
    while (query.next()) {
        LabEvent event;
        event.kind = LabEvent::Kind::PcOffline;
        event.pc = online.pc;
        event.run = query.value(0).toString();
        event.machine = query.value(1).toString();
        event.seq = query.value(2).isNull() ? -1 : query.value(2).toLongLong();
        event.time = QDateTime::currentDateTimeUtc();
        offline.append(event);
    }
    for (const LabEvent &event : offline) {
        if (!recordEvent(event))
            return false;
    }
    return true;
}

bool LabStore::savePcEvent(const QString &pc, const LabMessages::Event &told)
{
    // Only an unplugging in a known run is an event of a run; a fault or a run's
    // end comes from the stored states and summaries, which do not depend on the
    // events topic's messages reaching the service.
    if (told.kind != LabMessages::EventKind::Unplugged || told.runUuid.isEmpty())
        return true;
    LabEvent event;
    event.kind = LabEvent::Kind::Unplugged;
    event.pc = pc;
    event.run = told.runUuid;
    event.seq = told.seq;
    event.machine = told.machine;
    event.time = told.time;
    return recordEvent(event, told.machineName);
}

// Stores the webhook's name with the current time only the first time it is seen, then reads that
// stored time. The first time therefore survives restarts. An invalid time means the webhook could
// not be registered.
QDateTime LabStore::registerWebhook(const QString &name)
{
    QSqlQuery query(m_db);
    query.prepare(
        QStringLiteral("INSERT INTO webhooks (name, first_seen) VALUES (?, ?) ON CONFLICT (name) DO NOTHING"));
    query.addBindValue(name);
    query.addBindValue(LabMessages::timeText(QDateTime::currentDateTimeUtc()));
    if (!query.exec()) {
        fail(QStringLiteral("webhook %1").arg(name), query.lastError().text());
        return QDateTime();
    }
    query.prepare(QStringLiteral("SELECT first_seen FROM webhooks WHERE name = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next()) {
        fail(QStringLiteral("webhook %1").arg(name), query.lastError().text());
        return QDateTime();
    }
    return timeOf(query.value(0));
}

// Gives at most limit events recorded from recordedFrom on that happened at or after since and
// that the webhook has not been told of, oldest recorded first with the key breaking ties. The
// LEFT JOINs keep events whose run or PC is not stored; their protocol and PC name then come out
// empty.
QVector<LabEvent> LabStore::untoldEvents(const QString &webhook, const QDateTime &since, int limit,
                                         const QDateTime &recordedFrom)
{
    QVector<LabEvent> events;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT e.kind, e.pc, e.run, e.seq, e.machine, e.machine_name, e.error, e.happened_at, r.machine_name,"
        " r.protocol_name, p.name, r.machine, e.recorded_at FROM events e"
        " LEFT JOIN runs r ON r.pc = e.pc AND r.run = e.run LEFT JOIN pcs p ON p.pc = e.pc"
        " WHERE e.recorded_at >= ? AND e.happened_at >= ? AND NOT EXISTS (SELECT 1 FROM webhook_deliveries d"
        " WHERE d.webhook = ? AND d.event_key = e.event_key)"
        " ORDER BY e.recorded_at, e.event_key LIMIT ?"));
    // Every stored time text sorts at or above an empty text, so an invalid recordedFrom sets no
    // lower bound.
    query.addBindValue(recordedFrom.isValid() ? LabMessages::timeText(recordedFrom) : QString(QLatin1String("")));
    query.addBindValue(LabMessages::timeText(since));
    query.addBindValue(webhook);
    query.addBindValue(limit);
    if (!query.exec()) {
        fail(QStringLiteral("events for webhook %1").arg(webhook), query.lastError().text());
        return events;
    }
    while (query.next()) {
        const std::optional<LabEvent::Kind> kind = LabEvent::kindFromName(query.value(0).toString());
        // Rows of an unknown kind are skipped, so fewer than limit events can come back even when
        // more are waiting.
        if (!kind)
            continue;
        LabEvent event;
        event.kind = *kind;
        event.pc = query.value(1).toString();
        event.run = query.value(2).toString();
        event.seq = query.value(3).toLongLong();
        // States may come before their run's summary: the summary names the machine then.
        event.machine = query.value(4).toString().isEmpty() ? query.value(11).toString() : query.value(4).toString();
        // The run's summary names the machine as the run recorded it; the PC's word stands in before it comes.
        event.machineName = query.value(8).isNull() ? query.value(5).toString() : query.value(8).toString();
        event.error = LabMessageDecoder::errorFromName(query.value(6).toString()).value_or(NO_ERROR);
        event.time = timeOf(query.value(7));
        event.protocol = query.value(9).toString();
        event.pcName = query.value(10).toString();
        event.recordedAt = timeOf(query.value(12));
        events.append(event);
    }
    return events;
}

// Records that the webhook was told of the event. Marking the same pair twice keeps the first
// told_at and still returns true, and untoldEvents leaves the event out from then on.
bool LabStore::markTold(const QString &webhook, const QString &eventKey)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("INSERT INTO webhook_deliveries (webhook, event_key, told_at) VALUES (?, ?, ?)"
                                 " ON CONFLICT (webhook, event_key) DO NOTHING"));
    query.addBindValue(webhook);
    query.addBindValue(eventKey);
    query.addBindValue(LabMessages::timeText(QDateTime::currentDateTimeUtc()));
    if (!query.exec())
        return fail(QStringLiteral("webhook %1, event %2").arg(webhook, eventKey), query.lastError().text());
    return true;
}
