// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#include "record/RunSideFile.h"

#include "record/RecordLogging.h"
#include "record/RunDatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUuid>
#include <QVariant>

#include <atomic>

namespace {

// The Qt SQLite driver. Each Connection registers its own named connection with it, so side files
// never share a handle with the history's connection.
constexpr char kDriver[] = "QSQLITE";
// The local time, to the second, in fixed-width fields, so names that differ only in their stamps
// sort by age; find relies on this.
constexpr char kStampFormat[] = "yyyyMMdd-HHmmss";
// The runtime folder is shared by every program of the user; ours keeps to a folder of its own.
constexpr char kRuntimeFolderName[] = "cyclora";
// SQLite's companions of a file, which match the side file's pattern too.
const char *const kCompanionEndings[] = {"-journal", "-wal", "-shm"};

// A side file has three tables. `about` names the history the file belongs to and the session that
// wrote it. `runs` holds each run under the recorder's side key, with the history's run id when it
// had one. `states` points back to its run by that key. Every statement uses IF NOT EXISTS, so
// addTo can run them again on a file it is only adding to.
const QStringList &schema()
{
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS about (history TEXT NOT NULL, session TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS runs ("
                       " key INTEGER PRIMARY KEY,"
                       " history_id INTEGER NOT NULL,"
                       " machine_serial TEXT NOT NULL,"
                       " machine_name TEXT NOT NULL,"
                       " protocol_name TEXT NOT NULL,"
                       " protocol BLOB,"
                       " started_at INTEGER NOT NULL,"
                       " outcome TEXT,"
                       " ended_at INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS states ("
                       " run_key INTEGER NOT NULL,"
                       " clock_time INTEGER NOT NULL,"
                       " run_time INTEGER NOT NULL,"
                       " step INTEGER NOT NULL,"
                       " cycle INTEGER NOT NULL,"
                       " status INTEGER NOT NULL,"
                       " error INTEGER NOT NULL,"
                       " block_temp REAL NOT NULL,"
                       " lid_temp REAL NOT NULL,"
                       " probe_temp REAL NOT NULL)"),
    };
    return statements;
}

// One connection to a side file, closed and removed when it goes.
class Connection
{
public:
    // QSqlDatabase keeps connections by name, so a process-wide atomic counter gives each
    // connection a new one, e.g. "cyclora-run-side-3". If opening fails, db() stays closed without
    // setup, and callers check isOpen().
    explicit Connection(const QString &path)
    {
        static std::atomic<int> connections{0};
        m_name = QStringLiteral("cyclora-run-side-%1").arg(++connections);
        m_db = QSqlDatabase::addDatabase(QLatin1String(kDriver), m_name);
        m_db.setDatabaseName(path);
        m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(RunDatabase::kBusyTimeoutMs));
        if (m_db.open())
            RunDatabase::setUpConnection(m_db, path);
    }
    // The handle is dropped before removeDatabase because Qt only removes a connection cleanly
    // when no QSqlDatabase still refers to it.
    ~Connection()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
};

// Always returns false, so a caller can end with `return failed(...)`. The reason, when asked for,
// reads "<native path>: <reason>".
bool failed(const QSqlError &error, const QString &path, QString *reason)
{
    if (reason)
        *reason = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), RunDatabase::reasonOf(error));
    return false;
}

// An invalid time is stored as 0, so the NOT NULL time columns always get a value.
qint64 msOf(const QDateTime &time)
{
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// Only an SQL NULL reads back as an invalid time. Any number is read as milliseconds since the
// epoch, in UTC.
QDateTime timeOf(const QVariant &ms)
{
    return ms.isNull() ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms.toLongLong(), Qt::UTC);
}

// A name not known yet is kept as empty text.
QString textOf(const QString &text)
{
    // Qt binds a null QString as SQL NULL, which the NOT NULL text columns would refuse. An empty
    // text is bound in its place.
    return text.isNull() ? QString(QLatin1String("")) : text;
}

// SQLite's journal, WAL and shared-memory files begin with the side file's name, so the side-file
// pattern matches them too. This tells them apart so they are not taken for side files.
bool isCompanion(const QString &name)
{
    for (const char *ending : kCompanionEndings) {
        if (name.endsWith(QLatin1String(ending)))
            return true;
    }
    return false;
}

// The pattern is the history's file name, then kSuffix, then anything. Matches come in name order,
// with companions left out.
QStringList sideFilesIn(const QString &folder, const QString &historyName)
{
    QStringList found;
    const QString pattern = historyName + QLatin1String(RunSideFile::kSuffix) + QLatin1Char('*');
    for (const QFileInfo &file : QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Name)) {
        if (!isCompanion(file.fileName()))
            found.append(file.absoluteFilePath());
    }
    return found;
}

// Gives the history path recorded in the file, or empty text when the file cannot be opened or has
// no `about` row. A fallback folder is shared by any history with the same file name, so find uses
// this to keep only the files that name this history.
QString historyNamedIn(const QString &path)
{
    Connection side(path);
    QSqlQuery query(side.db());
    if (!side.db().isOpen() || !query.exec(QStringLiteral("SELECT history FROM about")) || !query.next())
        return QString();
    return query.value(0).toString();
}

// Rows come back in rowid order, which is the order addTo inserted them. `*ok` is false only when
// the query fails. A status or error number that the enum does not know reads as STOPPED or
// NO_ERROR, so a damaged row still yields a state.
QVector<RecordedState> statesOf(QSqlDatabase &db, qint64 key, bool *ok)
{
    QVector<RecordedState> states;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT clock_time, run_time, step, cycle, status, error, block_temp, lid_temp,"
                                 " probe_temp FROM states WHERE run_key = ? ORDER BY rowid"));
    query.addBindValue(key);
    *ok = query.exec();
    while (*ok && query.next()) {
        RecordedState state;
        state.clockTime = timeOf(query.value(0));
        state.runTime = query.value(1).toUInt();
        state.step = query.value(2).toUInt();
        state.cycle = query.value(3).toUInt();
        state.status = Status_IsValid(query.value(4).toInt()) ? Status(query.value(4).toInt()) : STOPPED;
        state.error = Error_IsValid(query.value(5).toInt()) ? Error(query.value(5).toInt()) : NO_ERROR;
        state.blockTemp = query.value(6).toDouble();
        state.lidTemp = query.value(7).toDouble();
        state.probeTemp = query.value(8).toDouble();
        states.append(state);
    }
    return states;
}

} // namespace

// The history path is made absolute so that it compares equal to the path that find reads back
// from `about`. Each instance gets a fresh session id, and merge uses it to join the runs of one
// session spread over several files.
RunSideFile::RunSideFile(const QString &historyPath, Clock clock)
    : m_historyPath(QFileInfo(historyPath).absoluteFilePath()), m_clock(std::move(clock)),
      m_session(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// The cache folder comes first, then a "cyclora" folder in the runtime folder. The runtime folder
// is used only when XDG_RUNTIME_DIR is set. The list is empty when neither is known.
QStringList RunSideFile::fallbackFolders()
{
    QStringList folders;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!cache.isEmpty())
        folders.append(cache);
    // Without a session's runtime folder Qt makes one up under /tmp, which a reboot empties.
    const QString runtime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                : QString();
    if (!runtime.isEmpty())
        folders.append(runtime + QLatin1Char('/') + QLatin1String(kRuntimeFolderName));
    return folders;
}

// When the stamped name is taken, "-2", "-3" and so on are appended. A second file made in the
// same second as the first gets "...-2".
QString RunSideFile::newName(const QString &folder) const
{
    const QString stamp = m_clock().toLocalTime().toString(QLatin1String(kStampFormat));
    const QString base =
        folder + QLatin1Char('/') + QFileInfo(m_historyPath).fileName() + QLatin1String(kSuffix) + stamp;
    QString name = base;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

// Candidates are tried in order: the session's newest side file, so one session adds to one file
// while it can; then a new file beside the history; then a new file in each fallback folder. The
// first that takes all runs is kept in m_paths. When every candidate fails, the error joins all
// their reasons with "; ".
bool RunSideFile::write(const QVector<Run> &runs, QString *error)
{
    QStringList candidates;
    if (!m_paths.isEmpty())
        candidates.append(m_paths.constLast());
    candidates.append(newName(QFileInfo(m_historyPath).absolutePath()));
    for (const QString &folder : fallbackFolders())
        candidates.append(newName(folder));

    QStringList reasons;
    for (const QString &candidate : qAsConst(candidates)) {
        QString reason;
        if (writeTo(candidate, runs, &reason)) {
            // A reused file is already listed and must not appear twice, or states() would read it
            // twice.
            if (!m_paths.contains(candidate))
                m_paths.append(candidate);
            qCInfo(lcRecord).noquote() << "Run states that the history could not take written to" << candidate;
            return true;
        }
        qCWarning(lcRecord).noquote() << "Run states not written aside:" << reason;
        reasons.append(reason);
    }
    if (error)
        *error = reasons.join(QStringLiteral("; "));
    return false;
}

bool RunSideFile::writeTo(const QString &path, const QVector<Run> &runs, QString *error) const
{
    // This is checked before the connection opens, because opening creates the file. It decides
    // whether `about` gets written and whether a failure may delete the file.
    const bool existed = QFileInfo::exists(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        if (error)
            *error = QStringLiteral("%1: the folder cannot be created").arg(QDir::toNativeSeparators(path));
        return false;
    }
    const bool written = addTo(path, existed, runs, error);
    // A file begun and not finished holds nothing worth keeping.
    if (!written && !existed) {
        for (const char *ending : kCompanionEndings)
            QFile::remove(path + QLatin1String(ending));
        QFile::remove(path);
    }
    return written;
}

// Everything happens in one transaction, so a file either takes all the given runs or nothing:
// schema, then `about` for a new file, then for each run its start, its current details and
// outcome, then its states.
bool RunSideFile::addTo(const QString &path, bool existed, const QVector<Run> &runs, QString *error) const
{
    {
        Connection side(path);
        QSqlDatabase &db = side.db();
        if (!db.isOpen())
            return failed(db.lastError(), path, error);
        if (!db.transaction())
            return failed(db.lastError(), path, error);
        QSqlQuery query(db);
        // Keeps the reason, rolls the transaction back and returns false, so any failing step can
        // end with `return undo(...)`.
        const auto undo = [&](const QSqlError &sqlError) {
            failed(sqlError, path, error);
            db.rollback();
            return false;
        };
        for (const QString &statement : schema()) {
            if (!query.exec(statement))
                return undo(query.lastError());
        }
        // `about` is written once per file, so a file reused by this session keeps a single row.
        if (!existed) {
            query.prepare(QStringLiteral("INSERT INTO about (history, session) VALUES (?, ?)"));
            query.addBindValue(m_historyPath);
            query.addBindValue(m_session);
            if (!query.exec() || !query.exec(QStringLiteral("PRAGMA user_version = %1").arg(kFormatVersion)))
                return undo(query.lastError());
        }
        // A run is inserted only the first time it comes. Later writes of the same key keep its
        // serial and start time, and moveRunOn below brings its history id, name, protocol and
        // ending up to date.
        QSqlQuery addRun(db);
        addRun.prepare(QStringLiteral("INSERT INTO runs (key, history_id, machine_serial, machine_name,"
                                      " protocol_name, protocol, started_at) VALUES (?, ?, ?, ?, ?, ?, ?)"
                                      " ON CONFLICT (key) DO NOTHING"));
        QSqlQuery moveRunOn(db);
        moveRunOn.prepare(QStringLiteral("UPDATE runs SET history_id = ?, machine_name = ?, protocol_name = ?,"
                                         " protocol = ?, outcome = ?, ended_at = ? WHERE key = ?"));
        QSqlQuery addState(db);
        addState.prepare(QStringLiteral("INSERT INTO states (run_key, clock_time, run_time, step, cycle, status,"
                                        " error, block_temp, lid_temp, probe_temp)"
                                        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const Run &run : runs) {
            addRun.addBindValue(run.key);
            addRun.addBindValue(run.historyId);
            addRun.addBindValue(textOf(run.start.machineSerial));
            addRun.addBindValue(textOf(run.start.machineName));
            addRun.addBindValue(textOf(run.start.protocolName));
            addRun.addBindValue(run.start.protocolText);
            addRun.addBindValue(msOf(run.start.startedAt));
            if (!addRun.exec())
                return undo(addRun.lastError());
            moveRunOn.addBindValue(run.historyId);
            moveRunOn.addBindValue(textOf(run.start.machineName));
            moveRunOn.addBindValue(textOf(run.start.protocolName));
            moveRunOn.addBindValue(run.start.protocolText);
            // A run still open is given a typed SQL NULL for its outcome and end time, and merge
            // leaves such a run open.
            moveRunOn.addBindValue(run.outcome ? QVariant(RunOutcomes::storedText(*run.outcome))
                                               : QVariant(QVariant::String));
            moveRunOn.addBindValue(run.outcome ? QVariant(msOf(run.endedAt)) : QVariant(QVariant::LongLong));
            moveRunOn.addBindValue(run.key);
            if (!moveRunOn.exec())
                return undo(moveRunOn.lastError());
            for (const RecordedState &state : run.states) {
                addState.addBindValue(run.key);
                addState.addBindValue(msOf(state.clockTime));
                addState.addBindValue(state.runTime);
                addState.addBindValue(state.step);
                addState.addBindValue(state.cycle);
                addState.addBindValue(int(state.status));
                addState.addBindValue(int(state.error));
                addState.addBindValue(state.blockTemp);
                addState.addBindValue(state.lidTemp);
                addState.addBindValue(state.probeTemp);
                if (!addState.exec())
                    return undo(addState.lastError());
            }
        }
        // The statements are released before the commit; Qt's documentation warns that some
        // databases refuse a commit while a query is still active.
        addRun.finish();
        moveRunOn.finish();
        addState.finish();
        query.finish();
        if (!db.commit())
            return undo(db.lastError());
    }
    return true;
}

// Concatenates the run's states from each of the session's files in the order they were written,
// so a run split over several files comes back oldest first. A file that cannot be opened or read
// adds nothing.
QVector<RecordedState> RunSideFile::states(qint64 key) const
{
    QVector<RecordedState> states;
    for (const QString &path : m_paths) {
        Connection side(path);
        bool ok = false;
        if (side.db().isOpen())
            states += statesOf(side.db(), key, &ok);
    }
    return states;
}

// Files are merged oldest first. Each leaves m_paths only once it is in the history, so a failure
// stops here and leaves that file and the later ones for the next try. `merged` adds up over all
// files.
bool RunSideFile::mergeInto(RunDatabase &history, Merged *merged, QString *error)
{
    Merged local;
    Merged &result = merged ? *merged : local;
    while (!m_paths.isEmpty()) {
        if (!merge(m_paths.constFirst(), history, &result, error))
            return false;
        m_paths.removeFirst();
    }
    return true;
}

// Every matching file beside the history counts. Files in fallback folders count only when their
// `about` names this history's absolute path.
QStringList RunSideFile::find(const QString &historyPath)
{
    const QFileInfo history(historyPath);
    QStringList found = sideFilesIn(history.absolutePath(), history.fileName());
    for (const QString &folder : fallbackFolders()) {
        for (const QString &path : sideFilesIn(folder, history.fileName())) {
            if (historyNamedIn(path) == history.absoluteFilePath())
                found.append(path);
        }
    }
    // Names differ only in their stamps: in name order is oldest first.
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    return found;
}

// Moves one side file into the history as a single batch, so a failure leaves the history as it
// was and the file in place.
bool RunSideFile::merge(const QString &path, RunDatabase &history, Merged *merged, QString *error)
{
    if (!history.isWritable()) {
        if (error)
            *error = history.errorText();
        return false;
    }
    Merged local;
    Merged &result = merged ? *merged : local;
    {
        Connection side(path);
        QSqlDatabase &db = side.db();
        QSqlQuery runs(db);
        runs.setForwardOnly(true);
        if (!db.isOpen() || !runs.exec(QStringLiteral("SELECT session FROM about")) || !runs.next())
            return failed(db.isOpen() ? runs.lastError() : db.lastError(), path, error);
        // Read first because history ids are kept per session: runs of one session in an older
        // file map to the same history runs in a newer one.
        const QString session = runs.value(0).toString();
        if (!runs.exec(QStringLiteral("SELECT key, history_id, machine_serial, machine_name,"
                                      " protocol_name, protocol, started_at, outcome, ended_at"
                                      " FROM runs ORDER BY key")))
            return failed(db.isOpen() ? runs.lastError() : db.lastError(), path, error);
        if (!history.beginBatch()) {
            if (error)
                *error = history.errorText();
            return false;
        }
        const auto undo = [&]() {
            if (error)
                *error = history.errorText();
            history.rollBackBatch();
            return false;
        };
        // The side key to history id pairs already learned from earlier files of this session. For
        // the first file of a session this is empty.
        QHash<qint64, qint64> ids = result.historyIds.value(session);
        int runCount = 0;
        qint64 stateCount = 0;
        while (runs.next()) {
            const qint64 key = runs.value(0).toLongLong();
            const qint64 historyId = runs.value(1).toLongLong();
            RunStart start;
            start.machineSerial = runs.value(2).toString();
            start.machineName = runs.value(3).toString();
            start.protocolName = runs.value(4).toString();
            start.protocolText = runs.value(5).toByteArray();
            start.startedAt = timeOf(runs.value(6));

            // A run already merged from an earlier file keeps its history id. Otherwise the
            // recorded history_id is trusted only when that history run has the same serial and
            // the same start to the millisecond. Any other case begins a new run.
            qint64 id = ids.value(key);
            if (id == 0 && historyId != 0) {
                // The history may have been replaced since: the run must be the one named.
                const std::optional<RunSummary> known = history.run(historyId);
                if (known && known->machineSerial == start.machineSerial &&
                    msOf(known->startedAt) == msOf(start.startedAt))
                    id = historyId;
            }
            if (id == 0) {
                id = history.beginRun(start);
                if (id == 0)
                    return undo();
            } else if (!history.updateRunDetails(id, start.machineName, start.protocolName, start.protocolText)) {
                return undo();
            }
            bool read = false;
            const QVector<RecordedState> states = statesOf(db, key, &read);
            // Reading the side file failed, so the batch is undone and the side file's error is
            // reported, not the history's.
            if (!read) {
                history.rollBackBatch();
                return failed(db.lastError(), path, error);
            }
            if (!history.appendStates(id, states))
                return undo();
            // A NULL outcome, or a text RunOutcomes does not know, skips endRun and leaves the run
            // open in the history.
            RunOutcome outcome = RunOutcome::Interrupted;
            if (!runs.value(7).isNull() && RunOutcomes::fromStoredText(runs.value(7).toString(), &outcome) &&
                !history.endRun(id, outcome, timeOf(runs.value(8))))
                return undo();
            // The run's mapping and counts are only kept here, and reach `merged` only after the
            // commit, so a file that fails adds nothing to them.
            ids.insert(key, id);
            ++runCount;
            stateCount += states.size();
        }
        if (!history.commitBatch()) {
            if (error)
                *error = history.errorText();
            return false;
        }
        result.historyIds.insert(session, ids);
        result.runs += runCount;
        result.states += stateCount;
    }
    // The companions go first, then the file itself. A file that cannot be removed is only logged,
    // and the merge still counts as done.
    for (const char *ending : kCompanionEndings)
        QFile::remove(path + QLatin1String(ending));
    if (!QFile::remove(path))
        qCWarning(lcRecord).noquote() << "Side file" << path << "merged into the run history but not removed";
    return true;
}
