// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "lab/LabMessages.h"
#include "labservice/LabEvent.h"
#include "labservice/LabStoreSettings.h"
#include "record/RecordedState.h"
#include "record/RunOutcome.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVector>

#include <optional>

// The lab's runs and their states in one database, SQLite or PostgreSQL, with
// one schema for both. A state is keyed by (pc, run, seq) and a run by (pc,
// run), so that whatever arrives twice (a repeat of QoS 1, a replay after a
// restart, an answer to a resend request, another instance of the service) is
// kept once.
//
// One object is one connection, and a connection belongs to the thread that
// opened it: every thread that reads or writes opens a store of its own, under
// a connection name of its own.
class LabStore
{
public:
    // The schema grows in numbered steps; the schema_version table holds the number reached.
    static constexpr int kSchemaVersion = 2;
    // The most runs a page of the list holds.
    static constexpr int kMaxPageSize = 500;

    struct StoredRun
    {
        QString pc;
        LabMessages::Run run;
        // The states of the run the database holds.
        qint64 storedStates = 0;
    };

    struct StoredState
    {
        qint64 seq = 0;
        RecordedState state;
    };

    // Which runs to list: every given field must match; pages count from 1.
    struct RunFilter
    {
        QString pc;
        // The machine's key or its name.
        QString machine;
        QString protocol;
        std::optional<RunOutcome> outcome;
        // The UTC day on which the run began.
        QDate date;
        int page = 1;
        int pageSize = 50;
    };

    // Seqs of a run, both ends included.
    struct SeqRange
    {
        qint64 from = 0;
        qint64 to = 0;
        bool operator==(const SeqRange &other) const { return from == other.from && to == other.to; }
    };

    struct RunKey
    {
        QString pc;
        QString runUuid;
    };

    explicit LabStore(const QString &connectionName);
    ~LabStore();
    LabStore(const LabStore &) = delete;
    LabStore &operator=(const LabStore &) = delete;

    // Connects, and creates or brings up to date the schema; false, with the
    // reason in errorText(), when the database cannot be used.
    bool open(const LabStoreSettings &settings);

    // Writes that come close together share one transaction, so that a lab's
    // flow of states costs a commit now and then instead of one per message.
    // Within a batch each write is a savepoint of its own: one that fails
    // undoes only itself, and the batch goes on.
    bool beginBatch();
    // Commits the batch; false, with the reason in errorText(), when it could
    // not be (its writes are then undone).
    bool commitBatch();
    bool inBatch() const { return m_batchOpen; }
    // Several writes kept or undone together: a transaction of their own, or a savepoint within a batch.
    bool beginWrite();
    bool endWrite(bool keep);
    bool isOpen() const;
    QString errorText() const { return m_errorText; }

    // Takes a run's summary in, in place of the one kept; a summary that says
    // the run ended complete records its run_complete event.
    bool saveRun(const QString &pc, const LabMessages::Run &run);
    // Forgets a run deleted from its PC's history, with its states.
    bool deleteRun(const QString &pc, const QString &runUuid);
    // Forgets the runs that ended before `cutoff`, with their states, in one
    // transaction; runs still open stay. The number of runs forgotten, or -1 on failure.
    qint64 deleteRunsEndedBefore(const QDateTime &cutoff);
    // Keeps the states not kept yet; the number newly kept, or -1 on failure.
    // A state whose fault differs from the state before it records a fault
    // event, once both are stored, whichever of them arrives first.
    qint64 saveStates(const QString &pc, const QString &runUuid, qint64 firstSeq, const QVector<RecordedState> &states);
    // Takes a PC's online message in. Going offline records a pc_offline event
    // for each of its runs still open, at the run's last stored state.
    bool savePc(const LabMessages::Online &online);
    // Records what a PC tells on its events topic that the stored runs cannot
    // show: a machine unplugged in the middle of a run (the other kinds are
    // derived from the summaries and states). False only on a database failure.
    bool savePcEvent(const QString &pc, const LabMessages::Event &event);
    // The events recorded since the last call (or since the store was opened);
    // the webhooks look for new ones when there are.
    int takeNewEventCount();

    // Makes a webhook known under its name: the time it was first seen, on
    // which its telling begins. Invalid on failure.
    QDateTime registerWebhook(const QString &name);
    // The oldest recorded events that happened at or after `since` and that the
    // webhook has not been told of, with the names the store knows. Only events
    // recorded at or after `recordedFrom`, when valid, are looked at: a webhook
    // that has told the older ones need not read past them again.
    QVector<LabEvent> untoldEvents(const QString &webhook, const QDateTime &since, int limit,
                                   const QDateTime &recordedFrom = QDateTime());
    bool markTold(const QString &webhook, const QString &eventKey);

    // The seqs from 0 up to the run's known end (its summary's state count, or
    // past the highest seq kept) that the database lacks, at most `maxRanges` ranges.
    QVector<SeqRange> missingSeqs(const QString &pc, const QString &runUuid, int maxRanges);
    // The runs whose summary counts more states than the database holds.
    QVector<RunKey> runsWithGaps();

    std::optional<StoredRun> run(const QString &runUuid, const QString &pc = QString());
    // One page of the runs, newest first; `total` gets how many match in all.
    QVector<StoredRun> runs(const RunFilter &filter, qint64 *total);
    QVector<StoredState> states(const QString &pc, const QString &runUuid);

private:
    bool fail(const QString &what, const QString &reason);
    // Records the fault events that a batch of states shows, with the stored states on either side of it.
    bool recordFaults(const QString &pc, const QString &runUuid, qint64 firstSeq, const QVector<RecordedState> &states);
    // Inserts the event unless its key is known; false on failure.
    bool recordEvent(const LabEvent &event, const QString &machineName = QString());
    // The error of a stored state; nothing when the state is not stored.
    std::optional<Error> storedError(const QString &pc, const QString &runUuid, qint64 seq, QDateTime *clockTime);
    bool migrate();
    int schemaVersion(bool *ok);
    // `statement`, prepared from `sql` on its first use. The statements run for
    // every message are prepared once per connection: parsing their SQL cost
    // more than running them.
    QSqlQuery &prepared(QSqlQuery &statement, const QString &sql);

    QString m_connectionName;
    QSqlDatabase m_db;
    QString m_errorText;
    int m_newEvents = 0;
    bool m_batchOpen = false;
    QSqlQuery m_insertState;
    QSqlQuery m_selectStateError;
};
