// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RecordedState.h"
#include "record/RunOutcome.h"
#include "record/RunStart.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

class RunDatabase;

// Where the states of runs go that the run history could not take: a small
// SQLite file of their own, "<history>.unsaved-<stamp>" beside the history, or
// in the user's cache or runtime folder when that folder cannot take it either
// (the same full disk). A session writes them there when the program closes
// while the history cannot be written, and when more states wait in memory
// than it may hold. The next start (or this session, once the history can be
// written again) moves them into the history, in order, and removes the file.
//
// The file holds, for each run, what the history does not have yet: its start
// and details, its states, its end. A run already in the history is named by
// its id there, checked against its machine and start when merged back.
class RunSideFile
{
public:
    using Clock = std::function<QDateTime()>;

    static constexpr char kSuffix[] = ".unsaved-";
    static constexpr int kFormatVersion = 1;

    // One run's part that waits for the history.
    struct Run
    {
        // The run within the session that wrote it.
        qint64 key = 0;
        // Its id in the history; 0 when the history does not have it yet.
        qint64 historyId = 0;
        RunStart start;
        QVector<RecordedState> states;
        std::optional<RunOutcome> outcome;
        QDateTime endedAt;
    };

    // What a merge brought into the history.
    struct Merged
    {
        int runs = 0;
        qint64 states = 0;
        // The history ids of the runs merged, by the session that wrote them
        // and its key of the run.
        QHash<QString, QHash<qint64, qint64>> historyIds;
    };

    // The side files of this session belong to the history at `historyPath`;
    // the clock stamps their names.
    RunSideFile(const QString &historyPath, Clock clock);

    // Adds the runs' parts to the session's side file: the one written last,
    // else a new one beside the history, in the cache folder or in the runtime
    // folder, the first that takes them. False, with the reasons, when none does.
    bool write(const QVector<Run> &runs, QString *error = nullptr);
    // The session's side files, oldest first; empty when nothing was written aside.
    QStringList paths() const { return m_paths; }
    QString lastPath() const { return m_paths.isEmpty() ? QString() : m_paths.constLast(); }
    // The states of one of the session's runs kept in its side files, oldest first.
    QVector<RecordedState> states(qint64 key) const;
    // Moves the session's side files into the history, oldest first; the files
    // merged are removed. `merged` tells the history ids of the session's runs.
    bool mergeInto(RunDatabase &history, Merged *merged, QString *error = nullptr);
    QString session() const { return m_session; }

    // The side files left for the history at `historyPath`: beside it, and those
    // in the cache and runtime folders that name it, oldest first.
    static QStringList find(const QString &historyPath);
    // Moves one side file into the history in one transaction and removes it.
    // A run that an earlier file of its session brought in (`merged` knows its
    // id) goes on in the history.
    static bool merge(const QString &path, RunDatabase &history, Merged *merged, QString *error = nullptr);
    // The folders tried after the history's own: the user's cache, then runtime folder.
    static QStringList fallbackFolders();

private:
    bool writeTo(const QString &path, const QVector<Run> &runs, QString *error) const;
    bool addTo(const QString &path, bool existed, const QVector<Run> &runs, QString *error) const;
    QString newName(const QString &folder) const;

    QString m_historyPath;
    Clock m_clock;
    // Names the session in its files, so that a run split over two of them is one run.
    QString m_session;
    QStringList m_paths;
};
