// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunDatabase.h"

#include "record/RecordLogging.h"
#include "record/RunPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariant>

#include <atomic>

namespace {

// Qt's SQLite driver.
constexpr char kDriver[] = "QSQLITE";
constexpr char kFolderName[] = "Cyclora";
// Year down to second, digits only, so stamped names sort by time.
constexpr char kStampFormat[] = "yyyyMMdd-HHmmss";
// SQLite's primary result codes that the reasons below tell apart.
constexpr int kSqliteBusy = 5;
constexpr int kSqliteLocked = 6;
constexpr int kSqliteReadOnly = 8;
constexpr int kSqliteIoError = 10;
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteFull = 13;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADatabase = 26;
// The Julian day of the Unix epoch, for reading clock times as milliseconds.
constexpr char kClockTimeAsMs[] = "CAST(ROUND((julianday(clock_time) - 2440587.5) * 86400000.0) AS INTEGER)";

// The steps that bring a file from one schema version to the next: entry N
// takes version N to N + 1, in one transaction with the new user_version. A
// later version of the program adds an entry and never changes an earlier one.
const QVector<QStringList> &migrations()
{
    // The vector index is the version a step starts from. Example: a file at user_version 2 runs
    // the entries at indexes 2, 3 and 4, one after another.
    static const QVector<QStringList> steps = {
        {
            QStringLiteral("CREATE TABLE runs ("
                           " id INTEGER PRIMARY KEY,"
                           " machine_serial TEXT NOT NULL,"
                           " machine_name TEXT NOT NULL DEFAULT '',"
                           " protocol_name TEXT NOT NULL DEFAULT '',"
                           " protocol TEXT,"
                           " started_at TEXT NOT NULL,"
                           " ended_at TEXT,"
                           " outcome TEXT NOT NULL DEFAULT 'running' CHECK (outcome IN"
                           " ('running', 'complete', 'stopped', 'reset', 'replaced', 'interrupted')),"
                           " last_run_time INTEGER NOT NULL DEFAULT 0,"
                           " last_clock_time TEXT,"
                           " state_count INTEGER NOT NULL DEFAULT 0,"
                           " preview BLOB)"),
            QStringLiteral("CREATE INDEX runs_newest_first ON runs (started_at DESC, id DESC)"),
            QStringLiteral("CREATE INDEX runs_open ON runs (machine_serial) WHERE outcome = 'running'"),
            QStringLiteral("CREATE TABLE states ("
                           " run_id INTEGER NOT NULL REFERENCES runs (id),"
                           " clock_time TEXT NOT NULL,"
                           " run_time INTEGER NOT NULL,"
                           " step INTEGER NOT NULL,"
                           " cycle INTEGER NOT NULL,"
                           " status TEXT NOT NULL,"
                           " error TEXT NOT NULL,"
                           " block_temp REAL NOT NULL,"
                           " lid_temp REAL NOT NULL,"
                           " probe_temp REAL NOT NULL)"),
            // Holds (run_id, rowid): a run's states in the order they came.
            QStringLiteral("CREATE INDEX states_of_run ON states (run_id)"),
        },
        {
            // The key of each machine (runs.machine_serial) and what identified
            // the machine when last seen, so that it gets its key back next time.
            QStringLiteral("CREATE TABLE machines ("
                           " key TEXT PRIMARY KEY,"
                           " serial_number TEXT NOT NULL DEFAULT '',"
                           " machine_name TEXT NOT NULL DEFAULT '',"
                           " attachment TEXT NOT NULL DEFAULT '')"),
            // Earlier versions filed a machine that shared its serial number as
            // "<serial number>@<HID path>"; each key seen keeps the name of its newest run.
            QStringLiteral("INSERT INTO machines (key, serial_number, machine_name, attachment)"
                           " SELECT machine_serial,"
                           " CASE WHEN instr(machine_serial, '@/') > 0"
                           " THEN substr(machine_serial, 1, instr(machine_serial, '@/') - 1)"
                           " ELSE machine_serial END,"
                           " (SELECT newest.machine_name FROM runs AS newest"
                           " WHERE newest.machine_serial = runs.machine_serial"
                           " ORDER BY newest.started_at DESC, newest.id DESC LIMIT 1),"
                           " CASE WHEN instr(machine_serial, '@/') > 0"
                           " THEN substr(machine_serial, instr(machine_serial, '@/') + 1)"
                           " ELSE '' END"
                           " FROM runs GROUP BY machine_serial"),
        },
        // Each run is named beyond this PC by a UUID, and the lab link keeps,
        // per run it publishes, the highest seq the broker has acknowledged
        // (NULL for a run never published) and whether nothing is left to send.
        // A published run deleted from the history is remembered until the lab
        // has been told.
        {
            QStringLiteral("ALTER TABLE runs ADD COLUMN uuid TEXT"),
            QStringLiteral("UPDATE runs SET uuid = lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' ||"
                           " substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (abs(random()) % 4), 1) ||"
                           " substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))"),
            QStringLiteral("CREATE UNIQUE INDEX runs_by_uuid ON runs (uuid)"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN lab_acked_seq INTEGER"),
            QStringLiteral("ALTER TABLE runs ADD COLUMN lab_done INTEGER NOT NULL DEFAULT 0"),
            QStringLiteral(
                "CREATE INDEX runs_lab_pending ON runs (id) WHERE lab_acked_seq IS NOT NULL AND lab_done = 0"),
            QStringLiteral("CREATE TABLE lab_deleted_runs (uuid TEXT PRIMARY KEY)"),
        },
        // What is learned of each machine's ramps (NULL where nothing is), and
        // the newest run its learning ignores since the user made it forget.
        {
            QStringLiteral("CREATE TABLE machine_rates ("
                           " machine_key TEXT PRIMARY KEY,"
                           " heating_rate REAL, heating_settling REAL,"
                           " cooling_rate REAL, cooling_settling REAL,"
                           " lid_rate REAL, lid_settling REAL,"
                           " run_count INTEGER NOT NULL DEFAULT 0,"
                           " learns_after_run INTEGER NOT NULL DEFAULT 0)"),
        },
        {
            QStringLiteral("ALTER TABLE runs ADD COLUMN estimated_seconds INTEGER"),
        },
    };
    // The feature versions are checked at compile time against each other, so their steps keep
    // their order.
    static_assert(RunDatabase::kLearnedRatesSchemaVersion < RunDatabase::kRunEstimateSchemaVersion,
                  "each feature's step comes after the ones before it");
    // The number of steps must equal kSchemaVersion, or the last step would not leave the file at
    // the current version.
    Q_ASSERT(steps.size() == RunDatabase::kSchemaVersion);
    return steps;
}

// The column order here is the index order summaryOf reads, 0 to 12.
const char kSummaryColumns[] = "id, machine_serial, machine_name, protocol_name, started_at, ended_at, outcome,"
                               " last_run_time, last_clock_time, state_count, preview, uuid, estimated_seconds";

QString isoText(const QDateTime &time)
{
    // All times are written in UTC in one fixed-width format, so ordering by this text is ordering
    // by time, which newestRuns relies on.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QVariant isoOrNull(const QDateTime &time)
{
    // A typed null string is bound as SQL NULL.
    return time.isValid() ? QVariant(isoText(time)) : QVariant(QVariant::String);
}

QDateTime fromIso(const QVariant &value)
{
    // NULL reads back as an invalid QDateTime, so a run not ended has an invalid endedAt.
    return value.isNull() ? QDateTime() : QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toUTC();
}

// Texts of the program may be null; the file keeps them as empty text.
QString notNull(const QString &text)
{
    // A null QString would be bound as NULL, which the NOT NULL columns refuse; an empty literal
    // is non-null.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

QVariant textOrNull(const QByteArray &text)
{
    // Empty protocol text is stored as NULL, which protocolText() reads back as empty bytes.
    return text.isEmpty() ? QVariant(QVariant::String) : QVariant(QString::fromUtf8(text));
}

RunSummary summaryOf(const QSqlQuery &query)
{
    RunSummary run;
    run.id = query.value(0).toLongLong();
    run.machineSerial = query.value(1).toString();
    run.machineName = query.value(2).toString();
    run.protocolName = query.value(3).toString();
    run.startedAt = fromIso(query.value(4));
    run.endedAt = fromIso(query.value(5));
    // Outcome text that is not recognised is read as Interrupted.
    if (!RunOutcomes::fromStoredText(query.value(6).toString(), &run.outcome))
        run.outcome = RunOutcome::Interrupted;
    run.lastRunTime = query.value(7).toUInt();
    run.lastClockTime = fromIso(query.value(8));
    run.stateCount = query.value(9).toLongLong();
    run.preview = RunPreview::decode(query.value(10).toByteArray());
    run.uuid = query.value(11).toString();
    // A NULL estimate reads as -1.
    run.estimatedSeconds = query.value(12).isNull() ? -1 : query.value(12).toLongLong();
    return run;
}

// The machine's status and error codes are kept by their names, which read well in the sqlite3 shell.
template <typename Enum, typename IsValid, typename Name>
QHash<int, QString> enumNames(int first, int last, IsValid isValid, Name name)
{
    QHash<int, QString> names;
    // Every integer between the bounds is tried, and the values the enum lacks are skipped.
    for (int value = first; value <= last; ++value) {
        if (isValid(value))
            names.insert(value, QString::fromStdString(name(Enum(value))));
    }
    return names;
}

QString statusName(Status status)
{
    static const QHash<int, QString> names =
        enumNames<Status>(Status_MIN, Status_MAX, Status_IsValid, Status_Name<Status>);
    // A value the enum does not name is stored as its number.
    return names.value(status, QString::number(status));
}

QString errorName(Error error)
{
    static const QHash<int, QString> names = enumNames<Error>(Error_MIN, Error_MAX, Error_IsValid, Error_Name<Error>);
    return names.value(error, QString::number(error));
}

Status statusOfName(const QString &name)
{
    Status status = STOPPED;
    // When the name is not parsed, the default set above is kept.
    Status_Parse(name.toStdString(), &status);
    return status;
}

Error errorOfName(const QString &name)
{
    Error error = NO_ERROR;
    Error_Parse(name.toStdString(), &error);
    return error;
}

// A state read as "<clock time as ms>, run_time, step, cycle, status, error,
// block_temp, lid_temp, probe_temp", in that order from the query's first column.
RecordedState stateOf(const QSqlQuery &query)
{
    RecordedState state;
    // The first column is the clock time already turned into milliseconds by kClockTimeAsMs.
    state.clockTime = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), Qt::UTC);
    state.runTime = query.value(1).toUInt();
    state.step = query.value(2).toUInt();
    state.cycle = query.value(3).toUInt();
    state.status = statusOfName(query.value(4).toString());
    state.error = errorOfName(query.value(5).toString());
    state.blockTemp = query.value(6).toDouble();
    state.lidTemp = query.value(7).toDouble();
    state.probeTemp = query.value(8).toDouble();
    return state;
}

// Example: an extended code of 266 gives 266 & 0xFF = 10, kSqliteIoError; a native code that is
// not a number reads as 0 and matches no case.
int primaryCode(const QSqlError &error)
{
    // Extended result codes keep the primary code in their low byte.
    return error.nativeErrorCode().toInt() & 0xFF;
}

RunDatabase::ConnectionSetup &connectionSetup()
{
    // One setup is shared by all instances in the process, held in a function-local static.
    static RunDatabase::ConnectionSetup setup;
    return setup;
}

} // namespace

// The statements of the write path, compiled once per connection.
struct RunDatabase::Statements
{
    // Both queries belong to the given connection, so they must be destroyed before it is closed.
    explicit Statements(const QSqlDatabase &db) : insertState(db), moveRunOn(db) {}

    bool prepare()
    {
        // Both statements must prepare; the second is not tried if the first fails.
        return insertState.prepare(QStringLiteral(
                   "INSERT INTO states (run_id, clock_time, run_time, step, cycle, status, error, block_temp,"
                   " lid_temp, probe_temp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")) &&
               moveRunOn.prepare(QStringLiteral("UPDATE runs SET last_run_time = ?, last_clock_time = ?,"
                                                " state_count = state_count + ? WHERE id = ?"));
    }

    QSqlQuery insertState;
    QSqlQuery moveRunOn;
};

QString RunDatabase::defaultPath()
{
    // Example: the file sits in a "Cyclora" folder in the home folder, under kFileName.
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(kFolderName) + QLatin1Char('/') +
           QLatin1String(kFileName);
}

RunDatabase::RunDatabase(const QString &path, Clock clock)
    : m_path(path), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
}

RunDatabase::~RunDatabase()
{
    // Closing also removes the named connection from Qt's registry.
    close();
}

bool RunDatabase::isOpen() const
{
    // Write access is shown by the prepared statements, read access by the read-only flag.
    return m_statements != nullptr || m_readOnlyOpen;
}

void RunDatabase::setConnectionSetup(ConnectionSetup setup)
{
    // The setup applies to connections opened after this call.
    connectionSetup() = std::move(setup);
}

void RunDatabase::setUpConnection(QSqlDatabase &db, const QString &path)
{
    // The setup runs right after each connection opens, before the first query.
    if (connectionSetup())
        connectionSetup()(db, path);
}

void RunDatabase::close()
{
    // Queries go before their connection, and the connection before its name.
    m_statements.reset();
    m_readOnlyOpen = false;
    // An uncommitted batch does not survive: the flag is cleared and closing the connection drops
    // the transaction.
    m_inBatch = false;
    if (m_db.isValid())
        m_db.close();
    // The handle is released before removeDatabase, which needs no copy of the connection still in
    // use.
    m_db = QSqlDatabase();
    if (!m_connectionName.isEmpty())
        QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool RunDatabase::open(Recovery recovery)
{
    // Opening again always starts from a new connection, with the error state of the last attempt
    // cleared.
    close();
    m_errorText.clear();
    m_diskFull = false;
    m_keptAsidePath.clear();
    const QString folder = QFileInfo(m_path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        m_errorText = QStringLiteral("the folder %1 cannot be created").arg(QDir::toNativeSeparators(folder));
        return false;
    }

    Connected connected = connect();
    // Only a file found damaged is moved aside, and only when the caller asks for it; the second
    // connect then creates a new file.
    if (connected == Connected::Unreadable && recovery == Recovery::KeepUnreadableAside) {
        // The reason is copied for the log line and for the message if the file cannot be moved.
        const QString reason = m_errorText;
        // The connection is closed so the file can be renamed.
        close();
        if (!keepUnreadableAside()) {
            m_errorText = QStringLiteral("%1, and it could not be moved aside").arg(reason);
            return false;
        }
        qCWarning(lcRecord).noquote() << "Unreadable run history" << m_path << "(" << reason << ") kept as"
                                      << m_keptAsidePath;
        connected = connect();
    }
    // On any failure the history stays closed, with the reason in m_errorText.
    if (connected != Connected::Yes) {
        // Its owner tells the user; a recorder trying again every few seconds says it once.
        qCDebug(lcRecord).noquote() << "Run history" << m_path << "cannot be used:" << m_errorText;
        close();
        return false;
    }
    return true;
}

bool RunDatabase::openReadOnly()
{
    close();
    m_errorText.clear();
    m_diskFull = false;
    m_keptAsidePath.clear();
    // Unlike open(), reading never creates a missing file.
    if (!QFileInfo(m_path).isFile()) {
        m_errorText = QStringLiteral("there is no file %1").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    // SQLite reads a file in write-ahead-log mode only with its index beside
    // it, which a folder that cannot be written refuses; read as it stands,
    // the file shows every run that was written to it before.
    if (connectReadOnly(false) || connectReadOnly(true))
        return true;
    qCWarning(lcRecord).noquote() << "Run history" << m_path << "cannot be read:" << m_errorText;
    return false;
}

bool RunDatabase::connectReadOnly(bool immutable)
{
    close();
    // The counter is atomic, so threads draw distinct numbers, and names are unique in the
    // process, so several instances can coexist.
    static std::atomic<int> connections{0};
    m_connectionName = QStringLiteral("cyclora-run-history-read-%1").arg(++connections);
    m_db = QSqlDatabase::addDatabase(QLatin1String(kDriver), m_connectionName);
    if (immutable) {
        // SQLite's immutable URI parameter reads the file without locking it or looking at a
        // write-ahead log beside it; Qt passes URIs through only with QSQLITE_OPEN_URI.
        m_db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(m_path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                             QStringLiteral("?immutable=1"));
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    } else {
        m_db.setDatabaseName(m_path);
        // The busy timeout waits for a writer holding the file instead of failing at once.
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    }
    if (!m_db.open()) {
        fail(m_db.lastError());
        close();
        return false;
    }
    setUpConnection(m_db, m_path);
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        fail(query.lastError());
        close();
        return false;
    }
    // The version is read before the runs table, but checked only after that table has been read.
    const int version = query.value(0).toInt();
    // Reading the schema is where a file that cannot be read shows it.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM runs")) || !query.next()) {
        fail(query.lastError());
        query.finish();
        close();
        return false;
    }
    query.finish();
    // Version 0 is refused too: a new or foreign file holds no runs.
    if (version > kSchemaVersion || version < 1) {
        m_errorText = version > kSchemaVersion ? QStringLiteral("it was written by a newer version of Cyclora")
                                               : QStringLiteral("it holds no run history");
        close();
        return false;
    }
    qCDebug(lcRecord).noquote() << "Run history" << m_path << "opened for reading only"
                                << (immutable ? "(as it stands on the disk)" : "");
    m_readOnlyOpen = true;
    return true;
}

RunDatabase::Connected RunDatabase::connect()
{
    static std::atomic<int> connections{0};
    // Writable connections use their own naming sequence, distinct from the read-only ones.
    m_connectionName = QStringLiteral("cyclora-run-history-%1").arg(++connections);
    m_db = QSqlDatabase::addDatabase(QLatin1String(kDriver), m_connectionName);
    m_db.setDatabaseName(m_path);
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    if (!m_db.open()) {
        fail(m_db.lastError());
        // Only corrupt or not-a-database codes count as unreadable; all else, such as busy or
        // read-only, is a plain failure that leaves the file in place.
        return isUnreadable(m_db.lastError()) ? Connected::Unreadable : Connected::Failed;
    }
    setUpConnection(m_db, m_path);

    QSqlQuery query(m_db);
    // Reading the version and the schema is where a file that is no database shows it.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
        fail(query.lastError());
        return isUnreadable(query.lastError()) ? Connected::Unreadable : Connected::Failed;
    }
    const int version = query.value(0).toInt();
    // An empty file passes here with version 0 and is then given the whole schema.
    if (!query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        fail(query.lastError());
        return isUnreadable(query.lastError()) ? Connected::Unreadable : Connected::Failed;
    }
    query.finish();
    // A file from a newer version is left untouched: there are no steps going down.
    if (version > kSchemaVersion) {
        m_errorText = QStringLiteral("it was written by a newer version of Cyclora");
        return Connected::Failed;
    }
    // A lost power may take the last state or two with it, never the file.
    if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")) ||
        !query.exec(QStringLiteral("PRAGMA synchronous=NORMAL"))) {
        fail(query.lastError());
        return isUnreadable(query.lastError()) ? Connected::Unreadable : Connected::Failed;
    }
    query.finish();
    // Migration runs before any statement is prepared, because those statements use tables that
    // the migration creates.
    if (version < kSchemaVersion && !migrate(version))
        return Connected::Failed;
    // A file that opens may still refuse writes: held by another program, or read-only.
    if (!query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        // BEGIN IMMEDIATE takes the write lock, waiting up to the busy timeout.
        fail(query.lastError());
        return isUnreadable(query.lastError()) ? Connected::Unreadable : Connected::Failed;
    }
    // Nothing was written, so the result of this rollback is not checked.
    query.exec(QStringLiteral("ROLLBACK"));

    auto statements = std::make_unique<Statements>(m_db);
    if (!statements->prepare()) {
        fail(statements->insertState.lastError().isValid() ? statements->insertState.lastError()
                                                           : statements->moveRunOn.lastError());
        return Connected::Failed;
    }
    // Only a full success sets the statements, which is what makes isOpen() and writing possible.
    m_statements = std::move(statements);
    return Connected::Yes;
}

bool RunDatabase::migrate(int fromVersion)
{
    const QVector<QStringList> &steps = migrations();
    // A file that holds runs is kept as it was, for a Cyclora of its version to
    // read, before it is changed; a new file (version 0) holds nothing to keep.
    if (fromVersion > 0 && !keepCopyBeforeMigrating())
        return false;
    // One line for the user however many steps it takes; the steps are traced.
    qCInfo(lcRecord) << "Run history schema" << fromVersion << "->" << kSchemaVersion;
    // Each step commits on its own, so a failure leaves the file at the last version committed,
    // and the next open goes on from there.
    for (int version = fromVersion; version < kSchemaVersion; ++version) {
        qCDebug(lcRecord) << "Run history schema step" << version << "->" << version + 1;
        if (!m_db.transaction())
            return fail(m_db.lastError());
        QSqlQuery query(m_db);
        QStringList statements = steps.at(version);
        // user_version is raised in the same transaction as the step's statements, so the version
        // never runs ahead of the schema.
        statements << QStringLiteral("PRAGMA user_version = %1").arg(version + 1);
        for (const QString &statement : qAsConst(statements)) {
            if (!query.exec(statement)) {
                // m_inBatch is false during open, so rollBack rolls the step's transaction back.
                return rollBack(query.lastError());
            }
        }
        if (!m_db.commit()) {
            return rollBack(m_db.lastError());
        }
    }
    return true;
}

QString RunDatabase::copyBeforeMigratingPath() const
{
    // The copy is named after the version being migrated to: the path, then kBeforeVersionSuffix,
    // then kSchemaVersion.
    return m_path + QLatin1String(kBeforeVersionSuffix) + QString::number(kSchemaVersion);
}

bool RunDatabase::keepCopyBeforeMigrating()
{
    const QString copy = copyBeforeMigratingPath();
    // A copy left by a migration that did not go through holds the same version.
    if (QFileInfo::exists(copy) && !QFile::remove(copy)) {
        m_errorText = QStringLiteral("the copy of it as it was, %1, cannot be replaced before it is brought up to date")
                          .arg(QDir::toNativeSeparators(copy));
        return false;
    }
    // VACUUM INTO writes a whole, consistent file, also from the write-ahead log.
    QSqlQuery query(m_db);
    // The target path is bound, not spliced into the SQL text.
    query.prepare(QStringLiteral("VACUUM INTO ?"));
    query.addBindValue(copy);
    if (!query.exec()) {
        const QString reason = reasonOf(query.lastError());
        // A partly written copy is removed, so no incomplete file is left behind.
        QFile::remove(copy);
        m_errorText = QStringLiteral("a copy of it as it was cannot be kept as %1 before it is brought up to date: %2")
                          .arg(QDir::toNativeSeparators(copy), reason);
        return false;
    }
    qCInfo(lcRecord).noquote() << "Run history" << m_path << "kept as it was in" << copy;
    return true;
}

bool RunDatabase::rollBack(const QSqlError &error)
{
    // The return value is always false, so callers can return it directly.
    fail(error);
    undoWrite();
    return false;
}

void RunDatabase::undoWrite()
{
    // Inside a batch the transaction belongs to the caller, who ends it with rollBackBatch or
    // commitBatch.
    if (!m_inBatch)
        m_db.rollback();
}

bool RunDatabase::beginBatch()
{
    // While a batch is open, appendStates and deleteRuns skip their own transactions, so all their
    // writes commit together.
    if (!isWritable())
        return false;
    if (!m_db.transaction())
        return fail(m_db.lastError());
    m_inBatch = true;
    return true;
}

bool RunDatabase::commitBatch()
{
    // The flag is cleared first, so the batch ends whether the commit succeeds or not; a failed
    // commit is rolled back.
    m_inBatch = false;
    if (m_db.commit())
        return true;
    fail(m_db.lastError());
    m_db.rollback();
    return false;
}

void RunDatabase::rollBackBatch()
{
    m_inBatch = false;
    m_db.rollback();
}

QString RunDatabase::unusedAsideName() const
{
    // The stamp uses local time. Example: if the stamped name exists, "-2" and then "-3" are
    // appended until a free name is found.
    const QString stamp = m_clock().toLocalTime().toString(QLatin1String(kStampFormat));
    const QString base = m_path + QLatin1String(kUnreadableSuffix) + stamp;
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

bool RunDatabase::keepUnreadableAside()
{
    const QString aside = unusedAsideName();
    // If the rename fails, nothing has been moved and the caller reports it.
    if (!QFile::rename(m_path, aside))
        return false;
    // The log beside it belongs to the file kept aside; the shared-memory index is rebuilt from it.
    const QString log = m_path + QStringLiteral("-wal");
    // The log is moved when present, and the result is not checked; the shared-memory file is
    // removed either way.
    if (QFileInfo::exists(log))
        QFile::rename(log, aside + QStringLiteral("-wal"));
    QFile::remove(m_path + QStringLiteral("-shm"));
    m_keptAsidePath = aside;
    return true;
}

bool RunDatabase::fail(const QSqlError &error) const
{
    // fail is const yet records the reason, so the read methods can report errors; it always
    // returns false.
    m_errorText = reasonOf(error);
    m_diskFull = isDiskFull(error);
    return false;
}

QString RunDatabase::reasonOf(const QSqlError &error)
{
    QString reason;
    // Known codes give a plain reason with SQLite's text in parentheses; a full disk gives the
    // plain reason alone; anything else gives SQLite's text unchanged.
    switch (primaryCode(error)) {
    case kSqliteBusy:
    case kSqliteLocked:
        reason = QStringLiteral("another program is using it");
        break;
    case kSqliteReadOnly:
        reason = QStringLiteral("it can be read but not written");
        break;
    case kSqliteIoError:
        reason = QStringLiteral("the disk reported an error");
        break;
    case kSqliteFull:
        // SQLite's own text blames the database first; it is the disk.
        return QStringLiteral("the disk holding it is full");
    case kSqliteCantOpen:
        reason = QStringLiteral("it cannot be created or opened");
        break;
    case kSqliteCorrupt:
    case kSqliteNotADatabase:
        reason = QStringLiteral("it is damaged");
        break;
    default:
        return error.text();
    }
    return reason + QStringLiteral(" (") + error.text() + QLatin1Char(')');
}

bool RunDatabase::isUnreadable(const QSqlError &error)
{
    const int code = primaryCode(error);
    return code == kSqliteCorrupt || code == kSqliteNotADatabase;
}

bool RunDatabase::isDiskFull(const QSqlError &error)
{
    // Only an error that actually happened can mean a full disk.
    return error.type() != QSqlError::NoError && primaryCode(error) == kSqliteFull;
}

qint64 RunDatabase::beginRun(const RunStart &start)
{
    // Returns the new run's id; 0 means failure, including a history not open for writing.
    if (!isWritable())
        return 0;
    QSqlQuery query(m_db);
    // outcome, state_count and last_run_time take their defaults: 'running', 0 and 0.
    query.prepare(QStringLiteral("INSERT INTO runs (machine_serial, machine_name, protocol_name, protocol, started_at,"
                                 " uuid) VALUES (?, ?, ?, ?, ?, ?)"));
    query.addBindValue(notNull(start.machineSerial));
    query.addBindValue(notNull(start.machineName));
    query.addBindValue(notNull(start.protocolName));
    query.addBindValue(textOrNull(start.protocolText));
    query.addBindValue(isoText(start.startedAt));
    // Each run gets a fresh UUID, which the unique index runs_by_uuid guards.
    query.addBindValue(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!query.exec()) {
        fail(query.lastError());
        return 0;
    }
    return query.lastInsertId().toLongLong();
}

bool RunDatabase::appendStates(qint64 runId, const QVector<RecordedState> &states)
{
    if (!isWritable())
        return false;
    // An empty batch of states is a success and writes nothing.
    if (states.isEmpty())
        return true;
    // Outside a batch, the states and the run's counters commit in one transaction of their own.
    if (!m_inBatch && !m_db.transaction())
        return fail(m_db.lastError());
    QSqlQuery &insert = m_statements->insertState;
    for (const RecordedState &state : states) {
        // Values are bound by position on the statement prepared once per connection, so each call
        // reuses it.
        insert.bindValue(0, runId);
        insert.bindValue(1, isoText(state.clockTime));
        insert.bindValue(2, state.runTime);
        insert.bindValue(3, state.step);
        insert.bindValue(4, state.cycle);
        insert.bindValue(5, statusName(state.status));
        insert.bindValue(6, errorName(state.error));
        insert.bindValue(7, state.blockTemp);
        insert.bindValue(8, state.lidTemp);
        insert.bindValue(9, state.probeTemp);
        if (!insert.exec()) {
            return rollBack(insert.lastError());
        }
    }
    QSqlQuery &moveOn = m_statements->moveRunOn;
    // Example: a run with state_count 10 that gets 3 states moves to 13, with the last state's run
    // time and clock time.
    moveOn.bindValue(0, states.last().runTime);
    moveOn.bindValue(1, isoText(states.last().clockTime));
    moveOn.bindValue(2, states.size());
    moveOn.bindValue(3, runId);
    if (!moveOn.exec() || (!m_inBatch && !m_db.commit())) {
        // The error reported is moveOn's if it failed, otherwise the commit's.
        return rollBack(moveOn.lastError().isValid() ? moveOn.lastError() : m_db.lastError());
    }
    return true;
}

bool RunDatabase::updateRunDetails(qint64 runId, const QString &machineName, const QString &protocolName,
                                   const QByteArray &protocolText)
{
    if (!isWritable())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE runs SET machine_name = ?, protocol_name = ?, protocol = ? WHERE id = ?"));
    query.addBindValue(notNull(machineName));
    query.addBindValue(notNull(protocolName));
    query.addBindValue(textOrNull(protocolText));
    query.addBindValue(runId);
    // fail returns false, so a failed query gives false and records its reason.
    return query.exec() || fail(query.lastError());
}

bool RunDatabase::endRun(qint64 runId, RunOutcome outcome, const QDateTime &endedAt)
{
    if (!isWritable())
        return false;
    // The preview is built from the states stored so far, before the outcome is written.
    const QVector<float> preview = computePreview(runId);
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE runs SET outcome = ?, ended_at = ?, preview = ? WHERE id = ?"));
    query.addBindValue(RunOutcomes::storedText(outcome));
    query.addBindValue(isoOrNull(endedAt));
    query.addBindValue(RunPreview::encode(preview));
    query.addBindValue(runId);
    return query.exec() || fail(query.lastError());
}

bool RunDatabase::deleteRuns(const QVector<qint64> &runIds)
{
    if (!isWritable())
        return false;
    if (!m_inBatch && !m_db.transaction())
        return fail(m_db.lastError());
    QSqlQuery states(m_db);
    // The subquery finds no id for a running run, so its states stay.
    states.prepare(QStringLiteral("DELETE FROM states WHERE run_id = (SELECT id FROM runs WHERE id = ? AND"
                                  " outcome <> 'running')"));
    QSqlQuery runs(m_db);
    runs.prepare(QStringLiteral("DELETE FROM runs WHERE id = ? AND outcome <> 'running'"));
    QSqlQuery published(m_db);
    // The UUID is remembered before the row is deleted, and only for runs already published
    // (lab_acked_seq set); duplicates are ignored because uuid is the key.
    published.prepare(QStringLiteral("INSERT OR IGNORE INTO lab_deleted_runs (uuid) SELECT uuid FROM runs WHERE id = ?"
                                     " AND outcome <> 'running' AND lab_acked_seq IS NOT NULL"));
    for (qint64 id : runIds) {
        states.bindValue(0, id);
        runs.bindValue(0, id);
        published.bindValue(0, id);
        if (!published.exec())
            return rollBack(published.lastError());
        // The error reported is the states delete's if it failed, otherwise the runs delete's.
        if (!states.exec() || !runs.exec()) {
            return rollBack(states.lastError().isValid() ? states.lastError() : runs.lastError());
        }
    }
    if (!m_inBatch && !m_db.commit()) {
        return rollBack(m_db.lastError());
    }
    return true;
}

QVector<RunSummary> RunDatabase::openRuns() const
{
    QVector<RunSummary> runs;
    if (!isOpen())
        return runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Runs still marked 'running', oldest first.
    if (!query.exec(QStringLiteral("SELECT %1 FROM runs WHERE outcome = 'running' ORDER BY id")
                        .arg(QLatin1String(kSummaryColumns)))) {
        fail(query.lastError());
        return runs;
    }
    while (query.next())
        runs.append(summaryOf(query));
    return runs;
}

QVector<RunSummary> RunDatabase::newestRuns(int limit, const RunSummary *after) const
{
    QVector<RunSummary> runs;
    if (!isOpen())
        return runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // This is keyset paging: the row-value comparison returns only runs after `after` in
    // newest-first order, with id breaking ties on started_at.
    const QString where = after ? QStringLiteral("WHERE (started_at, id) < (?, ?)") : QString();
    query.prepare(QStringLiteral("SELECT %1 FROM runs %2 ORDER BY started_at DESC, id DESC LIMIT ?")
                      .arg(QLatin1String(kSummaryColumns), where));
    if (after) {
        query.addBindValue(isoText(after->startedAt));
        query.addBindValue(after->id);
    }
    query.addBindValue(limit);
    if (!query.exec()) {
        fail(query.lastError());
        return runs;
    }
    while (query.next())
        runs.append(summaryOf(query));
    return runs;
}

std::optional<RunSummary> RunDatabase::run(qint64 runId) const
{
    return runWhere("id", runId);
}

// The column name is spliced into the SQL text, so only fixed column names are passed, as run and
// runByUuid do.
std::optional<RunSummary> RunDatabase::runWhere(const char *column, const QVariant &value) const
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT %1 FROM runs WHERE %2 = ?").arg(QLatin1String(kSummaryColumns), QLatin1String(column)));
    query.addBindValue(value);
    if (!query.exec()) {
        fail(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return summaryOf(query);
}

QByteArray RunDatabase::protocolText(qint64 runId) const
{
    if (!isOpen())
        return {};
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT protocol FROM runs WHERE id = ?"));
    query.addBindValue(runId);
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    // A NULL protocol gives empty bytes; the text is turned back into UTF-8, the reverse of
    // textOrNull.
    return query.next() ? query.value(0).toString().toUtf8() : QByteArray();
}

QVector<RecordedState> RunDatabase::states(qint64 runId) const
{
    QVector<RecordedState> states;
    if (!isOpen())
        return states;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // rowid order is insertion order, which the states_of_run index serves for one run.
    query.prepare(QStringLiteral("SELECT %1, run_time, step, cycle, status, error, block_temp, lid_temp, probe_temp"
                                 " FROM states WHERE run_id = ? ORDER BY rowid")
                      .arg(QLatin1String(kClockTimeAsMs)));
    query.addBindValue(runId);
    if (!query.exec()) {
        fail(query.lastError());
        return states;
    }
    while (query.next()) {
        states.append(stateOf(query));
    }
    return states;
}

RunCurves RunDatabase::curves(qint64 runId) const
{
    RunCurves curves;
    if (!isOpen())
        return curves;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Run times and temperatures are read as doubles, one entry per state in all four vectors.
    query.prepare(QStringLiteral("SELECT run_time, block_temp, lid_temp, probe_temp FROM states WHERE run_id = ?"
                                 " ORDER BY rowid"));
    query.addBindValue(runId);
    if (!query.exec()) {
        fail(query.lastError());
        return curves;
    }
    while (query.next()) {
        curves.runTimes.append(query.value(0).toDouble());
        curves.blockTemps.append(query.value(1).toDouble());
        curves.lidTemps.append(query.value(2).toDouble());
        curves.probeTemps.append(query.value(3).toDouble());
    }
    return curves;
}

QVector<float> RunDatabase::computePreview(qint64 runId) const
{
    const RunCurves run = curves(runId);
    // The preview plots block temperature against run time.
    return RunPreview::fromSamples(run.runTimes, run.blockTemps);
}

QVector<RunStretch> RunDatabase::stretches(qint64 runId) const
{
    QVector<RunStretches::Passage> passages;
    if (!isOpen())
        return {};
    // The states that begin a passage (the first, one after a gap, one whose
    // error differs from the state before), each with the state before it, which
    // ends the passage before; and the run's last state, which ends the last.
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const QString clockAsMs = QLatin1String(kClockTimeAsMs);
    QString previousClockAsMs = clockAsMs;
    // The same millisecond expression is applied to the lagged clock column.
    previousClockAsMs.replace(QLatin1String("clock_time"), QLatin1String("prev_clock"));
    // Window functions give each state its predecessor's run time, error and clock, and whether it
    // is last; only passage starts and the last state are returned.
    query.prepare(QStringLiteral("SELECT run_time, error, %1, prev_time, %2, is_last FROM ("
                                 " SELECT rowid AS row, run_time, error, clock_time,"
                                 " lag(run_time) OVER byRow AS prev_time, lag(error) OVER byRow AS prev_error,"
                                 " lag(clock_time) OVER byRow AS prev_clock, lead(rowid) OVER byRow IS NULL AS is_last"
                                 " FROM states WHERE run_id = ? WINDOW byRow AS (ORDER BY rowid))"
                                 " WHERE prev_time IS NULL OR error IS NOT prev_error OR run_time - prev_time > ?"
                                 " OR is_last ORDER BY row")
                      .arg(clockAsMs, previousClockAsMs));
    query.addBindValue(runId);
    // The SQL filter uses the same gap threshold in seconds as RunStretches.
    query.addBindValue(RunStretches::kGapSeconds);
    if (!query.exec()) {
        fail(query.lastError());
        return {};
    }
    const auto clockOf = [](const QVariant &milliseconds) {
        return QDateTime::fromMSecsSinceEpoch(milliseconds.toLongLong(), Qt::UTC);
    };
    while (query.next()) {
        const quint32 runTime = query.value(0).toUInt();
        const Error error = errorOfName(query.value(1).toString());
        const QDateTime clock = clockOf(query.value(2));
        const bool first = query.value(3).isNull();
        const bool gap = !first && RunStretches::isGap(query.value(3).toDouble(), runTime);
        // A row returned only because it is the last state, with no change, starts no passage.
        if (first || gap || passages.last().error != error) {
            if (!first) {
                // The state before this one closes the previous passage, with its run time and
                // clock.
                passages.last().lastRunTime = query.value(3).toUInt();
                passages.last().last = clockOf(query.value(4));
            }
            passages.append(RunStretches::Passage{error, gap, runTime, runTime, clock, clock});
        }
        // The last state closes the current passage, so a single-state run has a passage that
        // starts and ends at it.
        if (query.value(5).toBool()) {
            passages.last().lastRunTime = runTime;
            passages.last().last = clock;
        }
    }
    return RunStretches::fromPassages(passages);
}

QVector<MachineKeys::Entry> RunDatabase::machines() const
{
    QVector<MachineKeys::Entry> machines;
    if (!isOpen())
        return machines;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Entries are ordered by key, so the map is read in a stable order.
    if (!query.exec(QStringLiteral("SELECT key, serial_number, machine_name, attachment FROM machines ORDER BY key"))) {
        fail(query.lastError());
        return machines;
    }
    while (query.next())
        machines.append({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                         query.value(3).toString()});
    return machines;
}

bool RunDatabase::keepMachines(const QVector<MachineKeys::Entry> &machines)
{
    if (!isOpen())
        return false;
    // An empty list writes nothing and succeeds.
    if (machines.isEmpty())
        return true;
    if (!m_db.transaction())
        return fail(m_db.lastError());
    QSqlQuery query(m_db);
    // OR REPLACE updates an entry in place by its key; all entries commit in one transaction.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO machines (key, serial_number, machine_name, attachment)"
                                 " VALUES (?, ?, ?, ?)"));
    for (const MachineKeys::Entry &machine : machines) {
        query.bindValue(0, machine.key);
        query.bindValue(1, notNull(machine.serialNumber));
        query.bindValue(2, notNull(machine.name));
        query.bindValue(3, notNull(machine.attachment));
        if (!query.exec())
            return rollBack(query.lastError());
    }
    if (!m_db.commit())
        return rollBack(m_db.lastError());
    return true;
}

std::optional<RunSummary> RunDatabase::runByUuid(const QString &uuid) const
{
    return runWhere("uuid", uuid);
}

QVector<RecordedState> RunDatabase::states(qint64 runId, qint64 fromSeq, int limit, StateCursor *cursor) const
{
    QVector<RecordedState> states;
    // fromSeq is the zero-based position of the first state wanted.
    if (!isOpen() || fromSeq < 0 || limit <= 0)
        return states;
    // The cursor is used only when it points at fromSeq; the page then starts after its rowid
    // instead of skipping rows with OFFSET.
    const bool resume = cursor && cursor->nextSeq == fromSeq;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT %1, run_time, step, cycle, status, error, block_temp, lid_temp, probe_temp, rowid"
                       " FROM states WHERE run_id = ? %2 ORDER BY rowid LIMIT ? OFFSET ?")
            .arg(QLatin1String(kClockTimeAsMs), resume ? QStringLiteral("AND rowid > ?") : QString()));
    query.addBindValue(runId);
    if (resume)
        query.addBindValue(cursor->afterRow);
    query.addBindValue(limit);
    query.addBindValue(resume ? 0 : fromSeq);
    if (!query.exec()) {
        fail(query.lastError());
        return states;
    }
    qint64 lastRow = 0;
    while (query.next()) {
        states.append(stateOf(query));
        lastRow = query.value(9).toLongLong();
    }
    if (cursor && !states.isEmpty())
        *cursor = StateCursor{fromSeq + states.size(), lastRow};
    return states;
}

LearnedRates RunDatabase::learnedRates(const QString &machineKey) const
{
    LearnedRates learned;
    if (!isOpen())
        return learned;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT heating_rate, heating_settling, cooling_rate, cooling_settling, lid_rate,"
                                 " lid_settling, run_count FROM machine_rates WHERE machine_key = ?"));
    query.addBindValue(machineKey);
    if (!query.exec()) {
        fail(query.lastError());
        return learned;
    }
    if (!query.next())
        return learned;
    const auto rateAt = [&query](int column) -> std::optional<RampRates::Rate> {
        // A NULL or non-positive rate counts as not learned; the settling time comes from the
        // column after it.
        if (query.value(column).isNull() || !(query.value(column).toDouble() > 0.0))
            return std::nullopt;
        return RampRates::Rate{query.value(column).toDouble(), query.value(column + 1).toDouble()};
    };
    learned.heating = rateAt(0);
    learned.cooling = rateAt(2);
    learned.lid = rateAt(4);
    learned.runCount = query.value(6).toInt();
    return learned;
}

bool RunDatabase::keepLearnedRates(const QString &machineKey, const LearnedRates &rates)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    // The upsert leaves learns_after_run as it was, so learning stays past the point the user
    // chose.
    query.prepare(QStringLiteral(
        "INSERT INTO machine_rates (machine_key, heating_rate, heating_settling, cooling_rate, cooling_settling,"
        " lid_rate, lid_settling, run_count) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
        " ON CONFLICT (machine_key) DO UPDATE SET heating_rate = excluded.heating_rate,"
        " heating_settling = excluded.heating_settling, cooling_rate = excluded.cooling_rate,"
        " cooling_settling = excluded.cooling_settling, lid_rate = excluded.lid_rate,"
        " lid_settling = excluded.lid_settling, run_count = excluded.run_count"));
    query.addBindValue(machineKey);
    // Each rate fills two columns, both NULL when absent, in the column order of the statement.
    for (const std::optional<RampRates::Rate> &rate : {rates.heating, rates.cooling, rates.lid}) {
        query.addBindValue(rate ? QVariant(rate->degreesPerSecond) : QVariant(QVariant::Double));
        query.addBindValue(rate ? QVariant(rate->settlingSeconds) : QVariant(QVariant::Double));
    }
    query.addBindValue(rates.runCount);
    return query.exec() || fail(query.lastError());
}

bool RunDatabase::forgetLearnedRates(const QString &machineKey)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    // Replacing the row sets every rate to NULL and learns_after_run to the newest run id.
    // Example: with 42 as newest, only runs with id above 42 are learned from.
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO machine_rates (machine_key, run_count, learns_after_run)"
                                 " VALUES (?, 0, (SELECT coalesce(max(id), 0) FROM runs))"));
    query.addBindValue(machineKey);
    return query.exec() || fail(query.lastError());
}

QVector<qint64> RunDatabase::runsToLearnFrom(const QString &machineKey, int limit) const
{
    QVector<qint64> runs;
    if (!isOpen())
        return runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Only complete runs filed under this key count, newest first.
    query.prepare(
        QStringLiteral("SELECT id FROM runs WHERE machine_serial = ? AND outcome = 'complete'"
                       " AND id > coalesce((SELECT learns_after_run FROM machine_rates WHERE machine_key = ?), 0)"
                       " ORDER BY started_at DESC, id DESC LIMIT ?"));
    query.addBindValue(machineKey);
    query.addBindValue(machineKey);
    query.addBindValue(limit);
    if (!query.exec()) {
        fail(query.lastError());
        return runs;
    }
    while (query.next())
        runs.append(query.value(0).toLongLong());
    return runs;
}

bool RunDatabase::setEstimatedSeconds(qint64 runId, qint64 seconds)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE runs SET estimated_seconds = ? WHERE id = ?"));
    query.addBindValue(seconds);
    query.addBindValue(runId);
    return query.exec() || fail(query.lastError());
}

bool RunDatabase::markForLab(qint64 runId)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    // -1 means to be published with nothing acknowledged; a run already marked keeps its seq.
    query.prepare(QStringLiteral("UPDATE runs SET lab_acked_seq = -1 WHERE id = ? AND lab_acked_seq IS NULL"));
    query.addBindValue(runId);
    return query.exec() || fail(query.lastError());
}

int RunDatabase::markPastRunsForLab()
{
    if (!isOpen())
        return -1;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral(
            "UPDATE runs SET lab_acked_seq = -1 WHERE lab_acked_seq IS NULL AND outcome <> 'running'"))) {
        fail(query.lastError());
        return -1;
    }
    return query.numRowsAffected();
}

QVector<qint64> RunDatabase::labPendingRuns() const
{
    QVector<qint64> runs;
    if (!isOpen())
        return runs;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(
            QStringLiteral("SELECT id FROM runs WHERE lab_acked_seq IS NOT NULL AND lab_done = 0 ORDER BY id"))) {
        fail(query.lastError());
        return runs;
    }
    while (query.next())
        runs.append(query.value(0).toLongLong());
    return runs;
}

std::optional<qint64> RunDatabase::labAckedSeq(qint64 runId) const
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT lab_acked_seq FROM runs WHERE id = ?"));
    query.addBindValue(runId);
    if (!query.exec()) {
        fail(query.lastError());
        return std::nullopt;
    }
    // A missing run and a run never published both give nothing.
    if (!query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

bool RunDatabase::setLabAckedSeq(qint64 runId, qint64 seq)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    // The stored seq never goes back: with 7 stored, a seq of 5 leaves 7, and NULL counts as -1.
    query.prepare(QStringLiteral("UPDATE runs SET lab_acked_seq = max(coalesce(lab_acked_seq, -1), ?) WHERE id = ?"));
    query.addBindValue(seq);
    query.addBindValue(runId);
    return query.exec() || fail(query.lastError());
}

bool RunDatabase::setLabDone(qint64 runId)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE runs SET lab_done = 1 WHERE id = ?"));
    query.addBindValue(runId);
    return query.exec() || fail(query.lastError());
}

QStringList RunDatabase::labDeletedRuns() const
{
    QStringList uuids;
    if (!isOpen())
        return uuids;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // rowid order is the order in which the runs were deleted.
    if (!query.exec(QStringLiteral("SELECT uuid FROM lab_deleted_runs ORDER BY rowid"))) {
        fail(query.lastError());
        return uuids;
    }
    while (query.next())
        uuids.append(query.value(0).toString());
    return uuids;
}

bool RunDatabase::forgetLabDeletedRun(const QString &uuid)
{
    if (!isOpen())
        return false;
    QSqlQuery query(m_db);
    // Once the lab has been told, the UUID is dropped and no longer listed.
    query.prepare(QStringLiteral("DELETE FROM lab_deleted_runs WHERE uuid = ?"));
    query.addBindValue(uuid);
    return query.exec() || fail(query.lastError());
}
