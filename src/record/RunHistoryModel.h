// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 the Cyclora developers

#pragma once

#include "record/RunStretch.h"
#include "record/RunSummary.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QVector>

class RunDatabase;
class RunStretchReader;

// The runs of the run history, newest first, offered to a view page by page:
// the model reads a page when the view scrolls near its end, so that a history
// of thousands of runs opens as fast as an empty one.
class RunHistoryModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        MachineColumn,
        ProtocolColumn,
        StartColumn,
        DurationColumn,
        OutcomeColumn,
        PreviewColumn,
        ColumnCount
    };
    enum Role
    {
        RunIdRole = Qt::UserRole + 1,
        // The block curve in a few points (QVector<float>), oldest first.
        PreviewRole,
        // The run's faults, power losses and unseen stretches (QVector<RunStretch>).
        StretchesRole,
    };

    static constexpr int kPageSize = 100;

    // Reads from `database`, which must outlive the model; nothing is read until refresh().
    explicit RunHistoryModel(RunDatabase *database, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Reads the first page again, for runs that began, ended or went.
    void refresh();
    const RunSummary &runAt(int row) const { return m_runs.at(row); }
    int rowOfRun(qint64 runId) const;
    // The faults, power losses and unseen stretches of a run as far as known:
    // the first time a view asks for them (only rows in view are asked), they
    // are read from the file off the window's thread, and stretchesKnown()
    // follows; until then there are none.
    QVector<RunStretch> stretchesOf(const RunSummary &run) const;
    // Reads a run's stretches again, unless they are known from the ended run.
    void rereadStretches(qint64 runId);
    // Whether stretches asked for are still being read.
    bool isReadingStretches() const { return !m_stretchesAsked.isEmpty(); }
    // Takes a run's stretches as read.
    void updateStretches(qint64 runId, const QVector<RunStretch> &stretches);

    // "1:02:05": hours, minutes, seconds.
    static QString durationText(quint32 seconds);

signals:
    // A run's stretches were read (changed or not).
    void stretchesKnown(qint64 runId, const QVector<RunStretch> &stretches);

private:
    QVector<float> previewOf(const RunSummary &run) const;
    void askForStretches(qint64 runId) const;

    RunDatabase *m_database;
    QVector<RunSummary> m_runs;
    bool m_atEnd = true;
    // Runs still open have no preview in the file; it is worked out once per read.
    mutable QHash<qint64, QVector<float>> m_openPreviews;
    struct KnownStretches
    {
        QVector<RunStretch> stretches;
        // Read from an ended run: they no longer change.
        bool final = false;
    };
    mutable QHash<qint64, KnownStretches> m_stretches;
    // Runs whose stretches are being read.
    mutable QSet<qint64> m_stretchesAsked;
    // Made at the first ask, with a thread of its own.
    mutable RunStretchReader *m_stretchReader = nullptr;
};

Q_DECLARE_METATYPE(QVector<float>)
