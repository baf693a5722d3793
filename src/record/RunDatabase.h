// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/LearnedRates.h"
#include "record/MachineKeys.h"
#include "record/RecordedState.h"
#include "record/RunCurves.h"
#include "record/RunOutcome.h"
#include "record/RunStart.h"
#include "record/RunStretch.h"
#include "record/RunSummary.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSqlError;

// The run history file: one SQLite file in write-ahead-log mode holding every
// run (table "runs"), every state of each (table "states") and the map of the
// keys its runs are filed under (table "machines", see MachineKeys); the README's
// "Run history" tells how to read it. Its schema version is the file's
// user_version; an older file is brought up to date step by step when opened.
//
// Every write is its own transaction, so a program killed at any moment loses
// at most the write it was making. A write that fails leaves the file as it was
// and returns false, with the reason in errorText().
class RunDatabase
{
public:
    using Clock = std::function<QDateTime()>;
    // Runs on every connection the run records open, with the file's path:
    // tests stand a full disk in this way (SQLite's max_page_count).
    using ConnectionSetup = std::function<void(QSqlDatabase &db, const QString &path)>;

    // What opening does with a file that SQLite cannot read.
    enum class Recovery
    {
        // Keeps it aside, under a name that says so, and starts a new one.
        KeepUnreadableAside,
        // Leaves it where it is and fails.
        LeaveUnreadableAlone,
    };

    // The schema versions that brought in what a later feature keeps: a step
    // of its own each, in the order they were added.
    // Table "machine_rates": each machine's learned ramp rates.
    static constexpr int kLearnedRatesSchemaVersion = 4;
    // Column runs.estimated_seconds: the run's length as estimated when it began.
    static constexpr int kRunEstimateSchemaVersion = 5;
    static constexpr int kSchemaVersion = kRunEstimateSchemaVersion;
    // How long a write waits for another program that holds the file.
    static constexpr int kBusyTimeoutMs = 100;
    static constexpr char kFileName[] = "Run History.sqlite";
    static constexpr char kUnreadableSuffix[] = ".unreadable-";
    // Before an older file is brought up to date, it is copied as it was beside
    // itself, as "<file>.before-v<the version it is brought to>".
    static constexpr char kBeforeVersionSuffix[] = ".before-v";

    // "Run History.sqlite" in the "Cyclora" folder of the user's home.
    static QString defaultPath();

    // The clock stamps the name of an unreadable file kept aside (the system
    // clock unless given).
    explicit RunDatabase(const QString &path, Clock clock = Clock());
    ~RunDatabase();
    RunDatabase(const RunDatabase &) = delete;
    RunDatabase &operator=(const RunDatabase &) = delete;

    // Opens the file, creating it and its folder when missing; false when it
    // cannot be used, with the reason in errorText().
    bool open(Recovery recovery);
    // Opens the file for reading only, also where its folder cannot be
    // written: a file in write-ahead-log mode is then read as it stands on the
    // disk (SQLite's immutable mode), without the index SQLite keeps beside it.
    bool openReadOnly();
    void close();
    bool isOpen() const;
    // Open, and open for writing.
    bool isWritable() const { return m_statements != nullptr; }
    // Whether the last failure was a full disk.
    bool isDiskFull() const { return m_diskFull; }
    QString path() const { return m_path; }
    // Why the last open or write failed, in plain words ("the disk is full").
    QString errorText() const { return m_errorText; }
    // Where the last open kept an unreadable file; empty when it did not.
    QString keptAsidePath() const { return m_keptAsidePath; }

    // --- Writing ------------------------------------------------------------
    // Several writes as one transaction: none of them is in the file until
    // commitBatch(), and a failure leaves the file as it was before the batch.
    bool beginBatch();
    bool commitBatch();
    void rollBackBatch();
    // The new run's id, 0 on failure.
    qint64 beginRun(const RunStart &start);
    // Adds states to a run in one transaction and moves its last run time,
    // last clock time and state count on.
    bool appendStates(qint64 runId, const QVector<RecordedState> &states);
    bool updateRunDetails(qint64 runId, const QString &machineName, const QString &protocolName,
                          const QByteArray &protocolText);
    // Closes an open run and keeps the preview of its block curve.
    bool endRun(qint64 runId, RunOutcome outcome, const QDateTime &endedAt);
    // Removes ended runs with their states; open runs are kept.
    bool deleteRuns(const QVector<qint64> &runIds);
    // Writes these entries of the map of machine keys, each over the one of its key.
    bool keepMachines(const QVector<MachineKeys::Entry> &machines);

    // --- Reading (empty on failure) ------------------------------------------
    QVector<RunSummary> openRuns() const;
    // Runs newest first (by start), `limit` of them, following `after` when given.
    QVector<RunSummary> newestRuns(int limit, const RunSummary *after = nullptr) const;
    std::optional<RunSummary> run(qint64 runId) const;
    QByteArray protocolText(qint64 runId) const;
    QVector<RecordedState> states(qint64 runId) const;
    RunCurves curves(qint64 runId) const;
    QVector<float> computePreview(qint64 runId) const;
    // The faults, power losses and unseen stretches of a run, worked out in the
    // file: only the states where the run's error changes or a gap lies are read out.
    QVector<RunStretch> stretches(qint64 runId) const;
    // The map of machine keys (table "machines").
    QVector<MachineKeys::Entry> machines() const;
    // Where an older file is copied before it is brought up to date.
    QString copyBeforeMigratingPath() const;
    std::optional<RunSummary> runByUuid(const QString &uuid) const;
    // Where a reader of a run's states got to, so that the next read starts
    // there instead of counting the run's states again from the first.
    struct StateCursor
    {
        qint64 nextSeq = -1;
        qint64 afterRow = 0;
    };
    // At most `limit` of a run's states from its `fromSeq`th on (0 for the
    // first); with a cursor, read from where the last read through it ended
    // when that is `fromSeq`, and moved on.
    QVector<RecordedState> states(qint64 runId, qint64 fromSeq, int limit, StateCursor *cursor = nullptr) const;

    // --- What is learned of each machine --------------------------------------
    // The ramp rates learned of the machine under this key; empty when none.
    LearnedRates learnedRates(const QString &machineKey) const;
    // Keeps what was learned of a machine, in place of what was before.
    bool keepLearnedRates(const QString &machineKey, const LearnedRates &rates);
    // Drops what was learned of a machine; it learns again only from runs
    // begun after this.
    bool forgetLearnedRates(const QString &machineKey);
    // The machine's newest completed runs to learn from, newest first: at most
    // `limit`, none begun before its rates were last forgotten.
    QVector<qint64> runsToLearnFrom(const QString &machineKey, int limit) const;
    // The run's whole length in seconds as estimated when it began running.
    bool setEstimatedSeconds(qint64 runId, qint64 seconds);

    // --- The lab link's bookkeeping ------------------------------------------
    // A run's seq is its states' place in the order the file holds them: 0, 1, 2...
    // Marks a run as one the lab link publishes; a run already marked keeps its progress.
    bool markForLab(qint64 runId);
    // Marks every ended run that the lab link never published: the older
    // history, published on request. How many it marked; -1 on failure.
    int markPastRunsForLab();
    // The runs the lab link has marked and not yet finished with, oldest first.
    QVector<qint64> labPendingRuns() const;
    // The highest seq of a run that the broker has acknowledged: -1 for none,
    // nothing for a run the lab link does not publish.
    std::optional<qint64> labAckedSeq(qint64 runId) const;
    bool setLabAckedSeq(qint64 runId, qint64 seq);
    // Every state and the ended run's summary are with the broker.
    bool setLabDone(qint64 runId);
    // Published runs deleted since, by UUID, until forgotten.
    QStringList labDeletedRuns() const;
    bool forgetLabDeletedRun(const QString &uuid);

    // The plain-words reason for an SQLite error, and whether it means the file is not readable.
    static QString reasonOf(const QSqlError &error);
    static bool isUnreadable(const QSqlError &error);
    static bool isDiskFull(const QSqlError &error);

    static void setConnectionSetup(ConnectionSetup setup);
    // Runs the setup given (if any) on a connection just opened.
    static void setUpConnection(QSqlDatabase &db, const QString &path);

private:
    struct Statements;
    enum class Connected
    {
        Yes,
        Failed,
        Unreadable,
    };

    Connected connect();
    // The run whose `column` holds `value`.
    std::optional<RunSummary> runWhere(const char *column, const QVariant &value) const;
    bool connectReadOnly(bool immutable);
    // Closes the transaction a failed write left open, unless a batch holds it.
    void undoWrite();
    bool migrate(int fromVersion);
    bool keepCopyBeforeMigrating();
    bool keepUnreadableAside();
    bool fail(const QSqlError &error) const;
    // A write that failed halfway: the reason kept, the transaction undone; false.
    bool rollBack(const QSqlError &error);
    QString unusedAsideName() const;

    QString m_path;
    Clock m_clock;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<Statements> m_statements;
    mutable QString m_errorText;
    mutable bool m_diskFull = false;
    bool m_readOnlyOpen = false;
    bool m_inBatch = false;
    QString m_keptAsidePath;
};
